#pragma once
// The engine's time services over the platform counter (microseconds).
//
// Timer: the engine timer that main creates; the front end and the race call
// update once per frame and read elapsed and delta; now answers the seconds
// since its first call in the process. Clock: the pausable race clock that
// fills the FrameTime handed to the controllers. Both run on the main thread.

#include "vexlor/frametime.h"
#include "vexlor/singleton.h"

#include <cstdint>

namespace vlx {

// Where Timer and Clock read the counter: query_counter, unless a test drives
// time by hand. Not for use while timers run on other threads.
using CounterSource = int (*)(std::int64_t* counter);
// Null restores query_counter.
void set_counter_source(CounterSource source);

class Timer : public Singleton<Timer> {
public:
    Timer();

    // Ticks from construction to now; sets elapsed and delta (the first
    // update's delta equals its elapsed).
    std::int64_t update();

    // Seconds from the first call of now in the process; independent of update.
    double now() const;

    double elapsed() const { return _elapsed; }  // seconds from construction to the last update
    double delta() const { return _delta; }      // seconds between the last two updates
    std::int64_t frequency() const { return _frequency; }

private:
    std::int64_t _start;      // counter at construction
    std::int64_t _last = 0;   // ticks from _start to the previous update
    std::int64_t _frequency;  // ticks per second
    double _elapsed = 0.0;
    double _delta = 0.0;
};

// A value member of the race; clock time 0 is the moment of construction.
class Clock {
public:
    Clock();

    // Fills the record: a restart takes the clock time without advancing
    // (delta 0) and clears the flag; while paused the time stays where the
    // pause began with delta 0.
    void tick(FrameTime& frame) const;

    // Stops clock time; a second pause moves the stop to the later moment.
    void pause();
    // Clock time continues where it stopped; nothing when not paused.
    void resume();
    // Moves clock time by seconds (backward when negative), truncated to
    // whole ticks. A value that is not finite or beyond reason is ignored.
    void advance(double seconds);

private:
    std::int64_t _start;            // counter at which clock time 0 lies
    std::int64_t _pause_start = 0;  // counter when paused
    std::int64_t _frequency;        // ticks per second
    bool _paused = false;
};

}  // namespace vlx
