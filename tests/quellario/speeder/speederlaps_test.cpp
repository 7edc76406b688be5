#include "speederrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

class Laps : public ::testing::Test {
protected:
    test::TestController& speeder()
    {
        test::TestController& c = rig.add();
        rig.place(c, 1.0f);
        c._best_turn = 0;
        c._race_state = SpeederController::racing;
        return c;
    }

    // The speeder stands at a turn count: -n after n forward passes of the line.
    void cross_to(test::TestController& c, int turns, double clock)
    {
        rig.race.clock = clock;
        c._track_point.wraps = turns;
        c.check_lap();
    }

    static void advance_seconds(double s) { test::fake_counter() += static_cast<std::int64_t>(s * 1e6); }

    test::SpeederRig rig;
};

TEST_F(Laps, ThirdForwardPassFinishesAThreeLapRace)
{
    test::TestController& c = speeder();
    c._speed = 15000.0f;
    cross_to(c, -1, 30.0);
    cross_to(c, -2, 58.0);
    EXPECT_EQ(c.laps_completed, 2);
    EXPECT_EQ(c.finishes, 0);
    cross_to(c, -3, 88.5);
    EXPECT_EQ(c.laps_completed, 2);
    EXPECT_EQ(c.finishes, 1);
    EXPECT_EQ(c._race_state, SpeederController::out);
    EXPECT_EQ(c._finish_speed, 15000.0f);
    EXPECT_NEAR(c._finish_distance, 340.0f, 1.0f);
    EXPECT_EQ(c._lap_times, (std::vector<double>{30.0, 28.0, 30.5}));
    EXPECT_EQ(c._best_lap, 28.0);   // the first time, then only smaller ones
    EXPECT_EQ(c._last_lap_time, 30.5);
    EXPECT_EQ(c._lap_start, 88.5);
    ASSERT_EQ(c._messages.size(), 3u);
    EXPECT_EQ(c._messages.back().text.rfind("LAP 3 TIME ", 0), 0u) << c._messages.back().text;
    // A finished (retired) speeder crossing again only gets a plain lap.
    cross_to(c, -4, 120.0);
    EXPECT_EQ(c.finishes, 1);
    EXPECT_EQ(c.laps_completed, 3);
}

TEST_F(Laps, BackwardsAndForwardsOverTheLineCountsNothing)
{
    test::TestController& c = speeder();
    cross_to(c, -1, 30.0);
    cross_to(c, 0, 31.0);    // backwards over the line
    cross_to(c, -1, 32.0);   // and forwards again
    EXPECT_EQ(c.laps_completed, 1);
    EXPECT_EQ(c._lap_times.size(), 1u);
    cross_to(c, -2, 60.0);
    EXPECT_EQ(c.laps_completed, 2);
    EXPECT_EQ(c._lap_times.back(), 30.0);
}

TEST_F(Laps, RidingAcrossTheLineCountsALap)
{
    test::TestController& c = speeder();
    rig.place(c, 11.9f);   // just before the line
    c._best_turn = c._track_point.wraps;
    c._ride_speed = 20000.0f;
    vlx::FrameTime frame{0.0, 0.02, false};
    for (int i = 0; i < 100 && c.laps_completed == 0; ++i) {
        c.prepare_step(rig.race.system, 0.02f);
        frame.time += 0.02;
        c.update(frame);
    }
    EXPECT_EQ(c.laps_completed, 1);
    EXPECT_EQ(c._best_turn, -1);
}

