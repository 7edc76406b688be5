#pragma once
// Quaternion: four 32-bit floats x, y, z, w; (x, y, z) is the vector part.
// A unit quaternion is a rotation; its matrix (to_matrix) rotates row
// vectors. A plain value type; no operation allocates.

#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

namespace vlx {

class Quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;  // default: the identity rotation

    // In place: divided by its length; exactly zero length gives (0, 0, 0, 1).
    void normalize();
    // sqrt(x^2 + y^2 + z^2 + w^2), or 1 when that is exactly 0.
    float length() const;
    // In place: (-x, -y, -z, w) / (x^2 + y^2 + z^2 + w^2), or not divided
    // when that sum is exactly 0.
    void inverse();
    // In place: (-x, -y, -z, w) / length().
    void unit_inverse();
    // In place: exponential of the pure quaternion (x, y, z); w is ignored.
    void exp();
    // In place: (theta * (x, y, z), 0) with theta = atan2(|(x, y, z)|, w),
    // or 2 pi when w is exactly 0.
    void log();
    // In place: the logarithm of inverse(*this) x other (Hamilton product);
    // its vector part is scaled by angle / vector length, w becomes 0.
    void log_relative(const Quaternion& other);
    // The rotation matrix (rows rotate row vectors); translation 0, m15 = 1.
    // Scaled by 2 / |q|^2, so a non-unit q still gives a rotation.
    Matrix4 to_matrix() const;

    static float dot(const Quaternion& a, const Quaternion& b);
    // dot(a, b) / (a.length() * b.length()).
    static float cos_angle(const Quaternion& a, const Quaternion& b);
    // normalize(a + t (b - a)).
    static Quaternion nlerp(const Quaternion& a, const Quaternion& b, float t);
    // Spherical interpolation along the shorter arc (b is negated when
    // dot(a, b) < 0); at dot >= 0.95 it falls back to nlerp.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
    // Spherical interpolation with spin extra half turns (spin x pi added to
    // the angle), shorter arc; nearly equal inputs interpolate linearly. The
    // result is not normalized. Used by the quaternion key controllers.
    static Quaternion slerp_spin(const Quaternion& a, const Quaternion& b, float t, int spin);
    // slerp_spin(slerp_spin(p, q, t, 0), slerp_spin(a, b, t, 0), 2t(1 - t), 0).
    static Quaternion squad(const Quaternion& p, const Quaternion& a, const Quaternion& b,
                            const Quaternion& q, float t);
    // (axis sin(angle / 2), cos(angle / 2)); the axis is not normalized.
    static Quaternion from_axis_angle(const Vector3& axis, float angle);
    // The rotation of M's upper 3 x 3 block. When the trace (with m15) is at
    // least 1 the result has w <= 0; to_matrix of it gives M back.
    static Quaternion from_matrix(const Matrix4& M);
};

// Component-wise sum, difference, negation and scaling.
inline Quaternion operator+(const Quaternion& a, const Quaternion& b)
{
    return Quaternion{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Quaternion operator-(const Quaternion& a, const Quaternion& b)
{
    return Quaternion{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Quaternion operator-(const Quaternion& q) { return Quaternion{-q.x, -q.y, -q.z, -q.w}; }
inline Quaternion operator*(const Quaternion& q, float s) { return Quaternion{q.x * s, q.y * s, q.z * s, q.w * s}; }
inline Quaternion operator*(float s, const Quaternion& q) { return q * s; }

// Hamilton's product: vector = a.w b.v + b.w a.v + a.v x b.v; w = a.w b.w - a.v . b.v.
Quaternion operator*(const Quaternion& a, const Quaternion& b);

}  // namespace vlx
