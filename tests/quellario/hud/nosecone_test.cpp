/*
 * Tests the nose cone built from the track's sample data. They check that it loads and uses the
 * track's lights, that it throws when its file or parent node is missing, that it follows the
 * player's speeder with a turned offset, and that it draws in a scene of its own before reopening
 * one for the caller. Every test gets a fresh track and context from the fixture.
 */
#include "quellario/hud/nosecone.h"

#include "../speeder/speederrig.h"
#include "quellario/base/soundclip.h"
#include "quellario/track/track.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/engineclasses.h"
#include "vexlor/light.h"
#include "vexlor/model.h"
#include "vexlor/modelfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

// SKY TOWN and the shared speeder folder of the sample data, a player
// controller over a fake speeder model, the recording device.
class NoseConeTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        // The track is built last, after the sample folders exist and the context holds the
        // recording render device. TearDown releases them in reverse and clears the global sound
        // device, so no later test keeps this fixture's recorder.
        RenderFixture::SetUp();
        test::provide_sample_data(dirs.data(), {"tracks", "speeders"}, true);
        vlx::register_engine_classes();
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        context->_render_device = device.get();
        track.emplace("SKY TOWN", nullptr);
    }
    void TearDown() override
    {
        track.reset();
        context.reset();
        SoundClip::set_sound_device(nullptr);
        RenderFixture::TearDown();
    }

    // Places the fake speeder at p, turned by angle about its vertical axis.
    void place(vlx::Vector3 p, float angle)
    {
        vlx::Object3D& node = model.node();
        // Resetting to identity first makes each call set the angle outright instead of adding to
        // the last turn.
        node.local_matrix = vlx::Matrix4::identity();
        node.local_matrix.set_rotation(0.0f, angle, 0.0f);
        node.position = p;
        // Marking the node dirty lets the world matrix pick up the new position and turn before
        // the cone next reads it.
        node.mark_dirty();
    }

    test::RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context;
    std::optional<Track> track;
    test::FakeRace race;
    test::FakeModel model{new_pilot_parameters()};
    // The player refers to race and model, so those two members must stay declared above it.
    test::TestController player{race, model, SpeederController::player};
};

TEST_F(NoseConeTest, LoadsTheSampleConeLitByTheTrack)
{
    NoseCone cone(*track, nullptr);
    ASSERT_NE(cone.parent(), nullptr);
    EXPECT_EQ(cone.parent()->name(), "NOSE_CONE_PARENT");
    EXPECT_NE(cone.camera(), nullptr);
    EXPECT_TRUE(cone._enabled);
    std::size_t models = 0;
    // The cone must hold at least one model child, and every such child shares the track's light
    // set.
    for (vlx::Object3D* child : cone.parent()->children)
        if (auto* m = dynamic_cast<vlx::Model*>(child)) {
            ++models;
            EXPECT_EQ(m->light_set, track->_all_lights);
        }
    EXPECT_GE(models, 1u);
}

TEST_F(NoseConeTest, RefusesAMissingFileAndAFileWithoutItsParent)
{
    const std::string file = data("speeders/shared/nosecone.vexlor");
    const std::string moved = data("speeders/shared/elsewhere.vexlor");
    // With the file renamed away, the constructor must throw at once rather than build an empty
    // cone.
    std::filesystem::rename(file, moved);
    try {
        NoseCone cone(*track, nullptr);
        ADD_FAILURE() << "built without a file";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not find nosecone.vexlor");
    }

    // The file now exists again but holds only a node with another name, so the lookup for the
    // parent node fails instead.
    vlx::ObjectDatabase stream;
    auto* node = new vlx::Object3D();
    node->set_name("SOMETHING_ELSE");
    stream.append(node);
    std::vector<unsigned char> bytes;
    stream.save_content(*test::writer(bytes), nullptr);
    test::write_file(file, std::string(bytes.begin(), bytes.end()));
    try {
        NoseCone cone(*track, nullptr);
        ADD_FAILURE() << "built without a parent";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No nose cone model found!");
    }
}

TEST_F(NoseConeTest, FollowsThePlayersSpeederWithItsOffsetTurned)
{
    NoseCone cone(*track, nullptr);
    const vlx::Vector3 offset = cone.offset();
    const vlx::Vector3 loaded = cone.parent()->position;

    // With no player the update leaves the parent exactly at its loaded position, hence the exact
    // zero.
    cone.update();
    EXPECT_EQ(vlx::length(cone.parent()->position - loaded), 0.0f) << "no player: left where it was";

    cone._player = &player;
    place({100.0f, 0.0f, 0.0f}, 0.0f);
    cone.update();
    // With no turn, the offset is simply added to the speeder's position.
    EXPECT_LT(vlx::length(cone.parent()->position - (vlx::Vector3{100.0f, 0.0f, 0.0f} + offset)), 1e-3f);

    // A quarter turn about the vertical axis turns the offset with it.
    const float quarter = 1.5707964f;
    place({100.0f, 0.0f, 0.0f}, quarter);
    cone.update();
    vlx::Matrix4 turn;
    turn.set_rotation(0.0f, quarter, 0.0f);
    const vlx::Vector3 expected = vlx::transform_point(offset, turn) + vlx::Vector3{100.0f, 0.0f, 0.0f};
    // The looser tolerance allows for the rounding of the quarter-turn rotation at a distance of
    // 100 units.
    EXPECT_LT(vlx::length(cone.parent()->position - expected), 1e-2f);
    // The parent's orientation follows the speeder too, not just its position.
    EXPECT_LT(vlx::length(cone.parent()->world_matrix.row(0) - turn.row(0)), 1e-5f);
}

TEST_F(NoseConeTest, DrawsInASceneOfItsOwnWithItsCameraThenHandsTheSceneBack)
{
    NoseCone cone(*track, &player);
    place({0.0f, 0.0f, -500.0f}, 0.0f);
    cone.update();
    vlx::Camera* race_camera = environment->camera;
    environment->fog_enabled = false;

    device->begin_scene();
    const int begun = device->scenes_begun;
    cone._enabled = false;
    // A disabled cone must leave the caller's open scene untouched.
    cone.render(*device);
    EXPECT_EQ(device->scenes_begun, begun) << "disabled: no scene ended or begun";

    cone._enabled = true;
    device->forget_drawn();
    cone.render(*device);
    // Exactly two new scenes, its own and the one handed back, so the caller can keep drawing and
    // must end it.
    EXPECT_EQ(device->scenes_begun, begun + 2) << "its own scene, then a new one for the caller";
    EXPECT_TRUE(device->in_scene);
    EXPECT_FALSE(device->drawn.empty()) << "the cone was drawn";
    EXPECT_EQ(environment->camera, race_camera) << "the race's camera is current again";
    EXPECT_TRUE(environment->fog_enabled);
    device->end_scene();
}

}  // namespace
