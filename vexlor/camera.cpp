/*
 * Keeps a camera's lens settings in the object stream and derives from its world matrix a view
 * matrix, a projection and a world-space frustum. update_view must follow update_transforms, and
 * project reads view and projection as they were last updated. aim_object is separate: it orients
 * any node from an eye and a target by writing its pivot matrix and position.
 */
#include "vexlor/camera.h"

#include <cmath>

namespace vlx {

Camera::Camera()
{
    dirty = kAllDirty;
}

Camera::Camera(const Camera& other) : CachedObject(), Object3D()
{
    assign(other);
}

Camera& Camera::assign(const Camera& other)
{
    Object3D::assign(other);
    fov = other.fov;
    reserved = other.reserved;
    near_plane = other.near_plane;
    far_plane = other.far_plane;
    aspect = other.aspect;
    projection = other.projection;
    view = other.view;
    frustum = other.frustum;
    return *this;
}

// Payload after the Object3D part: fov, reserved, near, far, aspect (5 floats).
void Camera::load(Archive& archive, ReferenceMap& references)
{
    Object3D::load(archive, references);
    float lens[5];
    archive.checked_read(lens, sizeof lens);
    fov = lens[0];
    reserved = lens[1];
    near_plane = lens[2];
    far_plane = lens[3];
    aspect = lens[4];
}

void Camera::save(Archive& archive, ReferenceMap& references) const
{
    Object3D::save(archive, references);
    const float lens[5] = {fov, reserved, near_plane, far_plane, aspect};
    archive.checked_write(lens, sizeof lens);
}

void Camera::update_view()
{
    // Looking along -z: flip the z row, then invert the rigid placement.
    view = world_matrix;
    // m[8] to m[11] are row 2, the z axis; negating it turns the camera's -z into the view's +z,
    // which the left-handed projection needs.
    for (int i = 8; i < 12; ++i)
        view.m[i] = -view.m[i];
    view.invert_orthonormal();
}

void Camera::update_projection()
{
    // With fov pi/4, sx = 1/tan(pi/8) ≈ 2.414 and sy ≈ 3.219 for aspect 4/3. With near 10 and far
    // 1000, q ≈ 1.0101 and m[14] ≈ -10.101, so depth (z·q + m[14]) / z is 0 at z = 10 and 1 at z =
    // 1000; m[11] copies view z into w.
    const float sx = 1.0f / std::tan(fov * 0.5f);
    const float sy = sx * aspect;
    const float q = far_plane / (far_plane - near_plane);
    projection = Matrix4{};
    projection.m[0] = sx;
    projection.m[5] = sy;
    projection.m[10] = q;
    projection.m[11] = 1.0f;
    projection.m[14] = -q * near_plane;
}

void Camera::update_frustum()
{
    // The vertical opening follows the aspect, as the projection's does; an
    // unusable aspect (a bad stream) keeps the 4:3 opening.
    const float t = std::tan(fov * 0.5f);
    const float a = aspect > 0.0f && std::isfinite(aspect) ? aspect : 4.0f / 3.0f;
    // The frustum takes the half-opening tangents, about 0.414 across and 0.311 up for pi/4 at
    // 4:3, then is moved into world space.
    frustum.set(near_plane, far_plane, t, t / a);
    frustum.transform(world_matrix);
}

void Camera::project(const Vector3& p, float* screen_x, float* screen_y) const
{
    // The point is a row vector multiplied by view and then by projection; m[j], m[4+j], m[8+j],
    // m[12+j] form column j.
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float v[4];
    float c[4];
    for (int j = 0; j < 4; ++j)
        v[j] = in[0] * view.m[j] + in[1] * view.m[4 + j] + in[2] * view.m[8 + j] + in[3] * view.m[12 + j];
    for (int j = 0; j < 4; ++j)
        c[j] = v[0] * projection.m[j] + v[1] * projection.m[4 + j] + v[2] * projection.m[8 + j] +
               v[3] * projection.m[12 + j];
    // w is the view-space z, so a point in the camera's plane is returned undivided.
    if (c[3] != 0.0f) {
        c[0] /= c[3];
        c[1] /= c[3];
    }
    *screen_x = c[0];
    *screen_y = -0.75f * c[1];
}

void aim_object(Object3D& node, const Vector3& eye, const Vector3& target, float roll)
{
    // d looks ahead; u is world up with its component along d removed, and s completes the frame.
    const Vector3 d = normalized(target - eye);
    const Vector3 world_up{0.0f, 1.0f, 0.0f};
    const Vector3 u = normalized(world_up - d * dot(d, world_up));
    const Vector3 s = cross(u, d);

    Matrix4 r;
    // R carries the roll together with a fixed 3.14 turn and is applied to the basis rows s, u, d
    // below.
    r.set_rotation(0.0f, 3.14f, roll);
    const Vector3 basis[3] = {s, u, d};
    Matrix4& pivot = node.pivot_matrix;
    // pivot(i, j) = sum over k of R(k, i) x basis[k](j): transpose of R times basis.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float b = j == 0 ? basis[k].x : j == 1 ? basis[k].y : basis[k].z;
                sum += r(k, i) * b;
            }
            pivot(i, j) = sum;
        }
    }
    // The pivot keeps only rotation; the placement goes into position instead.
    pivot.m[3] = pivot.m[7] = pivot.m[11] = 0.0f;
    pivot.m[12] = pivot.m[13] = pivot.m[14] = 0.0f;
    pivot.m[15] = 1.0f;

    node.mark_dirty();
    node.update_transforms();
    // position is set after the update and marked dirty again, so the next update_transforms
    // applies eye.
    node.position = eye;
    node.mark_dirty();
}

}  // namespace vlx
