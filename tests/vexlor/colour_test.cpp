#include "vexlor/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace {

TEST(Colour, HsvToColorPacksRedInTheLowByte)
{
    struct Case {
        std::int32_t h, s, v;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {0, 100, 100, 0xFF0000FFu},    // red
        {60, 100, 100, 0xFF00FFFFu},   // red and green
        {120, 100, 100, 0xFF00FF00u},  // green
        {180, 100, 100, 0xFFFFFF00u},  // green and blue
        {240, 100, 100, 0xFFFF0000u},  // blue
        {300, 100, 100, 0xFFFF00FFu},  // blue and red
        {0, 0, 100, 0xFFFFFFFFu},      // white
        {0, 0, 0, 0xFF000000u},        // black, alpha still full
        // 30 degrees: T = (3000 * 100 * 255 + 300000) / 600000 = 128.
        {30, 100, 100, 0xFF0080FFu},
        // 59 degrees: T = (5900 * 25500 + 300000) / 600000 = 251.
        {59, 100, 100, 0xFF00FBFFu},
        // V = (50 * 255 + 50) / 100 = 128; P = (50 * 50 * 255 + 5000) / 10000 = 64; T at f = 0 = 64.
        {0, 50, 50, 0xFF404080u},
        // 90 degrees, half saturation: Q = ((6000 - 50 * 30) * 25500 + 300000) / 600000 = 191.
        {90, 50, 100, 0xFF80FFBFu},
        // Hues from 360 to 419 repeat the first sector.
        {360, 100, 100, 0xFF0000FFu},
        {419, 100, 100, 0xFF00FBFFu},
        // Beyond that every hue is taken modulo 360.
        {720, 100, 100, 0xFF0000FFu},
        {-60, 100, 100, 0xFFFF00FFu},
        {-1, 100, 100, 0xFF0400FFu},
    };
    for (const Case& k : cases)
        EXPECT_EQ(vlx::hsv_to_color(k.h, k.s, k.v), k.colour) << k.h << " " << k.s << " " << k.v;
}

TEST(Colour, HsvToRgb)
{
    struct Case {
        float h, s, v;
        float r, g, b;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},
        {120, 1, 1, 0, 1, 0},
        {240, 1, 1, 0, 0, 1},
        {90, 1, 1, 0.5f, 1, 0},
        {450, 1, 1, 0.5f, 1, 0},  // 450 is 90
        {300, 0.5f, 0.8f, 0.8f, 0.4f, 0.8f},
        {0, 0, 0.25f, 0.25f, 0.25f, 0.25f},
        // The largest float below 360 rounds up to the seventh sector: still red.
        {std::nextafter(360.0f, 0.0f), 1, 1, 1, 0, 0},
    };
    for (const Case& k : cases) {
        float rgb[3] = {-1, -1, -1};
        vlx::hsv_to_rgb(k.h, k.s, k.v, rgb);
        EXPECT_NEAR(rgb[0], k.r, 1e-5f) << k.h;
        EXPECT_NEAR(rgb[1], k.g, 1e-5f) << k.h;
        EXPECT_NEAR(rgb[2], k.b, 1e-5f) << k.h;
    }
}

TEST(Colour, HsvToRgbLeavesTheDestinationForNegativeHues)
{
    for (float h : {-30.0f, -0.5f, -719.0f, NAN}) {
        float rgb[3] = {0.1f, 0.2f, 0.3f};
        vlx::hsv_to_rgb(h, 1, 1, rgb);
        EXPECT_EQ(rgb[0], 0.1f) << h;
        EXPECT_EQ(rgb[1], 0.2f) << h;
        EXPECT_EQ(rgb[2], 0.3f) << h;
    }
}

}  // namespace

TEST(Colour, PackColorClampsEachComponentToTheUnitRange)
{
    const float nan = std::nanf("");
    const struct {
        float rgba[4];
        std::uint32_t packed;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f, 0.5f}, 0x7FFFFFFFu},      // truncated, not rounded
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000FFu},      // red in the low byte
        {{0.0f, 0.0f, 1.0f, 0.0f}, 0x00FF0000u},
        {{2.0f, -0.5f, 1.5f, -3.0f}, 0x00FF00FFu},    // saturates, never wraps (2.0 is not 254)
        {{nan, 0.999f, 1e30f, -1e30f}, 0x00FFFE00u},
    };
    for (const auto& k : cases)
        EXPECT_EQ(vlx::pack_color(k.rgba), k.packed) << std::hex << k.packed;
}
