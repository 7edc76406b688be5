#pragma once
// Hue, saturation and value to red, green and blue; the head-up display
// cycles its colours with these.

#include <cstdint>

namespace vlx {

// Integer form: hue in degrees, saturation and value 0 to 100. Answers the
// packed colour 0xFF000000 | blue << 16 | green << 8 | red. Any hue is taken
// modulo 360 (hues 360 to 419 repeat the first sector).
std::uint32_t hsv_to_color(std::int32_t hue, std::int32_t saturation, std::int32_t value);

// Floating-point form: hue in degrees (taken modulo 360 with its sign),
// saturation and value 0 to 1; writes red, green, blue to rgb. A negative hue
// leaves rgb unchanged.
void hsv_to_rgb(float hue, float saturation, float value, float rgb[3]);

}  // namespace vlx
