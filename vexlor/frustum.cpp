/*
 * Builds, moves and tests the six culling planes: set lays them out in camera space, transform
 * carries them into world space with one matrix, and the two tests reject only what lies wholly
 * outside a single plane.
 */
#include "vexlor/frustum.h"

#include "vexlor/matrix4.h"

namespace vlx {

void Frustum::set(float near_distance, float far_distance, float tx, float ty)
{
    planes[kNear] = {Vector3{0.0f, 0.0f, -near_distance}, Vector3{0.0f, 0.0f, -1.0f}};
    planes[kFar] = {Vector3{0.0f, 0.0f, -far_distance}, Vector3{0.0f, 0.0f, 1.0f}};
    // Example: with tx = 1 the normal is (-1, 0, -1)/sqrt(2), so a point (x, 0, z) is inside while
    // x <= -z.
    planes[kRight] = {Vector3{}, normalized(Vector3{-1.0f, 0.0f, -tx})};
    planes[kLeft] = {Vector3{}, normalized(Vector3{1.0f, 0.0f, -tx})};
    planes[kTop] = {Vector3{}, normalized(Vector3{0.0f, -1.0f, -ty})};
    planes[kBottom] = {Vector3{}, normalized(Vector3{0.0f, 1.0f, -ty})};
}

void Frustum::transform(const Matrix4& m)
{
    for (FrustumPlane& plane : planes) {
        plane.point = transform_point(plane.point, m);
        plane.normal = transform_direction(plane.normal, m);
    }
}

bool Frustum::contains_sphere(const Vector3& centre, float radius) const
{
    for (const FrustumPlane& plane : planes) {
        if (dot(centre - plane.point, plane.normal) < -radius)
            return false;
    }
    return true;
}

bool Frustum::contains_box(const Vector3 corners[8]) const
{
    for (const FrustumPlane& plane : planes) {
        int outside = 0;
        for (int i = 0; i < 8; ++i) {
            // The first corner on the inner side ends the count early, so outside reaches 8 only
            // when every corner is out.
            if (dot(corners[i] - plane.point, plane.normal) >= 0.0f)
                break;
            ++outside;
        }
        if (outside == 8)
            return false;
    }
    return true;
}

}  // namespace vlx
