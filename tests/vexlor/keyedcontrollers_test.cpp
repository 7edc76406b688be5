/*
 * Tests the keyed animation controllers: Bezier position, Euler Bezier rotation, linear and Bezier
 * quaternion rotation, and look-at rotation. Each test inserts keys through track(), calls update
 * with a time from at(), and only then reads position, matrix or quaternion. The stream tests load
 * payloads into an ObjectDatabase through the animtest helpers and save them back. They check that
 * the bytes are unchanged and that look-at references to other objects resolve by object id.
 */
#include "animfixture.h"

#include "vexlor/keyedcontrollers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vlx;
using animtest::Bytes;
using mathexpect::near;

namespace {

constexpr float kPi = 3.14159265f;

// The first field is the time in seconds; the other two are fixed at 0.0 and false.
FrameTime at(double t) { return FrameTime{t, 0.0, false}; }

// The rotation by angle radians about +z.
Quaternion about_z(float angle) { return Quaternion{0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)}; }

TEST(KeyedControllers, WithoutKeysYieldTheOriginAndTheIdentity)
{
    BezierPosController pos;
    pos.update(at(1.0));
    EXPECT_TRUE(near(pos.position(), Vector3{0, 0, 0}));

    EulerBezierRotController euler;
    QuatLinearRotController linear;
    QuatBezRotController bezier;
    LookAtRotController look;
    RotController* rotations[] = {&euler, &linear, &bezier, &look};
    for (RotController* rot : rotations) {
        // Failures are labelled with the class id in hex, so each of the four controllers can be
        // told apart.
        SCOPED_TRACE(testing::Message() << std::hex << rot->class_id());
        rot->update(at(1.0));
        EXPECT_TRUE(near(rot->matrix(), Matrix4::identity()));
        EXPECT_TRUE(near(rot->quaternion().to_matrix(), Matrix4::identity()));
        EXPECT_FLOAT_EQ(rot->start_time(), 0.0f);
        EXPECT_FLOAT_EQ(rot->end_time(), 0.0f);
        // All four rotation controllers report PersistentController's type id.
        EXPECT_EQ(rot->type_id(), PersistentController::kTypeId);
    }
    EXPECT_TRUE(near(linear.quaternion(), Quaternion{0, 0, 0, 1}));
    EXPECT_TRUE(near(bezier.quaternion(), Quaternion{0, 0, 0, 1}));
}

TEST(KeyedControllers, EulerAnglesBecomeAnXYZRotation)
{
    EulerBezierRotController euler;
    euler.track().insert_key(0.0f, BezierVectorKey{{0.0f, 0.0f, 0.0f}, {}, {}});
    // Both keys have zero tangents, so at t = 1, halfway between them, the curve gives exactly the
    // midpoint angles 0.2, -0.3 and 0.5.
    euler.track().insert_key(2.0f, BezierVectorKey{{0.4f, -0.6f, 1.0f}, {}, {}});
    euler.update(at(1.0));
    Matrix4 expected;
    expected.set_rotation(0.2f, -0.3f, 0.5f);
    EXPECT_TRUE(near(euler.matrix(), expected));
    EXPECT_FLOAT_EQ(euler.start_time(), 0.0f);
    EXPECT_FLOAT_EQ(euler.end_time(), 2.0f);
}

TEST(KeyedControllers, QuatLinearSlerpsAlongTheShorterArc)
{
    struct Case {
        Quaternion a;
        Quaternion b;
        float u;
        Quaternion expected;
    };
    const Quaternion quarter = about_z(kPi / 2);
    const Quaternion q = about_z(0.7f);
    // Keys sit at times 1 and 3, so the update time 1 + 2u gives the fraction u. -q is the same
    // rotation as q, so any u yields q.
    const Case cases[] = {
        {Quaternion{}, quarter, 0.5f, about_z(kPi / 4)},
        {Quaternion{}, quarter, 0.25f, about_z(kPi / 8)},
        {Quaternion{}, -quarter, 0.5f, about_z(kPi / 4)},  // -b is b: the short way round
        {q, -q, 0.3f, q},
        {q, -q, 0.8f, q},
    };
    for (const Case& c : cases) {
        QuatLinearRotController linear;
        linear.track().insert_key(1.0f, QuatKey{c.a});
        linear.track().insert_key(3.0f, QuatKey{c.b});
        linear.update(at(1.0 + 2.0 * c.u));
        EXPECT_TRUE(near(linear.quaternion(), c.expected)) << "u = " << c.u;
        EXPECT_TRUE(near(linear.matrix(), linear.quaternion().to_matrix()));
    }
}

