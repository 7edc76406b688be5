/*
 * Checks SpeederState's arithmetic on the orientation matrix and how a SpeederController built by
 * the test rig behaves. The scale and add operators treat the upper 3×3 block, the translation row
 * and the fourth column differently, and numbered_state gives each component its own value so a
 * mix-up shows. The ControllerSetUp tests check fresh controllers, set_state, network and finished
 * drivers, and the wrong-way bit. RaceOfThree runs three racing controllers frame by frame through
 * update and then the collision system's step, as a race does.
 */
#include "quellario/speeder/speederstate.h"

#include "speederrig.h"
#include "support/allocationcounter.h"
#include "vexlor/mathexpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using vlx::Vector3;

namespace {

// Each field gets its own offset from base (position +0, matrix +10, velocity +30, angular
// velocity +40), so no two components share a value.
SpeederState numbered_state(float base)
{
    SpeederState s;
    s.position = {base, base + 1, base + 2};
    for (int i = 0; i < 16; ++i)
        s.orientation.m[i] = base + 10 + i;
    s.velocity = {base + 30, base + 31, base + 32};
    s.angular_velocity = {base + 40, base + 41, base + 42};
    return s;
}

TEST(SpeederStateArithmetic, ScaleLeavesTranslationRowFourthColumnAndOwner)
{
    SpeederState s = numbered_state(1.0f);
    // A non-null address used only to check that the owner is passed through; it is never
    // dereferenced.
    SpeederController* owner = reinterpret_cast<SpeederController*>(&s);
    s.owner = owner;
    const SpeederState scaled = s * 2.0f;
    EXPECT_EQ(scaled.position.x, 2.0f);
    EXPECT_EQ(scaled.velocity.z, 66.0f);
    EXPECT_EQ(scaled.angular_velocity.y, 84.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float old = s.orientation(r, c);
            // Only the 3×3 rotation block is doubled; the translation row and the fourth column
            // keep their values.
            EXPECT_EQ(scaled.orientation(r, c), (r < 3 && c < 3) ? 2.0f * old : old) << r << "," << c;
        }
    EXPECT_EQ(scaled.owner, owner);
}

TEST(SpeederStateArithmetic, AddTakesTranslationRowAndResetsFourthColumn)
{
    SpeederState a = numbered_state(1.0f);
    const SpeederState b = numbered_state(100.0f);
    a.owner = nullptr;
    SpeederState sum = a + b;
    EXPECT_EQ(sum.position.y, 2.0f + 101.0f);
    EXPECT_EQ(sum.angular_velocity.z, 43.0f + 142.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sum.orientation(r, c), a.orientation(r, c) + b.orientation(r, c));
        // The sums keep the translation row in the first three columns, but the fourth column is
        // reset to (0, 0, 0, 1) rather than summed.
        EXPECT_EQ(sum.orientation(r, 3), r == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(sum.owner, nullptr);
}

class ControllerSetUp : public ::testing::Test {
protected:
    test::SpeederRig rig;
};

TEST_F(ControllerSetUp, NewControllerStartsAttachedCoolAndUnplaced)
{
    test::TestController& c = rig.add();
    EXPECT_TRUE(c._attached);
    EXPECT_EQ(c._heat, 20.0f);
    EXPECT_EQ(c._best_lap, -1.0);
    EXPECT_EQ(c._last_checkpoint, -1);
    EXPECT_EQ(c._race_position, 0);
    // A new controller starts with a full booster, equal to the block's load time.
    EXPECT_EQ(c._booster_load, rig.block.booster_load_time);
    EXPECT_FALSE(c._description_cursor.valid);
    EXPECT_EQ(c._state.owner, &c);
    // Three spheres, tagged 0, 1, 2 and owned by the controller.
    ASSERT_EQ(rig.race.system.volume_count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c._volumes[i], i);
        EXPECT_EQ(rig.race.system.volume(i).tag, i);
        EXPECT_EQ(rig.race.system.volume(i).owner, static_cast<PhysicalObject*>(&c));
        EXPECT_EQ(rig.race.system.sphere(i).radius, 60.0f);
    }
}

TEST_F(ControllerSetUp, SetStatePlacesAtRestAndSearchesTheWholeCurve)
{
    test::TestController& c = rig.add();
    c._state.velocity = {1, 2, 3};
    c._state.angular_velocity = {4, 5, 6};
    c._thrust = 100.0f;
    c._side_force = 7.0f;
    c._track_point.wraps = -5;   // a full search forgets the old turn count
    // The translation goes into the orientation matrix; set_state moves it into position and
    // leaves the matrix translation at zero.
    vlx::Matrix4 m = vlx::Matrix4::identity();
    m.set_translation({0.0f, 0.0f, 20000.0f});   // on the first straight, parameter 1
    m(3, 3) = 1.0f;
    c.set_state(m.m);

    EXPECT_EQ(c._state.velocity.x, 0.0f);
    EXPECT_EQ(vlx::length(c._state.angular_velocity), 0.0f);
    EXPECT_EQ(c._thrust, 0.0f);
    EXPECT_EQ(c._side_force, 0.0f);
    EXPECT_TRUE(mathexpect::near(c._previous.position, c._state.position, 0.0f));
    EXPECT_TRUE(mathexpect::near(c._state.orientation.translation(), {}, 0.0f));
    EXPECT_EQ(c._track_point.wraps, 0);
    EXPECT_NEAR(c._track_point.param, 1.0f, 1e-3f);
    // Spheres sit along the z axis: 99 behind, 12 and 123 ahead.
    EXPECT_TRUE(mathexpect::near(rig.race.system.sphere(c._volumes[0]).centre, {0, 0, 20099}, 1e-2f));
    EXPECT_TRUE(mathexpect::near(rig.race.system.sphere(c._volumes[2]).centre, {0, 0, 19877}, 1e-2f));
}

TEST_F(ControllerSetUp, NetworkDriverStepLeavesItsStateAlone)
{
    test::TestController& c = rig.add(SpeederController::network);
    c._thrust = rig.block.thrust;
    c._ride_speed = 5000.0f;
    const Vector3 before = c._state.position;
    // A network driver's step moves nothing and does not touch its speed or step time.
    c.prepare_step(rig.race.system, 0.1f);
    EXPECT_TRUE(mathexpect::near(c._state.position, before, 0.0f));
    EXPECT_EQ(c._ride_speed, 5000.0f);
    EXPECT_EQ(c._step_time, 0.0f);
}

TEST_F(ControllerSetUp, FinishedSpeederOnlyDrivesOnDestroyedOneRunsTheWholeFrame)
{
    test::TestController& c = rig.add();
    c._race_state = SpeederController::out;
    c._finish_distance = 340.0f;
    // Time 1.0 with a delta of 0.1.
    vlx::FrameTime frame{1.0, 0.1, false};
    c.update(frame);
    // A finished speeder gets the fixed post-finish speed but skips description, lap and heat
    // work, so no trigger fires and the heat stays at 20.
    EXPECT_EQ(c._ride_speed, SpeederController::post_finish_speed);
    EXPECT_EQ(rig.race.track_.triggers, 0);   // no description, laps or heat
    EXPECT_EQ(c._heat, 20.0f);

    c._destroyed = 1;
    c.update(frame);
    // A destroyed speeder runs the whole frame again, which fires a track trigger.
    EXPECT_EQ(rig.race.track_.triggers, 1);
}

TEST_F(ControllerSetUp, WrongWayBitFollowsTheModelAgainstTheTangent)
{
    test::TestController& c = rig.add();
    vlx::FrameTime frame{0.0, 0.02, false};
    c.update(frame);   // the grid faces along the track
    EXPECT_FALSE(c._events & speeder_event::wrong_way);
    // Negating rows 0 and 2 while keeping row 1 is half a turn about the up axis.
    for (int r : {0, 2})   // half a turn about the up axis
        c._state.orientation.set_row(r, -c._state.axis(r));
    c.update(frame);   // the model takes the turned state ...
    c.update(frame);   // ... and the next frame reads it
    EXPECT_TRUE(c._events & speeder_event::wrong_way);
}

class RaceOfThree : public ControllerSetUp {
protected:
    RaceOfThree()
    {
        // All three are added as base controllers in slots 0 to 2 and set racing before any frame
        // runs.
        rig.race.set_difficulty(0);
        for (int slot = 0; slot < 3; ++slot)
            rig.add(SpeederController::base, slot)._race_state = SpeederController::racing;
    }

