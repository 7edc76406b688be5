/*
 * Replaces the engine's clock source with a process-wide tick counter that only
 * advance_headless_time moves, converting seconds to ticks at the timer's frequency.
 */
#include "tools/headlessrace/headlesstime.h"

#include "vexlor/timer.h"

#include <cmath>

namespace {

int read_headless_counter(std::int64_t* counter)
{
    *counter = headless_counter();
    return 1;
}

}  // namespace

std::int64_t& headless_counter()
{
    static std::int64_t counter = 0;
    return counter;
}

void use_headless_time()
{
    vlx::set_counter_source(read_headless_counter);
    if (!vlx::Timer::exists()) {
        static vlx::Timer timer;
    }
}

void advance_headless_time(double seconds)
{
    const double frequency = static_cast<double>(vlx::Timer::instance().frequency());
    // Rounds to the nearest whole tick, so at 1,000,000 ticks per second a 1/60 s step adds
    // 16,667.
    headless_counter() += static_cast<std::int64_t>(std::llround(seconds * frequency));
}
