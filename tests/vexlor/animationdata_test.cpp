/*
 * Checks that AnimationData runs its TM controllers only when the time changes, keeps one rotation
 * source per track, and finds tracks by exact name. It also checks that AnimationController binds
 * visible scene nodes to tracks by name and copies each track's evaluated transform onto them. The
 * stream cases load a six-record stream, check how references resolve and what is saved back, and
 * check that malformed counts throw range_error. The helpers build named nodes, a two-key position
 * mover and that stream.
 */
#include "animfixture.h"

#include "vexlor/animationdata.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vlx;
using animtest::Bytes;
using animtest::FixedPos;
using animtest::FixedRot;
using mathexpect::near;

namespace {

// The returned unique_ptr owns the node. A parent is linked only when one is given, so a call
// without one makes a root.
std::unique_ptr<Object3D> node(const std::string& name, Object3D* parent = nullptr)
{
    auto n = std::make_unique<Object3D>();
    n->set_name(name);
    if (parent)
        Object3D::set_parent(n.get(), parent);
    return n;
}

// A TMController moving object from (0,0,0) at 0 s to `to` at 2 s, with flat tangents.
struct Mover {
    // tm is given the address of pos, so the mover keeps both in one object for as long as tm
    // evaluates.
    BezierPosController pos;
    TMController tm;

