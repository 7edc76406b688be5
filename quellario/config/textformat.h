#pragma once
// The small conversions the head-up display, the result and high-score menus,
// the pilot screens and the speeder physics share: speed and race-time
// texts, the ordinal suffix, the detail-file name and the per-difficulty
// factors. The game context offers them with its own options filled in.
//
// format_speed and format_time run every frame: the forms that write into a
// caller's string reuse its storage and allocate nothing once it has grown.

#include <array>
#include <cstdint>
#include <string>

// Centimetres per second to kilometres and to miles per hour.
constexpr float KPH_PER_CM_PER_SECOND = 0.036f;
constexpr float MPH_PER_CM_PER_SECOND = 0.022369418f;

constexpr std::int32_t DIFFICULTY_COUNT = 3;  // 0 rookie, 1 pro, 2 the top class
constexpr std::array<float, DIFFICULTY_COUNT> DIFFICULTY_HEAT_FACTORS = {0.15f, 0.2f, 0.25f};
constexpr std::array<float, DIFFICULTY_COUNT> DIFFICULTY_SPEED_FACTORS = {0.5f, 0.7f, 0.9f};

constexpr std::int32_t DETAIL_LEVEL_COUNT = 3;  // 0 low to 2 high
constexpr std::array<const char*, DETAIL_LEVEL_COUNT> DETAIL_FILES = {
    "Low Detail.dat",
    "Medium Detail.dat",
    "High Detail.dat",
};

// The speed (cm/s) in the player's unit, rounded to the nearest integer with
// halves to even; "KPH" or "MPH" appended without a space when unit is set:
// 2777.78 cm/s reads "100KPH".
void format_speed(std::string& out, float speed, bool unit, bool use_mph);
std::string format_speed(float speed, bool unit, bool use_mph);

// Minutes, separator, seconds and, with hundredths, separator and hundredths,
// each at least two characters: 83.45 s reads "01:23:45" (or "01:23"). The
// time is cut to whole hundredths toward zero, so 83.456 s reads "01:23:45",
// 1.999 s "00:01:99", and 61.15 s (a hair below in binary) still "01:01:15".
// Times beyond a billion seconds are clamped; NaN reads as 0.
void format_time(std::string& out, double time, char separator, bool hundredths);
std::string format_time(double time, char separator, bool hundredths);

// "1:23.45" for 83.45 s: minutes without a leading zero.
std::string format_time_compact(double time);

// The ordinal suffix only: "ST", "ND", "RD" or "TH" (11, 12 and 13 take "TH").
std::string format_position(std::int32_t position);

// Table lookups; an index outside the table is clamped to it.
const char* detail_file(std::int32_t level_of_detail);
float difficulty_heat_factor(std::int32_t difficulty);
float difficulty_speed_factor(std::int32_t difficulty);
