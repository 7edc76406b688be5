/*
 * Tests how a Track loads, sorts its objects into roles and draws them, including portal views
 * through a render target. StreamBuilder assembles an object stream in code, and the fixture
 * writes it with checkpoint and fog text files into the test track folder before any Track is
 * constructed. TrackTest checks role lists, visibility, collision volumes, zone splitting,
 * checkpoints and refusals. TrackDrawing renders frames on recording devices to check targets, fog
 * and clip modes. SampleTrack loads every sample track at every level of detail and races scripted
 * speeders on each, and GridOrder checks the name ordering used for the grid and camera paths.
 */
#include "quellario/track/track.h"

#include "quellario/base/soundclip.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/skybox.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engineclasses.h"
#include "vexlor/geometry.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/modelfixture.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The four quarters each take one cubic segment, so the closed ring has 4 segments and a parameter
// of 4 per lap.
constexpr float kRing = 20000.0f;   // the hand-made track: a circle of this radius, 4 segments

// A stream built in code for one test; the objects are handed to the
// database that writes them.
class StreamBuilder {
public:
    // An empty name leaves the object unnamed. The pointer comes back with its own type so callers
    // can keep configuring the object after it is appended; bytes() saves it in its final state.
    template <class T>
    T* add(T* object, const std::string& name = std::string())
    {
        if (!name.empty())
            object->set_name(name);
        _stream.append(object);
        return object;
    }

    // Sets the sphere radius and the box corners that the role tests read. The box stays at its
    // defaults unless min and max are given.
    vlx::Model* model(const std::string& name, vlx::Vector3 at, float radius, vlx::Vector3 min = {},
                      vlx::Vector3 max = {})
    {
        auto* m = add(new vlx::Model(), name);
        m->position = at;
        m->bounds.radius = radius;
        m->bounds.min = min;
        m->bounds.max = max;
        return m;
    }

    // Serialises everything appended so far, so call it only once every object is configured.
    std::vector<unsigned char> bytes()
    {
        std::vector<unsigned char> out;
        _stream.save_content(*test::writer(out), nullptr);
        return out;
    }

private:
    vlx::ObjectDatabase _stream;
};

// A closed circle of four cubic segments in the x-z plane.
vlx::BezierGroup* ring_curve(std::size_t points = 13)
{
    auto* group = new vlx::BezierGroup();
    vlx::BezierPath path;
    // 0.5523 R is the usual control-point offset for approximating a quarter circle with one
    // cubic, so the segment midpoints lie close to, but not exactly on, the circle.
    const float k = 0.5523f * kRing;
    const vlx::Vector3 quarter[4][3] = {
        {{kRing, 0, 0}, {kRing, 0, k}, {k, 0, kRing}},
        {{0, 0, kRing}, {-k, 0, kRing}, {-kRing, 0, k}},
        {{-kRing, 0, 0}, {-kRing, 0, -k}, {-k, 0, -kRing}},
        {{0, 0, -kRing}, {k, 0, -kRing}, {kRing, 0, -k}},
    };
    for (const auto& q : quarter)
        for (const vlx::Vector3& p : q)
            path.points.push_back(p);
    // Repeats the first point so the fourth segment closes the ring. points then trims or pads the
    // list, 13 being 4 segments × 3 + 1, and measure runs on the final list.
    path.points.push_back(quarter[0][0]);
    path.points.resize(points);
    path.measure();
    group->paths.push_back(path);
    return group;
}

class TrackTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Registers the engine classes so the database can recreate each object by its class when
        // the stream is read back.
        vlx::register_engine_classes();
        // The headless context is built after the render fixture and given its recording device,
        // so what Track hands to the device during construction is recorded there.
        context.emplace();
        context->_render_device = device.get();
        // Two checkpoints at curve parameters 0.5 and 2.0 and one text entry;
        // SortsEveryObjectIntoItsRole expects exactly two checkpoint positions from this file.
        write("test_track.txt", "0.5 checkpoint\r\n2.0 checkpoint\r\n3.0 text HELLO\r\n");
        // One fog key, which is why _fog_keys is expected to hold a single entry.
        write("fog.txt", "integer [total fogkeys]=1;\r\nnamespace [key0]={\r\n\tfloat [density]=0.00002;\r\n"
                         "\tfloat [position]=0.0;\r\n\tinteger [color]=11259375;\r\n}\r\n");
    }
    void TearDown() override
    {
        // The context is dropped before the fixture's teardown, while the device it points to
        // still exists.
        context.reset();
        RenderFixture::TearDown();
    }

    void write(const std::string& name, const std::string& text)
    {
        test::make_dirs(data("tracks/test_track"));
        test::write_file(data("tracks/test_track/" + name), text);
    }
    // "-low.vexlor" is the file for level of detail 0. RefusesTracksThatCannotBeRaced shows that
    // level 2 asks for "-high.vexlor".
    void write_stream(StreamBuilder& stream, const char* suffix = "-low.vexlor")
    {
        const std::vector<unsigned char> bytes = stream.bytes();
        write(std::string("test_track") + suffix, std::string(bytes.begin(), bytes.end()));
    }

    // Every role of the game, each name once or in the cases that matter.
    void write_full_stream(bool target_first)
    {
        // Includes names that must not match a role ("MegaCooler1" against "Cooler",
        // "BoxMoneyZone" without a code) and dummies out of order. target_first swaps the order of
        // the two controllers, to show the camera path pairs them either way.
        StreamBuilder s;
        s.add(ring_curve(), "track curve");
        s.model("Cooler1", {kRing, 0, 0}, 300.0f);
        s.model("MegaCooler1", {0, 0, kRing}, 50.0f);
        s.model("Booster1", {-kRing, 0, 0}, 400.0f);
        s.model("MegaBooster1", {0, 0, -kRing}, 50.0f);
        s.model("FlipScore1", {kRing, 100, 0}, 50.0f);
        s.model("SphericalObstacle1", {kRing, -200, 0}, 120.0f);
        s.model("Obstacle1", {kRing, -200, 0}, 120.0f);
        // The box spans 10..30, 0..20, 0..40 around the model's position; the collision test works
        // out the box from these numbers.
        s.model("BoxObstacle1", {100, 0, 0}, 50.0f, {10, 0, 0}, {30, 20, 40});
        s.model("BoxDeSpeed1", {0, 0, 0}, 500.0f, {-400, -400, -50}, {400, 400, 50});
        s.model("BoxMoneyZone", {0, 0, 0}, 500.0f, {-400, -400, -50}, {400, 400, 50});
        s.model("BoxMoneyZone7", {0, 1000, 0}, 500.0f, {-400, -400, -50}, {400, 400, 50});
        s.model("BObstacle-LightRamp1", {0, 0, 0}, 10.0f);
        s.model("CObstacle-LightRamp1", {0, 0, 0}, 10.0f);
        s.model("SuckBox1", {0, 0, 0}, 10.0f);
        for (const char* dummy : {"Speederdummy2", "Speederdummy10", "Speederdummy1"})
            s.model(dummy, {0, 0, 0}, 10.0f);
        for (const char* icon : {"CIcon_Box1", "BIcon_Box1", "Icon_Box1", "HIcon_Box1", "XIcon_Box1", "IIcon_Box1"})
            s.model(icon, {0, 0, 0}, 10.0f);
        auto* portal_material = s.add(new vlx::Material(), "portal");
        auto* other_material = s.add(new vlx::Material(), "other portal");
        auto* group = s.add(new vlx::MaterialGroup());
        // Portal i takes material index i, yet both checkpoint atoms are expected to draw with the
        // first portal's material.
        group->materials = {portal_material, other_material};
        for (int i = 0; i < 2; ++i) {
            vlx::Model* portal = s.model("CPP" + std::to_string(i), {kRing * (i ? -1.0f : 1.0f), 0, 0}, 440.0f);
            portal->material_group = group;
            portal->resize_batches(1);
            portal->material_indices[0] = i;
        }
        vlx::Model* tube = s.model("segment_track_01", {0, 0, 0}, 30000.0f);
        vlx::Model* hill = s.model("hill", {0, 0, 0}, 30000.0f);
        s.add(new vlx::Camera(), "Introcam1");
        auto* fly = s.add(new vlx::Camera(), "C_Fly");
        auto* target = s.add(new vlx::Object3D(), "C_Fly.Target");
        auto* on_target = new vlx::TMController();
        on_target->set_object(target);
        auto* on_fly = new vlx::TMController();
        on_fly->set_object(fly);
        s.add(target_first ? on_target : on_fly);
        s.add(target_first ? on_fly : on_target);
        // A target controller whose camera never appears, which should give a camera path with no
        // camera.
        auto* lonely = s.add(new vlx::Object3D(), "C_Lonely.Target");
        auto* on_lonely = new vlx::TMController();
        on_lonely->set_object(lonely);
        s.add(on_lonely);
        auto* lights = s.add(new vlx::LightSet(), "LightSet:All Lights");
        (void)lights;
        // Zones: both kinds, only the tube, only scenery.
        for (auto [name, list] : std::vector<std::pair<const char*, std::vector<vlx::RenderableObject3D*>>>{
                 {"both", {tube, hill}}, {"tube only", {tube}}, {"scenery only", {hill}}}) {
            auto* zone = s.add(new vlx::ScenePartition(), name);
            vlx::Bounds bounds;
            bounds.radius = 50000.0f;
            bounds.flags = vlx::Bounds::sphere_test;
            zone->set_bounds(bounds);
            zone->renderables = list;
        }
        write_stream(s);
    }

    std::optional<HeadlessContext> context;
};

