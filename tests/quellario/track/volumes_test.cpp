#include "quellario/track/volumes.h"

#include <gtest/gtest.h>

#include <vector>

using vlx::Vector3;

namespace {

// A box zone 2 x 4 x 6 about (100, 0, 0), turned a quarter about y: its
// x axis points along world -z and its z axis along world +x.
OBBVolume turned_box()
{
    OBBVolume box;
    box.local_matrix.set_rotation(0.0f, 1.5707964f, 0.0f);
    box.position = {100, 0, 0};
    box.mark_dirty();
    box.min = {-1, -2, -3};
    box.max = {1, 2, 3};
    box.update_transforms();
    return box;
}

TEST(ZoneVolumeTest, BoxZonesHoldPointsWithinTheirBoundsInclusive)
{
    const OBBVolume box = turned_box();
    ASSERT_NEAR(box.world_matrix(0, 2), -1.0f, 1e-6f);   // as the comment above says
    struct Case {
        Vector3 p;
        bool inside;
    };
    const Case cases[] = {
        {{100, 0, 0}, true},
        {{103, 0, 0}, true},       // on the +z face, along world x
        {{97, 0, 0}, true},
        {{100, 2, 0}, true},       // on the +y face
        {{100, 0, 1}, true},       // on the -x face, along world z
        {{103.01f, 0, 0}, false},
        {{100, -2.01f, 0}, false},
        {{100, 0, 1.5f}, false},   // inside a box that was not turned
        {{103, 2, -1}, true},      // a corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.contains(c.p), c.inside) << c.p.x << ", " << c.p.y << ", " << c.p.z;
}

TEST(ZoneVolumeTest, TheFirstSphereZoneHoldingThePointAnswers)
{
    std::vector<SphereVolume> zones(3);
    const Vector3 centres[] = {{0, 0, 0}, {10, 0, 0}, {12, 0, 0}};
    const float radii[] = {2, 5, 5};
    for (int i = 0; i < 3; ++i) {
        zones[i].position = centres[i];
        zones[i].radius = radii[i];
        zones[i].radius_squared = radii[i] * radii[i];
    }
    const SphereVolume* first = zones.data();
    const SphereVolume* last = first + zones.size();
    EXPECT_EQ(find_containing_sphere(first, last, {0, 2, 0}), first);        // at the radius
    EXPECT_EQ(find_containing_sphere(first, last, {11, 0, 0}), first + 1);   // in two: the first
    EXPECT_EQ(find_containing_sphere(first, last, {16, 0, 0}), first + 2);
    EXPECT_EQ(find_containing_sphere(first, last, {3, 0, 0}), last);
    EXPECT_EQ(find_containing_sphere(first, first, {0, 0, 0}), first);       // an empty list
}

}  // namespace
