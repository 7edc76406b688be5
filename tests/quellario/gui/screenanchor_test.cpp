// Screen anchors: binding by name, projection through the current camera,
// and the cases a plain perspective divide gets wrong (behind the camera,
// w = 0), checked against the camera's own projection.

#include "quellario/gui/anchortable.h"
#include "quellario/gui/screenanchor.h"

#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/object3d.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A rendering environment whose camera sits at the origin looking down -z
// (fov pi/4, aspect 4:3), its matrices current.
class ScreenAnchorTest : public ::testing::Test {
protected:
    ScreenAnchorTest()
    {
        environment.emplace();
        environment->camera = &camera;
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
    }

    // A root object of that name at that world position.
    static void place(vlx::Object3D& object, const std::string& name, vlx::Vector3 at)
    {
        object.set_name(name);
        object.position = at;
        object.mark_dirty();
    }

    // What the camera itself makes of a world point.
    AnchorPosition projected(vlx::Vector3 p) const
    {
        AnchorPosition expected;
        camera.project(p, &expected.x, &expected.y);
        return expected;
    }

    std::optional<vlx::RenderingEnvironment> environment;
    vlx::Camera camera;
};

void expect_position(AnchorPosition actual, AnchorPosition expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

TEST_F(ScreenAnchorTest, BindsTheTableEntryNamedFromTheSixthCharacter)
{
    struct Case {
        const char* object_name;
        int entry;   // -1: an own pair
    };
    const Case cases[] = {
        {"MM-X-QUIT", AnchorTable::QUIT},
        {"GT-X-BACK", AnchorTable::BACK},
        {"OP-X-RIGHT", AnchorTable::RIGHT},       // the last entry
        {"MM-X-NOTANANCHOR", -1},
        {"MM-X-quit", -1},                        // case-sensitive
        {"MM-X-QUITS", -1},                       // the whole name, not a prefix
        {"CREDITS-X-12", -1},                     // "ITS-X-12" is no entry
        {"MM-X-", -1},                            // exactly five characters: the empty name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object_name);
        vlx::Object3D object;
        object.set_name(c.object_name);
        ScreenAnchor anchor(&object);
        EXPECT_EQ(anchor.entry(), c.entry);
        EXPECT_EQ(anchor.object(), &object);
    }
}

TEST_F(ScreenAnchorTest, NamesTooShortToHoldAnAnchorNameAreRefusedClearly)
{
    for (const char* name : {"", "A", "MM-X"}) {
        SCOPED_TRACE(name);
        vlx::Object3D object;
        object.set_name(name);
        EXPECT_THROW(ScreenAnchor anchor(&object), std::out_of_range);
    }
    EXPECT_THROW(ScreenAnchor anchor(nullptr), vlx::AssertionException);
}

TEST_F(ScreenAnchorTest, WritesTheProjectionIntoItsTableEntry)
{
    vlx::Object3D object;
    place(object, "MM-X-QUIT", {30.0f, -12.0f, -100.0f});
    ScreenAnchor anchor(&object);
    AnchorTable::position(AnchorTable::QUIT) = {};

    anchor.update();

    const AnchorPosition expected = projected({30.0f, -12.0f, -100.0f});
    expect_position(AnchorTable::position(AnchorTable::QUIT), expected);
    expect_position(anchor.position(), expected);
    // Right of centre and, with y up in the model, below the centre in the
    // GUI's y-down space.
    EXPECT_GT(expected.x, 0.0f);
    EXPECT_GT(expected.y, 0.0f);
}

TEST_F(ScreenAnchorTest, ProjectsTheCasesAPlainDivideGetsWrong)
{
    // sx = 1 / tan(pi / 8), sy = sx x 4/3: the camera's projection scales.
    const float sx = 1.0f / std::tan(0.7853982f * 0.5f);
    const float sy = sx * (4.0f / 3.0f);
    struct Case {
        const char* what;
        vlx::Vector3 world;
        AnchorPosition expected;
    };
    const AnchorPosition front = projected({20.0f, 10.0f, -50.0f});
    const Case cases[] = {
        {"on the axis in front", {0.0f, 0.0f, -250.0f}, {0.0f, 0.0f}},
        {"in front", {20.0f, 10.0f, -50.0f}, front},
        // Behind the camera w is negative and still divides: the point is
        // mirrored through the centre, not clipped.
        {"behind, mirrored", {20.0f, 10.0f, 50.0f}, {-front.x, -front.y}},
        // In the camera's plane w is exactly 0: the clip position is kept
        // undivided (finite), x as is and y times -0.75.
        {"w exactly 0, undivided", {1.0f, 2.0f, 0.0f}, {sx * 1.0f, -0.75f * sy * 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vlx::Object3D object;
        place(object, "MM-X-OK", c.world);
        ScreenAnchor anchor(&object);
        anchor.update();
        EXPECT_TRUE(std::isfinite(anchor.position().x) && std::isfinite(anchor.position().y));
        EXPECT_NEAR(anchor.position().x, c.expected.x, 1e-5f);
        EXPECT_NEAR(anchor.position().y, c.expected.y, 1e-5f);
        expect_position(AnchorTable::position(AnchorTable::OK), anchor.position());
    }
}

TEST_F(ScreenAnchorTest, BringsTheObjectsTransformsUpToDateFromItsParent)
{
    // The panel moves; the marker under it has not been updated since.
    vlx::Object3D panel;
    place(panel, "MM-PANEL", {0.0f, 0.0f, -100.0f});
    vlx::Object3D marker;
    place(marker, "MM-X-YES", {10.0f, 5.0f, 0.0f});
    vlx::Object3D::set_parent(&marker, &panel);
    panel.update_transforms();

    panel.position = {-40.0f, 0.0f, -100.0f};
    panel.mark_dirty();
    ScreenAnchor anchor(&marker);
    anchor.update();

    expect_position(anchor.position(), projected({-30.0f, 5.0f, -100.0f}));
}

TEST_F(ScreenAnchorTest, TwoAnchorsOfOneNameShareTheEntryAndTheLastUpdateWins)
{
    vlx::Object3D first;
    place(first, "MM-X-BACK", {-20.0f, 0.0f, -100.0f});
    vlx::Object3D second;
    place(second, "OP-X-BACK", {20.0f, 0.0f, -100.0f});
    ScreenAnchor a(&first);
    ScreenAnchor b(&second);

    a.update();
    b.update();
    expect_position(AnchorTable::position(AnchorTable::BACK), projected(second.position));
    expect_position(a.position(), b.position());   // both read the one entry

    a.update();
    expect_position(AnchorTable::position(AnchorTable::BACK), projected(first.position));
}

TEST_F(ScreenAnchorTest, AnOwnPairChangesNoTableEntry)
{
    std::array<AnchorPosition, AnchorTable::entry_count> before;
    for (int i = 0; i < AnchorTable::entry_count; ++i)
        before[std::size_t(i)] = AnchorTable::position(i);

    vlx::Object3D object;
    place(object, "MM-X-NOTANANCHOR", {30.0f, 20.0f, -100.0f});
    {
        ScreenAnchor anchor(&object);
        expect_position(anchor.position(), {0.0f, 0.0f});
        anchor.update();
        expect_position(anchor.position(), projected(object.position));
    }

    for (int i = 0; i < AnchorTable::entry_count; ++i) {
        SCOPED_TRACE(AnchorTable::name(i));
        expect_position(AnchorTable::position(i), before[std::size_t(i)]);
    }
}

TEST_F(ScreenAnchorTest, WithoutACameraOrEnvironmentTheEntryKeepsItsValue)
{
    vlx::Object3D object;
    place(object, "MM-X-NO", {30.0f, 20.0f, -100.0f});
    ScreenAnchor anchor(&object);
    AnchorTable::position(AnchorTable::NO) = {0.25f, -0.5f};

    environment->camera = nullptr;
    anchor.update();
    expect_position(AnchorTable::position(AnchorTable::NO), {0.25f, -0.5f});

    environment.reset();
    EXPECT_THROW(anchor.update(), vlx::AssertionException);
    expect_position(AnchorTable::position(AnchorTable::NO), {0.25f, -0.5f});
}

}  // namespace