// Laps are counted at the line alone: a checkpoint that fires on a new lap
// before the line check has seen that lap takes nothing from the count, and
// is still recorded on the lap it was passed on.
TEST_F(Laps, ACheckpointOnANewLapBeforeTheLineCheckTakesNoLap)
{
    test::TestController& c = speeder();
    c._track_point.wraps = -1;
    rig.race.clock = 30.0;
    c.pass_checkpoint(0, 0, 29.9);
    c.check_lap();
    EXPECT_EQ(c.laps_completed, 1);
    EXPECT_EQ(c._best_turn, -1);
    EXPECT_EQ(c._lap_times, (std::vector<double>{30.0}));
    EXPECT_EQ(c._checkpoint_times, (std::vector<double>{30.0}));
    ASSERT_EQ(rig.race.display_.lap_times.size(), 1u);
    EXPECT_EQ(rig.race.display_.lap_times[0].turns, -1);
}

TEST_F(Laps, CheckpointsRecordProgressOnlyAndSplitFromTheLapBefore)
{
    test::TestController& c = speeder();
    rig.race.clock = 10.0;
    c.pass_checkpoint(0, 0, 9.9);
    EXPECT_EQ(c._checkpoint_until, 9.9 + 0.5);
    ASSERT_EQ(c._messages.size(), 1u);
    EXPECT_EQ(c._messages.back().text.rfind("CHECKPOINT 1 AT ", 0), 0u);
    EXPECT_NE(c._messages.back().text.find("10"), std::string::npos) << "first lap: the race time";
    rig.race.clock = 11.0;
    c.pass_checkpoint(0, 1, 10.9);   // again, or backwards: nothing recorded
    EXPECT_EQ(c._checkpoint_times.size(), 1u);
    EXPECT_EQ(c._checkpoint_until, 10.9 + 0.5);
    rig.race.clock = 20.0;
    c.pass_checkpoint(1, 0, 19.9);
    cross_to(c, -1, 30.0);
    rig.race.clock = 42.0;
    c.pass_checkpoint(0, 0, 41.9);
    ASSERT_EQ(c._checkpoint_times, (std::vector<double>{10.0, 20.0, 42.0}));
    // The split runs from the last checkpoint time before this lap's first.
    EXPECT_EQ(c._messages.back().text.rfind("CHECKPOINT 1 AT ", 0), 0u);
    EXPECT_NE(c._messages.back().text.find("22"), std::string::npos) << c._messages.back().text;
    const auto& stored = rig.race.display_.lap_times;
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.back().turns, -1);
    EXPECT_EQ(stored.back().checkpoint, 0);
    EXPECT_EQ(stored.back().time, 42.0);
}

TEST_F(Laps, MessagesExpireFromTheFrontOnly)
{
    test::TestController& c = speeder();
    cross_to(c, -1, 30.0);
    advance_seconds(1.0);
    c._messages.push_front(SpeederController::Message{"later", c._messages.front().expiry + 100.0f});
    cross_to(c, -2, 60.0);
    advance_seconds(4.5);   // the first lap's message is due, the entry in front is not
    c.expire_messages();
    EXPECT_EQ(c._messages.size(), 3u);
    c._messages.pop_front();
    c.expire_messages();
    ASSERT_EQ(c._messages.size(), 1u);   // the second lap's message has 0.5 s left
    advance_seconds(1.0);
    c.expire_messages();
    EXPECT_TRUE(c._messages.empty());
}

