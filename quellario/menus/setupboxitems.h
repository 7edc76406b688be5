#pragma once
// The items of the race set-up roll boxes that several screens show: the
// laps box (item i is 10 - i laps) and the class box (item i is class
// 2 - i), with the items they show first.

#include <array>
#include <cstdint>

namespace setup_items {

constexpr std::int32_t most_laps = 10;
constexpr std::array<const char*, most_laps> lap_items{{
    "10 LAPS", "9 LAPS", "8 LAPS", "7 LAPS", "6 LAPS", "5 LAPS", "4 LAPS", "3 LAPS", "2 LAPS", "1 LAP",
}};
constexpr std::uint32_t three_laps_item = 7;

constexpr std::int32_t top_class = 2;
constexpr std::array<const char*, 3> class_items{{"QUELLARIO", "PRO", "ROOKIE"}};
constexpr std::uint32_t rookie_item = 2;

}  // namespace setup_items
