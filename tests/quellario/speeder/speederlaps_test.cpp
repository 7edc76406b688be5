#include "speederrig.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(c._last_checkpoint, -1);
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

TEST_F(Laps, PositionsCountFinishedAlwaysAndDestroyedNever)
{
    struct Racer {
        int turns;
        float param;
        int state;
        bool destroyed;
    };
    const Racer racers[] = {
        {-1, 5.0f, SpeederController::racing, false},   // the one asked
        {-1, 6.0f, SpeederController::racing, false},   // ahead on the same lap
        {-1, 4.0f, SpeederController::racing, false},   // behind
        {-2, 1.0f, SpeederController::racing, false},   // a lap ahead
        {0, 2.0f, SpeederController::out, false},       // finished, counts though behind
        {-3, 2.0f, SpeederController::racing, true},    // destroyed: never
        {0, 1.0f, SpeederController::out, true},        // destroyed after finishing: never
    };
    for (std::size_t i = 0; i < std::size(racers); ++i) {
        test::TestController& c = rig.add(SpeederController::base, static_cast<int>(i));
        c._track_point.wraps = racers[i].turns;
        c._track_point.param = racers[i].param;
        c._race_state = racers[i].state;
        c._destroyed = racers[i].destroyed;
    }
    rig.controllers[0]->update_race_position();
    EXPECT_EQ(rig.controllers[0]->_race_position, 4);
    rig.controllers[2]->update_race_position();
    EXPECT_EQ(rig.controllers[2]->_race_position, 5);
}

}  // namespace
