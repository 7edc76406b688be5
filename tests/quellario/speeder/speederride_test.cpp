/*
 * Drives test::TestController over the in-memory oval through the rig's fakes and checks riding
 * behaviour. The cases cover steady speeds per difficulty class, one speed step under resistance,
 * attaching, detaching, curve handling, the bend hint, and riding on after the finish. Most tests
 * set controller fields directly, call a single controller step, and compare against values
 * recomputed from the rig's parameter block. A test needing a different difficulty uses its own
 * local rig, so the shared one keeps class 1.
 */
#include "speederrig.h"
#include "vexlor/mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>

using vlx::Vector3;

namespace {

class Riding : public ::testing::Test {
protected:
    // Rides attached for the given time in steps of 1/50 s, as the race's
    // collision step would call it.
    void ride(test::TestController& c, float seconds, float dt = 0.02f)
    {
        // Runs as many steps of dt as fit below seconds, orthonormalising the frame after each one
        // as the frame update would.
        for (float t = 0.0f; t < seconds; t += dt) {
            c.prepare_step(rig.race.system, dt);
            c.orthonormalize();   // the frame's update between steps
        }
    }

    float distance_from_curve(const Vector3& p)
    {
        float dist_sq = 0.0f;
        // find_closest writes the squared distance; the other outputs are not needed here.
        rig.curve().find_closest(p, &dist_sq, nullptr, nullptr, nullptr, nullptr);
        return std::sqrt(dist_sq);
    }

