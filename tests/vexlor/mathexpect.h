/*
 * Gives gtest printers for the engine's vector, quaternion and matrix types, and near() checks
 * that compare them element by element within a tolerance and print both values on failure. rows()
 * builds a matrix from literal values in storage order.
 */
#pragma once
// Tolerant comparisons for the engine's math types in tests.

#include "vexlor/matrix4.h"
#include "vexlor/quaternion.h"
#include "vexlor/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>

namespace vlx {

// These PrintTo overloads sit in namespace vlx so that gtest finds them by argument lookup when it
// prints these types.
inline void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

inline void PrintTo(const Quaternion& q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline void PrintTo(const Matrix4& m, std::ostream* os)
{
    // Prints row by row through m(r, c), with " | " between rows.
    for (int r = 0; r < 4; ++r)
        *os << (r ? " | " : "[") << m(r, 0) << ", " << m(r, 1) << ", " << m(r, 2) << ", " << m(r, 3);
    *os << "]";
}

}  // namespace vlx

namespace mathexpect {

inline testing::AssertionResult near(const vlx::Vector3& a, const vlx::Vector3& b, float tol = 1e-5f)
{
    // A NaN component makes the comparison false, so NaN never counts as near.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}

inline testing::AssertionResult near(const vlx::Quaternion& a, const vlx::Quaternion& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
        std::fabs(a.w - b.w) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}

inline testing::AssertionResult near(const vlx::Matrix4& a, const vlx::Matrix4& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        // Written as !(... <= tol) so that a NaN element fails as well; the message names the
        // first element that differs.
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return testing::AssertionFailure() << "element " << i << ": " << testing::PrintToString(a) << " vs "
                                               << testing::PrintToString(b);
    }
    return testing::AssertionSuccess();
}

// A matrix from its four rows, written as they read.
inline vlx::Matrix4 rows(std::initializer_list<float> values)
{
    // Starts from a default Matrix4, which the matrix tests expect to be all zero. Values past the
    // sixteenth are dropped and missing ones keep that zero, so rows({}) is the zero matrix.
    vlx::Matrix4 m;
    int i = 0;
    for (float v : values)
        if (i < 16)
            m.m[i++] = v;
    return m;
}

}  // namespace mathexpect