TEST_F(TrackTest, SortsEveryObjectIntoItsRole)
{
    for (bool target_first : {true, false}) {
        SCOPED_TRACE(target_first ? "target's controller first" : "camera's controller first");
        write_full_stream(target_first);
        Track track("TEST TRACK", nullptr);

        // The space in "TEST TRACK" becomes an underscore in the file name.
        EXPECT_EQ(track.file_name(), "TEST_TRACK");
        ASSERT_NE(track.curve()._curve, nullptr);
        EXPECT_EQ(track.curve()._radius, 880.0f);
        // Four, the ring's segment count.
        EXPECT_EQ(track.lap_segments(), 4);

        // "MegaCooler" is no "Cooler"; spheres reach 1.2 times the model.
        ASSERT_EQ(track._cooler_volumes.size(), 1u);
        // 300 × 1.2 = 360, stored together with its square 129600 for distance tests.
        EXPECT_FLOAT_EQ(track._cooler_volumes[0].radius, 360.0f);
        EXPECT_FLOAT_EQ(track._cooler_volumes[0].radius_squared, 360.0f * 360.0f);
        ASSERT_EQ(track._booster_volumes.size(), 1u);
        EXPECT_EQ(track._despeed_boxes.size(), 1u);
        // "BoxMoneyZone" alone has no code: no zone.
        ASSERT_EQ(track._money_zones.size(), 1u);
        // The code is the character after "BoxMoneyZone", here '7'.
        EXPECT_EQ(track._money_zone_codes, std::vector<char>{'7'});
        EXPECT_TRUE(track.in_money_zone({0, 1000, 0}));
        EXPECT_FALSE(track.in_money_zone({0, 2000, 0}));
        EXPECT_TRUE(track.in_slowdown_box({0, 0, 0}));
        // kRing + 350 lies 350 from Cooler1, inside the 360 sphere but outside the model's own
        // 300, so the 1.2 scaling must be in use.
        EXPECT_TRUE(track.in_cooler_zone({kRing + 350.0f, 0, 0}));
        EXPECT_TRUE(track.in_booster_zone({-kRing, 0, 0}));
        EXPECT_EQ(track._obstacles.size(), 1u);
        EXPECT_EQ(track._b_light_ramps.size(), 1u);
        EXPECT_EQ(track._c_light_ramps.size(), 1u);
        EXPECT_EQ(track._suck_boxes.size(), 1u);
        for (const auto* list : {&track._c_icon_boxes, &track._b_icon_boxes, &track._icon_boxes, &track._h_icon_boxes,
                                 &track._x_icon_boxes, &track._i_icon_boxes})
            EXPECT_EQ(list->size(), 1u);
        // Byte order: "Speederdummy10" before "Speederdummy2".
        std::vector<std::string> grid;
        for (const vlx::Model* dummy : track._speeder_dummies)
            grid.push_back(dummy->name());
        // Plain byte order puts "Speederdummy10" before "Speederdummy2" because '1' < '2'.
        EXPECT_EQ(grid, (std::vector<std::string>{"Speederdummy1", "Speederdummy10", "Speederdummy2"}));

        EXPECT_EQ(track._intro_cameras.size(), 1u);
        ASSERT_EQ(track._camera_paths.size(), 2u);
        // The camera paths are kept ordered by name, so C_Fly comes before C_Lonely.
        const CameraPath* fly = *track._camera_paths.begin();
        const CameraPath* lonely = *std::next(track._camera_paths.begin());
        EXPECT_EQ(fly->name(), "C_Fly");
        ASSERT_NE(fly->camera(), nullptr);
        EXPECT_EQ(fly->controllers().size(), 2u);
        EXPECT_EQ(lonely->name(), "C_Lonely");
        EXPECT_EQ(lonely->camera(), nullptr) << "a target alone makes a path without a camera";
        EXPECT_NE(track._all_lights, nullptr);

        // Both portals draw with the first portal's material, which shows the render target.
        ASSERT_EQ(track._checkpoint_models.size(), 2u);
        ASSERT_EQ(track._checkpoint_atoms.size(), 2u);
        ASSERT_NE(track._checkpoint_material, nullptr);
        EXPECT_EQ(track._checkpoint_material->name(), "portal");
        EXPECT_EQ(track._checkpoint_material->self_illumination_texture, &track._render_target);
        EXPECT_EQ(track._checkpoint_atoms[0]->method, track._checkpoint_atoms[1]->method);

        // Visibility after sorting.
        std::map<std::string, bool> shown;
        // Visibility is gathered by model name from every loaded object after sorting.
        for (vlx::PersistentObject* object : track._objects.objects())
            if (auto* model = dynamic_cast<vlx::Model*>(object))
                shown[model->name()] = model->visible;
        for (const char* hidden : {"Cooler1", "Booster1", "BoxDeSpeed1", "BoxMoneyZone", "BoxMoneyZone7", "SuckBox1",
                                   "Speederdummy2", "CIcon_Box1", "IIcon_Box1"})
            EXPECT_FALSE(shown[hidden]) << hidden;
        for (const char* visible : {"Obstacle1", "BObstacle-LightRamp1", "CPP0", "segment_track_01", "hill",
                                    "MegaCooler1", "BoxObstacle1"})
            EXPECT_TRUE(shown[visible]) << visible;

        // Zones split into their tube and scenery halves; empty halves dropped.
        EXPECT_EQ(track._track_scene._partitions.size(), 2u);
        EXPECT_EQ(track._scenery_scene._partitions.size(), 2u);
        EXPECT_EQ(track._zones.size(), 4u);
        for (const vlx::ScenePartition* zone : track._track_scene._partitions)
            for (const vlx::RenderableObject3D* object : zone->renderables)
                EXPECT_EQ(object->name(), "segment_track_01");
        for (const vlx::ScenePartition* zone : track._scenery_scene._partitions)
            for (const vlx::RenderableObject3D* object : zone->renderables)
                EXPECT_EQ(object->name(), "hill");
        // The zones' objects are gathered after the zones are in.
        EXPECT_EQ(track._track_scene._zone_objects.size(), 1u);
        EXPECT_EQ(track._scenery_scene._zone_objects.size(), 1u);

        // Checkpoints at 0.5 and 2.0: on the ring at 45 and 180 degrees.
        ASSERT_EQ(track._checkpoint_positions.size(), 2u);
        // Parameter 2.0 is halfway round a 4-segment ring, at (-kRing, 0, 0). Parameter 0.5 is
        // mid-segment at 45 degrees, where the cubic strays slightly from the circle, so only its
        // distance from the centre is checked, within 1%.
        EXPECT_NEAR(track._checkpoint_positions[1].x, -kRing, 1.0f);
        EXPECT_NEAR(track._checkpoint_positions[1].z, 0.0f, 1.0f);
        EXPECT_NEAR(vlx::length(track._checkpoint_positions[0]), kRing, 0.01f * kRing);
        EXPECT_EQ(track._fog_keys.size(), 1u);
        EXPECT_EQ(track._pass, Track::pass_all);
    }
}

