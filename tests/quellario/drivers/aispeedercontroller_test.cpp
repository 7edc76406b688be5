// The computer opponent on the oval with hand-made personalities and track
// objects: construction, the thrust cap by the player's standing, the
// attention review, the personality review, perception, the steering
// primitives, the states' transitions, the host's result messages and a
// steady frame without allocations.

#include "quellario/drivers/aispeedercontroller.h"

#include "quellario/drivers/aistates.h"
#include "support/sampledatadir.h"
#include "tests/support/allocationcounter.h"
#include "vexlor/assertion.h"
#include "vexlor/gamefixture.h"
#include "vexlor/model.h"
#include "vexlor/random.h"

#include "../speeder/speederrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using AI = AISpeederController;
using vlx::Vector3;

// Used as the upper bound for target angles and for the expected roll commands.
constexpr float pi = 3.14159265358979f;

// Seven personalities told apart by their number; the other values are
// chosen so that every decision is affordable at full attention.
std::vector<AI::Personality> personality_list()
{
    // Seven entries, because construction asserts on a six-entry list (see
    // ConstructionHalvesThrustAndDrawsFromTheList). The vector value-initialises every field this
    // loop leaves unset.
    std::vector<AI::Personality> list(7);
    for (int i = 0; i < 7; ++i) {
        AI::Personality& p = list[std::size_t(i)];
        // Numbers 1 to 7 are distinct and never 99, so a redraw shows up as a change of number.
        p.number = float(i + 1);
        p.low_loss_factor = 1.0f;
        p.attention_regain_speed = 0.5f;
        p.low_attention_threshold = 0.2f;
        // Attention bands at 0.2 and 0.6; attention regains at 0.5, in units the controller
        // defines.
        p.high_attention_threshold = 0.6f;
        p.thrust_change_step = 0.05f;
        // Every cost is below 1, so any single decision can be paid for at full attention.
        p.roll_change_cost = 0.2f;
        p.roll_change_loss = 0.1f;
        p.powerup_catch_cost = 0.3f;
        p.obstacle_avoid_cost = 0.3f;
        p.race_resuming_cost = 0.2f;
        p.obstacle_weight = 1.0f;
        p.booster_weight = 1.0f;
        p.cooler_weight = 1.0f;
        p.heat_threshold = 0.6f;
        p.safe_area_radius = 200.0f;
        // Slowdown 0.9, cruising 1.1 and catch-up 1.2 are the three values the thrust cap settles
        // on. It moves toward them in steps of thrust_step, 0.01.
        p.thrust_cruising = 1.1f;
        p.catchup_thrust = 1.2f;
        p.slowdown_thrust = 0.9f;
        p.thrust_step = 0.01f;
        // With dt 0.1 a fast collision takes 2.0 × 0.1 = 0.2 off the thrust level;
        // CollisionsSlowOnlyAboveWalkingPace depends on this value.
        p.collision_slowdown = 2.0f;
        // A cosine of 0.5 corresponds to an avoidance angle of 60 degrees.
        p.avoidance_cosine = 0.5f;
        p.obstacle_safe_distance = 500.0f;
        p.powerup_pass_distance = 500.0f;
    }
    return list;
}

