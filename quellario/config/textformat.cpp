#include "quellario/config/textformat.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Appends a number of at least two characters: a single character gets a
// leading "0" (so -5 stays "-5").
void append_two(std::string& out, std::int64_t value)
{
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%" PRId64, value);
    if (length == 1)
        out += '0';
    out.append(digits, static_cast<std::size_t>(length));
}

// The time in whole hundredths of a second, truncated toward zero, so a
// clock never shows a hundredth it has not reached (83.456 s is 8345). A
// decimal time such as 61.15 s lies a hair below its hundredth in binary; the
// allowance, far below any clock's step, keeps it on that hundredth.
std::int64_t hundredths_of(double time)
{
    constexpr double LIMIT = 1e9;  // seconds; keeps every part within its digits
    constexpr double ALLOWANCE = 1e-6;  // hundredths
    if (std::isnan(time))
        return 0;
    time = std::clamp(time, -LIMIT, LIMIT);
    const double hundredths = time * 100.0;
    return static_cast<std::int64_t>(std::trunc(hundredths + std::copysign(ALLOWANCE, hundredths)));
}

template <std::size_t N>
std::int32_t clamped(std::int32_t index)
{
    return std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(N) - 1);
}

}  // namespace

void format_speed(std::string& out, float speed, bool unit, bool use_mph)
{
    float value = speed * (use_mph ? MPH_PER_CM_PER_SECOND : KPH_PER_CM_PER_SECOND);
    // Halves to even is the default rounding mode of nearbyint.
    double rounded = std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(double(value)), -2e9, 2e9);
    char text[24];
    int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(rounded));
    out.assign(text, static_cast<std::size_t>(length));
    if (unit)
        out += use_mph ? "MPH" : "KPH";
}

std::string format_speed(float speed, bool unit, bool use_mph)
{
    std::string out;
    format_speed(out, speed, unit, use_mph);
    return out;
}

void format_time(std::string& out, double time, char separator, bool hundredths)
{
    std::int64_t total = hundredths_of(time);
    out.clear();
    append_two(out, total / 6000);
    out += separator;
    append_two(out, total / 100 % 60);
    if (hundredths) {
        out += separator;
        append_two(out, total % 100);
    }
}

std::string format_time(double time, char separator, bool hundredths)
{
    std::string out;
    format_time(out, time, separator, hundredths);
    return out;
}

std::string format_time_compact(double time)
{
    std::int64_t total = hundredths_of(time);
    std::string out = std::to_string(total / 6000);
    out += ':';
    append_two(out, total / 100 % 60);
    out += '.';
    append_two(out, total % 100);
    return out;
}

std::string format_position(std::int32_t position)
{
    std::string digits = std::to_string(position);
    char last = digits.back();
    char before = digits.size() > 1 ? digits[digits.size() - 2] : '\0';
    if (before != '1') {
        if (last == '1')
            return "ST";
        if (last == '2')
            return "ND";
        if (last == '3')
            return "RD";
    }
    return "TH";
}

const char* detail_file(std::int32_t level_of_detail)
{
    return DETAIL_FILES[static_cast<std::size_t>(clamped<DETAIL_LEVEL_COUNT>(level_of_detail))];
}

float difficulty_heat_factor(std::int32_t difficulty)
{
    return DIFFICULTY_HEAT_FACTORS[static_cast<std::size_t>(clamped<DIFFICULTY_COUNT>(difficulty))];
}

float difficulty_speed_factor(std::int32_t difficulty)
{
    return DIFFICULTY_SPEED_FACTORS[static_cast<std::size_t>(clamped<DIFFICULTY_COUNT>(difficulty))];
}
