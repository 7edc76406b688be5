#pragma once
// Time for races that must not read the real clock: the engine timer and
// clocks read a counter that only advance_headless_time moves. The counter
// is process-wide, like the counter source it replaces; main thread only.

#include <cstdint>

// Points vlx::set_counter_source at the headless counter and makes sure the
// engine timer exists (one for the rest of the process when none did).
void use_headless_time();

// Moves the headless counter on by seconds, in whole counter ticks.
void advance_headless_time(double seconds);

// The counter itself, in ticks of the platform's counter frequency.
std::int64_t& headless_counter();
