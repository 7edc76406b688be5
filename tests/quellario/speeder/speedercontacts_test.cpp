#include "speederrig.h"
#include "vexlor/mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>

using vlx::Vector3;

namespace {

class Obstacles : public ::testing::Test {
protected:
    // Riding +x on the first straight at 10,000 cm/s, one step done.
    test::TestController& riding(int kind = SpeederController::base)
    {
        test::TestController& c = rig.add(kind);
        rig.place(c, 1.0f);
        c._ride_speed = 10000.0f;
        c.prepare_step(rig.race.system, 0.02f);
        return c;
    }

    bool hit(test::TestController& c, std::int32_t tag, bool leaving = false, Vector3 normal = {-1, 0, 0})
    {
        return c.collide(0.01f, 0, 0, 9, tag, leaving, {}, normal);
    }

    test::SpeederRig rig;
};

TEST_F(Obstacles, HeadOnHitGoesBackToTheStepStartAndBouncesOff)
{
    test::TestController& c = riding();
    rig.models[0]->mode = SpeederModel::sound_mode_full;
    const Vector3 start = c._previous.position;
    const float heat = c._heat;
    const float arriving = c._ride_speed;   // the step's end speed meets the obstacle
    ASSERT_TRUE(hit(c, volume_tag::sphere_obstacle));
    EXPECT_FALSE(c._attached);
    EXPECT_TRUE(mathexpect::near(c._state.position, start + Vector3{-1, 0, 0}, 1e-3f));
    // Detached at the step start's 10,000 forwards plus the kick, then
    // bounced by 1.1 times the arriving speed: about a tenth of it back.
    EXPECT_NEAR(c._state.velocity.x, 10000.0f - 1.1f * arriving, 0.5f);
    EXPECT_LT(c._state.velocity.x, -900.0f);
    EXPECT_NEAR(c._state.velocity.y, 300.0f, 0.5f);
    EXPECT_TRUE(c._events & speeder_event::contact);
    EXPECT_NEAR(c._heat - heat, vlx::length(c._state.velocity) * rig.block.collision_heat_damage * 0.2f, 1e-4f);
    EXPECT_EQ(rig.models[0]->obstacle_sounds, 1);
}

TEST_F(Obstacles, ContactsThatChangeNothing)
{
    struct Case {
        const char* what;
        int kind;
        bool retired, local, leaving;
        std::int32_t tag;
        Vector3 normal;
    };
    const Case cases[] = {
        {"moving away", SpeederController::base, false, false, false, volume_tag::sphere_obstacle, {1, 0, 0}},
        {"the end of a contact", SpeederController::base, false, false, true, volume_tag::sphere_obstacle, {-1, 0, 0}},
        {"retired", SpeederController::base, true, false, false, volume_tag::sphere_obstacle, {-1, 0, 0}},
        {"network-driven", SpeederController::network, false, false, false, volume_tag::sphere_obstacle, {-1, 0, 0}},
        {"box, computer", SpeederController::computer, false, false, false, volume_tag::box_obstacle, {-1, 0, 0}},
        {"box, ghost", SpeederController::ghost, false, false, false, volume_tag::box_obstacle, {-1, 0, 0}},
        {"another speeder's sphere", SpeederController::base, false, false, false, 1, {-1, 0, 0}},
    };
    for (const Case& k : cases) {
        test::SpeederRig local;
        test::TestController& c = local.add(k.kind);
        local.place(c, 1.0f);
        c._ride_speed = 10000.0f;
        c.prepare_step(local.race.system, 0.02f);
        c._retired = k.retired;
        c.local = k.local;
        const Vector3 position = c._state.position;
        EXPECT_FALSE(c.collide(0.01f, 0, 0, 9, k.tag, k.leaving, {}, k.normal)) << k.what;
        EXPECT_TRUE(c._attached) << k.what;
        EXPECT_TRUE(mathexpect::near(c._state.position, position, 0.0f)) << k.what;
        EXPECT_EQ(c._heat, 20.0f) << k.what;
    }
}

TEST_F(Obstacles, BoxesStopThePlayerGentlyOnlyAtRookie)
{
    for (int difficulty : {0, 1}) {
        test::SpeederRig local;
        local.race.set_difficulty(difficulty);
        test::TestController& c = local.add(SpeederController::player);
        local.place(c, 1.0f);
        c.local = true;
        c._ride_speed = 10000.0f;
        c.prepare_step(local.race.system, 0.02f);
        EXPECT_TRUE(c.collide(0.01f, 0, 0, 9, volume_tag::box_obstacle, false, {}, {-1, 0, 0}));
        if (difficulty == 0) {
            EXPECT_TRUE(c._attached);
            EXPECT_FLOAT_EQ(c._ride_speed, -1000.0f);   // rolls back at a tenth
        } else {
            EXPECT_FALSE(c._attached);
        }
    }
}

// A rides +x on the first straight at 10,000 cm/s; B faces it 200 cm
// further on at 8,000 cm/s, so their front spheres overlap.
struct HeadOn {
    HeadOn(int difficulty, int kind_b = SpeederController::base)
    {
        rig.race.set_difficulty(difficulty);
        a = &rig.add();
        b = &rig.add(kind_b, 1);
        rig.place(*a, 1.0f);
        vlx::Matrix4 m = vlx::Matrix4::identity();
        m.set_row(2, {1, 0, 0});   // B faces -x
        m.set_row(0, vlx::cross({0, 1, 0}, m.row(2)));
        m.set_translation(a->_state.position + Vector3{200, 0, 0});
        b->set_state(m.m);
        a->_ride_speed = 10000.0f;
        b->_ride_speed = 8000.0f;
        for (std::size_t i = 0; i < 2; ++i) {   // the models stand where the states are
            vlx::Object3D& node = rig.models[i]->model;
            node.position = rig.controllers[i]->_state.position;
            node.local_matrix = rig.controllers[i]->_state.orientation;
            node.mark_dirty();
        }
    }

