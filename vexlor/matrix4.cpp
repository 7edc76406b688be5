#include "vexlor/matrix4.h"

#include <cmath>
#include <utility>

namespace vlx {

namespace {

constexpr float half_pi = 1.5707964f;

Matrix4 make_identity()
{
    Matrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

void swap_rows(float* a, int r0, int r1)
{
    for (int j = 0; j < 4; ++j)
        std::swap(a[r0 * 4 + j], a[r1 * 4 + j]);
}

}  // namespace

const Matrix4& Matrix4::identity()
{
    static const Matrix4 shared = make_identity();
    return shared;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] +
                             a.m[i * 4 + 2] * b.m[8 + j] + a.m[i * 4 + 3] * b.m[12 + j];
        }
    }
    return r;
}

void Matrix4::set_rotation(float a, float b, float c)
{
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    m[0] = cb * cc;
    m[1] = cb * sc;
    m[2] = -sb;
    m[3] = 0.0f;
    m[4] = sa * sb * cc - ca * sc;
    m[5] = sa * sb * sc + ca * cc;
    m[6] = sa * cb;
    m[7] = 0.0f;
    m[8] = ca * sb * cc + sa * sc;
    m[9] = ca * sb * sc - sa * cc;
    m[10] = ca * cb;
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void Matrix4::to_euler(float& a, float& b, float& c) const
{
    // cos(b) of the float pi/2 is not exactly 0, so the clamped cases are
    // recognised by m6 itself: there a and c turn about the same axis and
    // the whole turn goes into c.
    bool locked = false;
    if (m[6] >= 1.0f) {
        b = half_pi;
        locked = true;
    } else if (m[6] > -1.0f) {
        b = std::atan2(m[6], std::sqrt(1.0f - m[6] * m[6]));
    } else {
        b = -half_pi;
        locked = true;
    }
    if (!locked && std::cos(b) != 0.0f) {
        a = std::atan2(-m[2], m[10]);
        c = std::atan2(-m[4], m[5]);
    } else {
        a = 0.0f;
        c = std::atan2(m[1], m[0]);
    }
}

void Matrix4::invert_orthonormal()
{
    const float tx = m[12], ty = m[13], tz = m[14];
    m[12] = -(tx * m[0] + ty * m[1] + tz * m[2]);
    m[13] = -(tx * m[4] + ty * m[5] + tz * m[6]);
    m[14] = -(tx * m[8] + ty * m[9] + tz * m[10]);
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

bool Matrix4::invert()
{
    // Work on a copy so that a singular matrix leaves *this untouched.
    Matrix4 work = *this;
    Matrix4 acc = identity();
    float* a = work.m;
    float* r = acc.m;
    for (int c = 0; c < 4; ++c) {
        // Each candidate is compared with the diagonal, not with the best so
        // far: the last row that beats the diagonal becomes the pivot.
        int pivot = c;
        for (int row = c + 1; row < 4; ++row) {
            if (std::fabs(a[row * 4 + c]) > std::fabs(a[c * 4 + c]))
                pivot = row;
        }
        swap_rows(a, c, pivot);
        swap_rows(r, c, pivot);
        const float diag = a[c * 4 + c];
        if (diag == 0.0f)
            return false;
        for (int j = 0; j < 4; ++j) {
            a[c * 4 + j] /= diag;
            r[c * 4 + j] /= diag;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == c)
                continue;
            const float f = a[row * 4 + c];
            for (int j = 0; j < 4; ++j) {
                a[row * 4 + j] -= f * a[c * 4 + j];
                r[row * 4 + j] -= f * r[c * 4 + j];
            }
        }
    }
    *this = acc;
    return true;
}

void Matrix4::orthonormalize()
{
    Vector3 r0 = normalized(row(0));
    Vector3 r1 = row(1);
    r1 -= dot(r0, r1) * r0;
    r1.normalize();
    set_row(0, r0);
    set_row(1, r1);
    set_row(2, cross(r0, r1));
}

}  // namespace vlx