// Places after every frame of a finish in which two racers cross the line
// together, whichever of them comes first in the race's list: the one
// further past the line is ahead, and the places are 1 to n every frame.
TEST_F(Laps, RacersCrossingTheLineInOneFrameGetDistinctPlaces)
{
    struct Case {
        const char* name;
        float first_param, second_param;   // past the line, for the first two in the list
        std::vector<int> places;           // of the three racers after the finish
    };
    const Case cases[] = {
        {"the first in the list behind", 0.1f, 0.3f, {2, 1, 3}},
        {"the first in the list ahead", 0.3f, 0.1f, {1, 2, 3}},
        {"level: the list decides", 0.2f, 0.2f, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SpeederRig field;
        field.race.laps = 3;
        for (int slot = 0; slot < 3; ++slot) {
            test::TestController& racer = field.add(SpeederController::base, slot);
            racer._race_state = SpeederController::racing;
            racer._best_turn = -2;
            racer._track_point.wraps = -2;
            racer._track_point.param = slot < 2 ? 11.5f : 5.0f;   // the third half a lap behind
        }
        std::vector<std::vector<int>> seen;
        double time = 100.0;
        auto frame = [&] {
            time += 0.02;
            field.race.clock = time;
            for (auto& racer : field.controllers)
                racer->update(vlx::FrameTime{time, 0.02, false});
            std::vector<int> places;
            for (auto& racer : field.controllers)
                places.push_back(racer->_race_position);
            seen.push_back(places);
        };
        frame();
        // The physics step takes the first two over the line together.
        for (int i = 0; i < 2; ++i) {
            field.controllers[static_cast<std::size_t>(i)]->_track_point.wraps = -3;
            field.controllers[static_cast<std::size_t>(i)]->_track_point.param = i == 0 ? c.first_param : c.second_param;
        }
        frame();   // both finish in this frame
        frame();
        frame();
        EXPECT_EQ(field.controllers[0]->finishes, 1);
        EXPECT_EQ(field.controllers[1]->finishes, 1);
        for (std::size_t f = 0; f < seen.size(); ++f) {
            std::vector<int> sorted = seen[f];
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3})) << "frame " << f;
        }
        EXPECT_EQ(seen.back(), c.places);
    }
}

// One ranking of a field in every standing: the finished first in the order
// they finished (their last places), then the racers still racing by turns
// and path position, then those out of the race, the last to go out first;
// the list breaks ties.
TEST_F(Laps, RankingPutsTheFinishedFirstAndTheOutOfTheRaceLast)
{
    struct Racer {
        const char* name;
        int turns;
        float param;
        int state;
        bool destroyed, left;
        int held;    // the place of the ranking before
        int place;   // the place now
    };
    constexpr int racing = SpeederController::racing, out = SpeederController::out;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Racer racers[] = {
        {"racing", -1, 5.0f, racing, false, false, 0, 6},
        {"ahead on the same lap", -1, 6.0f, racing, false, false, 0, 5},
        {"level with the first: behind it", -1, 5.0f, racing, false, false, 0, 7},
        {"a lap ahead", -2, 1.0f, racing, false, false, 0, 4},
        {"finished second, behind on the track", 0, 2.0f, out, false, false, 2, 2},
        {"finished first", -3, 0.5f, out, false, false, 1, 1},
        {"finished in this frame", -3, 0.1f, out, false, false, 3, 3},
        {"destroyed in this frame, far ahead", -3, 2.0f, racing, true, false, 4, 9},
        {"destroyed in an earlier frame", 0, 1.0f, out, true, false, 11, 11},
        {"left the race after it", -1, 7.0f, out, false, true, 10, 10},
        {"no path position", -1, nan, racing, false, false, 0, 8},
    };
    for (std::size_t i = 0; i < std::size(racers); ++i) {
        test::TestController& c = rig.add(SpeederController::base, static_cast<int>(i % 5));
        c._track_point.wraps = racers[i].turns;
        c._track_point.param = racers[i].param;
        c._race_state = racers[i].state;
        c._destroyed = racers[i].destroyed;
        c._left = racers[i].left;
        c._race_position = racers[i].held;
    }
    SpeederController::rank_field(rig.race, 12.5);
    for (std::size_t i = 0; i < std::size(racers); ++i) {
        EXPECT_EQ(rig.controllers[i]->_race_position, racers[i].place) << racers[i].name;
        EXPECT_EQ(rig.controllers[i]->_ranked_at, 12.5) << racers[i].name;
    }
    // Ranked again, nothing moved: the same places.
    SpeederController::rank_field(rig.race, 12.52);
    for (std::size_t i = 0; i < std::size(racers); ++i)
        EXPECT_EQ(rig.controllers[i]->_race_position, racers[i].place) << racers[i].name;
}

}  // namespace
