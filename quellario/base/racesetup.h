#pragma once
// The race set-up: what the screens ask for just before they start a race,
// and what the game's race start and the race read. A plain record of seven
// signed 32-bit integers in this order.

#include <cstdint>

struct RaceSetup {
    enum Mode : std::int32_t {
        none = 0,
        tutorial = 1,
        network_client = 2,
        network_host = 3,
        single_race = 5,
        championship = 6
    };

    std::int32_t mode = none;
    std::int32_t track = 0;        // index into the context's track names
    std::int32_t laps = 0;
    std::int32_t opponents = 0;    // computer-driven racers
    std::int32_t grid_slot = 0;    // the local player's grid position in a network race
    std::int32_t spare = 0;        // nothing reads it
    std::int32_t difficulty = 0;   // 0 ROOKIE, 1 PRO, 2 QUELLARIO
};