// Builds a fresh rig for each test. Opponents added through add_opponent share the rig's race and
// the fixture's track-object lists.
class Opponent : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Construction reads Personalities.txt from the sample data; without it construction
        // throws (see MissingPersonalitiesFileFailsConstruction).
        test::provide_sample_data(dirs.data(), {"common"}, false);
        rig = std::make_unique<test::SpeederRig>();
        // A fixed seed makes the personality draws and any other vlx::rand use repeatable from run
        // to run.
        vlx::srand(7);
    }

    AI& add_opponent(int slot = 1, const std::vector<AI::Personality>* list = nullptr)
    {
        // The controller holds a reference to its model, so the model is owned by rig->models,
        // which outlives the opponents.
        rig->models.push_back(std::make_unique<test::FakeModel>(rig->block));
        // With no list given, the fixture's seven personalities are used; the name carries the
        // slot number.
        opponents.push_back(std::make_unique<AI>(rig->race, *rig->models.back(), "CPU " + std::to_string(slot),
                                                 list ? list : &personalities, nullptr, objects));
        AI& ai = *opponents.back();
        // Registering with the race is what lets player_standing and scan_targets see this
        // opponent.
        rig->race.controllers.push_back(&ai);
        // Starts from the grid pose of the given slot on the rig's track curve.
        const vlx::Matrix4 grid = grid_start_transform(rig->race.track_.track_curve, slot);
        ai.set_state(grid.m);
        return ai;
    }

    // A model of the track at p.
    vlx::Model& model_at(std::vector<vlx::Model*>& list, const Vector3& p)
    {
        // Each model is boxed in a unique_ptr, so its address stays fixed as the vector grows; the
        // lists hold raw pointers to it.
        models.push_back(std::make_unique<vlx::Model>());
        vlx::Model& m = *models.back();
        m.world_matrix = vlx::Matrix4::identity();
        m.world_matrix.set_translation(p);
        list.push_back(&m);
        return m;
    }

    // The default delta is one 60 Hz frame.
    static vlx::FrameTime frame(double time, double delta = 1.0 / 60.0)
    {
        vlx::FrameTime f;
        f.time = time;
        f.delta = delta;
        return f;
    }

    // Created in SetUp, after the sample data is in place.
    std::unique_ptr<test::SpeederRig> rig;
    std::vector<AI::Personality> personalities = personality_list();
    std::vector<vlx::Model*> obstacles, boosters, coolers, suck_boxes;
    // Holds pointers to the four lists, so models added later by model_at are seen by the next
    // scan.
    AITrackObjects objects{&obstacles, &boosters, &coolers, &suck_boxes};
    std::vector<std::unique_ptr<vlx::Model>> models;
    // Declared last, so it is destroyed first: the controllers go before the models, lists and rig
    // they refer to.
    std::vector<std::unique_ptr<AI>> opponents;
};

TEST_F(Opponent, ConstructionHalvesThrustAndDrawsFromTheList)
{
    // Read before construction, because construction changes the thrust.
    const float thrust = rig->block.thrust;
    AI& ai = add_opponent();
    // The model handed to the constructor ends with half the thrust read before.
    EXPECT_FLOAT_EQ(rig->models.back()->block.thrust, 0.5f * thrust) << "halved in place";
    // The cap starts from the sample file's Easy_1, while the active personality comes from the
    // list (cruising 1.1). The two values tell the sources apart.
    EXPECT_FLOAT_EQ(ai._thrust_cap, 1.05f) << "Easy_1's cruising value";
    EXPECT_GE(ai._personality.number, 1.0f) << "drawn from the list, not Easy_1's 1 only by chance";
    EXPECT_FLOAT_EQ(ai._personality.thrust_cruising, 1.1f) << "a list entry is active";
    EXPECT_FLOAT_EQ(ai._attention, 1.0f) << "full attention before the first frame";
    EXPECT_FLOAT_EQ(ai._thrust_level, 1.0f);
    EXPECT_EQ(ai.kind(), SpeederController::computer);
    EXPECT_NE(dynamic_cast<AI::WaitForRaceToBegin*>(&ai.state()), nullptr);

    // A list of six personalities and a null list both trip the constructor's assertion.
    const std::vector<AI::Personality> six(6);
    rig->models.push_back(std::make_unique<test::FakeModel>(rig->block));
    EXPECT_THROW(AI(rig->race, *rig->models.back(), "CPU 9", &six, nullptr, objects), vlx::AssertionException);
    EXPECT_THROW(AI(rig->race, *rig->models.back(), "CPU 9", nullptr, nullptr, objects), vlx::AssertionException);
}

TEST_F(Opponent, MissingPersonalitiesFileFailsConstruction)
{
    // Removing the sample folder makes the personality file unreadable, so construction fails with
    // the reader's message.
    std::filesystem::remove(dirs.data() + "/common");
    rig->models.push_back(std::make_unique<test::FakeModel>(rig->block));
    try {
        AI ai(rig->race, *rig->models.back(), "CPU 1", &personalities, nullptr, objects);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AISpeederController::Personality::Personality - Could not find Personalities.txt");
    }
}

