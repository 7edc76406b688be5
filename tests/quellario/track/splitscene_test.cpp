// The zoned scene: which zone is drawn, the clip plane, the walks and the
// per-frame update.

#include "quellario/track/splitscene.h"

#include "support/checkplace.h"
#include "vexlor/assertion.h"
#include "vexlor/modelfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using vlx::Vector3;
using Log = std::vector<std::string>;

// A drawable node that logs its name when drawn and when updated.
class Probe : public vlx::RenderableObject3D {
public:
    Probe(const std::string& name, Log& drawn, Log& updated) : _drawn(drawn), _updated(updated) { set_name(name); }

    void render(vlx::RenderDevice&) override { _drawn.push_back(name()); }
    void offscene_update() override { _updated.push_back(name()); }

private:
    Log& _drawn;
    Log& _updated;
};

class SplitSceneTest : public test::RenderFixture {
protected:
    Probe* probe(const std::string& name, const Vector3& position = {}, vlx::Object3D* parent = nullptr)
    {
        _probes.push_back(std::make_unique<Probe>(name, drawn, updated));
        Probe* p = _probes.back().get();
        p->position = position;
        vlx::Object3D::set_parent(p, parent);
        p->update_transforms();
        return p;
    }

    // A zone of the box [min, max] in its own frame, placed at position and
    // turned by the angles, listing the objects.
    vlx::ScenePartition* zone(const Vector3& min, const Vector3& max, std::vector<vlx::RenderableObject3D*> objects,
                              const Vector3& position = {}, const Vector3& angles = {})
    {
        _zones.push_back(std::make_unique<vlx::ScenePartition>());
        vlx::ScenePartition* z = _zones.back().get();
        vlx::Bounds bounds;
        bounds.min = min;
        bounds.max = max;
        bounds.flags = vlx::Bounds::box_test;
        z->set_bounds(bounds);
        z->position = position;
        z->local_matrix.set_rotation(angles.x, angles.y, angles.z);
        z->renderables = std::move(objects);
        return z;
    }

    void place_camera(const Vector3& position)
    {
        camera.position = position;
        camera.mark_dirty();
        camera.update_transforms();
    }

    // One frame: update, then draw; the logs hold that frame only.
    void frame()
    {
        drawn.clear();
        updated.clear();
        scene.offscene_update();
        scene.render(*device);
    }

    void draw()
    {
        drawn.clear();
        scene.render(*device);
    }

    Log drawn;
    Log updated;
    SplitScene scene;

private:
    std::vector<std::unique_ptr<Probe>> _probes;
    std::vector<std::unique_ptr<vlx::ScenePartition>> _zones;
};

TEST_F(SplitSceneTest, StartsVisibleEmptyAndUnclipped)
{
    EXPECT_TRUE(scene.visible);
    EXPECT_EQ(scene._current_zone, nullptr);
    EXPECT_TRUE(scene._partitions.empty());
    EXPECT_TRUE(scene._always_drawn.empty());
    EXPECT_TRUE(scene._zone_objects.empty());
    EXPECT_EQ(scene._clip_mode, 0);
    EXPECT_EQ(vlx::length_squared(scene._plane_point), 0.0f);
    EXPECT_EQ(vlx::length_squared(scene._plane_normal), 0.0f);
}