TEST(KeyedControllers, QuatBezierFollowsItsControlQuaternions)
{
    // All turns about z: each slerp interpolates the angle, so de Casteljau's
    // construction over the angles 0, c1, c2, 90 degrees gives the Bezier angle.
    struct Case {
        float out_control;  // degrees, the first key's outgoing control
        float in_control;   // degrees, the second key's incoming control
        float u;
        float angle;        // degrees
    };
    const Case cases[] = {
        {0.0f, 90.0f, 0.5f, 45.0f},
        {90.0f, 90.0f, 0.5f, 78.75f},  // 90 (1 - (1 - u)^3)
        {90.0f, 90.0f, 0.25f, 90.0f * (1.0f - 0.421875f)},
        {0.0f, 0.0f, 0.5f, 11.25f},    // 90 u^3
    };
    const float deg = kPi / 180.0f;
    for (const Case& c : cases) {
        QuatBezRotController bezier;
        // QuatBezKey takes the value, then the incoming control, then the outgoing control. Unused
        // controls are set to the identity.
        bezier.track().insert_key(0.0f, QuatBezKey{Quaternion{}, Quaternion{}, about_z(c.out_control * deg)});
        bezier.track().insert_key(1.0f, QuatBezKey{about_z(90 * deg), about_z(c.in_control * deg), Quaternion{}});
        bezier.update(at(c.u));
        EXPECT_TRUE(near(bezier.quaternion(), about_z(c.angle * deg))) << c.out_control << " " << c.in_control;
        EXPECT_TRUE(near(bezier.matrix(), about_z(c.angle * deg).to_matrix()));
    }
}

// The controller keeps pointers to eye and target, which live in the same struct. Only the
// translations of their world matrices are set.
struct LookAtScene {
    Object3D eye;
    Object3D target;
    LookAtRotController look;

    LookAtScene(Vector3 from, Vector3 to)
    {
        eye.world_matrix = Matrix4::identity();
        eye.world_matrix.set_translation(from);
        target.world_matrix = Matrix4::identity();
        target.world_matrix.set_translation(to);
        look.set_eye(&eye);
        look.set_target(&target);
    }
};

