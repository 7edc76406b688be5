/*
 * Runs whole races of eight scripted speeders on the oval through HeadlessRace and checks how they
 * end. The fixture loads the sample speeder data and a HeadlessWorld, whose catalogue supplies
 * every racer's parts. fill_grid builds the field, and run_watched steps frames while recording
 * non-finite states, peak heat and boosting. Further tests compare per-frame state hashes of two
 * runs with one seed, race at a coarser step, check that bad settings and racers are refused, and
 * sample the booster and cooler zones along the curve.
 */
#include "tools/headlessrace/headlessrace.h"

#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlessworld.h"
#include "tools/headlessrace/ovaltrack.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The field matches the race's racer limit, so fill_grid fills the grid exactly, and a further
// add_racer must throw.
constexpr int kField = HeadlessRace::kMaxRacers;
// Three laps of about 246,000 cm each take under a minute even at the
// slowest class; a race that needs more has stalled.
constexpr double kMaxRaceSeconds = 90.0;

// The quotient is truncated, so a step of 0.05f, which is stored slightly above 0.05, gives 1799
// frames rather than 1800.
long frame_limit(float step) { return static_cast<long>(kMaxRaceSeconds / step); }

// The catalogue's components of one rank: the first, second or third of every kind.
RacerParts parts_of_rank(const SpeederResourceDatabase& catalogue, std::size_t rank)
{
    RacerParts parts{};
    for (int kind = 0; kind < component_kind_count; ++kind)
        parts[std::size_t(kind)] = catalogue.components(ComponentKind(kind)).at(rank);
    return parts;
}

// Eight speeders, players and computers in turn (computers take no fuel from
// booster zones and are thrown off by contacts), on the catalogue's first,
// second and third parts in turn, so every part of the shop races.
void fill_grid(HeadlessRace& race, const SpeederResourceDatabase& catalogue)
{
    // i % 2 alternates the controller and i % 3 cycles the part rank. Racer 0 is a player on first
    // parts, racer 1 a computer on second parts, and racer 5 a computer on third parts.
    for (int i = 0; i < kField; ++i)
        race.add_racer(parts_of_rank(catalogue, std::size_t(i % 3)),
                       i % 2 == 0 ? SpeederController::player : SpeederController::computer, oval_racing_script);
}

// A sandbox with the sample data's speeders and the catalogue loaded.
class HeadlessRaceFixture : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The data is provided before the world is emplaced, so the world is built over the sample
        // speeder folders.
        test::provide_sample_data(dirs.data(), test::speeder_folders, false);
        world.emplace();
    }
    void TearDown() override
    {
        // The world is destroyed before the base teardown, while the sandbox it was built over
        // still exists.
        world.reset();
        GameFixture::TearDown();
    }

    const SpeederResourceDatabase& catalogue() { return world->catalogue(); }

    // Held in an optional so the world is constructed in SetUp, after the sandbox, rather than
    // together with the fixture.
    std::optional<HeadlessWorld> world;
};

