/*
 * Tests `AxisBox`. A default box is empty, and `extend` widens `smallest` and `largest` axis by
 * axis to take in each point. `octant(i)` returns one of eight boxes split at the centre, each bit
 * of i choosing a half on one axis.
 */
#include "vexlor/axisbox.h"

#include "mathexpect.h"

#include <gtest/gtest.h>

using mathexpect::near;
using vlx::AxisBox;
using vlx::Vector3;

namespace {

TEST(AxisBox, ExtendFromEmpty)
{
    AxisBox box;
    EXPECT_TRUE(box.is_empty());
    box.extend(Vector3{3, -2, 5});
    EXPECT_FALSE(box.is_empty());
    EXPECT_TRUE(near(box.largest, Vector3{3, -2, 5}, 0));
    EXPECT_TRUE(near(box.smallest, Vector3{3, -2, 5}, 0));

    // Each axis grows on its own side only.
    box.extend(Vector3{4, -3, 5});
    box.extend(Vector3{0, 0, 1});
    EXPECT_TRUE(near(box.largest, Vector3{4, 0, 5}, 0));
    EXPECT_TRUE(near(box.smallest, Vector3{0, -3, 1}, 0));

    // A point inside changes nothing.
    box.extend(Vector3{1, -1, 2});
    EXPECT_TRUE(near(box.largest, Vector3{4, 0, 5}, 0));
    EXPECT_TRUE(near(box.smallest, Vector3{0, -3, 1}, 0));
}

// Bit 0 chooses the x half, bit 1 the y half and bit 2 the z half; a clear bit keeps the upper
// half. For index 6 (bits 1 and 2 set), x stays in [1, 2] while y takes [0, 2] and z takes [0, 3],
// which is the table's row.
TEST(AxisBox, OctantsSplitAtTheCentre)
{
    AxisBox box;
    box.largest = Vector3{2, 4, 6};
    box.smallest = Vector3{0, 0, 0};
    struct Case {
        int index;
        Vector3 largest, smallest;
    };
    const Case cases[] = {
        {0, {2, 4, 6}, {1, 2, 3}},  // all from the largest corner
        {1, {1, 4, 6}, {0, 2, 3}},  // bit 0: x from the smallest corner
        {2, {2, 2, 6}, {1, 0, 3}},
        {4, {2, 4, 3}, {1, 2, 0}},
        {6, {2, 2, 3}, {1, 0, 0}},
        {7, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        const AxisBox o = box.octant(k.index);
        EXPECT_TRUE(near(o.largest, k.largest, 0)) << k.index;
        EXPECT_TRUE(near(o.smallest, k.smallest, 0)) << k.index;
    }
}

}  // namespace
