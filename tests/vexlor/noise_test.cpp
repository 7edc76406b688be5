#include "vexlor/noise.h"

#include "vexlor/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using vlx::Vector3;

namespace {

// Numbers the C library's generator gives after srand(0) and `skip` draws.
int c_library_draw(int skip)
{
    ::srand(0);
    for (int i = 0; i < skip; ++i)
        (void)::rand();
    return ::rand();
}

// 256 entries each drawing g1, g2 (2) and g3 (3), then 255 shuffle draws.
constexpr int table_draws = 256 * 6 + 255;

class Noise : public testing::Test {
protected:
    void SetUp() override
    {
        vlx::noise_init();
        (void)vlx::noise1(0.5f);  // spends the first-call rebuild of the process
    }
};

TEST_F(Noise, TablesMatchTheCLibrarySequence)
{
    // Rebuild g1 and the permutation from the C library's own rand: the
    // tables are what the C library's generator would have made.
    ::srand(0);
    float g1[256];
    for (int i = 0; i < 256; ++i) {
        g1[i] = static_cast<float>(::rand() % 512 - 256) / 256.0f;
        for (int j = 0; j < 5; ++j)
            (void)::rand();
    }
    int p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = i;
    for (int i = 255; i > 0; --i) {
        const int j = ::rand() % 256;
        std::swap(p[i], p[j]);
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(vlx::noise_permutation(i), p[i]) << i;

    // Halfway between lattice points s = 1/2 and noise1 = (g1[p[b0]] - g1[p[b1]]) / 4,
    // with b0 = (k + 4096) & 255.
    for (int k : {-4000, -3, 0, 1, 17, 255, 256, 1000}) {
        const int b0 = (k + 4096) & 255;
        const int b1 = (b0 + 1) & 255;
        const float expected = 0.25f * (g1[p[b0]] - g1[p[b1]]);
        EXPECT_NEAR(vlx::noise1(static_cast<float>(k) + 0.5f), expected, 1e-6f) << k;
    }
}

TEST_F(Noise, PermutationIndexWraps)
{
    std::vector<int> seen;
    for (int i = 0; i < 256; ++i)
        seen.push_back(vlx::noise_permutation(i));
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(seen[i], i);
    EXPECT_EQ(vlx::noise_permutation(256), vlx::noise_permutation(0));
    EXPECT_EQ(vlx::noise_permutation(257), vlx::noise_permutation(1));
    EXPECT_EQ(vlx::noise_permutation(-1), vlx::noise_permutation(255));
}

TEST_F(Noise, InitLeavesTheEngineGeneratorAfterItsDraws)
{
    vlx::noise_init();
    EXPECT_EQ(vlx::rand(), c_library_draw(table_draws));
    // A rebuild gives the same noise.
    const float before = vlx::noise3(Vector3{1.3f, -2.7f, 0.4f});
    vlx::srand(77);
    vlx::noise_init();
    EXPECT_EQ(vlx::noise3(Vector3{1.3f, -2.7f, 0.4f}), before);
}

TEST(NoiseStart, FirstNoiseCallRebuildsAndLaterOnesDoNot)
{
    // The start flag is per process: the threadsafe style runs the statement
    // in a freshly started copy of this program.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            vlx::srand(7);
            (void)vlx::noise2(0.3f, 0.6f);
            const bool rebuilt = vlx::rand() == c_library_draw(table_draws);
            vlx::srand(7);
            const int seven = vlx::rand();
            vlx::srand(7);
            (void)vlx::noise1(0.3f);
            (void)vlx::noise3(Vector3{0.3f, 0.6f, 0.9f});
            const bool left_alone = vlx::rand() == seven;
            std::_Exit(rebuilt && left_alone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Noise, ZeroOnTheLatticeAndBoundedBetween)
{
    for (float x : {-4097.0f, -1.0f, 0.0f, 1.0f, 2.0f, 255.0f, 256.0f, 12345.0f, 1e20f})
        EXPECT_EQ(vlx::noise1(x), 0.0f) << x;
    EXPECT_EQ(vlx::noise2(3.0f, -7.0f), 0.0f);
    EXPECT_EQ(vlx::noise3(Vector3{3.0f, -7.0f, 11.0f}), 0.0f);

    float lo1 = 0, hi1 = 0, lo3 = 0, hi3 = 0, hi2 = 0;
    for (int i = 0; i < 4000; ++i) {
        const float t = static_cast<float>(i) * 0.0371f - 70.0f;
        const float n1 = vlx::noise1(t);
        const float n2 = vlx::noise2(t, 0.61f * t + 3.1f);
        const float n3 = vlx::noise3(Vector3{t, 0.37f * t - 1.3f, 2.9f - 0.53f * t});
        lo1 = std::min(lo1, n1);
        hi1 = std::max(hi1, n1);
        hi2 = std::max(hi2, std::fabs(n2));
        lo3 = std::min(lo3, n3);
        hi3 = std::max(hi3, n3);
    }
    EXPECT_GE(lo1, -0.5f);
    EXPECT_LE(hi1, 0.5f);
    EXPECT_LE(hi2, 1.0f);
    EXPECT_GE(lo3, -1.0f);
    EXPECT_LE(hi3, 1.0f);
    // Not flat: both signs show up with some size.
    EXPECT_LT(lo1, -0.1f);
    EXPECT_GT(hi1, 0.1f);
    EXPECT_LT(lo3, -0.1f);
    EXPECT_GT(hi3, 0.1f);

    // Continuous across a cell boundary.
    EXPECT_NEAR(vlx::noise3(Vector3{4.0f - 1e-4f, 0.5f, 0.5f}), vlx::noise3(Vector3{4.0f + 1e-4f, 0.5f, 0.5f}), 1e-3f);
}

TEST_F(Noise, ExtremeCoordinatesDoNotTrap)
{
    // Far beyond the int range the cell index is still taken modulo 256.
    for (float v : {3e9f, -3e9f, 1e30f, INFINITY, -INFINITY, NAN}) {
        (void)vlx::noise1(v);
        (void)vlx::noise2(v, 1.5f);
        (void)vlx::noise3(Vector3{0.5f, v, 1.5f});
    }
    EXPECT_EQ(vlx::noise1(3e9f), 0.0f);  // a lattice point like every float that large
}

TEST_F(Noise, DimensionsPickTheNoise)
{
    const Vector3 v{1.25f, 2.5f, 3.75f};
    struct Case {
        int dimensions;
        float expected;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1, vlx::noise1(v.x)},
        {2, vlx::noise2(v.x, v.y)},
        {3, vlx::noise3(v)},
        {4, vlx::noise3(v)},
        {-1, vlx::noise3(v)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(vlx::noise(v, k.dimensions), k.expected) << k.dimensions;
}

TEST_F(Noise, TurbulenceSumsHalvingFrequencies)
{
    const Vector3 v{0.3f, 0.7f, 1.1f};
    EXPECT_EQ(vlx::turbulence(v, 0.99f), 0.0f);
    EXPECT_EQ(vlx::turbulence(v, 1.0f), std::fabs(vlx::noise3(v)));
    const float expected = std::fabs(vlx::noise3(4.0f * v)) / 4 + std::fabs(vlx::noise3(2.0f * v)) / 2 +
                           std::fabs(vlx::noise3(v));
    EXPECT_NEAR(vlx::turbulence(v, 4.0f), expected, 1e-6f);
    // An infinite frequency would halve forever.
    EXPECT_EQ(vlx::turbulence(v, INFINITY), 0.0f);
    EXPECT_EQ(vlx::turbulence(v, NAN), 0.0f);
}

TEST(NoiseCurves, BiasAndGain)
{
    struct Case {
        float a, b, bias, gain;
    };
    const Case cases[] = {
        {0.5f, 0.3f, 0.3f, 0.5f},         // bias passes (0.5, b); gain is symmetric about 0.5
        {0.25f, 0.5f, 0.25f, 0.25f},      // b = 0.5: both are the straight line
        {0.25f, 0.75f, 0.5625f, 0.125f},  // bias = 0.75^2; gain: p = 2, (2 * 0.25)^2 / 2
        {1.0f, 0.2f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(vlx::bias(k.a, k.b), k.bias, 2e-6f) << k.a << " " << k.b;
        EXPECT_NEAR(vlx::gain(k.a, k.b), k.gain, 2e-6f) << k.a << " " << k.b;
    }
    for (float b : {0.1f, 0.5f, 0.9f}) {
        EXPECT_EQ(vlx::gain(0.0005f, b), 0.0f) << b;
        EXPECT_EQ(vlx::gain(0.9995f, b), 1.0f) << b;
        EXPECT_NEAR(vlx::gain(0.75f, b), 1.0f - vlx::gain(0.25f, b), 1e-6f) << b;
    }
}

TEST_F(Noise, FbmSumsWeightedOctaves)
{
    const double x = 0.37;
    const double H = 0.8;
    auto n = [](double at) { return static_cast<double>(vlx::noise1(static_cast<float>(at))); };
    // 2.5 octaves: two whole terms and half of a third.
    const double expected = n(x) + n(2 * x) * std::pow(2.0, -H) + 0.5 * n(4 * x) * std::pow(4.0, -H);
    EXPECT_NEAR(vlx::fbm1(x, H, 2.0, 2.5), expected, 1e-9);

    // Same H, new lacunarity: the weights of lacunarity 2 stay.
    const double kept = n(x) + n(3 * x) * std::pow(2.0, -H);
    EXPECT_NEAR(vlx::fbm1(x, H, 3.0, 2.0), kept, 1e-9);

    // A new H recomputes them with the lacunarity of that call.
    const double H2 = 0.3;
    EXPECT_NEAR(vlx::fbm1(x, H2, 3.0, 2.0), n(x) + n(3 * x) * std::pow(3.0, -H2), 1e-9);

    // More octaves than the weights were first used for: the later ones are real weights, not 0.
    const double H3 = 0.6;
    (void)vlx::fbm1(x, H3, 2.0, 1.0);
    const double three = n(x) + n(2 * x) * std::pow(2.0, -H3) + n(4 * x) * std::pow(4.0, -H3);
    EXPECT_NEAR(vlx::fbm1(x, H3, 2.0, 3.0), three, 1e-9);
}

TEST_F(Noise, FbmStaysWithinItsWeights)
{
    // At most 50 octaves are summed; more (or nonsense) must not read past them.
    const double fifty = vlx::fbm1(0.1, 0.5, 1.1, 50.0);
    EXPECT_EQ(vlx::fbm1(0.1, 0.5, 1.1, 1000.0), fifty);
    EXPECT_EQ(vlx::fbm1(0.1, 0.5, 1.1, 50.5), fifty);
    EXPECT_EQ(vlx::fbm1(0.1, 0.5, 1.1, INFINITY), fifty);
    EXPECT_EQ(vlx::fbm1(0.1, 0.5, 1.1, NAN), 0.0);
    EXPECT_EQ(vlx::fbm1(0.1, 0.5, 1.1, 0.0), 0.0);
}

TEST(NoiseVectors, NormalizeScalesToUnitLength)
{
    float v2[2] = {3, 4};
    vlx::normalize2(v2);
    EXPECT_FLOAT_EQ(v2[0], 0.6f);
    EXPECT_FLOAT_EQ(v2[1], 0.8f);
    float v3[3] = {2, -1, 2};
    vlx::normalize3(v3);
    EXPECT_FLOAT_EQ(v3[0], 2.0f / 3);
    EXPECT_FLOAT_EQ(v3[1], -1.0f / 3);
    EXPECT_FLOAT_EQ(v3[2], 2.0f / 3);
    // A zero gradient stays zero instead of turning into NaN.
    float z2[2] = {0, 0};
    float z3[3] = {0, 0, 0};
    vlx::normalize2(z2);
    vlx::normalize3(z3);
    EXPECT_EQ(z2[0], 0.0f);
    EXPECT_EQ(z3[2], 0.0f);
}

}  // namespace