bool finite(const vlx::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool state_finite(const SpeederController& c)
{
    // A single NaN or infinity in any listed field, including any orientation matrix element,
    // marks the whole racer as not finite.
    const SpeederState& s = c._state;
    return finite(s.position) && finite(s.velocity) && finite(s.angular_velocity) &&
           std::all_of(std::begin(s.orientation.m), std::end(s.orientation.m),
                       [](float f) { return std::isfinite(f); }) &&
           std::isfinite(c._ride_speed) && std::isfinite(c._heat) && std::isfinite(c._fuel) &&
           std::isfinite(c._track_point.param);
}

struct RaceWatch {
    // Holds race.frame() read after the step that first produced a bad state; it stays -1 if none
    // ever did.
    long first_bad_frame = -1;   // a state not finite
    // For example, 0.8 means 80 % of max_heat; the class test requires a peak below 1.
    float peak_heat = 0.0f;      // relative to the racer's maximum
    int boosting_racers = 0;
};

// Runs to the end, checking every speeder after every frame.
RaceWatch run_watched(HeadlessRace& race, long max_frames)
{
    RaceWatch watch;
    // One flag per racer, so a racer that boosts on many frames is counted once.
    std::vector<bool> boosted(static_cast<std::size_t>(race.racer_count()), false);
    // The loop ends either when all racers are retired or at max_frames; callers assert
    // all_retired to tell a finish from a stall.
    while (!race.all_retired() && race.frame() < max_frames) {
        race.run_frame();
        for (int i = 0; i < race.racer_count(); ++i) {
            const ScriptedController& c = race.racer(i);
            if (!state_finite(c) && watch.first_bad_frame < 0)
                watch.first_bad_frame = race.frame();
            watch.peak_heat = std::max(watch.peak_heat, c._heat / c.parameters().max_heat);
            // Thrust above the racer's parameter thrust is taken as boosting.
            if (c._thrust > c.parameters().thrust)
                boosted[static_cast<std::size_t>(i)] = true;
        }
    }
    watch.boosting_racers = static_cast<int>(std::count(boosted.begin(), boosted.end(), true));
    return watch;
}

class HeadlessRaceClass : public HeadlessRaceFixture, public testing::WithParamInterface<int> {};

TEST_P(HeadlessRaceClass, EightScriptedSpeedersFinishThreeLapsInOrder)
{
    HeadlessRaceSettings settings;
    settings.difficulty_class = GetParam();
    HeadlessRace race(settings, catalogue());
    fill_grid(race, catalogue());
    const RaceWatch watch = run_watched(race, frame_limit(settings.step));

    // Asserted so that the lap and placing checks never run on a race that did not finish.
    ASSERT_TRUE(race.all_retired()) << "still racing after " << race.frame() << " frames";
    EXPECT_EQ(watch.first_bad_frame, -1);
    EXPECT_LT(watch.peak_heat, 1.0f);
    EXPECT_GT(watch.boosting_racers, 0) << "no speeder took enough fuel in the booster zones";

    std::vector<const ScriptedController*> order;
    for (int i = 0; i < race.racer_count(); ++i) {
        const ScriptedController& c = race.racer(i);
        EXPECT_FALSE(c._destroyed) << c._name;
        EXPECT_EQ(c._race_state, SpeederController::out) << c._name;
        // The assert ends the whole test at the first racer without exactly three lap times.
        ASSERT_EQ(c._lap_times.size(), 3u) << c._name;
        // The first lap runs from the go, so the laps add up to the finish time.
        const double laps = std::accumulate(c._lap_times.begin(), c._lap_times.end(), 0.0);
        EXPECT_NEAR(laps, c.finish_time(), 1e-3) << c._name;
        order.push_back(&c);
    }
    // After sorting by position, the loop below requires positions to run exactly 1 to 8 with no
    // gaps or repeats, and finish times never to decrease with place.
    std::sort(order.begin(), order.end(), [](const ScriptedController* a, const ScriptedController* b) {
        return a->_race_position < b->_race_position;
    });
    for (int place = 0; place < kField; ++place) {
        EXPECT_EQ(order[static_cast<std::size_t>(place)]->_race_position, place + 1);
        if (place > 0) {
            EXPECT_LE(order[static_cast<std::size_t>(place) - 1]->finish_time(),
                      order[static_cast<std::size_t>(place)]->finish_time());
        }
    }
    // Printed for the log only; nothing here is checked.
    std::printf("class %d: %ld frames, finish times %.3f to %.3f s, peak heat %.2f of the maximum\n", GetParam(), race.frame(),
                order.front()->finish_time(), order.back()->finish_time(), double(watch.peak_heat));
}

// The three difficulty classes; the range test shows that -1 and 3 are refused.
INSTANTIATE_TEST_SUITE_P(Classes, HeadlessRaceClass, testing::Values(0, 1, 2));

using HeadlessRaceTest = HeadlessRaceFixture;

// A hash is taken after every frame, so element i is the state after frame i + 1.
std::vector<std::uint64_t> hashes_of_race(const HeadlessRaceSettings& settings, long frames,
                                          const SpeederResourceDatabase& catalogue)
{
    HeadlessRace race(settings, catalogue);
    fill_grid(race, catalogue);
    std::vector<std::uint64_t> hashes;
    for (long i = 0; i < frames; ++i) {
        race.run_frame();
        hashes.push_back(race.state_hash());
    }
    return hashes;
}

TEST_F(HeadlessRaceTest, OneSeedGivesTheSameStatesFrameByFrame)
{
    HeadlessRaceSettings settings;
    settings.seed = 77;
    const long frames = 1500;   // past the first bend and the first contacts
    const std::vector<std::uint64_t> first = hashes_of_race(settings, frames, catalogue());
    const std::vector<std::uint64_t> second = hashes_of_race(settings, frames, catalogue());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i + 1;
    // The hash follows the motion: no two consecutive frames alike.
    for (std::size_t i = 1; i < first.size(); ++i)
        ASSERT_NE(first[i - 1], first[i]) << "frame " << i + 1;
}

TEST_F(HeadlessRaceTest, TwentyFramesASecondAlsoFinish)
{
    HeadlessRaceSettings settings;
    // A coarser step must still finish within the same 90 s limit, turned into frames by
    // frame_limit.
    settings.step = 0.05f;
    HeadlessRace race(settings, catalogue());
    fill_grid(race, catalogue());
    const RaceWatch watch = run_watched(race, frame_limit(settings.step));
    ASSERT_TRUE(race.all_retired()) << "still racing after " << race.frame() << " frames";
    EXPECT_EQ(watch.first_bad_frame, -1);
    for (int i = 0; i < race.racer_count(); ++i)
        EXPECT_FALSE(race.racer(i)._destroyed) << race.racer(i)._name;
}

TEST_F(HeadlessRaceTest, RefusesSettingsAndRacersOutOfRange)
{
    struct Case {
        const char* what;
        HeadlessRaceSettings settings;
    };
    // Fields fill in declaration order, and each row changes one value from {1, 3, 1/60, 1}. The
    // labels show the first three are the difficulty class, laps and step. A step of 0.1 is
    // refused while the 0.05 of the twenty-frames test is accepted.
    const Case cases[] = {
        {"difficulty -1", {-1, 3, 1.0f / 60.0f, 1}},
        {"difficulty 3", {3, 3, 1.0f / 60.0f, 1}},
        {"no laps", {1, 0, 1.0f / 60.0f, 1}},
        {"no step", {1, 3, 0.0f, 1}},
        {"step beyond the frame limit", {1, 3, 0.1f, 1}},
        {"step not a number", {1, 3, std::nanf(""), 1}},
    };
    for (const Case& c : cases)
        EXPECT_THROW((HeadlessRace{c.settings, catalogue()}), std::invalid_argument) << c.what;

    HeadlessRace race(HeadlessRaceSettings{}, catalogue());
    const RacerParts parts = default_parts(catalogue());
    RacerParts missing = parts;
    missing[component_cooler] = nullptr;
    RacerParts swapped = parts;
    // Swapping the body and seat puts each part in the other kind's slot, so add_racer must check
    // parts against their slot.
    std::swap(swapped[component_body], swapped[component_seat]);
    EXPECT_THROW(race.add_racer(parts, SpeederController::network, oval_racing_script), std::invalid_argument);
    EXPECT_THROW(race.add_racer(parts, SpeederController::player, nullptr), std::invalid_argument);
    EXPECT_THROW(race.add_racer(missing, SpeederController::player, oval_racing_script), std::invalid_argument);
    EXPECT_THROW(race.add_racer(swapped, SpeederController::player, oval_racing_script), std::invalid_argument);
    // None of the refused calls may leave a racer behind.
    EXPECT_EQ(race.racer_count(), 0);
    fill_grid(race, catalogue());
    // Each of the refused calls, and this one after a full grid, must throw std::invalid_argument.
    EXPECT_THROW(race.add_racer(parts, SpeederController::player, oval_racing_script), std::invalid_argument);
}

TEST_F(HeadlessRaceTest, ZonesLieOnTheStraightsAndBeforeTheBends)
{
    HeadlessRace race(HeadlessRaceSettings{}, catalogue());
    const vlx::BezierGroup& curve = *race.curve()._curve;
    // Positions are sampled 340 units below the curve, where an attached speeder rides, not on the
    // curve itself.
    const vlx::Vector3 below{0.0f, -340.0f, 0.0f};   // where an attached speeder rides
    struct Place {
        float param;
        bool booster, cooler;
    };
    // Each row gives a curve parameter and whether that point should lie in a booster zone or a
    // cooler zone; for example, 0.25 is a booster point and 1.9 a cooler point.
    const Place places[] = {
        {0.2f, false, false}, {0.25f, true, false}, {6.35f, true, false}, {1.0f, false, false},
        {1.9f, false, true},   {7.95f, false, true}, {3.0f, false, false}, {10.0f, false, false},
    };
    for (const Place& p : places) {
        const vlx::Vector3 at = curve.position(p.param, 0) + below;
        EXPECT_EQ(race.in_booster_zone(at), p.booster) << p.param;
        EXPECT_EQ(race.in_cooler_zone(at), p.cooler) << p.param;
        // The straights are parameters below 2 and from 6 up to but not including 8, so the cooler
        // points at 1.9 and 7.95 sit at the ends of straights.
        EXPECT_EQ(oval_straight(p.param), p.param < 2.0f || (p.param >= 6.0f && p.param < 8.0f)) << p.param;
    }
}

}  // namespace
