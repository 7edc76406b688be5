#pragma once
// Vector3: the engine's 3-vector of 32-bit floats (positions, directions,
// velocities). A plain value type: copied by value, never allocates.

#include <cmath>

namespace vlx {

// Angles are in radians throughout, measured with these.
inline constexpr float pi = 3.14159265358979f;
inline constexpr float two_pi = 2.0f * pi;

class Vector3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    // Scales to unit length; a vector whose length is exactly 0 (also one
    // whose squared length underflows) becomes the zero vector, never NaN.
    void normalize();
};

inline Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
inline Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
inline Vector3 operator-(const Vector3& a) { return Vector3{-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float s) { return a *= s; }
inline Vector3 operator*(float s, Vector3 a) { return a *= s; }

inline float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3 cross(const Vector3& a, const Vector3& b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length_squared(const Vector3& v) { return dot(v, v); }
inline float length(const Vector3& v) { return std::sqrt(dot(v, v)); }

inline void Vector3::normalize()
{
    const float len = length(*this);
    if (len == 0.0f) {
        x = y = z = 0.0f;
        return;
    }
    x /= len;
    y /= len;
    z /= len;
}

// The unit vector along v, with the zero rule of Vector3::normalize.
inline Vector3 normalized(Vector3 v)
{
    v.normalize();
    return v;
}

}  // namespace vlx