    test::SpeederRig rig;
};

TEST_F(Riding, SteadySpeedsOfANewPilot)
{
    struct Case {
        int difficulty;
        float thrust_share;   // of the engine's thrust
        float steady;         // cm/s
    };
    const Case cases[] = {
        {0, 0.95f, 12300.0f},
        {1, 0.95f, 15100.0f},
        {2, 0.95f, 17500.0f},
        {1, 2.0f, 31000.0f},   // boosting at the full boost gain
    };
    for (const Case& k : cases) {
        // A fresh rig per case, so neither difficulty nor speed carries over from the last case.
        test::SpeederRig local;
        local.race.set_difficulty(k.difficulty);
        test::TestController& c = local.add();
        // A share of the new pilot's thrust; 2.0 stands for boosting at the full boost gain.
        c._thrust = k.thrust_share * local.block.thrust;
        // 3000 steps of 0.02 s make 60 s, long enough for the speed to settle.
        for (int i = 0; i < 3000; ++i) {   // 60 s, several laps of the oval
            c.prepare_step(local.race.system, 0.02f);
            c.orthonormalize();
        }
        // Within 2% of the expected value, so for class 1 that is 15100 ± 302 cm/s.
        EXPECT_NEAR(c._ride_speed, k.steady, 0.02f * k.steady) << "class " << k.difficulty;
        EXPECT_EQ(c._speed, c._ride_speed);
        float dist_sq = 0.0f;
        local.curve().find_closest(c._state.position, &dist_sq, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NEAR(std::sqrt(dist_sq), 340.0f, 5.0f) << "rides at half the tube less 100";
        EXPECT_LT(c._track_point.wraps, -1) << "went round the oval";
        // Records the measured speed in the test report under the class and thrust share.
        RecordProperty("steady_class_" + std::to_string(k.difficulty) + "_x" + std::to_string(k.thrust_share),
                       std::to_string(c._ride_speed));
    }
}

TEST_F(Riding, RideSpeedUnderResistance)
{
    test::TestController& c = rig.add();
    // Puts the controller at parameter 1 on the first straight, upright and 340 below the curve.
    rig.place(c, 1.0f);
    const SpeederParameters& p = rig.block;
    struct Case {
        float ride, thrust, dt;
        bool slowdown;
        float expected;
    };
    // The resistance limit: k_of gives the share of speed kept per second, which is 1 - r/limit
    // clamped at 0.
    const float limit = 0.7f * p.mass;   // PRO
    auto k_of = [&](float r, float l) { return std::max(0.0f, 1.0f - r / l); };
    // Resistance grows with drag over the attached top speed. Boosting doubles that top speed in
    // the second formula, halving the drag term.
    const float r_normal = 10000.0f * p.drag / p.attached_max_speed + p.attached_base_resistance;
    const float r_boost = 10000.0f * p.drag / (2 * p.attached_max_speed) + p.attached_base_resistance;
    // Each case expects (ride + dt·thrust/mass) · k^dt. The slowdown case adds 500 to the
    // resistance with no thrust, and a zero dt keeps the speed as it was.
    const Case cases[] = {
        {10000.0f, p.thrust, 0.1f, false, (10000.0f + 0.1f * p.thrust / p.mass) * std::pow(k_of(r_normal, limit), 0.1f)},
        {10000.0f, 2 * p.thrust, 0.1f, false,
         (10000.0f + 0.2f * p.thrust / p.mass) * std::pow(k_of(r_boost, limit), 0.1f)},
        {10000.0f, 0.0f, 0.1f, true, 10000.0f * std::pow(k_of(r_normal + 500.0f, limit), 0.1f)},
        {10000.0f, p.thrust, 0.0f, false, 10000.0f},   // k^0 leaves the speed
        {-20000.0f, 0.0f, 0.1f, false, 0.0f},           // reversing meets a tenth of the limit: stopped
    };
    for (const Case& k : cases) {
        c._ride_speed = k.ride;
        c._thrust = k.thrust;
        c._events = k.slowdown ? speeder_event::slowdown : 0u;
        c.prepare_step(rig.race.system, k.dt);
        EXPECT_NEAR(c._ride_speed, k.expected, 1e-3f * std::fabs(k.expected) + 1e-3f) << k.ride << " " << k.thrust;
        // Put back in place after each step, so the next case starts from the same position.
        rig.place(c, 1.0f);
    }
}

TEST_F(Riding, AttachRequestPullsAlwaysAndAttachesOnlyWhenAlignedUprightAndNear)
{
    test::TestController& c = rig.add();
    const SpeederParameters& p = rig.block;
    // Half the tube radius; the controller rides 100 below that, and attaching is allowed within
    // 50 cm of the riding distance, as the 149 and 151 cases show.
    const float half = rig.race.track_.track_curve._radius * 0.5f;
    struct Case {
        const char* what;
        float below;     // cm below the curve along minus y
        float heading;   // radians off the track's direction
        bool attaches;
    };
    const Case cases[] = {
        {"at the riding distance", half - 100, 0.0f, true},
        {"within 50 cm of it", half - 149, 0.0f, true},
        {"too near the centre", half - 151, 0.0f, false},
        {"turned beyond the attach angle", half - 100, 0.6f, false},   // 34 degrees
        {"upside down", -(half - 100), 0.0f, false},
    };
    for (const Case& k : cases) {
        // Speeder on the first straight (parameter 1, running +x), up axis +y.
        vlx::Matrix4 m = vlx::Matrix4::identity();
        // The heading turns the back axis about +y. Row 0 is up × back, which keeps the frame
        // right-handed with row 1 left at +y.
        const float s = std::sin(k.heading), co = std::cos(k.heading);
        m.set_row(2, {-co, 0, -s});
        m.set_row(0, vlx::cross({0, 1, 0}, m.row(2)));
        // Places the speeder at z 20000 and below the curve by k.below; a negative value puts it
        // above the curve, facing away from it.
        m.set_translation({0, -k.below, 20000});
        c.set_state(m.m);
        c._attached = 0;
        c._events = 0;
        c._state.velocity = {5000, 0, 0};
        c.try_attach();
        EXPECT_EQ(bool(c._attached), k.attaches) << k.what;
        // The pull happens in every case, attached or not: velocity.y gains -attach_force/mass.
        EXPECT_NEAR(c._state.velocity.y, -p.attach_force / p.mass, 1e-3f) << k.what;
        if (k.attaches) {
            EXPECT_TRUE(c._events & speeder_event::attached);
            // On attaching, the ride speed is taken from the 5000 cm/s velocity along the track.
            EXPECT_NEAR(c._ride_speed, 5000.0f, 1e-2f);
        }
    }
    // Two cases attach, so exactly two attach sounds play.
    EXPECT_EQ(rig.models[0]->attach_sounds, 2);
}

TEST_F(Riding, DetachKicksUpOnceAndIsQuietWhenFree)
{
    test::TestController& c = rig.add();
    c._ride_speed = 8000.0f;
    c.detach();
    EXPECT_FALSE(c._attached);
    EXPECT_TRUE(c._events & speeder_event::detached);
    // Detaching sends it forward at the ride speed (minus the back axis) plus a 300 cm/s kick
    // along its up axis.
    EXPECT_TRUE(mathexpect::near(c._state.velocity, -c._state.axis(2) * 8000.0f + c._state.axis(1) * 300.0f, 1e-2f));
    c._events = 0;
    const Vector3 v = c._state.velocity;
    // A second detach while already free raises no event, leaves the velocity exactly as it was,
    // and plays no second sound.
    c.detach();
    EXPECT_EQ(c._events, 0u);
    EXPECT_TRUE(mathexpect::near(c._state.velocity, v, 0.0f));
    EXPECT_EQ(rig.models[0]->detach_sounds, 1);
}

TEST_F(Riding, CurvesSlowRookiesAndThrowOthersOff)
{
    // On the inside of the far half circle: the up axis points away from
    // the circle's centre, against the curve's bend.
    const float param = 3.0f;
    const Vector3 point = rig.curve().position(param, 0);
    // Parameter 3 lies on the far half circle centred at x 30000; out points from that centre to
    // the curve point.
    const Vector3 out = vlx::normalized(point - Vector3{30000, 0, 0});
    const Vector3 back = vlx::normalized(-rig.curve().tangent(param, 0));
    vlx::Matrix4 m = vlx::Matrix4::identity();
    m.set_row(1, out);
    m.set_row(2, back);
    m.set_row(0, vlx::cross(out, back));
    // Placed 340 from the curve against the up axis, as place() does on the straight.
    m.set_translation(point - out * 340.0f);
    const vlx::FrameTime frame{0.0, 0.1, false};
    // c_bend is the cosine between the up axis and the curve's bend direction. Below -0.7071 means
    // they are more than 135 degrees apart.
    const float c_bend = vlx::dot(out, vlx::normalized(rig.curve().second_derivative(param, 0)));
    ASSERT_LT(c_bend, -0.7071f);

    for (int difficulty : {0, 1}) {
        test::SpeederRig local;
        local.race.set_difficulty(difficulty);
        test::TestController& c = local.add();
        c.set_state(m.m);
        c._ride_speed = 10000.0f;
        c._in_curve = 1;
        c.handle_curve(frame);
        if (difficulty == 0) {
            EXPECT_TRUE(c._attached);
            // The rookie stays attached but loses speed. With c_bend = -1 over the frame's 0.1 s,
            // the factor is 0.7^0.1 ≈ 0.965, so about 9650 cm/s.
            EXPECT_NEAR(c._ride_speed, 10000.0f * std::pow(1.0f + 0.3f * c_bend, 0.1f), 0.5f);
        } else {
            // Class 1 on the same spot is thrown off instead.
            EXPECT_FALSE(c._attached);
        }
        // Outside a curve section nothing happens.
        c._attached = 1;
        c._in_curve = 0;
        c._ride_speed = 10000.0f;
        c.handle_curve(frame);
        EXPECT_TRUE(c._attached);
        EXPECT_EQ(c._ride_speed, 10000.0f);
    }
}

TEST_F(Riding, BendHintPointsWhereTheTrackTurnsAhead)
{
    test::TestController& c = rig.add();
    rig.place(c, 1.0f);                    // on the first straight, running +x
    // A parameter ahead of the controller, inside the far half circle's arc.
    c._fetch_parameter = 3.5f;             // mid-arc in the far half circle
    c.update_curve_hint();
    // Carried back to the straight's heading, the bend points to the
    // circle's side of the track: minus z.
    EXPECT_TRUE(mathexpect::near(c._curve_hint, {0, 0, -1}, 1e-2f));
    // Fetching at the controller's own parameter on the straight gives a zero hint.
    c._fetch_parameter = c._track_point.param;   // on the straight itself: no bend
    c.update_curve_hint();
    EXPECT_TRUE(mathexpect::near(c._curve_hint, {}, 1e-3f));
}

TEST_F(Riding, AfterTheFinishItRidesOnAtSevenHundredAtItsDistance)
{
    test::TestController& c = rig.add();
    c._thrust = rig.block.thrust;
    // One second attached at full thrust, so it is riding on the track before it is marked out.
    ride(c, 1.0f);
    c._race_state = SpeederController::out;
    c._finish_distance = 300.0f;
    const float heat = c._heat;
    const Vector3 start = c._state.position;
    vlx::FrameTime frame{0.0, 0.02, false};
    // 50 frames of 0.02 s, one second of riding after the finish.
    for (int i = 0; i < 50; ++i) {
        frame.time += frame.delta;
        c.update(frame);
    }
    EXPECT_EQ(c._ride_speed, SpeederController::post_finish_speed);
    EXPECT_EQ(c._finish_speed, SpeederController::post_finish_speed);
    // One second at the post-finish speed, within 300 cm.
    EXPECT_NEAR(vlx::length(c._state.position - start), 19444.445f, 300.0f);
    EXPECT_NEAR(distance_from_curve(c._state.position), 300.0f, 5.0f);
    // Heat stays exactly as it was after the finish.
    EXPECT_EQ(c._heat, heat);
    // The model node is set to exactly the controller's position.
    EXPECT_TRUE(mathexpect::near(rig.models[0]->model.position, c._state.position, 0.0f));
}

}  // namespace
