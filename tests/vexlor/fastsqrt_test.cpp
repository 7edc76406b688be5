#include "vexlor/fastsqrt.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

class FastSqrt : public testing::Test {
protected:
    static void SetUpTestSuite() { vlx::build_sqrt_table(); }
};

TEST_F(FastSqrt, TableHoldsRootMantissas)
{
    EXPECT_EQ(vlx::sqrt_table[0], 0u);               // sqrt(1)
    EXPECT_EQ(vlx::sqrt_table[32768], 0x3504F3u);    // sqrt(2) = 0x3FB504F3
    EXPECT_EQ(vlx::sqrt_table[16384], 0x1CC471u);    // sqrt(1.5) = 0x3F9CC471
    EXPECT_EQ(vlx::sqrt_table[32768 + 16384], 0x5DB3D7u);  // sqrt(3) = 0x3FDDB3D7
    for (std::uint32_t i = 0; i < vlx::sqrt_table_size; ++i)
        ASSERT_EQ(vlx::sqrt_table[i] & 0xFF800000u, 0u) << i;
}

TEST_F(FastSqrt, ExactOnPowersOfFour)
{
    const float cases[][2] = {
        {1.0f, 1.0f},         {4.0f, 2.0f},           {16.0f, 4.0f},          {0.25f, 0.5f},
        {1.0f / 64, 0.125f},  {0x1p100f, 0x1p50f},    {0x1p-100f, 0x1p-50f},  {0x1p126f, 0x1p63f},
        {0x1p-126f, 0x1p-63f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vlx::fast_sqrt(c[0]), c[1]) << c[0];
}

// An input whose 8 lowest mantissa bits are clear is all in the table, so
// its root is the correctly rounded one; a sweep of every table entry at
// both exponent parities and at the ends of the range checks the index and
// the exponent arithmetic.
TEST_F(FastSqrt, CorrectlyRoundedWhenTheTableHoldsTheWholeInput)
{
    for (int e : {-126, -125, -1, 0, 1, 2, 126, 127}) {
        for (std::uint32_t m = 0; m < 0x800000u; m += 0x100u) {
            const std::uint32_t bits = std::uint32_t(e + 127) << 23 | m;
            float x;
            std::memcpy(&x, &bits, sizeof x);
            ASSERT_EQ(vlx::fast_sqrt(x), std::sqrt(x)) << std::hexfloat << x;
        }
    }
}

TEST_F(FastSqrt, WithinTwoToTheMinusSixteenOverTheNormalRange)
{
    // Dropping the 8 lowest mantissa bits moves the input by under 2^-15,
    // its root by under 2^-16; the table adds half a float step.
    const double bound = std::ldexp(1.0, -16) + std::ldexp(1.0, -24);
    std::uint32_t state = 12345;
    double worst = 0;
    for (int e = -126; e <= 127; ++e) {
        for (int k = 0; k < 400; ++k) {
            state = state * 1664525u + 1013904223u;
            const float x = std::ldexp(1.0f + static_cast<float>(state >> 9) / 8388608.0f, e);
            if (!std::isfinite(x))
                continue;
            const double truth = std::sqrt(static_cast<double>(x));
            const double err = std::fabs(vlx::fast_sqrt(x) - truth) / truth;
            worst = std::max(worst, err);
            ASSERT_LE(err, bound) << x;
        }
    }
    EXPECT_GT(worst, std::ldexp(1.0, -18));  // the table really is coarse: this checks the sweep
}

// Callers pass positive squared lengths only; other inputs read inside the
// table (an overrun shows under the sanitizers) and never give a negative
// root. Zero and denormals stay below every root of a normal input, infinity
// at or above every one.
TEST_F(FastSqrt, OutsideItsDomainItStaysHarmless)
{
    const float odd[] = {0.0f, -0.0f, 1e-40f, 0x1p-149f, -1.0f, -1.5f, -4.0f, -1e-40f, INFINITY, -INFINITY, NAN};
    for (float x : odd)
        EXPECT_FALSE(std::signbit(vlx::fast_sqrt(x))) << x;

    const float smallest_root = vlx::fast_sqrt(FLT_MIN);
    for (float x : {0.0f, 1e-40f, 0x1p-149f, std::nextafter(FLT_MIN, 0.0f)})
        EXPECT_LT(vlx::fast_sqrt(x), smallest_root) << x;
    EXPECT_GE(vlx::fast_sqrt(INFINITY), vlx::fast_sqrt(FLT_MAX));
}

}  // namespace
