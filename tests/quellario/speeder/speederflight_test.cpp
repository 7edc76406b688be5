/*
 * Checks the free flight of a speeder controller: how split_flight_step cuts a frame time into
 * sub-steps, the forward resistance and settling speed that evaluate_forces gives, the wall
 * springs with their contact record, and turning. Each FreeFlight test adds one controller to a
 * SpeederRig through flying(), writes its state and input fields directly, then calls
 * evaluate_forces or free_flight and reads the returned rate or the controller's fields.
 * evaluate_forces works on a copy of the state passed in and returns its rate of change.
 */
#include "speederrig.h"
#include "vexlor/mathexpect.h"
#include "vexlor/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vlx::Vector3;

namespace {

TEST(FreeFlightSplit, StepsAreCutIntoTenthsAndARemainder)
{
    struct Case {
        float dt;
        std::vector<float> steps;
    };
    const Case cases[] = {
        {0.25f, {0.1f, 0.1f, 0.05f}},
        {0.1f, {0.1f}},
        {0.05f, {0.05f}},
        {0.0001f, {}},   // the remainder is dropped
        {0.0f, {}},
    };
    // Worked case: 0.25 s gives two whole tenths and a 0.05 s remainder, while 0.0001 s gives no
    // call at all.
    for (const Case& c : cases) {
        std::vector<float> steps;
        split_flight_step(c.dt, [&](float h) { steps.push_back(h); });
        ASSERT_EQ(steps.size(), c.steps.size()) << c.dt;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << c.dt;
    }
}

TEST(FreeFlightSplit, LongStepIsCutToOneSecond)
{
    float total = 0.0f, longest = 0.0f;
    split_flight_step(5.0f, [&](float h) {
        total += h;
        longest = std::max(longest, h);
    });
    // Only one second of the five is flown, so a long frame loses time rather than running many
    // sub-steps.
    EXPECT_NEAR(total, 1.0f, 1e-4f);
    EXPECT_LE(longest, 0.1f);
}

class FreeFlight : public ::testing::Test {
protected:
    // On the first straight's centre line, facing along the track, free.
    test::TestController& flying()
    {
        test::TestController& c = rig.add();
        vlx::Matrix4 m = vlx::Matrix4::identity();
        m.set_row(0, {0, 0, -1});   // right
        m.set_row(1, {0, 1, 0});
        m.set_row(2, {-1, 0, 0});   // forward is +x
        m.set_translation({0, 0, 20000});
        c.set_state(m.m);
        // A zero _attached means free flight, which every FreeFlight test needs so that
        // evaluate_forces and free_flight take the free path.
        c._attached = 0;
        return c;
    }

    // Velocity change per second at speed v along the forward direction.
    float forward_acceleration(test::TestController& c, float v)
    {
        // The copy leaves the controller's own state alone, and of the returned rate only the
        // forward x velocity is read.
        SpeederState s = c._state;
        s.velocity = {v, 0, 0};
        return c.evaluate_forces(s).velocity.x;
    }