TEST_F(Opponent, NothingHappensBeforeTheStart)
{
    AI& ai = add_opponent();
    const Vector3 at = ai._state.position;
    // Two seconds of frames while the race state is still waiting.
    for (int i = 1; i <= 120; ++i)
        ai.update(frame(i / 60.0));
    EXPECT_FLOAT_EQ(ai._state.position.x, at.x);
    EXPECT_FLOAT_EQ(ai._state.position.z, at.z);
    // The frame count stays 0 while waiting, so even the periodic reviews do not run.
    EXPECT_EQ(ai._frame_count, 0) << "not even the review counts";
    EXPECT_FLOAT_EQ(ai._attention, 1.0f);
}

TEST_F(Opponent, PlayerStanding)
{
    // Read from the table: the standing is 3 with no player and 2 when the player is ahead of
    // every tracked opponent or none is tracked. It is 0 when the player is behind all of them and
    // 1 otherwise. A tie with the last counts as between, and untracked opponents are ignored.
    struct Case {
        const char* what;
        int player;                 // the player's position, 0: no player
        std::vector<int> tracked;   // positions of tracked opponents
        int untracked;              // an untracked opponent's position, 0: none
        int standing;
    };
    const Case cases[] = {
        {"no player", 0, {2, 3}, 0, 3},
        {"no tracked opponent", 2, {}, 1, 2},
        {"ahead of all", 1, {2, 3}, 0, 2},
        {"between", 2, {1, 3}, 0, 1},
        {"level with the last", 3, {1, 3}, 0, 1},
        {"behind all", 4, {1, 2}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The race's list is cleared before the opponents are destroyed, so it never holds a
        // pointer to a destroyed controller.
        rig->race.controllers.clear();
        opponents.clear();
        if (c.player)
            rig->add(SpeederController::player)._race_position = c.player;
        int slot = 1;
        for (int position : c.tracked) {
            AI& ai = add_opponent(slot++);
            ai.set_tracked(true);
            ai._race_position = position;
        }
        if (c.untracked)
            add_opponent(slot++)._race_position = c.untracked;
        // With no tracked opponent, the only untracked one has to ask.
        AI& asker = c.tracked.empty() ? *opponents.back() : *opponents.front();
        EXPECT_EQ(asker.player_standing(), c.standing);
    }
}

TEST_F(Opponent, ThrustCapFollowsTheStandingAndSettlesOnCruising)
{
    SpeederController& player = rig->add(SpeederController::player);
    AI& ai = add_opponent();
    ai.set_tracked(true);
    const AI::Personality& p = ai._personality;

    player._race_position = 1;
    ai._race_position = 2;
    // From the starting cap 1.05 to catch-up 1.2 in steps of 0.01 takes 15 calls, so 100 calls is
    // enough to reach the bound and stay on it.
    for (int i = 0; i < 100; ++i)
        ai.adjust_thrust_cap();
    EXPECT_FLOAT_EQ(ai._thrust_cap, p.catchup_thrust) << "the player leads: up to catch-up";

    player._race_position = 2;
    ai._race_position = 1;
    // From 1.2 down to 0.9 takes 30 steps.
    for (int i = 0; i < 100; ++i)
        ai.adjust_thrust_cap();
    EXPECT_FLOAT_EQ(ai._thrust_cap, p.slowdown_thrust) << "the player is last: down to slowdown";

    AI& other = add_opponent(2);
    other.set_tracked(true);
    // A second tracked opponent at 3 puts the player, at 2, between them, so the standing is 1 and
    // the target is cruising.
    other._race_position = 3;
    // 0.0234 is not a multiple of the step, so exact equality after three or more steps shows that
    // the cap lands on cruising instead of stepping past it.
    ai._thrust_cap = p.thrust_cruising - 0.0234f;
    for (int i = 0; i < 10; ++i)
        ai.adjust_thrust_cap();
    EXPECT_EQ(ai._thrust_cap, p.thrust_cruising) << "between: settles exactly";

    // With the player's position at 0, the controller finds no standing and sets cruising in a
    // single call.
    player._race_position = 0;
    ai._thrust_cap = 0.3f;
    ai.adjust_thrust_cap();
    EXPECT_EQ(ai._thrust_cap, p.thrust_cruising) << "no player: at once";
}

TEST_F(Opponent, FirstAttentionReviewRaisesTheLevel)
{
    AI& ai = add_opponent();
    // The cap 1.02 sits below 1.0 + thrust_change_step (0.05), so a rise is clamped.
    ai._thrust_cap = 1.02f;
    ai._attention = 0.0f;   // whatever the attention: the sum starts huge
    ai.review_attention(0.2f, 0.2f);
    EXPECT_FLOAT_EQ(ai._thrust_level, 1.0f) << "the window is not over";
    // The window ends here: the level goes from 1.0 to min(1.0 + 0.05, 1.02) = 1.02, and the sum
    // is cleared.
    ai.review_attention(0.35f, 0.15f);
    EXPECT_FLOAT_EQ(ai._thrust_level, 1.02f) << "one step, bounded by the cap";
    EXPECT_FLOAT_EQ(ai._attention_sum, 0.0f);

    // A window with attention 0 lowers the level by one step: 1.02 - 0.05 = 0.97.
    ai.review_attention(0.7f, 0.35f);
    EXPECT_FLOAT_EQ(ai._thrust_level, 0.97f) << "a window without attention lowers it";
}

TEST_F(Opponent, LastPlaceKeepsItsPersonality)
{
    AI& ai = add_opponent();
    add_opponent(2);
    // Twenty rounds, because the list holds no 99, so any draw in any round would change the
    // number.
    for (int round = 0; round < 20; ++round) {
        // Last of the two opponents: the review keeps the personality.
        ai._race_position = 2;   // last of two
        ai._personality.number = 99.0f;
        ai.review_personality();
        EXPECT_FLOAT_EQ(ai._personality.number, 99.0f);
        ai._race_position = 1;
        ai.review_personality();
        EXPECT_NE(ai._personality.number, 99.0f) << "the others draw again";
    }
}

// Over 70000 draws, each inner value is expected about 11667 times and each end about 5833 times
// (5/6 + 2/12 = 1). The tolerance is 1167 draws.
TEST(OpponentRandom, EndValuesComeHalfAsOften)
{
    vlx::srand(3);
    int counts[7] = {};
    const int draws = 70000;
    for (int i = 0; i < draws; ++i) {
        const int n = AI::random_int(0, 6);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 6);
        ++counts[n];
    }
    for (int n = 1; n < 6; ++n)
        EXPECT_NEAR(counts[n], draws / 6.0, draws / 60.0) << n;
    EXPECT_NEAR(counts[0], draws / 12.0, draws / 60.0);
    EXPECT_NEAR(counts[6], draws / 12.0, draws / 60.0);
    // Float draws stay inside the closed range.
    for (int i = 0; i < 1000; ++i) {
        const float f = AI::random_float(2.0f, 3.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 3.0f);
    }
}

