/*
 * Reads the platform counter through a replaceable source and turns tick differences into seconds.
 * `Timer` measures from its construction, and `Clock` shifts its start counter to pause, resume
 * and jump clock time.
 */
#include "vexlor/timer.h"

#include "vexlor/platform.h"

#include <cmath>

namespace vlx {

namespace {

CounterSource counter_source = query_counter;

std::int64_t read_counter()
{
    std::int64_t counter = 0;
    counter_source(&counter);
    return counter;
}

std::int64_t read_frequency()
{
    std::int64_t frequency = 0;
    query_counter_frequency(&frequency);
    return frequency;
}

}  // namespace

void set_counter_source(CounterSource source)
{
    // A null source restores `query_counter`.
    counter_source = source ? source : query_counter;
}

Timer::Timer() : _start(read_counter()), _frequency(read_frequency())
{
}

std::int64_t Timer::update()
{
    std::int64_t ticks = read_counter() - _start;
    _elapsed = static_cast<double>(ticks) / static_cast<double>(_frequency);
    // The first update has `_last` 0, so its delta equals its elapsed: 16,000 ticks at 1,000,000
    // per second give 0.016 s for both.
    _delta = static_cast<double>(ticks - _last) / static_cast<double>(_frequency);
    _last = ticks;
    return ticks;
}

double Timer::now() const
{
    // Taken once per process, whichever timer asks first.
    static const std::int64_t base = read_counter();
    return static_cast<double>(read_counter() - base) / static_cast<double>(_frequency);
}

Clock::Clock() : _start(read_counter()), _frequency(read_frequency())
{
}

void Clock::tick(FrameTime& frame) const
{
    double frequency = static_cast<double>(_frequency);
    double t = static_cast<double>(read_counter() - _start) / frequency;
    // After a restart, the time below equals `t`, so delta is 0.
    if (frame.restart) {
        frame.restart = false;
        frame.time = t;
    }
    if (_paused) {
        frame.delta = 0.0;
        // Time stays at the counter recorded when the pause began.
        frame.time = static_cast<double>(_pause_start - _start) / frequency;
    } else {
        frame.delta = t - frame.time;
        frame.time = t;
    }
}

void Clock::pause()
{
    _paused = true;
    _pause_start = read_counter();
}

void Clock::resume()
{
    if (!_paused)
        return;
    // Moving the start forward by the paused span resumes clock time where it stopped: 2 s paused
    // at 1,000,000 ticks per second adds 2,000,000 ticks.
    _start += read_counter() - _pause_start;
    _paused = false;
}

void Clock::advance(double seconds)
{
    // Converting a double outside the 64-bit range is undefined; such a jump
    // (beyond 2^62 ticks, about 146,000 years) can only be a mistake.
    constexpr double LIMIT = 4611686018427387904.0;
    double ticks = static_cast<double>(_frequency) * seconds;
    // The negated test also rejects NaN and infinite values.
    if (!(std::fabs(ticks) < LIMIT))
        return;
    std::int64_t start;
    // The cast truncates to whole ticks, and subtracting moves the start earlier, so positive
    // seconds advance clock time.
    if (__builtin_sub_overflow(_start, static_cast<std::int64_t>(ticks), &start))
        return;
    _start = start;
}

}  // namespace vlx