    // Frames of 1/50 s as the race runs them: every driver's update, then
    // the collision step.
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            frame.time += frame.delta;
            rig.race.clock = frame.time;
            for (auto& c : rig.controllers) {
                c->_events &= speeder_event::in_score_gate;   // what every driver does first
                c->_thrust = rig.block.thrust;
                c->update(frame);
            }
            // The collision step runs only after every controller's update in the frame.
            rig.race.system.step(static_cast<float>(frame.delta));
        }
    }

    vlx::FrameTime frame{0.0, 0.02, false};
};

TEST_F(RaceOfThree, SteadyFramesAllocateNothing)
{
    // The first 100 frames let the containers reach their working size, so the next 100 should
    // allocate nothing.
    run(100);   // lists reach their size
    const long before = test::heap_allocations();
    run(100);   // no line crossing, checkpoint or message in these 2 s
    EXPECT_EQ(test::heap_allocations(), before);
}

TEST_F(RaceOfThree, EveryoneRidesALapThroughTheCollisionStep)
{
    // 1500 frames of 0.02 s each is 30 s, enough for one lap each.
    run(1500);   // 30 s
    std::vector<int> positions;
    for (auto& c : rig.controllers) {
        ASSERT_TRUE(std::isfinite(c->_state.position.x) && std::isfinite(c->_ride_speed));
        EXPECT_TRUE(c->_attached);
        EXPECT_FALSE(c->_destroyed);
        EXPECT_EQ(c->laps_completed, 1);
        EXPECT_EQ(c->_lap_times.size(), 1u);
        EXPECT_GT(c->_top_speed, 12000.0f);
        positions.push_back(c->_race_position);
    }
    std::sort(positions.begin(), positions.end());
    // The race positions form a permutation of 1 to 3 with no ties.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));
}

}  // namespace
