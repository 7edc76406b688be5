// The keys the control mapper shows for rolling and strafing, held in a race
// over the sample data and its "Bindings.txt" and driven by the player's own
// controller: each moves the speeder the way the mapper names it. Rolling
// takes an attached speeder round the tube, towards its left or its right.
// Strafing can move no sample speeder (none has strafe thrust), so for the
// strafe keys the sign of the strafe axis they drive is checked: the flight
// model pushes a speeder along its right axis by a rising strafe axis.

#include "racefixture.h"

#include "quellario/menus/keymappermenu.h"
#include "quellario/speeder/speederparameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One key held (or none, key -1) from one race-clock time to another.
struct HeldKey {
    const char* action;   // the mapper's row name; "nothing" for no key
    int key;
    double from, to;      // seconds on the race clock
    // Measured over the frames in which the key was held:
    double sideways = 0.0;      // cm moved along the speeder's own right axis
    float lowest_axis = 0.0f;   // of the action's axis
    float highest_axis = 0.0f;
    bool attached = true;       // in every one of those frames
    int frames = 0;
};

class RaceControlsTest : public test::RaceFixture {
protected:
    // The key of the binding the mapper shows in an action row; that binding
    // must be a key of the keyboard.
    int mapped_key(int row)
    {
        const KeyMapperMenu::Action& action = KeyMapperMenu::action(row);
        const int index = input->find_binding(action.target, action.type, action.positive);
        EXPECT_GE(index, 0) << action.name << " shows - NOT BOUND -";
        if (index < 0)
            return -1;
        const Binding& binding = input->binding(index);
        EXPECT_EQ(input->device(binding.device).name(), "Keyboard") << action.name;
        return binding.object;
    }
};

TEST_F(RaceControlsTest, RollAndStrafeKeysMoveTheSpeederAsTheMapperNamesThem)
{
    front_end.setup.difficulty = 0;   // ROOKIE: the speeder attaches by itself and stays on in bends
    build_race();
    hold_thrust(true);
    constexpr int roll_axis = 2;
    constexpr int strafe_axis = 3;
    ASSERT_STREQ(KeyMapperMenu::action(0).name, "ROLL LEFT");
    ASSERT_STREQ(KeyMapperMenu::action(1).name, "ROLL RIGHT");
    ASSERT_STREQ(KeyMapperMenu::action(2).name, "STRAFE LEFT");
    ASSERT_STREQ(KeyMapperMenu::action(3).name, "STRAFE RIGHT");

    // Each roll is followed by half a second without a key, in which the
    // released key winds the axis back to 0 (at 4 per second).
    std::vector<HeldKey> held{
        {"nothing", -1, 1.0, 1.5},
        {"ROLL LEFT", mapped_key(0), 1.5, 2.0},
        {"nothing", -1, 2.0, 2.5},
        {"ROLL RIGHT", mapped_key(1), 2.5, 3.0},
        {"nothing", -1, 3.0, 3.5},
        {"STRAFE LEFT", mapped_key(2), 3.5, 3.8},
        {"nothing", -1, 3.8, 4.3},
        {"STRAFE RIGHT", mapped_key(3), 4.3, 4.6},
    };
    for (const HeldKey& h : held)
        ASSERT_TRUE(h.key >= 0 || std::string(h.action) == "nothing") << h.action;
    constexpr double end_at = 4.8;

    // The frame hook runs at the start of a frame: what it reads is what the
    // last frame left, under the keys that frame was given.
    HeldKey* last_phase = nullptr;
    vlx::Vector3 last_position;
    vlx::Vector3 last_right;
    int last_axis = roll_axis;
    front_end.pause_answer = 3;   // the escape at the end aborts the race
    front_end.on_frame = [&](Race& r) {
        if (last_phase) {
            HeldKey& h = *last_phase;
            const float value = input->axis(last_axis);
            if (h.frames == 0)
                h.lowest_axis = h.highest_axis = value;
            h.lowest_axis = std::min(h.lowest_axis, value);
            h.highest_axis = std::max(h.highest_axis, value);
            h.sideways += vlx::dot(player->_state.position - last_position, last_right);
            h.attached = h.attached && player->_attached != 0;
            ++h.frames;
        }
        for (const HeldKey& h : held)
            if (h.key >= 0)
                backend.press(h.key, false);
        last_phase = nullptr;
        const double t = r.race_time();
        if (player->_race_state != SpeederController::racing)
            return;
        if (t >= end_at) {
            backend.press(test::key_escape, true);
            return;
        }
        for (HeldKey& h : held) {
            if (t >= h.from && t < h.to) {
                if (h.key >= 0)
                    backend.press(h.key, true);
                last_phase = &h;
                last_axis = std::string(h.action).find("STRAFE") == 0 ? strafe_axis : roll_axis;
            }
        }
        last_position = player->_state.position;
        last_right = player->_state.axis(0);
    };

    EXPECT_EQ(race->run(), Race::abort);

    for (const HeldKey& h : held) {
        std::printf("%-12s %.1f-%.1f s: %3d frames, %8.1f cm along its right, axis %.2f to %.2f, %s\n", h.action,
                    h.from, h.to, h.frames, h.sideways, double(h.lowest_axis), double(h.highest_axis),
                    h.attached ? "attached" : "not always attached");
        EXPECT_GT(h.frames, 10) << h.action << " from " << h.from;
    }
    const HeldKey& still = held[0];
    const HeldKey& roll_left = held[1];
    const HeldKey& roll_right = held[3];
    const HeldKey& strafe_left = held[5];
    const HeldKey& strafe_right = held[7];

    // Rolling: the keys drive the roll axis up for left and down for right,
    // and the attached speeder goes round the tube to that side, far more
    // than it drifts sideways with no key held.
    for (const HeldKey* h : {&still, &roll_left, &roll_right})
        EXPECT_TRUE(h->attached) << h->action << ": the speeder must ride the tube";
    EXPECT_GT(roll_left.highest_axis, 0.5f);
    EXPECT_GE(roll_left.lowest_axis, 0.0f);
    EXPECT_LT(roll_right.lowest_axis, -0.5f);
    EXPECT_LE(roll_right.highest_axis, 0.0f);
    EXPECT_LT(roll_left.sideways, 0.0) << "ROLL LEFT moved the speeder to its right";
    EXPECT_GT(roll_right.sideways, 0.0) << "ROLL RIGHT moved the speeder to its left";
    EXPECT_GT(std::fabs(roll_left.sideways), 4.0 * std::fabs(still.sideways));
    EXPECT_GT(std::fabs(roll_right.sideways), 4.0 * std::fabs(still.sideways));

    // Strafing: left drives the axis down, right up, as the flight model's
    // push along the right axis needs. The sample speeders have no strafe
    // thrust, so the side force stays 0 and nothing moves.
    EXPECT_LT(strafe_left.lowest_axis, -0.5f);
    EXPECT_LE(strafe_left.highest_axis, 0.0f);
    EXPECT_GT(strafe_right.highest_axis, 0.5f);
    EXPECT_GE(strafe_right.lowest_axis, 0.0f);
    EXPECT_EQ(player->parameters().strafe_thrust, 0.0f);
    EXPECT_EQ(player->_side_force, 0.0f);
}

}  // namespace