// The first zone in list order that holds the camera, tested in each zone's
// own frame; the always-drawn objects come first whatever the zone.
TEST_F(SplitSceneTest, DrawsTheFirstZoneThatHoldsTheCamera)
{
    scene._clip_mode = SplitScene::clip_none;
    const float half_pi = 1.5707964f;
    vlx::ScenePartition* wide = zone({-100, -100, -100}, {100, 100, 100}, {probe("wide")});
    vlx::ScenePartition* small = zone({-10, -10, -10}, {10, 10, 10}, {probe("small")});
    // Turned a quarter about y: its local x runs along world -z.
    vlx::ScenePartition* turned = zone({0, -1, -1}, {20, 1, 1}, {probe("turned")}, {500, 0, 0}, {0, half_pi, 0});
    scene._partitions = {small, wide, turned};
    scene._always_drawn = {probe("always")};

    struct Case {
        const char* what;
        Vector3 camera;
        vlx::ScenePartition* zone;
        Log drawn;
    } cases[] = {
        {"in both overlapping zones: the first", {0, 0, 0}, small, {"always", "small"}},
        {"in the second only", {50, 0, 0}, wide, {"always", "wide"}},
        {"in the turned zone", {500, 0, -10}, turned, {"always", "turned"}},
        {"where the turned zone would be unturned", {510, 0, 0}, nullptr, {"always"}},
        {"outside every zone", {0, 1000, 0}, nullptr, {"always"}},
    };
    for (const Case& c : cases) {
        place_camera(c.camera);
        draw();
        EXPECT_EQ(scene._current_zone, c.zone) << c.what;
        EXPECT_EQ(drawn, c.drawn) << c.what;
    }

    // The order of the list decides, not the size of the zone.
    scene._partitions = {wide, small};
    place_camera({0, 0, 0});
    draw();
    EXPECT_EQ(scene._current_zone, wide);
    EXPECT_EQ(drawn, (Log{"always", "wide"}));
}

TEST_F(SplitSceneTest, SphereBoundsAreAboutTheZoneOrigin)
{
    vlx::ScenePartition* ball = zone({}, {}, {probe("ball")}, {0, 0, -200});
    vlx::Bounds bounds;
    bounds.radius = 5.0f;
    bounds.flags = vlx::Bounds::sphere_test;
    ball->set_bounds(bounds);
    scene._partitions = {ball};
    scene._clip_mode = SplitScene::clip_none;

    place_camera({0, 4, -200});
    draw();
    EXPECT_EQ(scene._current_zone, ball);
    place_camera({0, 6, -200});
    draw();
    EXPECT_EQ(scene._current_zone, nullptr);
    EXPECT_TRUE(drawn.empty());
}

// The camera at the origin; the zone's objects at z = -20 (near) and z = -80
// (far); side values s x d decide.
TEST_F(SplitSceneTest, ClipPlaneModes)
{
    scene._partitions = {zone({-1000, -1000, -1000}, {1000, 1000, 1000},
                              {probe("near", {0, 0, -20}), probe("far", {0, 0, -80})})};
    struct Case {
        const char* what;
        Vector3 point;
        Vector3 normal;
        std::int32_t mode;
        Log drawn;
    } cases[] = {
        {"camera side", {0, 0, -50}, {0, 0, 1}, 0, {"near"}},
        {"camera side, normal reversed and long", {0, 0, -50}, {0, 0, -3}, 0, {"near"}},
        {"far side", {0, 0, -50}, {0, 0, 1}, 1, {"far"}},
        {"far side, normal reversed", {0, 0, -50}, {0, 0, -1}, 1, {"far"}},
        {"no clipping", {0, 0, -50}, {0, 0, 1}, 2, {"near", "far"}},
        {"zero normal, camera side: all", {0, 0, -50}, {}, 0, {"near", "far"}},
        {"zero normal, far side: none", {0, 0, -50}, {}, 1, {}},
        {"zero normal, no clipping", {0, 0, -50}, {}, 2, {"near", "far"}},
        {"camera on the plane, camera side: all", {0, 0, 0}, {0, 0, 1}, 0, {"near", "far"}},
        {"camera on the plane, far side: none", {0, 0, 0}, {0, 0, 1}, 1, {}},
        {"another mode acts as the far side", {0, 0, -50}, {0, 0, 1}, 7, {"far"}},
        {"an object on the plane is on the camera side", {0, 0, -20}, {0, 0, 1}, 0, {"near"}},
        {"an object on the plane is not on the far side", {0, 0, -20}, {0, 0, 1}, 1, {"far"}},
    };
    for (const Case& c : cases) {
        scene._plane_point = c.point;
        scene._plane_normal = c.normal;
        scene._clip_mode = c.mode;
        draw();
        EXPECT_EQ(drawn, c.drawn) << c.what;
    }
}

