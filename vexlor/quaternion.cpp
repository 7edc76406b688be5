/*
 * Quaternion arithmetic for rotations: the Hamilton product, normalizing, inverses, exponential
 * and logarithm, conversion to and from 4 x 4 matrices, and interpolation. Where a member divides
 * by a length or squared norm, it checks for exact zero and uses a fixed fallback instead. The
 * interpolators switch to linear weights when the inputs are nearly parallel, because sin(theta)
 * would then be too small to divide by. squad is built from three slerp_spin calls.
 */
#include "vexlor/quaternion.h"

#include <cmath>

namespace vlx {

namespace {

// For unit inputs, a dot of 0.95 or more means an angle below about 0.32 radians, where nlerp is
// close enough.
constexpr float slerp_linear_threshold = 0.95f;
constexpr float spin_linear_threshold = 1.1920929e-7f;  // 2^-23

// There is no zero check here. Callers pass a nonzero s: normalize and inverse test for 0 first,
// length() never answers 0, and slerp's sin(theta) is positive below its threshold.
Quaternion divided(const Quaternion& q, float s)
{
    return Quaternion{q.x / s, q.y / s, q.z / s, q.w / s};
}

// Length of the vector part only, which exp and log use as the angle.
float vector_length(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
}

}  // namespace

Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return Quaternion{a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                      a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                      a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                      a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

void Quaternion::normalize()
{
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    *this = len == 0.0f ? Quaternion{} : divided(*this, len);
}

float Quaternion::length() const
{
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    // Answering 1 for a zero quaternion keeps unit_inverse and cos_angle from dividing by zero.
    return len == 0.0f ? 1.0f : len;
}

void Quaternion::inverse()
{
    // Conjugate over squared norm gives q^-1. Example: (0, 0, 0, 2) has n = 4 and becomes (0, 0,
    // 0, 0.5). A zero n leaves just the conjugate.
    const float n = x * x + y * y + z * z + w * w;
    x = -x;
    y = -y;
    z = -z;
    if (n != 0.0f)
        *this = divided(*this, n);
}

void Quaternion::unit_inverse()
{
    *this = divided(Quaternion{-x, -y, -z, w}, length());
}

void Quaternion::exp()
{
    const float theta = vector_length(*this);
    // sin(theta) / theta tends to 1 as theta tends to 0, so the limit is used below 1e-4. Example:
    // (pi/2, 0, 0, w) gives f = 2/pi and the result (1, 0, 0, 0).
    const float f = theta > 0.0001f ? std::sin(theta) / theta : 1.0f;
    *this = Quaternion{f * x, f * y, f * z, std::cos(theta)};
}

void Quaternion::log()
{
    const float theta = w == 0.0f ? two_pi : std::atan2(vector_length(*this), w);
    *this = Quaternion{theta * x, theta * y, theta * z, 0.0f};
}

void Quaternion::log_relative(const Quaternion& other)
{
    Quaternion inv = *this;
    inv.inverse();
    const Quaternion p = inv * other;
    const float len = vector_length(p);
    // Dividing by len makes the vector part theta times a unit axis. When len is 0 the vector part
    // is already zero, so the result is (0, 0, 0, 0).
    float theta = p.w == 0.0f ? two_pi : std::atan2(len, p.w);
    if (len != 0.0f)
        theta /= len;
    *this = Quaternion{theta * p.x, theta * p.y, theta * p.z, 0.0f};
}

Matrix4 Quaternion::to_matrix() const
{
    const float n = x * x + y * y + z * z + w * w;
    // Scaling by 2 / n lets a non-unit q still give a rotation. A zero q uses s = 1, which yields
    // the identity block.
    const float s = n == 0.0f ? 1.0f : 2.0f / n;
    Matrix4 r;
    // Only the upper 3 x 3 block and m[15] are written; the other entries keep what Matrix4's
    // default constructor gives.
    r.m[0] = 1.0f - s * (y * y + z * z);
    r.m[1] = s * (x * y + w * z);
    r.m[2] = s * (x * z - w * y);
    r.m[4] = s * (x * y - w * z);
    r.m[5] = 1.0f - s * (x * x + z * z);
    r.m[6] = s * (y * z + w * x);
    r.m[8] = s * (x * z + w * y);
    r.m[9] = s * (y * z - w * x);
    r.m[10] = 1.0f - s * (x * x + y * y);
    r.m[15] = 1.0f;
    return r;
}

float Quaternion::dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float Quaternion::cos_angle(const Quaternion& a, const Quaternion& b)
{
    // A zero input has length() 1 and dot 0, so the result is 0 rather than not a number.
    return dot(a, b) / (a.length() * b.length());
}

Quaternion Quaternion::nlerp(const Quaternion& a, const Quaternion& b, float t)
{
    // If a + t(b - a) is exactly zero (for example b = -a at t = 0.5), normalize turns it into the
    // identity.
    Quaternion r = a + t * (b - a);
    r.normalize();
    return r;
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t)
{
    float d = dot(a, b);
    Quaternion target = b;
    // q and -q are the same rotation, so flipping b when the dot is negative takes the shorter
    // arc. The nlerp fallback also uses the flipped target.
    if (d < 0.0f) {
        target = -b;
        d = -d;
    }
    // Close inputs: sin(theta) is too small to divide by.
    if (d >= slerp_linear_threshold)
        return nlerp(a, target, t);
    // For d in [0, 1) this equals acos(d). Example: d = 0 gives theta = pi/2, and at t = 0.5 both
    // weights are sin(pi/4) / 1, about 0.707.
    const float theta = std::atan2(std::sqrt(1.0f - d * d), d);
    return divided(a * std::sin((1.0f - t) * theta) + target * std::sin(t * theta), std::sin(theta));
}

Quaternion Quaternion::slerp_spin(const Quaternion& a, const Quaternion& b, float t, int spin)
{
    // Measuring with cos_angle judges non-unit inputs by their direction. Instead of negating b,
    // the sign is applied to b's weight when the result is formed.
    float c = cos_angle(a, b);
    float sign = 1.0f;
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    float ka = 1.0f - t;
    float kb = t;
    if (1.0f - c >= spin_linear_threshold) {
        const float theta = std::atan2(std::sqrt(1.0f - c * c), c);
        // sin(theta + spin pi) = (-1)^spin sin(theta), so at t = 1 ka = 0 and kb = +-1. An odd
        // spin therefore ends on -b, which is the same rotation.
        const float phi = theta + static_cast<float>(spin) * pi;
        const float sin_theta = std::sin(theta);
        ka = std::sin(theta - t * phi) / sin_theta;
        kb = std::sin(t * phi) / sin_theta;
    }
    return a * ka + b * (kb * sign);
}

Quaternion Quaternion::squad(const Quaternion& p, const Quaternion& a, const Quaternion& b,
                             const Quaternion& q, float t)
{
    // The blend factor 2t(1 - t) is 0 at t = 0 and t = 1 and 0.5 at t = 0.5. The result therefore
    // starts at p and ends at q, bending toward the a-b arc in between.
    return slerp_spin(slerp_spin(p, q, t, 0), slerp_spin(a, b, t, 0), 2.0f * t * (1.0f - t), 0);
}

Quaternion Quaternion::from_axis_angle(const Vector3& axis, float angle)
{
    // Half angles: a unit axis gives a unit quaternion. Example: axis z with angle pi gives (0, 0,
    // 1, 0).
    const float s = std::sin(angle * 0.5f);
    return Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

Quaternion Quaternion::from_matrix(const Matrix4& M)
{
    const float* m = M.m;
    // For a rotation with m15 = 1 the trace equals 4w^2, so s = 4|w| and trace >= 1 means |w| >=
    // 0.5. Example: the identity matrix gives s = 4 and (0, 0, 0, -1), the identity rotation
    // negated.
    const float trace = m[0] + m[5] + m[10] + m[15];
    if (trace >= 1.0f) {
        const float s = 2.0f * std::sqrt(trace);
        return Quaternion{(m[9] - m[6]) / s, (m[2] - m[8]) / s, (m[4] - m[1]) / s, -s / 4.0f};
    }
    // Build from the largest diagonal entry, where the root is well away from 0.
    int i = m[0] <= m[5] ? 1 : 0;
    if (m[10] > M(i, i))
        i = 2;
    // j and k are the next two axes in cyclic order: i = 2 gives j = 0 and k = 1.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = 2.0f * std::sqrt(M(i, i) - M(j, j) - M(k, k) + 1.0f);
    float v[3];
    v[i] = s / 4.0f;
    v[j] = (M(i, j) + M(j, i)) / s;
    v[k] = (M(i, k) + M(k, i)) / s;
    return Quaternion{v[0], v[1], v[2], (M(j, k) - M(k, j)) / s};
}

}  // namespace vlx
