#pragma once
// The latency of a multiplayer session, measured by ping: a thread of the
// timer's own sends a time-stamped MP_Ping request to every player; each
// machine with a timer attached echoes it with the same stamp; the echo's age
// on arrival is the round trip, and half of it is the latency. Nothing in the
// game constructs it; an owner that does creates it, attaches it to a session
// end's message interface and reads latency.
//
// Lifetime and threads: the owner creates and destroys the timer on the main
// thread. attach starts the ping thread; the destructor stops it and waits
// for it, so no thread outlives the object. The interface must outlive the
// timer (the ping thread sends through it), and the handler attach registers
// is bound to the timer: clear the interface's handlers before the timer
// goes. on_ping runs on the thread that polls the interface; latency and
// completed may come from any thread.

#include "quellario/net/iointerface.h"
#include "vexlor/singleton.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <thread>

class NetworkTimer : public IoCompletionHandler, public vlx::Singleton<NetworkTimer> {
public:
    // Milliseconds that wrap at 32 bits; get_ticks unless a test drives time.
    using TickSource = std::int32_t (*)();

    // Two echoes from one sender closer together than this are answered once:
    // a flood of requests cannot make this machine flood the session.
    static constexpr std::uint32_t ECHO_INTERVAL_MS = 100;
    // The ping thread's round.
    static constexpr std::int32_t ROUND_MS = 5;

    // Registers the singleton; a ping is requested, nothing is attached.
    explicit NetworkTimer(TickSource ticks = nullptr);
    // Stops the ping thread and waits for it, then unregisters.
    ~NetworkTimer();

    // Binds the singleton to interface, registers on_ping for MP_Ping on it
    // and starts the ping thread. Answers 0, or -1 when the thread could not
    // be started (the handler stays registered). Call once.
    static std::int32_t attach(IoInterface* interface);

    // A ping was taken by the layer: the ping thread sends the next one.
    void completed() override;

    // MP_Ping: a request is echoed with its stamp to every player (at most once
    // per sender per ECHO_INTERVAL_MS); an echo sets the round trip; other
    // kinds are ignored. Another class throws std::bad_cast.
    void on_ping(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);

    // Half the last round trip, in seconds; 0 until the first echo.
    float latency() const;

private:
    // Remembers when a sender was last echoed; a fixed table (the oldest entry
    // gives way), since player ids are never reused and churn must not grow it.
    struct EchoMark {
        std::int32_t sender = 0;
        std::uint32_t time = 0;
        bool used = false;
    };
    static constexpr std::size_t ECHO_MARKS = 16;

    void ping_thread();
    bool may_echo(std::int32_t sender, std::uint32_t now);
    std::uint32_t ticks() const;

    IoInterface* _interface = nullptr;   // not owned; written by attach before the thread starts
    std::uint32_t _round_trip_ms = 0;    // under the timer lock
    bool _ping_requested = true;         // under the timer lock
    bool _stop = false;                  // under the timer lock
    TickSource _ticks;
    std::thread _thread;                 // the ping thread; joined by the destructor
    std::array<EchoMark, ECHO_MARKS> _echo_marks{};   // on_ping's thread only
};
