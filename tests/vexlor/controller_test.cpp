/*
 * Tests TMController, which combines an optional position sub-controller and an optional rotation
 * sub-controller into one transform. The tests cover its time range taken from the
 * sub-controllers, identity results when either sub-controller is absent, and updates that write
 * position and local matrix to a bound Object3D and mark it dirty. They also cover streaming of
 * its three object references: position, rotation and target object. Sub-controllers are passed as
 * raw pointers and stay owned by the caller.
 */
#include "animfixture.h"

#include "vexlor/controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vlx;
using animtest::Bytes;
using animtest::FixedPos;
using animtest::FixedRot;
using mathexpect::near;

namespace {

// Two keys with empty tangents, running from (0,0,0) at time from to (1,2,3) at time to.
std::unique_ptr<BezierPosController> pos_keys(float from, float to)
{
    auto c = std::make_unique<BezierPosController>();
    c->track().insert_key(from, BezierVectorKey{{0, 0, 0}, {}, {}});
    c->track().insert_key(to, BezierVectorKey{{1, 2, 3}, {}, {}});
    return c;
}

// Two Euler keys that turn the x angle from 0 at time from to 0.5 at time to.
std::unique_ptr<EulerBezierRotController> euler_keys(float from, float to)
{
    auto c = std::make_unique<EulerBezierRotController>();
    c->track().insert_key(from, BezierVectorKey{{0, 0, 0}, {}, {}});
    c->track().insert_key(to, BezierVectorKey{{0.5f, 0, 0}, {}, {}});
    return c;
}

TEST(TMControllerRange, CombinesSubControllersButIgnoresLookAtStart)
{
    enum Pos { NoPos, Pos1to3 };
    enum Rot { NoRot, LookAt, LookAtWithRollKeys, Euler05to4, Euler2to25 };
    struct Case {
        Pos pos;
        Rot rot;
        float start;
        float end;
    };
    // Position and Euler ranges combine as their union: 1..3 with 2..2.5 gives 1..3, and 1..3 with
    // 0.5..4 gives 0.5..4. A look-at controller adds nothing, even with roll keys from 0.25 to 6.
    // With no sub-controllers the range is 0..0.
    const Case cases[] = {
        {NoPos, NoRot, 0.0f, 0.0f},
        {NoPos, LookAt, 0.0f, 0.0f},
        {NoPos, LookAtWithRollKeys, 0.0f, 0.0f},
        {NoPos, Euler05to4, 0.5f, 4.0f},
        {Pos1to3, NoRot, 1.0f, 3.0f},
        {Pos1to3, LookAt, 1.0f, 3.0f},
        {Pos1to3, LookAtWithRollKeys, 1.0f, 3.0f},
        {Pos1to3, Euler05to4, 0.5f, 4.0f},
        {Pos1to3, Euler2to25, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " rot " << c.rot);
        std::unique_ptr<PosController> pos;
        std::unique_ptr<RotController> rot;
        if (c.pos == Pos1to3)
            pos = pos_keys(1.0f, 3.0f);
        if (c.rot == LookAt)
            rot = std::make_unique<LookAtRotController>();
        if (c.rot == LookAtWithRollKeys) {
            auto look = std::make_unique<LookAtRotController>();
            look->track().insert_key(0.25f, BezierScalarKey{1.0f, 0, 0});
            look->track().insert_key(6.0f, BezierScalarKey{2.0f, 0, 0});
            rot = std::move(look);
        }
        if (c.rot == Euler05to4)
            rot = euler_keys(0.5f, 4.0f);
        if (c.rot == Euler2to25)
            rot = euler_keys(2.0f, 2.5f);

        // tm is declared after pos and rot, so it is destroyed before them at the end of each pass
        // and never holds pointers to freed controllers.
        TMController tm;
        tm.set_position_controller(pos.get());
        tm.set_rotation_controller(rot.get());
        EXPECT_FLOAT_EQ(tm.start_time(), c.start);
        EXPECT_FLOAT_EQ(tm.end_time(), c.end);
    }
}

TEST(TMController, WithoutSubControllersIsIdentityAndLeavesTheObjectAlone)
{
    TMController tm;
    EXPECT_TRUE(near(tm.position(), Vector3{0, 0, 0}));
    EXPECT_TRUE(near(tm.quaternion(), Quaternion{0, 0, 0, 1}));
    EXPECT_TRUE(near(tm.matrix(), Matrix4::identity()));
    EXPECT_TRUE(near(tm.transform(), Matrix4::identity()));

    Object3D node;
    node.position = Vector3{4, 5, 6};
    node.local_matrix.set_rotation(0.3f, 0.2f, 0.1f);
    const Matrix4 local = node.local_matrix;
    // Clearing the dirty bits lets the last check show that update wrote nothing.
    node.dirty = 0;
    tm.set_object(&node);
    tm.update(FrameTime{2.0, 0.1, false});
    EXPECT_TRUE(near(node.position, Vector3{4, 5, 6}));
    EXPECT_TRUE(near(node.local_matrix, local));
    // With no sub-controllers, update leaves the object's position, local matrix and dirty bits
    // unchanged.
    EXPECT_EQ(node.dirty, 0u);
}

TEST(TMController, AccessorsReportTheSubControllers)
{
    Matrix4 turn;
    turn.set_rotation(0.0f, 0.0f, 1.2f);
    FixedPos pos(Vector3{1, 2, 3});
    FixedRot rot(turn);
    TMController tm;
    tm.set_position_controller(&pos);
    tm.set_rotation_controller(&rot);

    EXPECT_TRUE(near(tm.position(), Vector3{1, 2, 3}));
    EXPECT_TRUE(near(tm.matrix(), turn));
    EXPECT_TRUE(near(tm.quaternion().to_matrix(), turn));
    Matrix4 expected = turn;
    // transform is the rotation matrix with the position placed in its translation.
    expected.set_translation(Vector3{1, 2, 3});
    EXPECT_TRUE(near(tm.transform(), expected));
}

TEST(TMController, UpdateWritesPositionAndLocalMatrixAndMarksDirty)
{
    auto pos = pos_keys(0.0f, 2.0f);      // (0,0,0) to (1,2,3), flat tangents
    auto rot = euler_keys(0.0f, 2.0f);    // x angle 0 to 0.5
    Object3D node;
    // The world matrix is taken before the controller runs, so the later check shows update
    // touches only the local state.
    node.update_transforms();
    const Matrix4 world = node.world_matrix;
    node.dirty = 0;

    TMController tm;
    tm.set_position_controller(pos.get());
    tm.set_rotation_controller(rot.get());
    tm.set_object(&node);
    // Time 1 lies midway through both tracks, which run from 0 to 2.
    tm.update(FrameTime{1.0, 0.0, false});

    // Midway along a segment with flat tangents the Bezier is at the mean.
    EXPECT_TRUE(near(node.position, Vector3{0.5f, 1.0f, 1.5f}));
    Matrix4 expected;
    // Halfway from 0 to 0.5 gives an x angle of 0.25.
    expected.set_rotation(0.25f, 0.0f, 0.0f);
    EXPECT_TRUE(near(node.local_matrix, expected));
    EXPECT_EQ(node.dirty & CachedObject::kDirty, CachedObject::kDirty);
    EXPECT_TRUE(near(node.world_matrix, world)) << "the world matrix waits for the scene's update";

    // The same time again changes nothing but the dirty bits.
    const Vector3 position = node.position;
    const Matrix4 local = node.local_matrix;
    node.dirty = 0;
    tm.update(FrameTime{1.0, 0.0, false});
    EXPECT_TRUE(near(node.position, position, 0.0f));
    EXPECT_TRUE(near(node.local_matrix, local, 0.0f));
    // A repeat at the same time writes identical values (tolerance 0) and sets the dirty bits to
    // exactly kDirty.
    EXPECT_EQ(node.dirty, CachedObject::kDirty);
}

TEST(TMController, WithoutObjectStillUpdatesItsSubControllersWithTheSameFrame)
{
    FixedPos pos;
    FixedRot rot;
    TMController tm;
    tm.set_position_controller(&pos);
    tm.set_rotation_controller(&rot);
    // With no object bound, each sub-controller is still updated exactly once, at time 3.5.
    tm.update(FrameTime{3.5, 0.25, true});
    EXPECT_EQ(pos.updates, 1);
    EXPECT_EQ(rot.updates, 1);
    EXPECT_DOUBLE_EQ(pos.last_time, 3.5);
}

TEST(TMControllerStream, LoadResolvesForwardReferencesAndSaveRenumbersThem)
{
    const std::vector<unsigned char> empty_track = Bytes().i32(0).i32(0).data;
    // The controller record, id 13, refers to ids 9, 11 and 7 for position, rotation and object,
    // all of which appear later in the stream, so the references must be resolved after every
    // record is read.
    const std::vector<unsigned char> stream = animtest::stream_of({
        {TMController::kClassId, 13, Bytes().u32(9).u32(11).u32(7).data},
        {Object3D::kClassId, 7, animtest::node_payload("ship")},
        {BezierPosController::kClassId, 9, empty_track},
        {EulerBezierRotController::kClassId, 11, empty_track},
    });
    ObjectDatabase database;
    animtest::load(database, stream);
    auto* tm = animtest::find_class<TMController>(database);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->position_controller(), animtest::find_class<BezierPosController>(database));
    EXPECT_EQ(tm->rotation_controller(), animtest::find_class<EulerBezierRotController>(database));
    ASSERT_NE(tm->object(), nullptr);
    EXPECT_EQ(tm->object()->name(), "ship");
    EXPECT_EQ(tm->type_id(), PersistentController::kTypeId);

