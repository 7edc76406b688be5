/*
 * Tests GammaFader and the two functions that build ramps for it. A ramp is 768 16-bit entries: a
 * block of 256 for each of red, green and blue. The fader keeps captured ramps, either given or
 * read from a rendering environment. start(target, duration) makes update show the target and then
 * blend linearly back to the captured ramps over the duration, writing the result to the device.
 * The fixture fills the device ramp with 7 so that any write shows, and fills the target with
 * 60000. make_flash_ramps and boost_ramp are checked entry by entry.
 */
#include "quellario/race/gammafader.h"

#include "vexlor/engine.h"
#include "vexlor/frametime.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Start offsets of the red, green and blue blocks.
constexpr std::size_t kRed = 0, kGreen = 256, kBlue = 512;

// A start-up ramp that is not the identity, so blends show which side they
// come from: a gamma of 1.4 in red, 1 in green, 0.7 in blue.
GammaRamp startup_ramp()
{
    GammaRamp ramp{};
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry 255 gives 65535 in every channel. Red's exponent of 1/1.4 lifts the middle: entry
        // 128 gives about 40000 where green gives about 32900.
        const double x = double(i) / 255.0;
        ramp[kRed + i] = std::uint16_t(std::pow(x, 1.0 / 1.4) * 65535.0);
        ramp[kGreen + i] = std::uint16_t(x * 65535.0);
        ramp[kBlue + i] = std::uint16_t(std::pow(x, 1.0 / 0.7) * 65535.0);
    }
    return ramp;
}

GammaRamp device_ramp(const test::RecordingRenderDevice& device)
{
    GammaRamp ramp;
    // All 768 entries, in the same block order as GammaRamp.
    std::copy(device.gamma_ramp, device.gamma_ramp + 768, ramp.begin());
    return ramp;
}

vlx::FrameTime step(double delta)
{
    vlx::FrameTime frame;
    frame.delta = delta;
    return frame;
}

class GammaFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<vlx::Engine>("");
        device = std::make_unique<test::RecordingRenderDevice>();
        // 7 is never part of a blended ramp here, so finding it means nothing was written.
        std::fill(std::begin(device->gamma_ramp), std::end(device->gamma_ramp), std::uint16_t(7));
        target.fill(60000);
    }
    void TearDown() override
    {
        device.reset();
        engine.reset();
    }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<test::RecordingRenderDevice> device;
    const GammaRamp captured = startup_ramp();
    GammaRamp target{};
};

TEST_F(GammaFaderTest, CapturesTheEnvironmentsRampsAndWaitsForAStart)
{
    vlx::RenderingEnvironment environment;
    const GammaRamp ramp = startup_ramp();
    std::copy(ramp.begin() + kRed, ramp.begin() + kGreen, environment.gamma_red);
    std::copy(ramp.begin() + kGreen, ramp.begin() + kBlue, environment.gamma_green);
    std::copy(ramp.begin() + kBlue, ramp.end(), environment.gamma_blue);
    GammaFader fader;
    // A default-built fader is expected to take its captured ramps from the environment that was
    // just filled.
    EXPECT_EQ(fader.captured(), ramp);
    EXPECT_EQ(fader.target(), nullptr);
    fader.update(*device, step(0.1));
    EXPECT_EQ(device->gamma_ramp[0], 7) << "no target: nothing is set";
}

TEST_F(GammaFaderTest, ShowsTheTargetAtOnceAndReturnsLinearlyToTheCapturedRamps)
{
    GammaFader fader(captured);
    fader.start(&target, 0.5f);
    EXPECT_EQ(fader.duration(), 0.5f);
    EXPECT_EQ(fader.remaining(), 0.5f);

    // A delta of zero leaves the full weight of 65535 on the target.
    fader.update(*device, step(0.0));
    EXPECT_EQ(device_ramp(*device), target) << "weight 65535 shows the target exactly";

    // Half way: weight 32768, each side truncated on its own.
    fader.update(*device, step(0.25));
    EXPECT_FLOAT_EQ(fader.remaining(), 0.25f);
    for (std::size_t i : {kRed + 0, kRed + 100, kGreen + 255, kBlue + 17}) {
        // With 0.25 of 0.5 left, the target weighs 32768 and the captured ramp 32767. At kRed + 0
        // the captured entry is 0, and 60000 × 32768 / 65535 truncates to 30000, so 30000 is
        // expected.
        const std::uint32_t expected = captured[i] * 32767u / 65535u + target[i] * 32768u / 65535u;
        EXPECT_EQ(device->gamma_ramp[i], expected) << i;
    }

    // Overshooting the end lands on the captured ramps exactly.
    fader.update(*device, step(0.4));
    EXPECT_EQ(fader.remaining(), 0.0f);
    EXPECT_EQ(device_ramp(*device), captured);

    // An ended fade sets nothing more.
    std::fill(std::begin(device->gamma_ramp), std::end(device->gamma_ramp), std::uint16_t(7));
    fader.update(*device, step(0.1));
    EXPECT_EQ(device->gamma_ramp[300], 7);
}

