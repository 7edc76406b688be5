#pragma once
// A six-plane view frustum for culling. Each plane is a point and a normal; a
// point p is on the inner side when (p - point) . normal >= 0. Planes are
// built in camera space (looking along -z) and moved to world space.

#include "vexlor/vector.h"

#include <array>

namespace vlx {

class Matrix4;

struct FrustumPlane {
    Vector3 point;
    Vector3 normal;
};

class Frustum {
public:
    enum PlaneIndex { kNear, kFar, kRight, kLeft, kTop, kBottom, kPlaneCount };

    // Camera-space planes: near and far at z = -near and z = -far; the side
    // planes through the origin with half openings tx (horizontal) and ty
    // (vertical) as tangents. Side normals are unit length.
    void set(float near_distance, float far_distance, float tx, float ty);
    // Points move as points, normals as directions (rows 0 to 2 of m, not
    // rescaled).
    void transform(const Matrix4& m);

    // False as soon as the centre lies farther than radius outside one plane.
    bool contains_sphere(const Vector3& centre, float radius) const;
    // False when all eight corners are outside one plane; a box outside only
    // across a frustum corner is still accepted.
    bool contains_box(const Vector3 corners[8]) const;
    bool contains_always() const { return true; }

    std::array<FrustumPlane, kPlaneCount> planes{};  // zero until set
};

}  // namespace vlx
