// The computer opponent's steering primitives and cooler decisions on one
// speeder of the oval: thrust along the track, pitch and yaw towards the
// centre line with their dead zone and paid strong commands, and when the
// cooler is fired, paid for or given up for less thrust.

#include "quellario/drivers/aispeedercontroller.h"

#include "support/sampledatadir.h"
#include "vexlor/gamefixture.h"
#include "vexlor/random.h"

#include "../speeder/speederrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using AI = AISpeederController;
using vlx::Vector3;

class OpponentSteering : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        test::provide_sample_data(dirs.data(), {"common"}, false);   // "Easy_1" of the sample personalities
        rig = std::make_unique<test::SpeederRig>();
        vlx::srand(11);
        personalities.resize(AI::personality_choices);
        rig->models.push_back(std::make_unique<test::FakeModel>(rig->block));
        ai = std::make_unique<AI>(rig->race, *rig->models.back(), "CPU 1", &personalities, nullptr, objects);
        rig->race.controllers.push_back(ai.get());
        ai->set_state(grid_start_transform(rig->race.track_.track_curve, 1).m);

        // A personality whose losses are exact (no random part).
        AI::Personality& p = ai->_personality;
        p.low_loss_factor = 1.0f;
        p.loss_factor_range = 0.0f;
        p.safe_area_radius = 200.0f;
        p.pitch_change_cost = 0.2f;
        p.pitch_change_loss = 0.1f;
        p.yaw_change_cost = 0.2f;
        p.yaw_change_loss = 0.05f;
        p.heat_threshold = 0.6f;
        p.heat_paranoia = 0.0f;
        p.low_cooler_cost = 0.3f;
        p.low_cooler_loss = 0.1f;
        p.high_cooler_cost = 0.4f;
        p.high_cooler_loss = 0.25f;
        p.cooler_release_time = 2.0f;
        p.thrust_change_step = 0.05f;
    }

    // The speeder at rest, facing along the track (z = -T), the centre line
    // through its own position.
    void face_along_track()
    {
        ai->_curve_tangent = -ai->_state.axis(2);
        ai->_curve_point = ai->_state.position;
        ai->_state.velocity = Vector3{};
        ai->_turn_rate = Vector3{};
        ai->_attention = 1.0f;
        ai->_attach_request = 0;
    }

    // Fresh cooler decision state at heat fraction h.
    void cooler_state(float h)
    {
        ai->_heat = h * ai->parameters().max_heat;
        ai->_cooler_time = 0.0f;
        ai->_cooler_hold_until = 0.0f;
        ai->_attention = 1.0f;
        ai->_thrust_level = 1.0f;
        ai->_state.velocity = Vector3{};
        model().cooler_bursts = 0;
    }

    test::FakeModel& model() { return *rig->models.back(); }

    std::unique_ptr<test::SpeederRig> rig;
    std::vector<AI::Personality> personalities;
    std::vector<vlx::Model*> none;
    AITrackObjects objects{&none, &none, &none, &none};
    std::unique_ptr<AI> ai;
};

TEST_F(OpponentSteering, ThrustFollowsTheCubeOfTheAngleToTheTrack)
{
    const Vector3 x = ai->_state.axis(0);
    const Vector3 z = ai->_state.axis(2);
    const float full = ai->parameters().thrust * 0.5f;   // thrust level 0.5
    struct Case {
        const char* what;
        Vector3 tangent;
        float thrust;   // expected, from 77 before the call
    };
    const Case cases[] = {
        {"facing along the track: u = 1", -z, full},
        {"across the track: u = 1/2", x, full * 0.125f},
        {"45 degrees off: u = 3/4", vlx::normalized(-z + x), full * 0.421875f},
        {"facing against the track: unchanged", z, 77.0f},
        {"slightly against: unchanged", vlx::normalized(z + x * 10.0f), 77.0f},
    };
    ai->_thrust_level = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai->_thrust = 77.0f;
        ai->_curve_tangent = c.tangent;
        ai->thrust_along_track();
        EXPECT_NEAR(ai->_thrust, c.thrust, 1e-3f * std::fabs(c.thrust) + 1e-4f);
    }
}