TEST_F(GammaFaderTest, AStartDuringAFadeReplacesIt)
{
    GammaFader fader(captured);
    GammaRamp other{};
    other.fill(1000);
    fader.start(&target, 1.0f);
    fader.update(*device, step(0.5));
    // The new start throws away the first fade's progress, taking over both the target and the
    // time left.
    fader.start(&other, 0.25f);
    EXPECT_EQ(fader.target(), &other);
    EXPECT_EQ(fader.remaining(), 0.25f);
    fader.update(*device, step(0.0));
    EXPECT_EQ(device_ramp(*device), other);
    fader.update(*device, step(0.25));
    EXPECT_EQ(device_ramp(*device), captured);
}

// A fade of no length, a negative one or one that is not a number ends on
// the captured ramps (or never starts) instead of weighting by garbage.
TEST_F(GammaFaderTest, DegenerateDurationsNeverLeaveTheCapturedRamps)
{
    for (float duration : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(duration);
        GammaFader fader(captured);
        std::fill(std::begin(device->gamma_ramp), std::end(device->gamma_ramp), std::uint16_t(7));
        fader.start(&target, duration);
        fader.update(*device, step(0.0));
        // A zero duration ends at start, so nothing is written. Negative and NaN durations write
        // the captured ramps once.
        if (duration == 0.0f)
            EXPECT_EQ(device->gamma_ramp[10], 7);
        else
            EXPECT_EQ(device_ramp(*device), captured);
        EXPECT_EQ(fader.remaining(), 0.0f);
    }
}

TEST(FlashRamps, NegativeGreenInversionAndLiftedRed)
{
    const auto ramps = make_flash_ramps();
    struct Row {
        std::size_t i;
        std::uint16_t u, v, lifted;
    };
    // u is i × 256 and v is 65535 − u. lifted is u + 16383, capped at 65535, so it reaches the cap
    // at entry 192.
    const Row rows[] = {
        {0, 0, 65535, 16383},
        {1, 256, 65279, 16639},
        {128, 32768, 32767, 49151},
        {191, 48896, 16639, 65279},
        {192, 49152, 16383, 65535},   // full scale from here on
        {255, 65280, 255, 65535},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.i);
        // The checkpoint flash inverts all three channels.
        const GammaRamp& checkpoint = ramps[flash_checkpoint];
        EXPECT_EQ(checkpoint[kRed + r.i], r.v);
        EXPECT_EQ(checkpoint[kGreen + r.i], r.v);
        EXPECT_EQ(checkpoint[kBlue + r.i], r.v);
        // The lap flash inverts green only.
        const GammaRamp& lap = ramps[flash_lap];
        EXPECT_EQ(lap[kRed + r.i], r.u);
        EXPECT_EQ(lap[kGreen + r.i], r.v);
        EXPECT_EQ(lap[kBlue + r.i], r.u);
        // The event flash lifts red and leaves green and blue plain.
        const GammaRamp& event = ramps[flash_event];
        EXPECT_EQ(event[kRed + r.i], r.lifted);
        EXPECT_EQ(event[kGreen + r.i], r.u);
        EXPECT_EQ(event[kBlue + r.i], r.u);
    }
}

TEST(BoostRamp, WarmsRedAndGreenOverTheBaseAndClamps)
{
    const GammaRamp base = startup_ramp();
    struct Case {
        float strength;
        std::uint32_t red_add, green_add;
    };
    // The red add is strength × 32768 and the green add is strength × 24576, so a strength of 0.5
    // gives 16384 and 12288. Strength is held to the range 0 to 1, and NaN counts as 0.
    const Case cases[] = {
        {0.0f, 0, 0},
        {0.5f, 16384, 12288},
        {1.0f, 32768, 24576},
        {2.0f, 32768, 24576},                                    // taken as 1
        {-1.0f, 0, 0},                                           // taken as 0
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        const GammaRamp tint = boost_ramp(base, c.strength);
        for (std::size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(tint[kRed + i], std::min<std::uint32_t>(base[kRed + i] + c.red_add, 65535)) << i;
            ASSERT_EQ(tint[kGreen + i], std::min<std::uint32_t>(base[kGreen + i] + c.green_add, 65535)) << i;
            ASSERT_EQ(tint[kBlue + i], base[kBlue + i]) << i;
        }
    }
    // Red is already 65535 at the top of the base ramp, so the add is capped there.
    EXPECT_EQ(boost_ramp(base, 1.0f)[kRed + 255], 65535);
}

// Built from the captured ramps, the tint of a held booster is the same
// every frame however long it is held.
TEST_F(GammaFaderTest, AHeldBoosterStaysAtItsTint)
{
    GammaFader fader(captured);
    GammaRamp tint{};
    for (int frame = 0; frame < 50; ++frame) {
        // The tint is rebuilt from the captured ramps, which the fade never changes, so every
        // restart targets the same ramp and a delta of zero shows it exactly.
        tint = boost_ramp(fader.captured(), 1.0f);
        fader.start(&tint, 0.25f);
        fader.update(*device, step(0.0));
    }
    EXPECT_EQ(device_ramp(*device), boost_ramp(captured, 1.0f));
}

}  // namespace