TEST_F(TrackTest, RegistersCollisionVolumesAndHidesTheirModels)
{
    write_full_stream(true);
    Track track("TEST TRACK", nullptr);
    CollisionSystem system;
    // classify_object registers each collision role in the system, with the track as owner.
    track.classify_object(system);

    std::map<std::int32_t, std::vector<int>> by_tag;
    for (int v = 0; v < system.volume_count(); ++v) {
        EXPECT_EQ(system.volume(v).owner, &track);
        by_tag[system.volume(v).tag].push_back(v);
    }
    struct Expect {
        std::int32_t tag;
        float radius;   // spheres
    };
    // Cooler and booster spheres keep the model radius (300, 400); the mega volumes and the score
    // gate get 100 from a model radius of 50; the sphere obstacle keeps 120. The six spheres and
    // one box make the 7 volumes.
    const Expect spheres[] = {{volume_tag::cooler_zone, 300.0f},   {volume_tag::booster_zone, 400.0f},
                              {volume_tag::mega_cooler, 100.0f},   {volume_tag::mega_booster, 100.0f},
                              {volume_tag::score_gate, 100.0f},    {volume_tag::sphere_obstacle, 120.0f}};
    for (const Expect& e : spheres) {
        SCOPED_TRACE(e.tag);
        ASSERT_EQ(by_tag[e.tag].size(), 1u);
        EXPECT_EQ(system.sphere(by_tag[e.tag][0]).radius, e.radius);
    }
    ASSERT_EQ(by_tag[volume_tag::box_obstacle].size(), 1u);
    EXPECT_EQ(system.volume_count(), 7);

    std::map<std::string, bool> shown;
    for (vlx::PersistentObject* object : track._objects.objects())
        if (auto* model = dynamic_cast<vlx::Model*>(object))
            shown[model->name()] = model->visible;
    for (const char* hidden : {"MegaCooler1", "FlipScore1", "SphericalObstacle1", "BoxObstacle1"})
        EXPECT_FALSE(shown[hidden]) << hidden;
    for (const char* visible : {"Obstacle1", "hill", "CPP1"})
        EXPECT_TRUE(shown[visible]) << visible;
}

