#pragma once
// The race as the head-up display reads it, with fields a test fills.

#include "quellario/hud/hudrace.h"

#include <vector>

namespace test {

// The race as the display reads it; the test fills the fields.
class FakeHUDRace : public HUDRace {
public:
    int racer_count() const override { return static_cast<int>(racers.size()); }
    SpeederController* racer(int index) const override { return racers[static_cast<std::size_t>(index)]; }
    int lap_count() const override { return laps; }
    Track& track() const override { return *track_; }
    vlx::Font* font() const override { return font_; }
    double race_time() const override { return clock; }

    std::vector<SpeederController*> racers;
    int laps = 3;
    Track* track_ = nullptr;
    vlx::Font* font_ = nullptr;
    double clock = 0.0;
};

}  // namespace test