TEST_F(Opponent, PerceptionListsOnlyCandidatesAheadInRange)
{
    AI& ai = add_opponent();
    rig->place(ai, 1.0f);
    // While waiting, the update does nothing.
    ai.update(frame(0.0));   // waiting: nothing
    ai._race_state = SpeederController::racing;
    // Once racing, an update sets up the state that scan_targets reads.
    ai.update(frame(1.0 / 60.0));
    const Vector3 p = ai._state.position;
    // Forward is the negative z axis of the speeder's orientation.
    const Vector3 forward = -ai._state.axis(2);
    const Vector3 up = ai._state.axis(1);

    // The only obstacle that should be listed: 3000 ahead, with a 200 offset along up.
    vlx::Model& ahead = model_at(obstacles, p + forward * 3000.0f + up * 200.0f);
    model_at(obstacles, p - forward * 3000.0f);                 // behind
    model_at(obstacles, p + forward * 16000.0f);                // beyond 15000 cm
    vlx::Model& ramp = model_at(boosters, p + forward * 8000.0f);
    vlx::Model& box = model_at(suck_boxes, p + forward * 1000.0f);

    // The only speeder that should be listed; gone is destroyed and loose is detached, so both are
    // left out.
    AI& near = add_opponent(2);                                  // a speeder just ahead
    rig->place(near, 1.02f);
    AI& gone = add_opponent(3);
    rig->place(gone, 1.03f);
    gone._destroyed = 1;
    AI& loose = add_opponent(4);
    rig->place(loose, 1.03f);
    loose._attached = 0;

    ai.scan_targets();
    // Four candidates: the obstacle ahead, the booster ramp at 8000, the suck box at 1000 and the
    // speeder near.
    ASSERT_EQ(ai._targets.size(), 4u);
    int obstacle = 0, speeder = 0;
    for (std::size_t i = 0; i < ai._targets.size(); ++i) {
        const AI::Target& t = ai._targets[i];
        EXPECT_TRUE(std::isfinite(t.score));
        EXPECT_GE(t.angle, 0.0f);
        EXPECT_LE(t.angle, pi);
        EXPECT_GE(t.ahead, 0.0f);
        if (i > 0) {
            // The list is sorted by score, never decreasing.
            EXPECT_LE(ai._targets[i - 1].score, t.score) << "ranked";
        }
        if (t.kind == AI::OBSTACLE) {
            ++obstacle;
            EXPECT_EQ(t.object, &ahead);
        }
        if (t.kind == AI::SPEEDER) {
            ++speeder;
            EXPECT_EQ(t.object, &near.speeder().node());
        }
        if (t.kind == AI::BOOSTER_RAMP) {
            EXPECT_EQ(t.object, &ramp);
        }
        if (t.kind == AI::SUCK_BOX) {
            EXPECT_EQ(t.object, &box);
        }
    }
    EXPECT_EQ(obstacle, 1);
    EXPECT_EQ(speeder, 1);

    // Without a bend (or with the normal along z) every angle is a right angle.
    ai._curve_normal = Vector3{};
    // With a zero curve normal, every target's angle is pi/2.
    ai.scan_targets();
    for (const AI::Target& t : ai._targets)
        EXPECT_FLOAT_EQ(t.angle, 0.5f * pi);
    // A normal along the speeder's own z axis also gives a right angle for every target.
    ai._curve_normal = ai._state.axis(2);
    ai.scan_targets();
    for (const AI::Target& t : ai._targets)
        EXPECT_FLOAT_EQ(t.angle, 0.5f * pi);
}