    test::SpeederRig rig;
    test::TestController* a = nullptr;
    test::TestController* b = nullptr;
};

TEST(SpeederContacts, HeadOnSpeedersBounceAndThePushedOneLeavesTheTrack)
{
    HeadOn h(1);
    test::TestController* a = h.a;
    test::TestController* b = h.b;
    const test::SpeederRig& rig = h.rig;
    const float heat_a = a->_heat, heat_b = b->_heat;
    a->speeder_contacts();
    // Equal masses exchange their velocities: each now rides backwards.
    EXPECT_NEAR(a->_ride_speed, -8000.0f, 1.0f);
    EXPECT_TRUE(a->_attached);
    EXPECT_FALSE(b->_attached);   // pushed at PRO: off the track
    EXPECT_NEAR(b->_state.velocity.x, 10000.0f, 1.0f);
    const float impact = 18000.0f * rig.block.collision_heat_damage * 0.2f;
    EXPECT_NEAR(a->_heat - heat_a, 0.3f * impact, 1e-3f);
    EXPECT_NEAR(b->_heat - heat_b, impact, 1e-3f);
    // B was moved out of the overlap, along the line of centres.
    EXPECT_GT(b->_state.position.x - a->_state.position.x, 200.0f);
    // B's own update sees them parting and changes nothing.
    const Vector3 vb = b->_state.velocity;
    b->speeder_contacts();
    EXPECT_TRUE(mathexpect::near(b->_state.velocity, vb, 0.0f));
}

TEST(SpeederContacts, RookieHumansStayOnTheTrackComputersDoNot)
{
    HeadOn human(0);
    human.a->speeder_contacts();
    EXPECT_TRUE(human.b->_attached);
    EXPECT_NEAR(human.b->_ride_speed, -10000.0f, 1.0f);   // rides with A's velocity: backwards for B

    HeadOn computer(0, SpeederController::computer);
    computer.a->speeder_contacts();
    EXPECT_FALSE(computer.b->_attached);
}

TEST(SpeederContacts, OnlyARemoteRacerPushesASpeederThatIsNotClosingIn)
{
    HeadOn h(1, SpeederController::network);
    test::TestController* a = h.a;
    test::TestController* b = h.b;
    // B closes in on A; A's update takes the push since B moves on its own machine.
    a->_ride_speed = -2000.0f;   // A backs away slower than B comes
    const float heat = a->_heat;
    a->speeder_contacts();
    EXPECT_FALSE(a->_attached);
    EXPECT_GT(a->_heat, heat);
    EXPECT_LT(a->_state.velocity.x, -2000.0f);
    EXPECT_NEAR(b->_ride_speed, 8000.0f, 1e-3f);   // the remote racer is never pushed
}

}  // namespace