TEST_F(TrackTest, RefusesTracksThatCannotBeRaced)
{
    struct Case {
        const char* name;
        std::function<void(StreamBuilder&)> build;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no curve", [](StreamBuilder& s) { s.model("hill", {}, 10.0f); },
         "Track::Track - TEST_TRACK of Tracks\\TEST_TRACK has no centre curve"},
        {"a curve of no length",
         [](StreamBuilder& s) {
             // Every control point equal gives a curve that exists but measures zero length.
             vlx::BezierGroup* curve = s.add(ring_curve());
             for (vlx::Vector3& p : curve->paths[0].points)
                 p = vlx::Vector3{1, 2, 3};
         },
         "Track::Track - the centre curve of TEST_TRACK of Tracks\\TEST_TRACK has no length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder s;
        c.build(s);
        write_stream(s);
        try {
            Track track("TEST TRACK", nullptr);
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }

    // The level of detail picks the file.
    context->_options._level_of_detail = 2;
    try {
        Track track("TEST TRACK", nullptr);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Track::Track - Could not find TEST_TRACK-high.vexlor");
    }
}

}  // namespace

namespace {

// Two portals at equal distance from the origin, a zone with the tube and a
// Geometry with vertex data; the portals' material asks for the portal shader
// when distorted is set.
class TrackDrawing : public TrackTest {
protected:
    void write_portal_stream(bool distorted)
    {
        StreamBuilder s;
        s.add(ring_curve(), "track curve");
        auto* texture = s.add(new vlx::SimpleTexture());
        auto* material = s.add(new vlx::Material(), "portal");
        if (distorted) {
            // With distortion and self-illumination textures set, the portal can be drawn from the
            // render target. The next tests show this happens when the
            // "EMBMDistortedSelfIllumination" chain has a pixel shader, and not when the textures
            // are absent.
            material->distortion_texture = texture;
            material->self_illumination_texture = texture;
        }
        auto* group = s.add(new vlx::MaterialGroup());
        group->materials = {material};
        for (int i = 0; i < 2; ++i) {
            vlx::Model* portal = s.model("CPP" + std::to_string(i), {kRing * (i ? -1.0f : 1.0f), 0, 0}, 440.0f);
            portal->material_group = group;
            portal->resize_batches(1);
        }
        auto* geometry = s.add(new vlx::Geometry());
        // One Geometry with three positions, for the vertex-release test.
        test::set_positions(*geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        write_stream(s);
    }

    std::vector<vlx::Texture*> targets() const { return device->render_targets; }
};

TEST_F(TrackDrawing, PortalNearestTheCameraClipsBothScenes)
{
    write_portal_stream(true);
    Track track("TEST TRACK", nullptr);
    track.find_closest_checkpoint();
    ASSERT_NE(track._closest_checkpoint, nullptr);
    // Both portals are kRing from the origin, so the tie is broken in favour of the first in load
    // order.
    EXPECT_EQ(track._closest_checkpoint->name(), "CPP0") << "a tie keeps the first";
    for (const SplitScene* scene : {&track._track_scene, &track._scenery_scene}) {
        // Exactly zero, since the plane point is the portal's world translation and the normal is
        // its first row.
        EXPECT_EQ(vlx::length(scene->_plane_point - track._closest_checkpoint->world_matrix.translation()), 0.0f);
        EXPECT_EQ(vlx::length(scene->_plane_normal - track._closest_checkpoint->world_matrix.row(0)), 0.0f);
    }
}

TEST_F(TrackDrawing, PortalViewGoesIntoTheRenderTargetWithoutFogThenTheWindowWithFog)
{
    // A non-zero pixel shader on this chain makes the track use the render target.
    engine->render_methods.chain("EMBMDistortedSelfIllumination")->pixel_shader = 11;
    write_portal_stream(true);
    Track track("TEST TRACK", nullptr);
    ASSERT_TRUE(track.uses_render_target());
    track.find_closest_checkpoint();
    ASSERT_NE(track._closest_checkpoint, nullptr);
    environment->fog_enabled = true;

    // What each scene of the frame starts with: the render target, the fog
    // and the clip mode.
    struct SceneStart {
        bool into_target;
        bool fog;
        std::int32_t clip_mode;
        bool operator==(const SceneStart& o) const
        {
            return into_target == o.into_target && fog == o.fog && clip_mode == o.clip_mode;
        }
    };
    // Records, at every begin_scene, whether a target is bound, the environment's fog and the
    // track scene's clip mode.
    class WatchingDevice : public test::RecordingRenderDevice {
    public:
        explicit WatchingDevice(const Track& watched) : track(watched) {}
        void set_render_target(vlx::Texture* target) override
        {
            into_target = target != nullptr;
            RecordingRenderDevice::set_render_target(target);
        }
        void begin_scene() override
        {
            starts.push_back({into_target, vlx::RenderingEnvironment::instance().fog_enabled,
                              track._track_scene._clip_mode});
            RecordingRenderDevice::begin_scene();
        }
        const Track& track;
        bool into_target = false;
        std::vector<SceneStart> starts;
    };
    WatchingDevice watching(track);
    track.render_frame(watching);
    // Four scenes: track and scenery into the target, clipped to the far side without fog, then
    // both to the window with fog, clipped to the camera side.
    const std::vector<SceneStart> expected = {{true, false, SplitScene::clip_far_side},
                                              {true, false, SplitScene::clip_far_side},
                                              {false, true, SplitScene::clip_camera_side},
                                              {false, true, SplitScene::clip_camera_side}};
    EXPECT_TRUE(watching.starts == expected) << "the portal's view beyond its plane without fog, then the window's";

    // A second frame on the plain device: the render target is set and then cleared back to null.
    const int scenes = device->scenes_begun;
    track.render_frame(*device);
    EXPECT_EQ(targets(), (std::vector<vlx::Texture*>{&track._render_target, nullptr}));
    EXPECT_EQ(device->scenes_begun - scenes, 4) << "two scenes per view";
    EXPECT_EQ(track._track_scene._clip_mode, SplitScene::clip_camera_side) << "the window's view last";
    EXPECT_EQ(track._scenery_scene._clip_mode, SplitScene::clip_camera_side);
    EXPECT_TRUE(environment->fog_enabled);
    EXPECT_EQ(track._pass, Track::pass_track);
    // 3 is the raw clear-flag value the device records for each view.
    ASSERT_EQ(device->clears.size(), 2u) << "each view clears once";
    for (const test::RecordedClear& clear : device->clears)
        EXPECT_EQ(clear.flags, 3u);
}

TEST_F(TrackDrawing, WithoutThePortalShaderPortalsAreSeeThroughAndThePlainViewIsDrawn)
{
    write_portal_stream(false);
    Track track("TEST TRACK", nullptr);
    EXPECT_FALSE(track.uses_render_target());
    ASSERT_NE(track._checkpoint_material, nullptr);
    // Without the portal shader, portals are alpha-blended at 0.15 and put in queue 2.
    EXPECT_EQ(track._checkpoint_material->blend_mode, vlx::Material::kAlphaBlend);
    EXPECT_FLOAT_EQ(track._checkpoint_material->value, 0.15f);
    for (const vlx::RenderAtom* atom : track._checkpoint_atoms)
        EXPECT_EQ(atom->queue_id, 2);

    track.find_closest_checkpoint();
    const int scenes = device->scenes_begun;
    track.render_frame(*device);
    EXPECT_TRUE(targets().empty());
    EXPECT_EQ(device->scenes_begun - scenes, 2);
    EXPECT_EQ(track._track_scene._clip_mode, SplitScene::clip_none);
    EXPECT_EQ(track._scenery_scene._clip_mode, SplitScene::clip_none);
}

TEST_F(TrackDrawing, VertexDataIsFreedOnRequest)
{
    write_portal_stream(false);
    Track track("TEST TRACK", nullptr);
    std::vector<vlx::Geometry*> geometries;
    for (vlx::PersistentObject* object : track._objects.objects())
        if (auto* geometry = dynamic_cast<vlx::Geometry*>(object))
            geometries.push_back(geometry);
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_EQ(geometries[0]->vertex_count(), 3);
    track.release_vertex_data();
    EXPECT_EQ(geometries[0]->vertex_count(), 0);
    // A second release finds nothing left to free.
    track.release_vertex_data();   // twice is harmless
    // The render target was handed to the device when the track was built.
    EXPECT_NE(std::find(device->preloaded_textures.begin(), device->preloaded_textures.end(), &track._render_target),
              device->preloaded_textures.end());
}

TEST_F(TrackDrawing, ABoxObstacleStandsWhereItsBoundingBoxIs)
{
    StreamBuilder s;
    s.add(ring_curve(), "track curve");
    s.model("BoxObstacle1", {100, 0, 0}, 50.0f, {10, 0, 0}, {30, 20, 40});
    write_stream(s);
    Track track("TEST TRACK", nullptr);
    CollisionSystem system;
    track.classify_object(system);
    ASSERT_EQ(system.volume_count(), 1);
    EXPECT_EQ(system.volume(0).tag, volume_tag::box_obstacle);
    // The model stands at (100, 0, 0); its box spans 10..30, 0..20, 0..40 around it.
    const CollisionBox& box = system.box(0);
    // Centre = position + box midpoint = (100 + 20, 0 + 10, 0 + 20) = (120, 10, 20). Half extents
    // = (30 − 10)/2, (20 − 0)/2, (40 − 0)/2 = (10, 10, 20).
    EXPECT_LT(vlx::length(box.transform.translation() - vlx::Vector3{120, 10, 20}), 1e-3f);
    EXPECT_LT(vlx::length(box.half_extents - vlx::Vector3{10, 10, 20}), 1e-3f);
}

}  // namespace

// The sample tracks: every track at every level loads with the roles the
// data tool planned, and scripted speeders race them.
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/headlessrace/headlessworld.h"
#include "tools/mkdata/trackplan.h"
#include "vexlor/recordingsounddevice.h"

namespace {

class SampleTrack : public test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Copies the sample tracks, speeders, skins, pilot and fx data into the fixture's data
        // folder before anything is loaded.
        test::provide_sample_data(dirs.data(), {"tracks", "speeders", "skins", "pilot", "fx"}, false);
        vlx::register_engine_classes();
        SoundClip::set_sound_device(&sounds);   // the descriptions' spoken comments
    }
    void TearDown() override
    {
        // The world goes first, while the sound device is still set, and only then is the device
        // unset.
        world.reset();
        SoundClip::set_sound_device(nullptr);
        RenderFixture::TearDown();
    }

