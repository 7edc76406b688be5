#pragma once
// Plane: normal (x, y, z) and distance d; the plane holds the points p with
// normal . p = d, and p lies above it when normal . p > d. (Camera frusta use
// their own point-and-normal planes.)

#include "vexlor/vector.h"

namespace vlx {

class Plane {
public:
    Vector3 normal;
    float d = 0.0f;

    // Where the segment a -> b crosses the plane (for any normal length):
    // t in (0, 1] with the crossing written to out, or -1 (out untouched)
    // when the segment is parallel or the crossing lies outside (0, 1].
    float intersect_segment(const Vector3& a, const Vector3& b, Vector3& out) const;

    // Clips the triangle to the side kept (above the plane when keep_above,
    // else below; a vertex exactly on the plane counts as outside). Writes
    // the kept part as 0, 1 or 2 triangles to out and answers the number of
    // vertices written: 0, 3 or 6.
    int clip_triangle(const Vector3 triangle[3], Vector3 out[6], bool keep_above) const;

    // The line common to both planes: dir = normal x other.normal (not
    // normalized) and a point of it with 0 on dir's largest axis. False,
    // with point untouched, for parallel planes.
    bool intersect_plane(const Plane& other, Vector3& point, Vector3& dir) const;
};

}  // namespace vlx
