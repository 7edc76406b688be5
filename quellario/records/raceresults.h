#pragma once
// The money of a championship career: race prizes by class and place, how
// often each can be collected per race, and the bonus for winning a
// championship. PilotRecord::record_race_result and PilotRecord::use_try
// (raceresults.cpp) apply them.

#include "quellario/records/pilotrecord.h"

#include <array>
#include <cstdint>

// Cash per collected place, by class; columns first, second, third place.
constexpr std::array<std::array<std::int32_t, prize_place_count>, difficulty_class_count> race_prize_cash{{
    {{10000, 5000, 3000}},   // ROOKIE
    {{20000, 10000, 5000}},  // PRO
    {{40000, 30000, 15000}}, // QUELLARIO
}};

// How many times one place's prize of one race can be collected over a
// career, by class. The top class pays once, like "PRO"; winning it clears
// every collection so the career can earn them again.
constexpr std::array<int, difficulty_class_count> prize_collections{2, 1, 1};
static_assert(prize_collections[0] <= prize_slot_count && prize_collections[1] <= prize_slot_count &&
                  prize_collections[2] <= prize_slot_count,
              "collections fit the record's prize slots");

// Paid once when the final race of a championship is qualified.
constexpr std::array<std::int32_t, difficulty_class_count> championship_bonus_cash{50000, 80000, 100000};

// Starts per championship race.
constexpr std::int32_t tries_per_race = 3;

// Stunt money above this marks the race "DAREDEVIL".
constexpr std::int32_t daredevil_stunt_money = 5000;
