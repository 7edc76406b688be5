#pragma once
// The computer racers of a single race or a championship start, built the
// way the game builds them; the race-frame benchmark builds its field with
// the same function, so it can't drift from the game.

#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/speeder/speeder.h"

#include <cstdint>
#include <memory>
#include <vector>

class Context;
class PilotRecord;
class Race;
class Track;

// Torn down before the race and its track: the drivers first, then their speeders.
struct ComputerOpponents {
    std::vector<std::unique_ptr<Speeder>> speeders;
    std::vector<std::unique_ptr<AISpeederController>> drivers;
};

// Adds count computer racers ("CPU 1" ...) to the race, after the racers it
// holds: each one's speeder (random skins drawn with vlx::rand, or the
// pilot's with the option that forces skins, and the catalogue's first
// engine, seat, body and cooler), then each one's driver with the
// difficulty's seven personalities and the track's obstacles, ramps and
// suck boxes. The caller seeds vlx::rand first. out, race and track must
// outlive the race's run; out is torn down before the race.
void add_computer_opponents(ComputerOpponents& out, Race& race, const Track& track, const Context& context,
                            const PilotRecord& pilot, std::int32_t count, std::int32_t difficulty);