    Mover(Object3D* object, Vector3 to)
    {
        // Both keys have empty tangents, which later expectations treat as flat: 4 × 0.15625 at
        // 0.5 s.
        pos.track().insert_key(0.0f, BezierVectorKey{{0, 0, 0}, {}, {}});
        pos.track().insert_key(2.0f, BezierVectorKey{to, {}, {}});
        tm.set_position_controller(&pos);
        tm.set_object(object);
    }
};

// The null controller appended last must be passed over without a crash during every evaluate.
TEST(AnimationData, EvaluateSkipsTheLastTimeAndPassesARestartFrame)
{
    auto track = node("track");
    FixedPos pos(Vector3{1, 2, 3});
    TMController tm;
    tm.set_position_controller(&pos);
    tm.set_object(track.get());
    AnimationData data;
    data.add_object(track.get());
    data.add_controller(&tm);
    data.add_controller(nullptr);  // a null entry is skipped

    // A fresh AnimationData counts 0 as its last time, so nothing runs and the track keeps its
    // default origin position.
    data.evaluate(0.0f);
    EXPECT_EQ(pos.updates, 0) << "a new animation was last evaluated at 0";
    EXPECT_TRUE(near(track->position, Vector3{0, 0, 0}));

    data.evaluate(1.5f);
    // The repeat at 1.5 is skipped, so updates stays at 1.
    data.evaluate(1.5f);
    EXPECT_EQ(pos.updates, 1);
    EXPECT_DOUBLE_EQ(pos.last_time, 1.5);
    EXPECT_FLOAT_EQ(data.last_time(), 1.5f);
    EXPECT_TRUE(near(track->position, Vector3{1, 2, 3}));

    // 0 now differs from the last time, 1.5, so it runs. The skip compares against the previous
    // time, not against a fixed start.
    data.evaluate(0.0f);
    EXPECT_EQ(pos.updates, 2);
}

// add_object takes its rotation source from the first TM controller driving that object. An
// undriven track gets a wrapper with class id 0, and a null track gets null.
// build_rotation_sources rescans all controllers, and the last one listed wins.
TEST(AnimationData, RotationSourcesComeFromControllersOrWrappers)
{
    auto a = node("a");
    auto b = node("b");
    FixedRot first;
    FixedRot second;
    TMController tm1;
    TMController tm2;
    tm1.set_object(a.get());
    tm1.set_rotation_controller(&first);
    tm2.set_object(a.get());
    tm2.set_rotation_controller(&second);

    AnimationData data;
    data.add_controller(&tm1);
    data.add_controller(&tm2);
    data.add_object(a.get());
    data.add_object(b.get());
    data.add_object(nullptr);
    // There is one source per add_object call, the null object included.
    ASSERT_EQ(data.rotation_sources().size(), 3u);
    EXPECT_EQ(data.rotation_sources()[0], &first) << "add_object takes the first controller";
    EXPECT_EQ(data.rotation_sources()[2], nullptr);

    // An undriven track reports its own local matrix, as it is when asked.
    RotController* wrapper = data.rotation_sources()[1];
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->class_id(), 0u);
    EXPECT_EQ(wrapper->type_id(), PersistentController::kTypeId);
    // The matrix changes after the wrapper was made, so the wrapper must read the track when asked
    // rather than hold a copy.
    b->local_matrix.set_rotation(0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(near(wrapper->matrix(), b->local_matrix));
    EXPECT_FLOAT_EQ(wrapper->end_time(), 0.0f);

    data.build_rotation_sources();
    EXPECT_EQ(data.rotation_sources()[0], &second) << "the later controller wins";
    EXPECT_EQ(data.rotation_sources()[1]->class_id(), 0u);
    EXPECT_EQ(data.rotation_sources()[2], nullptr);
}

TEST(AnimationData, AddControllerReplacesEveryWrapperItRemoves)
{
    // The same object twice among the tracks: two wrappers, one per track.
    auto a = node("a");
    AnimationData data;
    data.add_object(a.get());
    data.add_object(a.get());
    FixedRot r1;
    FixedRot r2;
    TMController tm1;
    TMController tm2;
    tm1.set_object(a.get());
    tm1.set_rotation_controller(&r1);
    tm2.set_object(a.get());
    tm2.set_rotation_controller(&r2);

    // tm1 takes only the first of the two entries for a; the second still holds a class-0 wrapper.
    data.add_controller(&tm1);
    EXPECT_EQ(data.rotation_sources()[0], &r1);
    EXPECT_EQ(data.rotation_sources()[1]->class_id(), 0u);
    data.add_controller(&tm2);
    // No source may be left pointing at the destroyed second wrapper.
    EXPECT_EQ(data.rotation_sources()[0], &r2);
    EXPECT_EQ(data.rotation_sources()[1], &r2);
    // Both controllers stay listed even though they drive the same object.
    EXPECT_EQ(data.controllers().size(), 2u);
}

// index_of compares names rather than pointers, since probe is a third object. It skips the null
// entry and returns the first match: 1, not the 2 of wing2.
TEST(AnimationData, IndexOfMatchesWholeCaseSensitiveNames)
{
    auto wing = node("Wing");
    auto wing2 = node("Wing");
    AnimationData data;
    data.add_object(nullptr);
    data.add_object(wing.get());
    data.add_object(wing2.get());
    auto probe = node("Wing");
    auto lower = node("wing");
    auto prefix = node("Win");
    EXPECT_EQ(data.index_of(probe.get()), 1);
    EXPECT_EQ(data.index_of(lower.get()), -1);
    EXPECT_EQ(data.index_of(prefix.get()), -1);
    EXPECT_EQ(data.index_of(nullptr), -1);
}

// A scene: root > (body > (wing, gun), hidden > cargo); every node named.
struct Scene {
    std::unique_ptr<Object3D> root = node("root");
    std::unique_ptr<Object3D> body = node("body", root.get());
    std::unique_ptr<Object3D> wing = node("wing", body.get());
    std::unique_ptr<Object3D> gun = node("wing", body.get());  // a second node of the same name
    std::unique_ptr<Object3D> hidden = node("hidden", root.get());
    std::unique_ptr<Object3D> cargo = node("cargo", hidden.get());
    // Hiding happens after the tree is built, so hidden and cargo drop out when set_root walks
    // from root.
    Scene() { hidden->hidden = true; }
};

// Each bound node pairs with the index of the last track of its name. wing and gun both get 3
// (track_wing_late), not 0, and body gets 1. cargo is under a hidden node, and root and nobody
// match nothing.
TEST(AnimationController, BindsVisibleNodesToTracksByName)
{
    Scene scene;
    auto track_wing_early = node("wing");
    auto track_body = node("body");
    auto track_cargo = node("cargo");
    auto track_wing_late = node("wing");
    auto track_nobody = node("nobody");
    AnimationData data;
    for (Object3D* t : {track_wing_early.get(), track_body.get(), track_cargo.get(), track_wing_late.get(),
                        track_nobody.get()})
        data.add_object(t);

    AnimationController player;
    player.set_root(scene.root.get());
    // Without data there are no bindings, though set_root has already gathered the visible nodes.
    EXPECT_TRUE(player.bindings().empty());
    EXPECT_EQ(player.objects().size(), 4u) << "root, body, wing, gun; the hidden subtree is skipped";

    player.set_data(&data);
    using Binding = std::pair<Object3D*, std::int32_t>;
    const std::vector<Binding> expected = {{scene.body.get(), 1}, {scene.wing.get(), 3}, {scene.gun.get(), 3}};
    EXPECT_EQ(player.bindings(), expected);

    // Hiding the root itself and re-rooting clears both the nodes and the bindings.
    scene.root->hidden = true;
    player.set_root(scene.root.get());
    EXPECT_TRUE(player.bindings().empty());
    EXPECT_TRUE(player.objects().empty());

    player.set_data(nullptr);
    // With null data, update must return without touching the scene.
    player.update(FrameTime{1.0, 1.0, false});  // no data: nothing to do
}

TEST(AnimationController, PlaysTheAnimationOntoBoundNodes)
{
    Scene scene;
    auto track = node("wing");
    // The track's rotation shows that its whole local matrix, not only its position, reaches the
    // bound node.
    track->local_matrix.set_rotation(0.0f, 0.5f, 0.0f);
    Mover mover(track.get(), Vector3{4, 0, 0});
    AnimationData data;
    data.add_object(track.get());
    data.add_controller(&mover.tm);

    AnimationController player;
    player.set_data(&data);
    player.set_root(scene.root.get());
    player.set_playing(true);
    // Dirty flags are cleared so the checks below show exactly which nodes update wrote to.
    scene.wing->dirty = 0;
    scene.body->dirty = 0;

    // While playing, time advances from 0 by the second value, 0.5.
    player.update(FrameTime{10.0, 0.5, false});
    EXPECT_FLOAT_EQ(player.time(), 0.5f);
    // Flat tangents: a quarter of the way in time is 10 u^2 (3 - 2u) / 10 of the way.
    const Vector3 expected{4.0f * 0.15625f, 0, 0};
    EXPECT_TRUE(near(scene.wing->position, expected));
    // gun is also named wing, so it receives the same pose.
    EXPECT_TRUE(near(scene.gun->position, expected));
    EXPECT_TRUE(near(scene.wing->local_matrix, track->local_matrix));
    EXPECT_EQ(scene.wing->dirty, CachedObject::kDirty);
    EXPECT_EQ(scene.body->dirty, 0u) << "an unbound node is left alone";

    // Stopped at 2 s, each update puts the nodes back on the animation.
    player.set_playing(false);
    player.set_time(2.0f);
    // Stopped: the 0.5 step is ignored and time stays at 2.
    player.update(FrameTime{11.0, 0.5, false});
    EXPECT_FLOAT_EQ(player.time(), 2.0f);
    EXPECT_TRUE(near(scene.wing->position, Vector3{4, 0, 0}));
    // AnimationData skips the unchanged time, yet the next update still writes the track's pose
    // back over this edit.
    scene.wing->position = Vector3{9, 9, 9};
    player.update(FrameTime{12.0, 0.5, false});
    EXPECT_TRUE(near(scene.wing->position, Vector3{4, 0, 0}));

    // Past the last key the keyed controller clamps.
    player.set_playing(true);
    // 2 + 5 = 7 s, past the last key at 2 s.
    player.update(FrameTime{13.0, 5.0, false});
    EXPECT_FLOAT_EQ(player.time(), 7.0f);
    EXPECT_TRUE(near(scene.wing->position, Vector3{4, 0, 0}));
}

TEST(AnimationController, SetRootAndSetDataStopPlaybackAtZero)
{
    Scene scene;
    AnimationData data;
    AnimationController player;
    // One player is re-armed with time 2 and playing before each call. That shows set_root and
    // set_data each, on their own, reset time to 0 and stop playback.
    for (int which = 0; which < 2; ++which) {
        player.set_time(2.0f);
        player.set_playing(true);
        if (which == 0)
            player.set_root(scene.root.get());
        else
            player.set_data(&data);
        EXPECT_FLOAT_EQ(player.time(), 0.0f) << which;
        EXPECT_FALSE(player.playing()) << which;
    }
}

// A stream with two tracks (one driven), a TMController and the animation.
std::vector<unsigned char> animation_stream(std::uint8_t flag = 0x5A)
{
    // A track here is a loop flag of 0, a key count, then per key a time and nine floats. The
    // second key is at 2 s with value (6, 0, 0), so flat tangents put it at (3, 0, 0) at 1 s.
    const std::vector<unsigned char> pos_track =
        Bytes().i32(0).i32(2).floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).floats({2, 6, 0, 0, 0, 0, 0, 0, 0, 0}).data;
    const std::vector<unsigned char> rot_track = Bytes().i32(0).i32(0).data;
    // AnimationData record 50 holds a name, a flag, 3 track ids (10, 0, 11) and 2 controller ids
    // (20, 10). Id 0 stands for no object. Record 20 refers to position 30, rotation 31 and object
    // 10, and these are resolved after the records that follow it load.
    return animtest::stream_of({
        {AnimationData::kClassId, 50,
         Bytes().text("swing").u8(flag).i32(3).u32(10).u32(0).u32(11).i32(2).u32(20).u32(10).data},
        {Object3D::kClassId, 10, animtest::node_payload("arm")},
        {Object3D::kClassId, 11, animtest::node_payload("leg", Vector3{0, 1, 0})},
        {BezierPosController::kClassId, 30, pos_track},
        {EulerBezierRotController::kClassId, 31, rot_track},
        {TMController::kClassId, 20, Bytes().u32(30).u32(31).u32(10).data},
    });
}

