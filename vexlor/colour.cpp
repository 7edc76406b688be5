/*
 * Turns hue, saturation and value into colours by the six-sector rule: the hue picks a 60-degree
 * sector, and the fraction within it blends between V and the lower levels P, Q and T.
 * hsv_to_color works in integers with rounding, hsv_to_rgb works in floats, and pack_color packs
 * float components with clamping. Both packed forms put red in the low byte.
 */
#include "vexlor/colour.h"

#include <cmath>

namespace vlx {

std::uint32_t hsv_to_color(std::int32_t hue, std::int32_t saturation, std::int32_t value)
{
    // Reduced into 0..359 so that every hue lands in a sector; 64-bit
    // products keep values outside 0..100 from overflowing.
    const std::int64_t h = ((static_cast<std::int64_t>(hue) % 360) + 360) % 360;
    const std::int64_t s = saturation;
    const std::int64_t v = value;
    const std::int64_t sector = h / 60;
    const std::int64_t f = h - 60 * sector;

    // Each level is rounded by adding half the divisor: value 100 gives (25500 + 50) / 100 = 255.
    const auto V = static_cast<std::uint8_t>((v * 255 + 50) / 100);
    const auto P = static_cast<std::uint8_t>(((100 - s) * v * 255 + 5000) / 10000);
    // Q is V x (1 - s·f/6000). For hue 90, saturation 100, value 100: sector 1, f 30, Q = (3000 x
    // 25500 + 300000) / 600000 = 128, P = 0, so the result is 0xFF00FF80.
    const auto Q = static_cast<std::uint8_t>(((6000 - s * f) * v * 255 + 300000) / 600000);
    const auto T = static_cast<std::uint8_t>(((6000 - s * (60 - f)) * v * 255 + 300000) / 600000);

    std::uint8_t r = V, g = T, b = P;  // sector 0
    switch (sector) {
    case 1: r = Q; g = V; b = P; break;
    case 2: r = P; g = V; b = T; break;
    case 3: r = P; g = Q; b = V; break;
    case 4: r = T; g = P; b = V; break;
    case 5: r = V; g = P; b = Q; break;
    default: break;
    }
    return 0xFF000000u | static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(g) << 8 | r;
}

void hsv_to_rgb(float hue, float saturation, float value, float rgb[3])
{
    const float h = std::fmod(hue, 360.0f) * (1.0f / 60.0f);
    const float sector = std::floor(h);
    if (!(sector >= 0.0f))
        return;  // negative (or not a number): the destination stays as it was
    // For hue 90, saturation 1, value 1: h 1.5, sector 1, f 0.5, q 0.5, giving red 0.5, green 1,
    // blue 0.
    const float f = h - sector;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    float r = value, g = t, b = p;  // sector 0, and 6: a hue just below 360 that rounds up
    switch (static_cast<int>(sector)) {
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    case 5: r = value; g = p; b = q; break;
    default: break;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

namespace {

std::uint32_t pack_component(float c)
{
    if (!(c > 0.0f))   // also NaN
        return 0;
    if (c >= 1.0f)
        return 255;
    // The product is truncated, not rounded: 0.5 gives 127.
    return static_cast<std::uint32_t>(c * 255.0f);
}

}  // namespace

std::uint32_t pack_color(const float rgba[4])
{
    // Each component is widened to 32 bits before shifting, so alpha fits in bits 24 to 31.
    return pack_component(rgba[0]) | pack_component(rgba[1]) << 8 | pack_component(rgba[2]) << 16 |
           pack_component(rgba[3]) << 24;
}

}  // namespace vlx
