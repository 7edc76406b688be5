#pragma once
// Matrix4: sixteen 32-bit floats, element i * 4 + j in row i, column j.
// Points and directions are row vectors multiplied on the left (p' = p x M):
// rows 0 to 2 are the images of the x, y and z axes, row 3 (elements 12 to
// 14) the translation. A x B applies A first, then B. A plain value type:
// copied by value; no operation allocates.

#include "vexlor/vector.h"

namespace vlx {

class Matrix4 {
public:
    float m[16] = {};  // all zero by default; Matrix4::identity() for the identity

    // The one process-wide identity matrix, built on first use; never changes.
    static const Matrix4& identity();

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }

    // Elements 4i to 4i + 2 (i in 0..3): row 3 is the translation.
    Vector3 row(int i) const { return Vector3{m[i * 4], m[i * 4 + 1], m[i * 4 + 2]}; }
    void set_row(int i, const Vector3& v) { m[i * 4] = v.x; m[i * 4 + 1] = v.y; m[i * 4 + 2] = v.z; }
    Vector3 translation() const { return row(3); }
    void set_translation(const Vector3& t) { set_row(3, t); }

    // M = Rx(a) x Ry(b) x Rz(c), angles in radians: a vector turns about x
    // first, then y, then z. Translation 0, elements 3, 7, 11 zero, 15 one.
    void set_rotation(float a, float b, float c);

    // Angles with M = Ry(a) x Rx(b) x Rz(c) (not the order of set_rotation).
    // When row 1, column 2 is at or beyond +-1 (b = +-pi/2) a is 0 and the
    // whole turn about the view axis goes into c.
    void to_euler(float& a, float& b, float& c) const;

    // In place: the inverse of a rotation plus translation (no scale, no
    // check). Elements 3, 7, 11 and 15 stay as they are.
    void invert_orthonormal();

    // In place: the general inverse by Gauss-Jordan elimination with row
    // pivoting. A singular matrix (a zero pivot) leaves the matrix unchanged
    // and answers false.
    bool invert();

    // In place: rows 0 to 2 made orthonormal (row 0 scaled, row 1 made
    // perpendicular to it and scaled, row 2 = row 0 x row 1). Zero rows stay
    // zero. No other element changes.
    void orthonormalize();
};

// A x B: applies A first, then B.
Matrix4 operator*(const Matrix4& a, const Matrix4& b);
inline Matrix4& operator*=(Matrix4& a, const Matrix4& b) { return a = a * b; }

// p x M for the point (p, 1), the w column ignored: translation included.
inline Vector3 transform_point(const Vector3& p, const Matrix4& M)
{
    const float* m = M.m;
    return Vector3{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                   p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                   p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// d x M for the direction (d, 0): rows 0 to 2 only.
inline Vector3 transform_direction(const Vector3& d, const Matrix4& M)
{
    const float* m = M.m;
    return Vector3{d.x * m[0] + d.y * m[4] + d.z * m[8],
                   d.x * m[1] + d.y * m[5] + d.z * m[9],
                   d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

}  // namespace vlx