TEST(LookAtRotController, AimsZAtTheTargetWithXLevelBeforeRoll)
{
    using mathexpect::rows;
    struct Case {
        const char* what;
        Vector3 target;
        float roll;
        Matrix4 expected;
    };
    // The matrix rows are the x, y and z axes. z points at the target, and x lies level until the
    // roll angle turns it. Straight up or down, the tests expect zero x and y rows, and the roll
    // (0.7) has no effect. At the same point, all three rotation rows are zero.
    const Case cases[] = {
        {"along +x", {5, 0, 0}, 0.0f, rows({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {"along +x rolled a quarter turn", {5, 0, 0}, kPi / 2, rows({0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {"along +y", {0, 2, 0}, 0.0f, rows({-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
        {"straight above", {0, 0, 3}, 0.7f, rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"straight below", {0, 0, -3}, 0.0f, rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})},
        {"same point", {0, 0, 0}, 0.0f, rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        LookAtScene scene(Vector3{0, 0, 0}, c.target);
        scene.look.track().insert_key(0.0f, BezierScalarKey{c.roll, 0, 0});
        scene.look.update(at(1.0));
        EXPECT_TRUE(near(scene.look.matrix(), c.expected)) << c.what;
    }
}

TEST(LookAtRotController, IsIdentityWithoutTargetAndHasNoRange)
{
    LookAtScene scene(Vector3{1, 1, 1}, Vector3{4, 1, 1});
    scene.look.track().insert_key(1.0f, BezierScalarKey{0.5f, 0, 0});
    scene.look.track().insert_key(4.0f, BezierScalarKey{1.5f, 0, 0});
    // Keys at 1 and 4 still leave start and end time at zero.
    EXPECT_FLOAT_EQ(scene.look.start_time(), 0.0f);
    EXPECT_FLOAT_EQ(scene.look.end_time(), 0.0f);

    scene.look.update(at(2.0));
    EXPECT_FALSE(near(scene.look.matrix(), Matrix4::identity()));
    scene.look.set_target(nullptr);
    scene.look.update(at(2.0));
    // With no target, the result returns to the identity even though keys remain.
    EXPECT_TRUE(near(scene.look.matrix(), Matrix4::identity()));
}

// Each controller reads its own payload and writes it back byte for byte.
TEST(KeyedControllerStream, PayloadsRoundTrip)
{
    struct Case {
        std::uint32_t class_id;
        std::vector<unsigned char> payload;
    };
    // Each payload must come back from save byte for byte, including its counts and key floats.
    // The look-at payload ends with two u32 object references, where 0 means none.
    const Case cases[] = {
        {BezierPosController::kClassId,
         Bytes().i32(0).i32(2).floats({0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}).floats({2.0f, 9, 8, 7, 6, 5, 4, 3, 2, 1}).data},
        {EulerBezierRotController::kClassId,
         Bytes().i32(1).floats({0.0f, 6.0f}).i32(1).floats({1.0f, 0.1f, 0.2f, 0.3f, 0, 0, 0, 1, 1, 1}).data},
        {QuatLinearRotController::kClassId, Bytes().i32(0).i32(1).floats({0.25f, 0.1f, 0.2f, 0.3f, 0.9f}).data},
        {QuatBezRotController::kClassId,
         Bytes().i32(0).i32(1).floats({3.0f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).data},
        {LookAtRotController::kClassId, Bytes().i32(0).i32(1).floats({2.0f, 0.5f, 0.1f, 0.2f}).u32(0).u32(0).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.class_id);
        ObjectDatabase database;
        // Records are class id, object id and payload.
        animtest::load(database, animtest::stream_of({{c.class_id, 1, c.payload}}));
        ASSERT_EQ(database.size(), 1u);
        EXPECT_EQ(database[0]->class_id(), c.class_id);
        const auto saved = animtest::records_of(animtest::save(database));
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].payload, c.payload);
    }
}

TEST(KeyedControllerStream, QuaternionKeysAreStoredXYZW)
{
    // The key's time is 0.0, and its four floats are taken in x, y, z, w order.
    std::vector<unsigned char> payload = Bytes().i32(0).i32(1).floats({0.0f, 0.1f, 0.2f, 0.3f, 0.9f}).data;
    QuatLinearRotController linear;
    ReferenceMap map;
    linear.load(*test::reader(payload), map);
    linear.update(at(0.0));
    EXPECT_TRUE(near(linear.quaternion(), Quaternion{0.1f, 0.2f, 0.3f, 0.9f}));
}

TEST(KeyedControllerStream, LookAtResolvesEyeAndTargetAndDropsOtherClasses)
{
    const std::vector<unsigned char> track = Bytes().i32(0).i32(0).data;
    // The first look-at names the nodes with ids 2 and 3. The second names itself (id 4), which is
    // not an Object3D, as eye and 0 as target; both end up null.
    const std::vector<unsigned char> stream = animtest::stream_of({
        {LookAtRotController::kClassId, 1, Bytes().bytes(track).u32(2).u32(3).data},
        {Object3D::kClassId, 2, animtest::node_payload("eye")},
        {Object3D::kClassId, 3, animtest::node_payload("target")},
        // eye -> itself (not a node), target -> none
        {LookAtRotController::kClassId, 4, Bytes().bytes(track).u32(4).u32(0).data},
    });
    ObjectDatabase database;
    animtest::load(database, stream);
    auto* first = animtest::find_class<LookAtRotController>(database, 0);
    auto* second = animtest::find_class<LookAtRotController>(database, 1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->eye() && first->target());
    EXPECT_EQ(first->eye()->name(), "eye");
    EXPECT_EQ(first->target()->name(), "target");
    EXPECT_EQ(second->eye(), nullptr);
    EXPECT_EQ(second->target(), nullptr);

    const auto saved = animtest::records_of(animtest::save(database));
    // Saved references use the ids given at save time, so they are compared with saved[1].id and
    // saved[2].id rather than 2 and 3. Null references are written as 0.
    EXPECT_EQ(saved[0].payload, Bytes().bytes(track).u32(saved[1].id).u32(saved[2].id).data);
    EXPECT_EQ(saved[3].payload, Bytes().bytes(track).u32(0).u32(0).data);
}

}  // namespace