TEST_F(Opponent, RollTowardsADirection)
{
    AI& ai = add_opponent();
    // x is the speeder's side axis and y its up axis.
    const Vector3 x = ai._state.axis(0);
    const Vector3 y = ai._state.axis(1);
    const double dt = 0.1;
    struct Case {
        const char* what;
        Vector3 direction;
        float exponent;
        float input;   // _roll_input after one call from 0
    };
    // Worked numbers with dt 0.1: straight below is about pi away, so the command is 2 × 0.1 × 1 =
    // 0.2, signed by the side. For y + 0.2x the angle is atan(0.2) ≈ 0.197, and 0.197/pi ≈ 0.063.
    // With exponent 1 that gives about 0.0126, which the table expects to be dropped. With
    // exponent 0.5, sqrt(0.063) ≈ 0.25 gives about 0.05.
    const Case cases[] = {
        {"along up: no command", y, 1.0f, 0.0f},
        {"straight below, to the right", -y + x * 1e-4f, 1.0f, 0.2f},
        {"straight below, to the left", -y - x * 1e-4f, 1.0f, -0.2f},
        {"a small angle is dropped", y + x * 0.2f, 1.0f, 0.0f},
        {"with exponent 0.5 it is not", y + x * 0.2f, 0.5f, float(dt * 2.0 * std::sqrt(std::atan(0.2) / pi))},
        {"too short to tell", x * 1e-5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai._roll_input = 0.0f;
        ai._rolling = 0;
        // Each case starts at roll level 1 with full attention.
        ai._roll_level = 1;
        ai._attention = 1.0f;
        ai.roll_towards(frame(1.0, dt), c.direction, c.exponent);
        EXPECT_NEAR(ai._roll_input, c.input, 1e-3f);
        // The rolling flag is set exactly when a non-zero command is given.
        EXPECT_EQ(ai._rolling, c.input != 0.0f ? 1 : 0);
    }

    // A level change without attention keeps the level and costs nothing;
    // the command stays within the band of the level it asks for.
    ai._roll_input = 0.0f;
    ai._roll_level = 1;
    // Attention 0.1 is below roll_change_cost 0.2: the level stays 1 and nothing is spent, yet the
    // command still reaches 0.2.
    ai._attention = 0.1f;
    ai.roll_towards(frame(1.0, dt), -y + x * 1e-4f, 1.0f);
    EXPECT_EQ(ai._roll_level, 1);
    EXPECT_FLOAT_EQ(ai._attention, 0.1f);
    EXPECT_NEAR(ai._roll_input, 0.2f, 1e-4f);

    ai._roll_level = 1;
    ai._attention = 1.0f;
    ai.roll_towards(frame(1.0, dt), -y + x * 1e-4f, 1.0f);
    // At full attention the change to level 2 goes through and attention drops.
    EXPECT_EQ(ai._roll_level, 2) << "paid for";
    EXPECT_LT(ai._attention, 1.0f);
}

TEST_F(Opponent, CollisionsSlowOnlyAboveWalkingPace)
{
    AI& ai = add_opponent();
    // 300 is the boundary: 300 keeps the level, while 301 loses 2.0 × 0.1 and ends at 0.8.
    for (float speed : {300.0f, 301.0f}) {
        ai._thrust_level = 1.0f;
        ai._speed = speed;
        ai._events = speeder_event::contact;
        ai.collision_slowdown(0.1f);
        EXPECT_FLOAT_EQ(ai._thrust_level, speed > 300.0f ? 0.8f : 1.0f) << speed;
    }
    ai._thrust_level = 0.1f;
    // 0.1 - 0.2 would be negative, so the level is clamped to 0.
    ai.collision_slowdown(0.1f);
    EXPECT_FLOAT_EQ(ai._thrust_level, 0.0f) << "never below 0";
}

TEST_F(Opponent, StatesFollowTheirTransitions)
{
    AI& ai = add_opponent();
    // The states are built directly so their transitions can be checked without the controller's
    // own update.
    std::unique_ptr<AI::State> state = std::make_unique<AI::WaitForRaceToBegin>(ai);
    EXPECT_FALSE(state->done());
    // next() gives nothing while the state is not done.
    EXPECT_EQ(state->next(), nullptr);
    ai._race_state = SpeederController::racing;
    ASSERT_TRUE(state->done());
    state = state->next();
    ASSERT_NE(dynamic_cast<AI::Attach*>(state.get()), nullptr);
    EXPECT_EQ(ai._attach_request, 1) << "Attach asks the base to attach";

    // Once the base reports attached, Attach clears its request and is done.
    ai._attached = 1;
    state->update(frame(1.0));
    EXPECT_EQ(ai._attach_request, 0);
    ASSERT_TRUE(state->done());
    state = state->next();
    ASSERT_NE(dynamic_cast<AI::RaceAttached*>(state.get()), nullptr);

    state->update(frame(1.1));
    EXPECT_FALSE(state->done()) << "no target";
    EXPECT_EQ(state->next(), nullptr);

    // The best target alone decides; without attention nothing is tried.
    vlx::Model& obstacle = model_at(obstacles, ai._state.position - ai._state.axis(2) * 2000.0f);
    vlx::Model& ramp = model_at(coolers, ai._state.position - ai._state.axis(2) * 2500.0f);
    struct Case {
        const char* what;
        std::int32_t kind;
        vlx::Object3D* object;
        float attention;
        const char* next;   // "" none
    };
    // The speeder case reuses the obstacle model, so the target's kind, not the list an object is
    // in, chooses the next state. At attention 0.3 the obstacle case expects no transition.
    const Case cases[] = {
        {"a power-up", AI::COOLER_RAMP, &ramp, 1.0f, "TakePowerup"},
        {"an obstacle", AI::OBSTACLE, &obstacle, 1.0f, "AvoidObstacle"},
        {"a speeder", AI::SPEEDER, &obstacle, 1.0f, "AvoidSpeeder"},
        {"an obstacle without attention", AI::OBSTACLE, &obstacle, 0.3f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh RaceAttached for each case, so no done flag carries over from an earlier case.
        AI::RaceAttached racing(ai);
        ai._targets.clear();
        // A single hand-made target replaces the scan result.
        ai._targets.push_back(AI::Target{c.kind, c.object, 1000.0f, 1.0f, 1.0f});
        ai._attention = c.attention;
        racing.update(frame(2.0));
        const std::string want = c.next;
        EXPECT_EQ(racing.done(), !want.empty());
        std::unique_ptr<AI::State> next = racing.next();
        if (want.empty()) {
            EXPECT_EQ(next, nullptr);
            EXPECT_FLOAT_EQ(ai._attention, c.attention) << "nothing paid";
        } else if (want == "TakePowerup") {
            EXPECT_NE(dynamic_cast<AI::TakePowerup*>(next.get()), nullptr);
        } else if (want == "AvoidObstacle") {
            EXPECT_NE(dynamic_cast<AI::AvoidObstacle*>(next.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<AI::AvoidSpeeder*>(next.get()), nullptr);
        }
    }

    // Losing the track sends every racing state back to Attach.
    ai._attached = 0;
    AI::AvoidObstacle avoiding(ai, obstacle);
    ai._attention = 0.0f;
    avoiding.update(frame(3.0));
    EXPECT_TRUE(avoiding.done());
    EXPECT_NE(dynamic_cast<AI::Attach*>(avoiding.next().get()), nullptr);

    // A speeder behind ends AvoidSpeeder without attention.
    ai._attached = 1;
    AI::AvoidSpeeder dodging(ai, obstacle);
    // The curve point is set at the speeder's position, and the other speeder is moved 10 along
    // +z, which is behind it.
    ai._curve_point = ai._state.position;
    obstacle.world_matrix.set_translation(ai._state.position + ai._state.axis(2) * 10.0f);
    dodging.update(frame(3.1));
    EXPECT_TRUE(dodging.done());
    EXPECT_NE(dynamic_cast<AI::RaceAttached*>(dodging.next().get()), nullptr);
}

TEST_F(Opponent, ARaceOnTheOvalStaysFiniteAndSteadyFramesDoNotAllocate)
{
    // The player takes slot 0 and is racing, so the tracked opponents have a standing to follow.
    SpeederController& player = rig->add(SpeederController::player, 0);
    player._race_state = SpeederController::racing;
    std::vector<AI*> field;
    for (int slot = 1; slot < 8; ++slot) {
        field.push_back(&add_opponent(slot));
        field.back()->set_tracked(true);
        field.back()->_race_state = SpeederController::racing;
    }
    double t = 0.0;
    long steady_frames = 0, allocations = 0;
    for (int i = 0; i < 1200; ++i) {
        t += 1.0 / 60.0;
        const vlx::FrameTime f = frame(t);
        // State addresses are recorded before the update. A changed address marks a transition,
        // and a transition builds a new state object, so only frames without a transition are
        // counted.
        std::vector<const AI::State*> before;
        before.reserve(field.size());
        for (AI* ai : field)
            before.push_back(&ai->state());
        // Only the controllers' updates are measured; the physics step and the checks fall
        // outside.
        const long start = test::heap_allocations();
        for (AI* ai : field)
            ai->update(f);
        const long made = test::heap_allocations() - start;
        bool changed = false;
        for (std::size_t k = 0; k < field.size(); ++k)
            changed = changed || &field[k]->state() != before[k];
        // The first ten frames are skipped, leaving time for buffers that are filled once.
        if (!changed && i > 10) {
            ++steady_frames;
            allocations += made;
        }
        // Physics steps once all seven opponents have decided for this frame.
        rig->race.system.step(float(f.delta));
        for (AI* ai : field) {
            ASSERT_TRUE(std::isfinite(ai->_thrust_level) && std::isfinite(ai->_thrust_cap) &&
                        std::isfinite(ai->_attention) && std::isfinite(ai->_state.position.x) &&
                        std::isfinite(ai->_state.velocity.z))
                << ai->_name << " frame " << i;
            // Attention stays within 0 to 1 over the whole run.
            ASSERT_GE(ai->_attention, 0.0f);
            ASSERT_LE(ai->_attention, 1.0f);
        }
    }
    // More than 100 steady frames, so that zero allocations is a meaningful result.
    EXPECT_GT(steady_frames, 100);
    EXPECT_EQ(allocations, 0) << "over " << steady_frames << " frames without a state change";
    for (AI* ai : field)
        EXPECT_GT(ai->_speed, 1000.0f) << ai->_name << " races";
}

// The host's side of a network race, recorded.
class RecordingHost : public AIRaceHost {
public:
    // One outgoing message: its addressee's id, its kind and a copy of the payload.
    struct Sent {
        std::int32_t addressee;
        std::int32_t kind;
        std::vector<std::uint8_t> data;
    };
    bool hosting() const override { return true; }
    // 5 matches the player id of the host's own record.
    std::int32_t own_id() const override { return 5; }
    int record_count() const override { return int(records.size()); }
    Record& record(int index) override { return records[std::size_t(index)]; }
    // A linear search on the player id and AI index together; it returns nullptr when no record
    // matches, as with AI index 6.
    Record* find_racer(std::int32_t player_id, std::int32_t ai_index) override
    {
        for (Record& r : records)
            if (r.player_id == player_id && r.ai_index == ai_index)
                return &r;
        return nullptr;
    }
    void send(std::int32_t addressee, std::int32_t kind, const std::uint8_t* data, std::size_t size) override
    {
        // The bytes are copied, so the caller's buffer may be reused after the call.
        sent.push_back(Sent{addressee, kind, std::vector<std::uint8_t>(data, data + size)});
    }
    std::vector<Record> records;
    std::vector<Sent> sent;
};

// Lowest byte first: 5 becomes 05 00 00 00.
std::vector<std::uint8_t> bytes_of(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(w >> (8 * i)));
    return out;
}

// memcpy gives the float's bit pattern without reading it through a pointer of another type.
std::uint32_t bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST_F(Opponent, HostAnnouncesResultsToHumanClientsOnly)
{
    RecordingHost host;
    // One Record is pushed repeatedly, so fields carry over: both clients keep computer false and
    // AI index 0.
    AIRaceHost::Record r;
    r.player_id = 5;   // the host
    host.records.push_back(r);
    r.ai_index = 2;
    r.computer = true;   // this opponent's slot
    host.records.push_back(r);
    r.player_id = 9;     // a human client
    r.ai_index = 0;
    r.computer = false;
    host.records.push_back(r);
    r.player_id = 11;
    host.records.push_back(r);

    AI& ai = add_opponent();
    ai.set_host(&host);
    // AI index 2 matches the host's computer record (5, 2).
    ai._ai_index = 2;
    ai._best_lap = 20.5;
    ai._top_speed = 9000.0f;
    // The test expects wraps of -3 to be recorded as 4 laps, and the param 1.5 as the distance.
    ai._track_point.wraps = -3;
    ai._track_point.param = 1.5f;
    // 61.25 is exact as a float, so the byte comparison does not depend on rounding.
    rig->race.clock = 61.25;
    ai.finish();
    EXPECT_EQ(ai._retired, 1);
    // One message per human client, 9 and 11; the host's own record and the computer record get
    // none.
    ASSERT_EQ(host.sent.size(), 2u);
    // The payload is the host id, the AI index, then the race time, best lap and top speed as
    // float bits: five 4-byte words, 20 bytes.
    const std::vector<std::uint8_t> finished = bytes_of({5, 2, bits(61.25f), bits(20.5f), bits(9000.0f)});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(host.sent[i].addressee, i == 0 ? 9 : 11);
        // Kind 3 is the finish message.
        EXPECT_EQ(host.sent[i].kind, 3);
        EXPECT_EQ(host.sent[i].data, finished);
    }
    EXPECT_FLOAT_EQ(host.records[1].race_time, 61.25f);
    EXPECT_EQ(host.records[1].laps, 4);
    EXPECT_FLOAT_EQ(host.records[1].distance, 1.5f);

    host.sent.clear();
    // A destroyed opponent sends kind 4 with only the two ids, and its record's race time becomes
    // -2.
    ai._destroyed = 1;
    ai.finish();
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0].kind, 4);
    EXPECT_EQ(host.sent[0].data, bytes_of({5, 2}));
    EXPECT_FLOAT_EQ(host.records[1].race_time, -2.0f);

    host.sent.clear();
    ai._destroyed = 0;
    ai._ai_index = 6;   // no record: not announced
    ai.finish();
    EXPECT_TRUE(host.sent.empty());
}

}  // namespace