TEST(AnimationDataStream, LoadsResolvesAndSavesItsLists)
{
    ObjectDatabase database;
    animtest::load(database, animation_stream());
    auto* data = animtest::find_class<AnimationData>(database);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->name(), "swing");
    EXPECT_EQ(data->flag(), 0x5A);
    ASSERT_EQ(data->objects().size(), 3u);
    EXPECT_EQ(data->objects()[0]->name(), "arm");
    // Track id 0 loads as a null entry.
    EXPECT_EQ(data->objects()[1], nullptr);
    EXPECT_EQ(data->objects()[2]->name(), "leg");
    ASSERT_EQ(data->controllers().size(), 2u);
    EXPECT_EQ(data->controllers()[0], animtest::find_class<TMController>(database));
    EXPECT_EQ(data->controllers()[1], nullptr) << "a reference to a node is no TMController";

    // post_load built the sources: the driven arm's Euler controller, a wrapper for the leg.
    ASSERT_EQ(data->rotation_sources().size(), 3u);
    EXPECT_EQ(data->rotation_sources()[0], animtest::find_class<EulerBezierRotController>(database));
    // The null track gets no source.
    EXPECT_EQ(data->rotation_sources()[1], nullptr);
    EXPECT_EQ(data->rotation_sources()[2]->class_id(), 0u);

    // Ids may change on save, so the expected payload takes each referenced id from the saved
    // records: arm first, leg second, TMController sixth.
    const auto saved = animtest::records_of(animtest::save(database));
    ASSERT_EQ(saved.size(), 6u);
    const auto id = [&](std::size_t record) { return saved[record].id; };
    // The controller that resolved to null is written back as id 0.
    EXPECT_EQ(saved[0].payload, Bytes()
                                    .text("swing").u8(0x5A)
                                    .i32(3).u32(id(1)).u32(0).u32(id(2))
                                    .i32(2).u32(id(5)).u32(0)
                                    .data);
}

