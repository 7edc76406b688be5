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

// Packs red, green, blue, alpha floats into a vertex colour: each component
// clamped to [0, 1] (NaN counts as 0), times 255 and truncated, red in bits
// 0-7, green 8-15, blue 16-23, alpha 24-31. Out-of-range colours saturate
// instead of wrapping round to unrelated bytes (2.0 is 255, not 254).
std::uint32_t pack_color(const float rgba[4]);

}  // namespace vlx
