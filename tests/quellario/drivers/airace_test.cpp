// Whole races through Game::play_race: a scripted player and seven computer
// opponents, headless (recording devices, silent sound, fixed frame step,
// seeded generator), on every sample track and in every class. Every racer
// finishes, nothing goes non-finite, the positions stay a permutation, no
// opponent overheats, the field stays together and gets faster by class,
// and a seed fixes the race.

#include "../headlessracefixture.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/racesetup.h"
#include "quellario/drivers/airaceseed.h"
#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/game.h"
#include "quellario/input/fakeinput.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speederparameters.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/noise.h"
#include "vexlor/progress.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double frame_step = 1.0 / 60.0;
constexpr int hash_period = 60;   // frames

// What one race showed.
struct RaceReport {
    std::vector<double> finish_times;   // per racer, -1 when it never finished; the player's first
    std::vector<std::uint64_t> hashes;  // every hash_period racing frames
    std::vector<std::vector<std::uint64_t>> racer_hashes;   // the same per racer
    std::vector<std::string> faults;    // the first few broken rules, with their frame
    long racing_frames = 0;
    long shared_place_frames = 0;       // frames whose places were not exactly 1 to n
};

bool finite(const vlx::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void mix(std::uint64_t& hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

unsigned fixed_seed = 1;
unsigned seed_for_test() { return fixed_seed; }

class OpponentRaces : public test::HeadlessRaceFixture {
protected:
    void SetUp() override
    {
        HeadlessRaceFixture::SetUp();
        set_race_seed_source(seed_for_test);
        // The noise tables reseed the generator when first built; built here,
        // every race of the program sees the same numbers.
        vlx::noise1(0.0f);
    }

    void TearDown() override
    {
        set_race_seed_source(nullptr);
        HeadlessRaceFixture::TearDown();
    }

    RaceReport run_race(int track, int difficulty, unsigned seed)
    {
        fixed_seed = seed;
        // Every race starts at the same engine time: what the effects draw from
        // the one generator may depend on it.
        static const std::int64_t start_counter = headless_counter();
        headless_counter() = start_counter;
        test::HeadlessGame game(input, frame_step, 60L * 60 * 20);
        EXPECT_TRUE(game.init());
        EXPECT_TRUE(game.create_input());
        Context& context = game.context();
        context._pilots.resize(1);
        context._pilots[0]._name = "TESTER";
        test::QuietFrontEnd front_end;
        context._window->set_gui(&front_end);
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = track;
        front_end.setup.laps = 3;
        front_end.setup.opponents = Game::max_opponents;
        front_end.setup.difficulty = difficulty;

        RaceReport report;
        long racing_frames = 0;
        game.device().on_present = [&] {
            // Half thrust: the player rides behind the field, so every opponent
            // finishes before the race closes after the player's finish.
            Race* race = front_end.race;
            test::ride(game, race);
            if (!race)
                return;
            const std::vector<SpeederController*>& racers = race->_controllers;
            report.finish_times.resize(racers.size(), -1.0);
            if (racers.front()->_race_state == SpeederController::waiting)
                return;
            ++racing_frames;
            if (std::getenv("AIRACE_DEBUG") && racing_frames % 600 == 0)
                for (const SpeederController* c : racers) {
                    const auto* ai = dynamic_cast<const AISpeederController*>(c);
                    std::printf("%ld %s att=%d pos=%d wraps=%d param=%.1f speed=%.0f heat=%.0f level=%.2f "
                                "attention=%.2f cap=%.2f\n",
                                racing_frames, c->_name.c_str(), c->_attached, c->_race_position,
                                c->_track_point.wraps, c->_track_point.param, c->_speed, c->_heat,
                                ai ? ai->_thrust_level : 0.0f, ai ? ai->_attention : 0.0f, ai ? ai->_thrust_cap : 0.0f);
                }
            auto fault = [&](const std::string& text) {
                if (report.faults.size() < 5)
                    report.faults.push_back("frame " + std::to_string(racing_frames) + ": " + text);
            };
            // Racers that finished keep the place they finished in; those still
            // racing hold the places after them; every frame the places of the
            // whole field are 1 to n, none twice.
            std::vector<std::int32_t> positions, places;
            std::int32_t out = 0;
            std::uint64_t hash = 1469598103934665603ull;
            for (std::size_t i = 0; i < racers.size(); ++i) {
                const SpeederController& c = *racers[i];
                const SpeederState& s = c._state;
                if (!finite(s.position) || !finite(s.velocity) || !finite(s.angular_velocity) ||
                    !std::all_of(std::begin(s.orientation.m), std::end(s.orientation.m),
                                 [](float f) { return std::isfinite(f); }) ||
                    !std::isfinite(c._speed) || !std::isfinite(c._heat))
                    fault(c._name + " has a state that is not finite");
                if (const auto* ai = dynamic_cast<const AISpeederController*>(&c)) {
                    if (!std::isfinite(ai->_thrust_level) || !std::isfinite(ai->_thrust_cap) ||
                        !std::isfinite(ai->_attention))
                        fault(c._name + " has a level, cap or attention that is not finite");
                    // After the finish the base drives on at post-finish speed; that is
                    // not racing.
                    if (c._destroyed || (!c._retired && c._heat >= c.parameters().max_heat))
                        fault(c._name + " overheated or was destroyed");
                }
                places.push_back(c._race_position);
                if (!c._destroyed && c._race_state == SpeederController::racing)
                    positions.push_back(c._race_position);
                else if (!c._destroyed)
                    ++out;
                if (c._retired && report.finish_times[i] < 0.0)
                    report.finish_times[i] = double(racing_frames) * frame_step;   // the clock stops at the player's finish
                std::uint64_t own = 1469598103934665603ull;
                mix(own, &s.position, sizeof s.position);
                mix(own, s.orientation.m, sizeof s.orientation.m);
                mix(own, &s.velocity, sizeof s.velocity);
                mix(own, &s.angular_velocity, sizeof s.angular_velocity);
                mix(own, &c._heat, sizeof c._heat);
                if (const auto* ai = dynamic_cast<const AISpeederController*>(&c)) {
                    mix(own, &ai->_personality.number, sizeof ai->_personality.number);
                    mix(own, &ai->_thrust_level, sizeof ai->_thrust_level);
                    mix(own, &ai->_thrust_cap, sizeof ai->_thrust_cap);
                    mix(own, &ai->_attention, sizeof ai->_attention);
                }
                mix(hash, &own, sizeof own);
                if (racing_frames % hash_period == 0) {
                    report.racer_hashes.resize(racers.size());
                    report.racer_hashes[i].push_back(own);
                }
            }
            std::sort(positions.begin(), positions.end());
            std::sort(places.begin(), places.end());
            bool shared = false;
            for (std::size_t i = 0; i < places.size(); ++i)
                shared = shared || places[i] != std::int32_t(i + 1);
            for (std::size_t i = 0; i < positions.size(); ++i)
                shared = shared || positions[i] != out + std::int32_t(i + 1);
            if (shared) {
                if (std::getenv("AIRACE_DEBUG") && report.shared_place_frames < 5) {
                    std::printf("frame %ld:", racing_frames);
                    for (const SpeederController* c : racers)
                        std::printf(" %s=%d/%d%s", c->_name.c_str(), c->_race_position, c->_race_state,
                                    c->_destroyed ? "x" : "");
                    std::printf("\n");
                }
                ++report.shared_place_frames;
            }
            report.racing_frames = racing_frames;
            if (racing_frames % hash_period == 0)
                report.hashes.push_back(hash);
        };
        game.play_race(front_end.setup, front_end);
        return report;
    }

};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The checks every race must pass; answers the opponents' finish times.
std::vector<double> check_race(const RaceReport& report, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_TRUE(report.faults.empty()) << report.faults.front();
    EXPECT_EQ(report.shared_place_frames, 0) << "frames whose places were not 1 to n, of " << report.racing_frames;
    EXPECT_EQ(report.finish_times.size(), 8u);
    if (report.finish_times.size() != 8u)
        return {};
    const double player = report.finish_times[0];
    EXPECT_GT(player, 0.0) << "the player finished";
    std::vector<double> opponents(report.finish_times.begin() + 1, report.finish_times.end());
    for (std::size_t i = 0; i < opponents.size(); ++i) {
        EXPECT_GT(opponents[i], 0.0) << "CPU " << i + 1 << " finished";
        EXPECT_LE(opponents[i], 3.0 * player) << "CPU " << i + 1;
    }
    const auto [first, last] = std::minmax_element(opponents.begin(), opponents.end());
    EXPECT_LE(*last, 1.25 * *first) << "the field stays together";
    std::string times;
    for (double t : report.finish_times)
        times += " " + std::to_string(t);
    std::printf("%s:%s\n", what.c_str(), times.c_str());
    return opponents;
}

class OpponentRacesOnTrack : public OpponentRaces, public testing::WithParamInterface<int> {};

TEST_P(OpponentRacesOnTrack, AtPro)
{
    check_race(run_race(GetParam(), 1, 17), "track " + std::to_string(GetParam()));
}

#ifdef QUELLARIOS_SANITIZER_BUILD
// A race runs many times slower under the sanitizers, and what they look for
// does not depend on the track: that build races two tracks, the normal
// build every one.
INSTANTIATE_TEST_SUITE_P(TwoSampleTracks, OpponentRacesOnTrack, testing::Values(0, 5));
#else
INSTANTIATE_TEST_SUITE_P(EverySampleTrack, OpponentRacesOnTrack, testing::Range(0, 7));
#endif

TEST_F(OpponentRaces, TheFieldGetsFasterByClass)
{
    std::vector<double> medians;
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        const std::vector<double> times = check_race(run_race(0, difficulty, 5), "class " + std::to_string(difficulty));
        if (times.empty())
            return;
        medians.push_back(median(times));
    }
    EXPECT_GT(medians[0], medians[1]);
    EXPECT_GT(medians[1], medians[2]);
}

TEST_F(OpponentRaces, ASeedFixesTheRace)
{
    const RaceReport first = run_race(0, 1, 99);
    const RaceReport again = run_race(0, 1, 99);
    const RaceReport other = run_race(0, 1, 100);
    ASSERT_FALSE(first.hashes.empty());
    EXPECT_EQ(first.hashes, again.hashes);
    for (std::size_t r = 0; r < first.racer_hashes.size() && r < again.racer_hashes.size(); ++r) {
        const auto& a = first.racer_hashes[r];
        const auto& b = again.racer_hashes[r];
        for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
            if (a[k] != b[k]) {
                ADD_FAILURE() << "racer " << r << " parts at second " << k + 1;
                break;
            }
    }
    EXPECT_NE(first.hashes, other.hashes);
}

}  // namespace
