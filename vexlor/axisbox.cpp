/*
 * Implements AxisBox's empty test, its growth by a point and its octant split. octant builds its
 * box by extending an empty box with a corner and the centre.
 */
#include "vexlor/axisbox.h"

namespace vlx {

bool AxisBox::is_empty() const
{
    // A box inverted on only one or two axes does not count as empty.
    return smallest.x > largest.x && smallest.y > largest.y && smallest.z > largest.z;
}

void AxisBox::extend(const Vector3& p)
{
    if (is_empty()) {
        largest = p;
        smallest = p;
        return;
    }
    if (p.x < smallest.x) smallest.x = p.x;
    if (p.y < smallest.y) smallest.y = p.y;
    if (p.z < smallest.z) smallest.z = p.z;
    if (p.x > largest.x) largest.x = p.x;
    if (p.y > largest.y) largest.y = p.y;
    if (p.z > largest.z) largest.z = p.z;
}

AxisBox AxisBox::octant(int index) const
{
    const Vector3 corner{(index & 1) ? smallest.x : largest.x,
                         (index & 2) ? smallest.y : largest.y,
                         (index & 4) ? smallest.z : largest.z};
    const Vector3 centre = 0.5f * (largest + smallest);
    AxisBox box;
    // The first extend makes a zero-size box at the corner, and the second orders the two points
    // per axis. For example, index 0 takes the largest corner, which lies above the centre.
    box.extend(corner);
    box.extend(centre);
    return box;
}

}  // namespace vlx
