// The sample scene that mkdata writes loads back through the engine into the
// objects it was built from, and its animation plays onto the hierarchy.
#include "support/sampledatadir.h"
#include "support/testsupport.h"

#include "vexlor/animationdata.h"
#include "vexlor/archive.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/datastore.h"
#include "vexlor/engineclasses.h"
#include "vexlor/frametime.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// gtest builds a new fixture for every test, so each test loads its own copy of the scene and no
// test sees another's changes.
class SampleScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        vlx::register_engine_classes();
        bytes = test::read_file(test::sample_data_dir() + "/samples/scene.vexlor");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so a missing or
        // empty file never reaches the archive.
        ASSERT_FALSE(bytes.empty());
        // The data store reads straight from the buffer of the bytes member. The file is therefore
        // kept in a field that outlives the load, and the save test can compare against it.
        vlx::Archive archive("scene", new vlx::ResourceDataStore(bytes.data(), std::uint32_t(bytes.size())), 0,
                             std::uint32_t(bytes.size()), false);
        scene.load_content(archive, nullptr);
        // Objects are keyed by name. If two objects share a name, the later one in load order
        // replaces the earlier one.
        for (vlx::PersistentObject* object : scene.objects())
            by_name[object->name()] = object;
    }

    // Looking up an unknown name through operator[] inserts a null entry, and dynamic_cast of null
    // is null. A missing name and a wrong type both return null and record a non-fatal failure
    // naming the object, so callers must check the result before they use it.
    template <class T>
    T* find(const std::string& name)
    {
        auto* object = dynamic_cast<T*>(by_name[name]);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    std::string bytes;
    // The database owns the loaded objects, and by_name only points into it.
    vlx::ObjectDatabase scene;
    std::map<std::string, vlx::PersistentObject*> by_name;
};

TEST_F(SampleScene, LoadsTheHierarchyCameraAndTrack)
{
    auto* root = find<vlx::Object3D>("root");
    auto* speeder = find<vlx::Object3D>("speeder");
    auto* nose = find<vlx::Object3D>("speeder_nose");
    auto* camera = find<vlx::Camera>("camera");
    auto* track = find<vlx::BezierGroup>("track");
    // find only records failures, so this assert stops the test before a null pointer is
    // dereferenced.
    ASSERT_TRUE(root && speeder && nose && camera && track);

    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(speeder->parent, root);
    EXPECT_EQ(nose->parent, speeder);
    EXPECT_EQ(camera->parent, root);
    EXPECT_EQ(track->parent, root);
    // The comparison is exact: the speeder's only child is the nose.
    EXPECT_EQ(speeder->children, std::vector<vlx::Object3D*>{nose});

    ASSERT_EQ(track->paths.size(), 1u);
    const vlx::BezierPath& path = track->paths.front();
    // The frustum loop below steps u from 0 to 8 by 0.25, which gives 32 samples and four per
    // segment.
    EXPECT_EQ(path.segment_count(), 8);
    EXPECT_EQ(path.points.front().x, path.points.back().x) << "the track is closed";
    // 2π × 3000 ≈ 18850 is the circumference of a circle of radius 3000, and the track must be
    // longer than that.
    EXPECT_GT(path.total_length, 2.0f * 3.14159f * 3000.0f);

    // The camera sees the whole track: every point of it projects into the frustum.
    root->update_transforms();
    // The frustum is tested only after the hierarchy's transforms, then the camera's view and
    // projection, have been brought up to date in this order.
    camera->update_view();
    camera->update_projection();
    camera->update_frustum();
    for (float u = 0.0f; u < 8.0f; u += 0.25f) {
        vlx::Vector3 p = track->position(u, 0);
        // Each sampled point is tested as a sphere of radius 1.
        EXPECT_TRUE(camera->frustum.contains_sphere(p, 1.0f)) << "u = " << u;
    }
}

TEST_F(SampleScene, ReferencesResolveAcrossTheStream)
{
    auto* lap = find<vlx::AnimationData>("lap");
    ASSERT_NE(lap, nullptr);
    // The order is checked as well as the count: index 0 is the speeder and index 1 is the marker.
    ASSERT_EQ(lap->objects().size(), 2u);
    EXPECT_EQ(lap->objects()[0], by_name["speeder"]);
    EXPECT_EQ(lap->objects()[1], by_name["marker"]);
    ASSERT_EQ(lap->controllers().size(), 2u);
    for (vlx::TMController* controller : lap->controllers()) {
        ASSERT_NE(controller, nullptr);
        // Each controller's object and rotation controller must have been resolved to non-null
        // objects during the load.
        EXPECT_NE(controller->object(), nullptr);
        EXPECT_NE(controller->rotation_controller(), nullptr);
    }
    // An end time of 8 matches the lap test below, where 32 steps of 0.25 play exactly 8 seconds.
    EXPECT_FLOAT_EQ(lap->controllers()[0]->end_time(), 8.0f);
}

// Saving the loaded scene again gives the bytes mkdata wrote.
TEST_F(SampleScene, SavesBackToTheSameBytes)
{
    // The buffer has 1024 bytes of room beyond the original size. Only the first bytes.size()
    // bytes are compared, and because the vector starts zero-filled, a shorter save shows up as a
    // mismatch.
    std::vector<char> block(bytes.size() + 1024);
    vlx::Archive archive("copy", new vlx::ResourceDataStore(block.data(), std::uint32_t(block.size())), 0, 0, true);
    scene.save_content(archive, nullptr);
    EXPECT_EQ(std::string(block.data(), bytes.size()), bytes);
}

TEST_F(SampleScene, AnimationLapsTheSpeederRoundTheTrackByName)
{
    // A separate copy of the hierarchy, bound by node names.
    auto* lap = find<vlx::AnimationData>("lap");
    auto* track = find<vlx::BezierGroup>("track");
    ASSERT_TRUE(lap && track);
    // These nodes are separate from the loaded scene, so the player can only reach them through
    // their names under root.
    vlx::Object3D root, speeder, marker;
    root.set_name("root");
    speeder.set_name("speeder");
    marker.set_name("marker");
    vlx::Object3D::set_parent(&speeder, &root);
    vlx::Object3D::set_parent(&marker, &root);

    vlx::AnimationController player;
    player.set_root(&root);
    player.set_data(lap);
    // Two bindings means that both objects of the lap data, speeder and marker, were found by name
    // below root.
    EXPECT_EQ(player.bindings().size(), 2u);
    player.set_playing(true);

    vlx::FrameTime frame;
    for (int step = 0; step < 32; ++step) {
        // The delta is set on every step. Thirty-two steps of 0.25 add up to 8.0 seconds, which is
        // the controller's end time, so the loop plays whole laps.
        frame.delta = 0.25;
        player.update(frame);
        // Transforms are refreshed after each update so that the speeder's position reflects the
        // newly played pose.
        root.update_transforms();
        float dist_sq = 0.0f;
        // Only the squared distance is needed, so the other outputs are passed as null.
        track->find_closest(speeder.position, &dist_sq, nullptr, nullptr, nullptr, nullptr);
        EXPECT_LT(std::sqrt(dist_sq), 60.0f) << "t = " << player.time();
    }
    // After whole laps the speeder is back at the start line.
    EXPECT_NEAR(speeder.position.x, 6000.0f, 1.0f);
    EXPECT_NEAR(speeder.position.y, 0.0f, 1.0f);
}

}  // namespace