TEST(AnimationDataStream, PlaysALoadedAnimationOntoAHierarchy)
{
    ObjectDatabase database;
    animtest::load(database, animation_stream());
    auto* data = animtest::find_class<AnimationData>(database);
    ASSERT_NE(data, nullptr);

    auto root = node("rig");
    auto arm = node("arm", root.get());
    auto leg = node("leg", root.get());
    auto tail = node("tail", root.get());
    AnimationController player;
    player.set_root(root.get());
    player.set_data(data);
    // Only arm and leg match a track name.
    EXPECT_EQ(player.bindings().size(), 2u) << "no track is called tail or rig";

    // At 0 nothing is evaluated: the nodes take the tracks' loaded transforms.
    player.update(FrameTime{});
    EXPECT_TRUE(near(arm->position, Vector3{0, 0, 0}));
    EXPECT_TRUE(near(leg->position, Vector3{0, 1, 0}));

    player.set_time(1.0f);
    player.update(FrameTime{});
    // At 1 s, halfway between flat keys of 0 and 6, the arm is at x = 3. The empty rotation track
    // leaves an identity matrix, and the undriven leg keeps its loaded (0, 1, 0).
    EXPECT_TRUE(near(arm->position, Vector3{3, 0, 0}));
    EXPECT_TRUE(near(arm->local_matrix, Matrix4::identity()));
    EXPECT_TRUE(near(leg->position, Vector3{0, 1, 0}));
}

TEST(AnimationDataStream, BadCountsAreRangeErrors)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> payload;
    };
    // Each payload carries a negative count, a count larger than the bytes left, or ends before
    // its controller count.
    const Case cases[] = {
        {"negative track count", Bytes().text("a").u8(0).i32(-1).i32(0).data},
        {"track count past the end", Bytes().text("a").u8(0).i32(3).u32(0).u32(0).i32(0).data},
        {"huge controller count", Bytes().text("a").u8(0).i32(0).i32(0x40000000).data},
        {"missing controller count", Bytes().text("a").u8(0).i32(1).u32(0).data},
    };
    for (const Case& c : cases) {
        // A fresh object and reference map each round keep one case from leaving state for the
        // next.
        AnimationData data;
        ReferenceMap map;
        std::vector<unsigned char> bytes = c.payload;
        EXPECT_THROW(data.load(*test::reader(bytes), map), std::range_error) << c.what;
    }
}

}  // namespace
