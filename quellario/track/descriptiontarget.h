#pragma once
// What the items of a track description act on when a racer passes them: the
// racer's controller implements it and lives through every call. Main thread
// only.

#include "vexlor/bezier.h"

#include <string>

class DescriptionTarget {
public:
    // The racer's place on the track curve. The description reads it and,
    // while the items of a lap left behind fire, lends its turn count that
    // lap's number (put back before the call returns).
    virtual vlx::SearchResult& description_point() = 0;
    // Queues a text for the racer's display until expiry (vlx::Timer::now
    // seconds).
    virtual void show_description_text(std::string text, float expiry) = 0;
    // The path position the racer's curve hint looks ahead to.
    virtual void set_fetch_parameter(float parameter) = 0;
    // Entered (true) or left a curve; a straight ends at the path position.
    virtual void set_in_curve(bool in_curve) = 0;
    virtual void set_straight_end(float parameter) = 0;
    // A checkpoint's line was crossed in the direction (the items' forwards
    // or backwards) at time (race frame seconds).
    virtual void pass_checkpoint(int checkpoint, int direction, double time) = 0;
    // Whether the local player drives: only the player hears the track's
    // comments.
    virtual bool driven_by_player() const = 0;

protected:
    ~DescriptionTarget() = default;
};
