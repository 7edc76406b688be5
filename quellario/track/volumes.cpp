/*
 * Point tests for the zone volumes. The box projects the point's offset from its centre onto its
 * three axis rows and compares the results with min and max. The sphere search compares squared
 * distance with radius_squared, so no square root is taken.
 */
#include "quellario/track/volumes.h"

bool OBBVolume::contains(const vlx::Vector3& p) const
{
    const vlx::Vector3 d = p - world_matrix.row(3);
    const float x = dot(d, world_matrix.row(0));
    const float y = dot(d, world_matrix.row(1));
    const float z = dot(d, world_matrix.row(2));
    return min.x <= x && x <= max.x && min.y <= y && y <= max.y && min.z <= z && z <= max.z;
}

const SphereVolume* find_containing_sphere(const SphereVolume* first, const SphereVolume* last,
                                           const vlx::Vector3& p)
{
    for (; first != last; ++first) {
        if (vlx::length_squared(p - first->position) <= first->radius_squared)
            return first;
    }
    return last;
}
