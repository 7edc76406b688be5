#include "quellario/net/networktimer.h"

#include "quellario/net/networkmessages.h"
#include "vexlor/platform.h"

#include <system_error>
#include <typeinfo>

namespace {

// The one lock of the timer's flags and round trip, made before main runs.
std::recursive_mutex timer_lock;

}  // namespace

NetworkTimer::NetworkTimer(TickSource ticks) : _ticks(ticks ? ticks : vlx::get_ticks)
{
}

NetworkTimer::~NetworkTimer()
{
    {
        std::lock_guard<std::recursive_mutex> guard(timer_lock);
        _stop = true;
    }
    // The thread sees the flag within one round; waiting for it here means it
    // never touches the timer after the object is gone.
    if (_thread.joinable())
        _thread.join();
}

std::int32_t NetworkTimer::attach(IoInterface* interface)
{
    NetworkTimer& timer = instance();
    timer._interface = interface;
    interface->add_handler(MP_Ping::CLASS_ID, new obj_handler_proc<NetworkTimer>(&timer, &NetworkTimer::on_ping));
    try {
        timer._thread = std::thread(&NetworkTimer::ping_thread, &timer);
    } catch (const std::system_error&) {
        return -1;
    }
    return 0;
}

void NetworkTimer::completed()
{
    std::lock_guard<std::recursive_mutex> guard(timer_lock);
    _ping_requested = true;
}

std::uint32_t NetworkTimer::ticks() const
{
    return static_cast<std::uint32_t>(_ticks());
}

void NetworkTimer::ping_thread()
{
    for (;;) {
        bool send = false;
        {
            std::lock_guard<std::recursive_mutex> guard(timer_lock);
            if (_stop)
                return;
            if (_ping_requested) {
                _ping_requested = false;
                send = true;
            }
        }
        // The clock is read and the ping sent without the lock: completed
        // may be called from inside the send.
        if (send) {
            MP_Ping ping;
            ping.kind = MP_Ping::REQUEST;
            ping.time = static_cast<std::int32_t>(ticks());
            _interface->send_object(0, &ping, this);
        }
        vlx::sleep_ms(ROUND_MS);
    }
}

bool NetworkTimer::may_echo(std::int32_t sender, std::uint32_t now)
{
    EchoMark* oldest = &_echo_marks[0];
    for (EchoMark& mark : _echo_marks) {
        if (mark.used && mark.sender == sender) {
            // Unsigned difference: right across the wrap of the clock.
            if (now - mark.time < ECHO_INTERVAL_MS)
                return false;
            mark.time = now;
            return true;
        }
        if (!mark.used)
            oldest = &mark;
        else if (oldest->used && now - mark.time > now - oldest->time)
            oldest = &mark;
    }
    *oldest = EchoMark{sender, now, true};
    return true;
}

void NetworkTimer::on_ping(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    MP_Ping& ping = dynamic_cast<MP_Ping&>(*object);
    if (ping.kind == MP_Ping::REQUEST) {
        if (!may_echo(sender, ticks()))
            return;
        MP_Ping echo;
        echo.kind = MP_Ping::ECHO;
        echo.time = ping.time;
        _interface->send_object(0, &echo, nullptr);
    } else if (ping.kind == MP_Ping::ECHO) {
        std::uint32_t now = ticks();
        std::lock_guard<std::recursive_mutex> guard(timer_lock);
        _round_trip_ms = now - static_cast<std::uint32_t>(ping.time);
    }
}

float NetworkTimer::latency() const
{
    std::lock_guard<std::recursive_mutex> guard(timer_lock);
    return static_cast<float>(_round_trip_ms) * 0.0005f;
}
