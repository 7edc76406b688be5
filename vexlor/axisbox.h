#pragma once
// AxisBox: an axis-aligned box stored as its largest corner, then its
// smallest corner (six 32-bit floats). The empty box has its smallest corner
// above its largest on all three axes; a default AxisBox is empty.

#include "vexlor/vector.h"

namespace vlx {

class AxisBox {
public:
    Vector3 largest{-1.0f, -1.0f, -1.0f};
    Vector3 smallest{1.0f, 1.0f, 1.0f};

    // True when the smallest corner exceeds the largest on all three axes.
    bool is_empty() const;

    // Grows the box to hold p; the empty box becomes the zero-size box at p.
    void extend(const Vector3& p);

    // One of the eight boxes between the centre and a corner. Bit k of index
    // (0 to 7) picks coordinate k of the corner: from the smallest corner
    // when set, from the largest otherwise.
    AxisBox octant(int index) const;
};

}  // namespace vlx
