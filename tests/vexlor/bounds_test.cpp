/*
 * Checks that Bounds::contains runs a box test, a sphere test, both or neither, depending on the
 * Bounds::box_test and Bounds::sphere_test flag bits, and ignores every other bit. It also checks
 * that a default-built record has zero flags and radius and accepts any point. One record is
 * reused for all the cases, with only its flags changed each time.
 */
#include "vexlor/bounds.h"

#include <gtest/gtest.h>

using vlx::Bounds;
using vlx::Vector3;

namespace {

TEST(Bounds, ContainsTestsWhatTheFlagsRequest)
{
    Bounds b;
    b.min = Vector3{-1, -2, -3};
    b.max = Vector3{4, 5, 6};
    b.radius = 5;

    const Vector3 near_origin{1, 1, 1};     // in box and sphere
    const Vector3 box_corner{4, 5, 6};      // on the box, outside the sphere
    const Vector3 on_sphere{0, 0, -5};      // on the sphere, below the box
    const Vector3 out_both{10, 0, 0};
    const Vector3 box_edge_low{-1, -2, -3}; // on the box's low corner, inside the sphere

    struct Case {
        std::uint32_t flags;
        Vector3 p;
        bool inside;
    };
    // Measured from the origin, box_corner is at squared distance 16+25+36 = 77, beyond 5 squared
    // = 25, so only the box accepts it. box_edge_low is at 1+4+9 = 14, so it passes both tests,
    // which shows that points on a box face count as inside.
    const Case cases[] = {
        {0, out_both, true},
        {0x1 | 0x8 | 0x80000000u, out_both, true},  // other bits are ignored
        {Bounds::box_test, near_origin, true},
        {Bounds::box_test, box_corner, true},
        {Bounds::box_test, box_edge_low, true},
        {Bounds::box_test, on_sphere, false},
        {Bounds::box_test, Vector3{4.001f, 0, 0}, false},
        {Bounds::sphere_test, near_origin, true},
        {Bounds::sphere_test, on_sphere, true},
        {Bounds::sphere_test, box_corner, false},
        {Bounds::sphere_test | 0x1, out_both, false},
        {Bounds::box_test | Bounds::sphere_test, near_origin, true},
        {Bounds::box_test | Bounds::sphere_test, box_corner, false},
        {Bounds::box_test | Bounds::sphere_test, on_sphere, false},
        {Bounds::box_test | Bounds::sphere_test, box_edge_low, true},
    };
    for (const Case& k : cases) {
        b.flags = k.flags;
        // The flags print in hex so the bit mix of a failing case is readable, then the stream
        // switches back to decimal for the point.
        EXPECT_EQ(b.contains(k.p), k.inside) << std::hex << k.flags << std::dec << " (" << k.p.x << ", " << k.p.y
                                             << ", " << k.p.z << ")";
    }
}

TEST(Bounds, DefaultRecordIsZeroAndAcceptsEverything)
{
    const Bounds b;
    EXPECT_EQ(b.flags, 0u);
    EXPECT_EQ(b.radius, 0.0f);
    // With no flag bits set, neither test runs, so even a point 1e30 away is inside.
    EXPECT_TRUE(b.contains(Vector3{1e30f, -1e30f, 0}));
}

}  // namespace