    const auto saved = animtest::records_of(animtest::save(database));
    ASSERT_EQ(saved.size(), 4u);
    const std::vector<unsigned char> expected =
        Bytes().u32(saved[2].id).u32(saved[3].id).u32(saved[1].id).data;
    EXPECT_EQ(saved[0].payload, expected);
}

TEST(TMControllerStream, ReferencesOfTheWrongClassOrZeroStayNull)
{
    const std::vector<unsigned char> stream = animtest::stream_of({
        {Object3D::kClassId, 1, animtest::node_payload("node")},
        {BezierPosController::kClassId, 2, Bytes().i32(0).i32(0).data},
        // position -> a node, rotation -> a position controller, object -> itself
        {TMController::kClassId, 3, Bytes().u32(1).u32(2).u32(3).data},
        {TMController::kClassId, 4, Bytes().u32(0).u32(0).u32(0).data},
    });
    ObjectDatabase database;
    animtest::load(database, stream);
    // Both controllers must load with null references: record 3 points each reference at a record
    // of the wrong class, and record 4 uses zero.
    for (std::size_t i = 0; i < 2; ++i) {
        auto* tm = animtest::find_class<TMController>(database, i);
        ASSERT_NE(tm, nullptr);
        EXPECT_EQ(tm->position_controller(), nullptr);
        EXPECT_EQ(tm->rotation_controller(), nullptr);
        EXPECT_EQ(tm->object(), nullptr);
    }
    const auto saved = animtest::records_of(animtest::save(database));
    // saved[2] is the first controller. Its null references are written back as zeros.
    EXPECT_EQ(saved[2].payload, Bytes().u32(0).u32(0).u32(0).data);
}

TEST(TMControllerStream, ShortPayloadFailsInTheArchive)
{
    // The payload holds two ids where three are read, so the archive throws range_error.
    const std::vector<unsigned char> stream = animtest::stream_of({
        {TMController::kClassId, 1, Bytes().u32(0).u32(0).data},
    });
    ObjectDatabase database;
    EXPECT_THROW(animtest::load(database, stream), std::range_error);
}

}  // namespace
