#pragma once
// The scene node through which a scene is seen. From its world matrix it
// derives a view matrix, a left-handed perspective projection with depth 0
// at the near plane and 1 at the far plane, and a world-space frustum. The
// camera looks along the -z axis of its world matrix; the field of view is
// horizontal. Per frame, in this order: update_transforms, update_view,
// update_projection, update_frustum.

#include "vexlor/frustum.h"
#include "vexlor/object3d.h"

#include <cstdint>

namespace vlx {

class Camera : public Object3D {
public:
    static constexpr std::uint32_t kClassId = 0x46BF31A7u;

    // fov pi/4, near 10, far 1000, aspect 4/3; derived matrices and frustum
    // zero; every dirty bit set.
    Camera();
    // The Object3D part as Object3D::assign (no parent) and every camera field.
    Camera(const Camera& other);
    Camera& assign(const Camera& other);

    std::uint32_t class_id() const override { return kClassId; }

    // The Object3D payload, then fov, reserved, near, far and aspect as five
    // 32-bit floats. Loading leaves the derived matrices as they are.
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;

    // View = inverse of the world matrix with row 2 negated.
    void update_view();
    void update_projection();
    // The vertical opening is the horizontal one / aspect (4:3 when the
    // aspect is not a positive number).
    void update_frustum();

    // Screen position of a world point: x from -1 to 1 across the width, y
    // from -0.75 to 0.75 down the height of a 4:3 screen (y grows downward).
    // Needs current view and projection matrices.
    void project(const Vector3& p, float* screen_x, float* screen_y) const;

    float fov = 0.7853982f;       // horizontal, radians
    float reserved = 160.0f;      // stored and copied; nothing reads it
    float near_plane = 10.0f;
    float far_plane = 1000.0f;
    float aspect = 1.3333334f;    // width over height
    Matrix4 projection;           // derived
    Matrix4 view;                 // derived
    Frustum frustum;              // derived, world space
};

// Sets node's pivot rotation and position so that it looks from eye toward
// target, rolled by roll radians, and brings its transforms up to date.
void aim_object(Object3D& node, const Vector3& eye, const Vector3& target, float roll);

}  // namespace vlx
