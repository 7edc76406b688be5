/*
 * Tests vlx::Plane's segment intersection, triangle clipping and plane-plane intersection, each
 * driven by a table of cases and compared with mathexpect's near. A plane is a normal with d, and
 * a point p lies on it when dot(normal, p) equals d; the slanted IntersectPlane case checks this
 * directly. z_is_1 is the plane z = 1.
 */
#include "vexlor/plane.h"

#include "mathexpect.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

using mathexpect::near;
using vlx::Plane;
using vlx::Vector3;

namespace {

const Plane z_is_1{Vector3{0, 0, 1}, 1};

// t is the fraction of the way from a to b. Crossing: z runs from 0 to 2, so it reaches 1 at t =
// 0.5, at the point (1, 2, 1). An end point on the plane counts, but a start point on it does not.
// When the answer is -1, out keeps its value.
TEST(Plane, IntersectSegment)
{
    struct Case {
        const char* name;
        Plane plane;
        Vector3 a, b;
        float t;
        Vector3 point;
    };
    const Case cases[] = {
        {"crossing", z_is_1, {0, 0, 0}, {2, 4, 2}, 0.5f, {1, 2, 1}},
        {"downward", z_is_1, {0, 0, 5}, {0, 0, -3}, 0.5f, {0, 0, 1}},
        {"ends on the plane", z_is_1, {0, 0, 0}, {0, 0, 1}, 1.0f, {0, 0, 1}},
        {"long normal", Plane{Vector3{0, 0, 2}, 2}, {0, 0, 0}, {0, 0, 4}, 0.25f, {0, 0, 1}},
        {"starts on the plane", z_is_1, {0, 0, 1}, {0, 0, 2}, -1.0f, {}},
        {"short of the plane", z_is_1, {0, 0, 0}, {0, 0, 0.5f}, -1.0f, {}},
        {"behind the start", z_is_1, {0, 0, 2}, {0, 0, 3}, -1.0f, {}},
        {"parallel", z_is_1, {0, 0, 0}, {5, 5, 0}, -1.0f, {}},
    };
    for (const Case& k : cases) {
        const Vector3 untouched{7, 7, 7};
        Vector3 out = untouched;
        EXPECT_FLOAT_EQ(k.plane.intersect_segment(k.a, k.b, out), k.t) << k.name;
        EXPECT_TRUE(near(out, k.t < 0 ? untouched : k.point)) << k.name;
    }
}

// The flag chooses which side is kept: true keeps the side the normal points to. The answer is the
// number of vertices written: 0, 3, or 6 for two triangles.
TEST(Plane, ClipTriangle)
{
    const Plane ground{Vector3{0, 0, 1}, 0};
    const Vector3 above[3] = {{0, 0, 1}, {2, 0, 1}, {0, 2, 3}};
    const Vector3 below[3] = {{0, 0, -1}, {2, 0, -1}, {0, 2, -3}};
    const Vector3 one_below[3] = {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}};

    Vector3 out[6];
    EXPECT_EQ(ground.clip_triangle(above, out, true), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(out[i], above[i]));
    EXPECT_EQ(ground.clip_triangle(below, out, true), 0);
    EXPECT_EQ(ground.clip_triangle(above, out, false), 0);
    EXPECT_EQ(ground.clip_triangle(below, out, false), 3);

    // The edges from the low vertex cross z = 0 halfway: a quad of two triangles.
    const Vector3 quad[6] = {{1, 0, 0}, {2, 0, 1}, {0, 2, 1}, {0, 2, 1}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_EQ(ground.clip_triangle(one_below, out, true), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(near(out[i], quad[i])) << i;

    // Keeping the lower side of the same triangle leaves the corner at the low vertex.
    const Vector3 corner[3] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(ground.clip_triangle(one_below, out, false), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(out[i], corner[i])) << i;
}

// The direction is the cross product of a's normal with b's: (1,0,0) x (0,0,1) = (0,-1,0).
// Swapping the planes therefore reverses it.
TEST(Plane, IntersectPlane)
{
    struct Case {
        Plane a, b;
        Vector3 point, dir;
    };
    const Case cases[] = {
        {{{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {1, 2, 0}, {0, 0, 1}},   // along z
        {{{0, 1, 0}, 2}, {{0, 0, 1}, 3}, {0, 2, 3}, {1, 0, 0}},   // along x
        {{{1, 0, 0}, 1}, {{0, 0, 1}, 3}, {1, 0, 3}, {0, -1, 0}},  // along y
        {{{0, 0, 1}, 3}, {{1, 0, 0}, 1}, {1, 0, 3}, {0, 1, 0}},   // swapped: direction turns
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        Vector3 point, dir;
        ASSERT_TRUE(k.a.intersect_plane(k.b, point, dir)) << n;
        EXPECT_TRUE(near(point, k.point)) << n;
        EXPECT_TRUE(near(dir, k.dir)) << n;
    }

    // A slanted pair: the point lies on both planes, the direction in both.
    const Plane p{vlx::normalized(Vector3{1, 2, 3}), 4};
    const Plane q{vlx::normalized(Vector3{-2, 1, 0.5f}), -1};
    Vector3 point, dir;
    ASSERT_TRUE(p.intersect_plane(q, point, dir));
    EXPECT_NEAR(vlx::dot(p.normal, point), p.d, 1e-5f);
    EXPECT_NEAR(vlx::dot(q.normal, point), q.d, 1e-5f);
    EXPECT_NEAR(vlx::dot(p.normal, dir), 0.0f, 1e-6f);
    EXPECT_NEAR(vlx::dot(q.normal, dir), 0.0f, 1e-6f);

    const Vector3 untouched{7, 7, 7};
    point = untouched;
    // Planes with equal or opposite normals fail and leave point unchanged, whatever their d.
    EXPECT_FALSE(z_is_1.intersect_plane(Plane{Vector3{0, 0, 1}, 5}, point, dir));
    EXPECT_FALSE(z_is_1.intersect_plane(Plane{Vector3{0, 0, -2}, 1}, point, dir));
    EXPECT_TRUE(near(point, untouched, 0));
}

}  // namespace