// Below a zone entry: a hidden node hides its subtree from the drawing and
// the update; an invisible renderable is not drawn, but is updated and its
// children are drawn.
TEST_F(SplitSceneTest, HiddenSubtreesAndInvisibleNodes)
{
    Probe* root = probe("root");
    Probe* hidden = probe("hidden", {}, root);
    probe("under hidden", {}, hidden);
    Probe* invisible = probe("invisible", {}, root);
    probe("under invisible", {}, invisible);
    hidden->hidden = true;
    invisible->visible = false;
    scene._partitions = {zone({-10, -10, -10}, {10, 10, 10}, {root})};
    scene._clip_mode = SplitScene::clip_none;
    scene.collect_zone_objects();

    frame();
    EXPECT_EQ(drawn, (Log{"root", "under invisible"}));
    EXPECT_EQ(updated, (Log{"root", "invisible", "under invisible"}));
}

TEST_F(SplitSceneTest, ZoneObjectsAreCollectedOnceInAddressOrder)
{
    Probe* shared = probe("shared");
    Probe* only_first = probe("only first");
    Probe* only_second = probe("only second");
    vlx::ScenePartition* first = zone({-10, -10, -10}, {10, 10, 10}, {only_first, shared, nullptr});
    vlx::ScenePartition* second = zone({90, -10, -10}, {110, 10, 10}, {shared, only_second});
    scene._partitions = {first, second};
    scene.collect_zone_objects();

    std::vector<vlx::Object3D*> expected = {shared, only_first, only_second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scene._zone_objects, expected);

    // Drawn only where the camera's zone lists it.
    scene._clip_mode = SplitScene::clip_none;
    place_camera({100, 0, 0});
    draw();
    EXPECT_EQ(drawn, (Log{"shared", "only second"}));

    // Rebuilt from the zones held now.
    scene._partitions = {second};
    scene.collect_zone_objects();
    expected = {shared, only_second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scene._zone_objects, expected);
}

// Every zone's objects are updated, not only the drawn zone's, and the
// always-drawn objects without their children; transforms first.
TEST_F(SplitSceneTest, UpdateReachesEveryZoneAndTheAlwaysDrawn)
{
    Probe* here = probe("here");
    Probe* elsewhere = probe("elsewhere");
    Probe* child = probe("child of elsewhere", {}, elsewhere);
    Probe* always = probe("always");
    probe("child of always", {}, always);
    scene._partitions = {zone({-10, -10, -10}, {10, 10, 10}, {here}),
                         zone({990, -10, -10}, {1010, 10, 10}, {elsewhere})};
    scene._always_drawn = {always};
    scene.collect_zone_objects();

    elsewhere->position = Vector3{1000, 0, 0};
    elsewhere->mark_dirty();
    always->position = Vector3{0, 7, 0};
    always->mark_dirty();

    scene.offscene_update();
    Log expected_zone_part = here < elsewhere ? Log{"here", "elsewhere", "child of elsewhere"}
                                              : Log{"elsewhere", "child of elsewhere", "here"};
    expected_zone_part.push_back("always");
    EXPECT_EQ(updated, expected_zone_part);
    EXPECT_EQ(child->world_matrix.translation().x, 1000.0f);
    EXPECT_EQ(always->world_matrix.translation().y, 7.0f);
}

TEST_F(SplitSceneTest, CameraAndEnvironment)
{
    scene._partitions = {zone({-10, -10, -10}, {10, 10, 10}, {probe("zone object")})};
    scene._always_drawn = {probe("always")};
    scene._clip_mode = SplitScene::clip_none;
    draw();
    ASSERT_NE(scene._current_zone, nullptr);

    // No camera: no zone can hold it; the always-drawn objects still are.
    environment->camera = nullptr;
    draw();
    EXPECT_EQ(scene._current_zone, nullptr);
    EXPECT_EQ(drawn, Log{"always"});

    environment.reset();
    try {
        scene.render(*device);
        ADD_FAILURE() << "drawn without an environment";
    } catch (const vlx::AssertionException& error) {
        EXPECT_EQ(error.expression(), "_instance!=0");
        EXPECT_TRUE(test::names_its_place(error, "vexlor/renderingenvironment.cpp"));
    }
}

}  // namespace