    test::RecordingSoundDevice sounds;
    std::optional<HeadlessWorld> world;
};

// Counts the plan's specials of one kind, which is what each role list is compared against.
int count_of(const TrackPlan& plan, SpecialKind kind)
{
    return int(std::count_if(plan.specials.begin(), plan.specials.end(),
                             [kind](const Special& special) { return special.kind == kind; }));
}

class SampleTrackLevels : public SampleTrack, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SampleTrackLevels, LoadsWithTheRolesTheDataToolPlanned)
{
    // Track index 0..6 and level of detail 0..2.
    const auto [index, level] = GetParam();
    const TrackPlan plan(index);
    world.emplace();
    // Level and device are set on the world's context before Track reads its files.
    world->context()._options._level_of_detail = level;
    world->context()._render_device = device.get();
    Track track(plan.row.name, nullptr);

    EXPECT_EQ(int(track._booster_volumes.size()), count_of(plan, SpecialKind::booster));
    EXPECT_EQ(int(track._cooler_volumes.size()), count_of(plan, SpecialKind::cooler));
    EXPECT_EQ(int(track._despeed_boxes.size()), count_of(plan, SpecialKind::despeed));
    EXPECT_EQ(int(track._money_zones.size()), count_of(plan, SpecialKind::money_zone));
    // Light ramps are expected one per booster (B) and one per cooler (C).
    EXPECT_EQ(int(track._b_light_ramps.size()), count_of(plan, SpecialKind::booster));
    EXPECT_EQ(int(track._c_light_ramps.size()), count_of(plan, SpecialKind::cooler));
    EXPECT_EQ(int(track._obstacles.size()),
              count_of(plan, SpecialKind::spherical_obstacle) + count_of(plan, SpecialKind::box_obstacle));
    EXPECT_EQ(track._fog_keys.size(), plan.fog.size());
    EXPECT_NE(track._sky_box, nullptr);
    EXPECT_NE(track._all_lights, nullptr);
    EXPECT_FALSE(track._track_scene._partitions.empty());
    EXPECT_FALSE(track._scenery_scene._partitions.empty());