    test::SpeederRig rig;
};

TEST_F(FreeFlight, ResistanceFollowsThrustBoostAndWrongWay)
{
    test::TestController& c = flying();
    const SpeederParameters& p = rig.block;
    const float m = p.mass, v = 10000.0f, factor = 0.7f;   // PRO
    struct Case {
        float thrust;
        bool wrong_way;
        float resistance;
    };
    const Case cases[] = {
        {0.0f, false, p.break_resistance},
        {p.thrust, false, p.thrust_resistance},
        {p.boost_gain * p.thrust, false, p.boost_resistance},
        {-p.thrust, false, p.break_resistance},   // clamped
        {p.thrust, true, p.thrust_resistance + 4500.0f},
    };
    for (const Case& k : cases) {
        c._thrust = k.thrust;
        c._events = k.wrong_way ? speeder_event::wrong_way : 0u;
        // Worked case: with no thrust the rate is -v * break_resistance / (0.7 m), and flying the
        // wrong way adds 4500 to the thrust resistance. The tolerance is relative, with 0.01
        // absolute for rates near zero.
        const float expected = k.thrust / m - v * k.resistance / (factor * m);
        EXPECT_NEAR(forward_acceleration(c, v), expected, 1e-3f * std::fabs(expected) + 1e-2f) << k.thrust;
    }
}

TEST_F(FreeFlight, FullThrustAtProSettlesAtFifteenThousand)
{
    test::TestController& c = flying();
    c._thrust = rig.block.thrust;
    // At 15000 the thrust term equals 15000 * thrust_resistance / 0.7, so the two cancel.
    EXPECT_NEAR(forward_acceleration(c, 15000.0f), 0.0f, 1.0f);
    // The same speed through the integrator: no net change over a step.
    c._state.velocity = {15000.0f, 0, 0};
    c.free_flight(0.02f);
    // free_flight updates _speed, which is read here instead of the velocity.
    EXPECT_NEAR(c._speed, 15000.0f, 1.0f);
    EXPECT_FALSE(c._events & speeder_event::contact);   // the centre line is far from the wall
}

TEST_F(FreeFlight, NoSphereEndsNearerThanTwentyFiveToTheWall)
{
    test::TestController& c = flying();
    // Half the curve's _radius is used as the wall's distance from the centre line.
    const float half = rig.race.track_.track_curve._radius * 0.5f;
    int pushed = 0;
    // A fixed seed makes the 200 trials repeat exactly.
    vlx::srand(7);
    auto random = [](float a, float b) { return a + (b - a) * float(vlx::rand()) / float(vlx::random_max); };
    for (int trial = 0; trial < 200; ++trial) {
        // Anywhere in the tube of the oval, turned at random, flying fast.
        const float param = random(0.0f, 12.0f);
        const Vector3 on_curve = rig.curve().position(param, 0);
        Vector3 offset{random(-1, 1), random(-1, 1), random(-1, 1)};
        offset.normalize();
        vlx::Matrix4 m;
        m.set_rotation(random(-3, 3), random(-3, 3), random(-3, 3));
        m.set_translation({});
        // The rotation is set first, then the homogeneous corner, then the real position on the
        // next line.
        m(3, 3) = 1.0f;
        m.set_translation(on_curve + offset * random(0.0f, half));
        c.set_state(m.m);
        // The orientation keeps only the rotation; the position sits in its own field.
        c._state.orientation.set_translation({});
        c._state.velocity = {random(-30000, 30000), random(-30000, 30000), random(-30000, 30000)};
        c._state.angular_velocity = {random(-3, 3), random(-3, 3), random(-3, 3)};
        c._thrust = random(0.0f, 2.0f * rig.block.thrust);
        c._events = 0;
        c.free_flight(random(0.001f, 0.05f));
        pushed += (c._events & speeder_event::contact) != 0;
        for (const SpeederSphere& sphere : speeder_spheres) {
            const Vector3 centre = sphere_centre(c._state, sphere);
            float dist_sq = 0.0f;
            // Only the squared distance from the curve is needed, so the other outputs are passed
            // as null.
            rig.curve().find_closest(centre, &dist_sq, nullptr, nullptr, nullptr, nullptr);
            ASSERT_LE(std::sqrt(dist_sq), half - 25.0f + 0.05f) << "trial " << trial;
        }
        ASSERT_TRUE(std::isfinite(c._state.position.x));
    }
    // Over 50 of the 200 trials must touch the wall, or the bound above would go untested.
    EXPECT_GT(pushed, 50) << "most trials should reach the wall";
}

TEST_F(FreeFlight, WallSpringsPushInwardsAndKeepTheFirstContact)
{
    test::TestController& c = flying();
    // 20 cm outside the springs' reach is quiet; 30 cm inside it pushes.
    const float half = rig.race.track_.track_curve._radius * 0.5f;
    SpeederState s = c._state;
    // The speeder's centre sits 80 cm and then 30 cm short of half along +z, on either side of
    // where the springs start.
    s.position = {0, 0, 20000 + half - 80};
    c._events = 0;
    EXPECT_NEAR(c.evaluate_forces(s).velocity.z, 0.0f, 1e-3f);
    EXPECT_FALSE(c._events & speeder_event::contact);

    s.position = {0, 0, 20000 + half - 30};
    const SpeederState rate = c.evaluate_forces(s);
    // Three spheres at rest, each 30 cm into the springs: 100 per cm each.
    EXPECT_NEAR(rate.velocity.z, -3 * 30 * 100.0f, 1.0f);
    ASSERT_TRUE(c._events & speeder_event::contact);
    EXPECT_TRUE(mathexpect::near(c._contact_normal, {0, 0, -1}, 1e-3f));
    const Vector3 first = c._contact_point;
    // _events is not cleared between the calls, so the second contact, 500 cm further along,
    // leaves the stored point as it was.
    s.position.x += 500.0f;
    c.evaluate_forces(s);
    EXPECT_TRUE(mathexpect::near(c._contact_point, first, 0.0f));
    // Each of the three spheres may add at most 90 to each axis of the angular rate.
    for (float component : {rate.angular_velocity.x, rate.angular_velocity.y, rate.angular_velocity.z})
        EXPECT_LE(std::fabs(component), 3 * 90.0f);
}

TEST_F(FreeFlight, TurnRateTurnsTheRowsAndAngularVelocityDecays)
{
    test::TestController& c = flying();
    SpeederState s = c._state;
    s.angular_velocity = {0, 1, 0};
    c._turn_rate = {0, 1, 0};
    // The orientation rate uses angular velocity plus turn rate: (0, 0, -1) × (0, 2, 0) = (2, 0,
    // 0).
    const SpeederState rate = c.evaluate_forces(s);
    // Row x (0, 0, -1) turns by x × w' with w' = (0, 2, 0).
    EXPECT_TRUE(mathexpect::near(rate.orientation.row(0), vlx::cross({0, 0, -1}, {0, 2, 0}), 1e-5f));
    EXPECT_TRUE(mathexpect::near(rate.angular_velocity, {0, -20, 0}, 1e-4f));
}

}  // namespace
