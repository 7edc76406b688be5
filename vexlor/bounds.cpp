#include "vexlor/bounds.h"

namespace vlx {

bool Bounds::contains(const Vector3& p) const
{
    // The sphere is centred on the origin of the record's space.
    if ((flags & sphere_test) && radius * radius < length_squared(p))
        return false;
    if (flags & box_test) {
        if (p.x < min.x || p.y < min.y || p.z < min.z)
            return false;
        if (p.x > max.x || p.y > max.y || p.z > max.z)
            return false;
    }
    return true;
}

}  // namespace vlx