    ASSERT_EQ(track._checkpoint_positions.size(), plan.checkpoints.size());
    for (std::size_t i = 0; i < plan.checkpoints.size(); ++i) {
        // Each checkpoint must sit within 1 cm of the curve at the plan's parameter.
        const vlx::Vector3 expected = track.curve()._curve->position(plan.checkpoints[i], 0);
        EXPECT_LT(vlx::length(track._checkpoint_positions[i] - expected), 1.0f) << "checkpoint " << i;
    }
    // Tracks with race extras carry 8 grid dummies, one portal per checkpoint and intro cameras;
    // tracks without them carry none of these.
    const std::size_t extras = plan.race_extras ? 1 : 0;
    EXPECT_EQ(track._speeder_dummies.size(), 8 * extras);
    EXPECT_EQ(track._checkpoint_models.size(), plan.checkpoints.size() * extras);
    EXPECT_EQ(track._intro_cameras.empty(), !plan.race_extras);
    EXPECT_EQ(track._camera_paths.size(), plan.flybys.size());
    for (const CameraPath* path : track._camera_paths) {
        EXPECT_NE(path->camera(), nullptr) << path->name();
        EXPECT_EQ(path->controllers().size(), 2u) << path->name();
        EXPECT_GT(path->end_time(), path->start_time()) << path->name();
    }

    track.release_vertex_data();
    for (vlx::PersistentObject* object : track._objects.objects()) {
        if (auto* geometry = dynamic_cast<vlx::Geometry*>(object)) {
            EXPECT_EQ(geometry->vertex_count(), 0);
        }
    }
}