// Offsets of the centre line within the safe radius give no command; beyond
// it the command grows by 0.002 per centimetre outside, about the axis of
// the primitive; the yaw's radius is a quarter while attaching.
TEST_F(OpponentSteering, CentreLineCommandsHaveADeadZone)
{
    const Vector3 x = ai->_state.axis(0);
    const Vector3 y = ai->_state.axis(1);
    // With z = -T: pitch steers across y (x cross T), yaw across -x (y cross T).
    struct Case {
        const char* what;
        Vector3 offset;     // centre point minus position
        bool attaching;
        float pitch;        // turn rate about x after pitch_to_centre
        float yaw;          // turn rate about y after yaw_to_centre
    };
    const Case cases[] = {
        {"on the line", Vector3{}, false, 0.0f, 0.0f},
        {"inside the radius above", y * 199.0f, false, 0.0f, 0.0f},
        {"inside the radius aside", x * 199.0f, false, 0.0f, 0.0f},
        {"100 beyond, above", y * 300.0f, false, -0.2f, 0.0f},
        {"100 beyond, below", y * -300.0f, false, 0.2f, 0.0f},
        {"100 beyond, to the left", x * -300.0f, false, 0.0f, -0.2f},
        {"attaching: a quarter radius for the yaw only", x * -100.0f, true, 0.0f, -0.1f},
        {"attaching does not narrow the pitch", y * 100.0f, true, 0.0f, 0.0f},
        {"far outside: clamped to one", y * 2000.0f, false, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        face_along_track();
        ai->_curve_point = ai->_state.position + c.offset;
        ai->_attach_request = c.attaching ? 1 : 0;
        ai->pitch_to_centre();
        ai->yaw_to_centre();
        EXPECT_NEAR(vlx::dot(ai->_turn_rate, x), c.pitch, 1e-4f);
        EXPECT_NEAR(vlx::dot(ai->_turn_rate, y), c.yaw, 1e-4f);
        EXPECT_NEAR(vlx::dot(ai->_turn_rate, ai->_state.axis(2)), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(ai->_attention, 1.0f) << "weak commands, or w = 0: nothing paid";
    }

    // Moving straight ahead changes nothing; drifting towards the line eases the command.
    face_along_track();
    ai->_state.velocity = -ai->_state.axis(2) * 5000.0f;
    ai->pitch_to_centre();
    ai->yaw_to_centre();
    EXPECT_NEAR(vlx::length(ai->_turn_rate), 0.0f, 1e-5f);

    face_along_track();
    ai->_curve_point = ai->_state.position + y * 300.0f;
    ai->_state.velocity = y * 50.0f;   // already closing in by 50 cm/s
    ai->pitch_to_centre();
    EXPECT_NEAR(vlx::dot(ai->_turn_rate, x), -0.1f, 1e-4f);
}

// A strong command (|k| >= 1/3) while the nose points away from the steering
// side (w < 0) is paid for in every frame it is given; the stored level never
// changes. Without attention, or with w >= 0, it is given for nothing.
TEST_F(OpponentSteering, StrongCommandsAgainstTheNoseArePaidEveryFrame)
{
    const Vector3 x = ai->_state.axis(0);
    const Vector3 y = ai->_state.axis(1);
    const Vector3 z = ai->_state.axis(2);
    struct Case {
        const char* what;
        Vector3 tangent;   // tilts the track against or with the nose
        float attention;
        float after_two;   // attention after two pitch frames
    };
    const Case cases[] = {
        {"w < 0: paid twice", vlx::normalized(-z - y * 0.2f), 1.0f, 0.8f},
        {"w < 0, attention at the cost: free", vlx::normalized(-z - y * 0.2f), 0.2f, 0.2f},
        {"w > 0: free", vlx::normalized(-z + y * 0.2f), 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        face_along_track();
        ai->_curve_tangent = c.tangent;
        const Vector3 across = vlx::cross(x, c.tangent);
        ai->_curve_point = ai->_state.position + across * 1000.0f;
        ai->_attention = c.attention;
        ai->pitch_to_centre();
        ai->pitch_to_centre();
        EXPECT_NEAR(ai->_attention, c.after_two, 1e-5f);
        EXPECT_EQ(ai->_pitch_level, 1);
        EXPECT_NEAR(vlx::dot(ai->_turn_rate, x), -2.0f, 1e-3f) << "full command in both frames";
    }

    // The yaw pays its own loss.
    face_along_track();
    ai->_curve_tangent = vlx::normalized(-z + x * 0.2f);   // y cross T has a z part of -0.2 → w < 0
    const Vector3 across = vlx::cross(y, ai->_curve_tangent);
    ASSERT_LT(vlx::dot(z, across), 0.0f);
    ai->_curve_point = ai->_state.position + across * 1000.0f;
    ai->yaw_to_centre();
    EXPECT_NEAR(ai->_attention, 0.95f, 1e-5f);
    EXPECT_EQ(ai->_yaw_level, 1);
}

TEST_F(OpponentSteering, CoolerDecisions)
{
    const SpeederParameters& params = ai->parameters();
    ASSERT_GT(params.cooler_time, 0.0f);
    ASSERT_GT(params.collision_heat_damage, 0.0f);
    const float now = 10.0f;
    // Paranoia that makes a collision at 1000 cm/s (difficulty PRO, factor 0.2)
    // add exactly 0.5 of the heat limit.
    const float paranoia_for_half = 0.5f * params.max_heat / (0.2f * 1000.0f * params.collision_heat_damage);

    struct Case {
        const char* what;
        float heat;          // fraction of max heat
        float paranoia;
        float speed;
        float attention;
        float cooler_time;   // before the call
        float hold_until;    // before the call
        int bursts;
        float attention_after;
        float thrust_level_after;
        float hold_after;
    };
    const Case cases[] = {
        {"running cooler: nothing", 0.9f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0, 1.0f, 1.0f, 0.0f},
        {"held: fired again for nothing", 0.1f, 0.0f, 0.0f, 1.0f, 0.0f, 12.0f, 1, 1.0f, 1.0f, 12.0f},
        {"cool without paranoia: nothing", 0.6f, 0.0f, 5000.0f, 1.0f, 0.0f, 0.0f, 0, 1.0f, 1.0f, 0.0f},
        {"cool, risk just below 1: nothing", 0.5f, paranoia_for_half, 990.0f, 1.0f, 0.0f, 0.0f, 0, 1.0f, 1.0f, 0.0f},
        {"cool, risk above 1: low cost", 0.5f, paranoia_for_half, 1100.0f, 1.0f, 0.0f, 0.0f, 1, 0.9f, 1.0f, 12.0f},
        {"cool, risky, no attention: less thrust", 0.5f, paranoia_for_half, 1100.0f, 0.3f, 0.0f, 0.0f, 0, 0.3f, 0.95f,
         0.0f},
        {"hot: high cost", 0.7f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1, 0.75f, 1.0f, 12.0f},
        {"hot, attention at the cost: less thrust", 0.7f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0, 0.4f, 0.95f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cooler_state(c.heat);
        ai->_personality.heat_paranoia = c.paranoia;
        ai->_state.velocity = ai->_state.axis(0) * c.speed;   // any direction: only its length counts
        ai->_attention = c.attention;
        ai->_cooler_time = c.cooler_time;
        ai->_cooler_hold_until = c.hold_until;
        ai->manage_cooler(now);
        EXPECT_EQ(model().cooler_bursts, c.bursts);
        if (c.bursts) {
            EXPECT_FLOAT_EQ(ai->_cooler_time, params.cooler_time);
            EXPECT_NEAR(model().cooler_strength, c.heat, 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(ai->_cooler_time, c.cooler_time);
        }
        EXPECT_NEAR(ai->_attention, c.attention_after, 1e-5f);
        EXPECT_NEAR(ai->_thrust_level, c.thrust_level_after, 1e-6f);
        EXPECT_FLOAT_EQ(ai->_cooler_hold_until, c.hold_after);
    }

    // The thrust level given up for an unaffordable cooler stops at 0.
    cooler_state(0.9f);
    ai->_attention = 0.0f;
    ai->_thrust_level = 0.02f;
    ai->manage_cooler(now);
    EXPECT_FLOAT_EQ(ai->_thrust_level, 0.0f);
}

}  // namespace
