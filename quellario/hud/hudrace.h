#pragma once
// What the head-up display, its radar and its nose cone read of the race:
// the racers in race order (the first is the local player's), the lap count,
// the track, the race's font and the race clock. The race implements it and
// outlives every display it builds. Main thread only.

class SpeederController;
class Track;

namespace vlx {
class Font;
}

class HUDRace {
public:
    virtual int racer_count() const = 0;
    // index below racer_count().
    virtual SpeederController* racer(int index) const = 0;
    virtual int lap_count() const = 0;
    virtual Track& track() const = 0;
    // The image font of the race's texts; outlives the race's displays.
    virtual vlx::Font* font() const = 0;
    // Seconds on the race clock.
    virtual double race_time() const = 0;

protected:
    ~HUDRace() = default;
};