std::string level_case_name(const testing::TestParamInfo<std::tuple<int, int>>& info)
{
    // Gives case names such as "track3_medium".
    static const char* const levels[] = {"low", "medium", "high"};
    return "track" + std::to_string(std::get<0>(info.param)) + "_" + levels[std::get<1>(info.param)];
}

// 7 tracks × 3 levels gives 21 cases.
INSTANTIATE_TEST_SUITE_P(EveryTrack, SampleTrackLevels,
                         testing::Combine(testing::Range(0, 7), testing::Range(0, 3)), level_case_name);

class SampleTrackRaces : public SampleTrack, public testing::WithParamInterface<int> {};

TEST_P(SampleTrackRaces, ScriptedSpeedersRaceThreeLapsThroughEveryCheckpoint)
{
    const TrackPlan plan(GetParam());
    world.emplace();
    Track track(plan.row.name, nullptr);
    HeadlessRaceSettings settings;
    // The rookie class: the scripted driver neither steers through bends
    // (the higher classes throw a speeder riding the bend's inside wall off
    // the track) nor manages its heat beyond the cooler.
    settings.difficulty_class = 0;
    HeadlessRace race(settings, world->catalogue(), track);
    for (int i = 0; i < 4; ++i)
        race.add_racer(default_parts(world->catalogue()),
                       i % 2 == 0 ? SpeederController::player : SpeederController::computer, track_racing_script);

    // Frame cap for 240 seconds of simulated time at the race's step.
    const long limit = long(240.0 / settings.step);
    while (!race.all_retired() && race.frame() < limit) {
        race.run_frame();
        for (int i = 0; i < race.racer_count(); ++i)
            ASSERT_TRUE(std::isfinite(race.racer(i)._state.position.x) && std::isfinite(race.racer(i)._ride_speed))
                << "racer " << i << " at frame " << race.frame();
    }
    // Where the stragglers stand, when there are any.
    for (int i = 0; i < race.racer_count() && !race.all_retired(); ++i) {
        const ScriptedController& c = race.racer(i);
        std::printf("%s: attached %d speed %.0f param %.2f wraps %d laps %zu checkpoints %zu heat %.0f pos %.0f %.0f %.0f\n",
                    c._name.c_str(), int(c._attached), double(c._ride_speed), double(c._track_point.param),
                    int(c._track_point.wraps), c._lap_times.size(), c._checkpoint_times.size(), double(c._heat),
                    double(c._state.position.x), double(c._state.position.y), double(c._state.position.z));
    }
    ASSERT_TRUE(race.all_retired()) << "still racing after " << race.frame() << " frames";
    for (int i = 0; i < race.racer_count(); ++i) {
        const ScriptedController& c = race.racer(i);
        SCOPED_TRACE(c._name);
        EXPECT_FALSE(c._destroyed);
        EXPECT_EQ(c._lap_times.size(), 3u);
        // Three laps times the plan's checkpoints, with times in ascending order.
        EXPECT_EQ(c._checkpoint_times.size(), 3 * plan.checkpoints.size()) << "every checkpoint of every lap, in order";
        EXPECT_TRUE(std::is_sorted(c._checkpoint_times.begin(), c._checkpoint_times.end()));
    }
    std::printf("%s: %ld frames\n", plan.row.name, race.frame());
}

INSTANTIATE_TEST_SUITE_P(EveryTrack, SampleTrackRaces, testing::Range(0, 7));

}  // namespace

namespace {

// "Speederdummy\xE4" is not below "Speederdummyz", so bytes compare as unsigned: 0xE4 is above 'z'
// (0x7A). A proper prefix comes first.
TEST(GridOrder, ComparesNamesByteByByteAProperPrefixFirst)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"Speederdummy10", "Speederdummy2", true},  {"Speederdummy2", "Speederdummy10", false},
        {"Speederdummy", "Speederdummy1", true},    {"Speederdummy1", "Speederdummy", false},
        {"Speederdummy3", "Speederdummy3", false},  {"Speederdummy\xE4", "Speederdummyz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;

    // Camera paths: by name the same way, equal names by address.
    CameraPath a("C_A"), b("C_B"), a2("C_A");
    const CameraPathLess less;
    EXPECT_TRUE(less(&a, &b));
    EXPECT_FALSE(less(&b, &a));
    // a and a2 share a name, so their order falls to address, and exactly one of them is less.
    EXPECT_NE(less(&a, &a2), less(&a2, &a));
    EXPECT_FALSE(less(&a, &a));
    // A path with no controllers starts and ends at 0.
    EXPECT_EQ(CameraPath("none").start_time(), 0.0f);
    EXPECT_EQ(CameraPath("none").end_time(), 0.0f);
}

}  // namespace
