/*
 * Checks Matrix4's conventions and operations: transforms of row vectors with the translation in
 * the last row, products that apply the left operand first, building rotations from Euler angles
 * and reading them back, orthonormal and general inversion, and straightening of the axes.
 * Expected values are written with mathexpect::rows in storage order. They are compared with near,
 * or bit for bit with same_bits where the result must be exact.
 */
#include "vexlor/matrix4.h"

#include "mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using mathexpect::near;
using mathexpect::rows;
using vlx::Matrix4;
using vlx::Vector3;

namespace {

// Single-precision pi; results built from it are compared within 1e-5 rather than exactly.
constexpr float pi = 3.14159265f;

Matrix4 translation(float x, float y, float z)
{
    // Identity with the given offset placed in the translation row.
    Matrix4 m = Matrix4::identity();
    m.set_translation(Vector3{x, y, z});
    return m;
}

Matrix4 rotation(float a, float b, float c)
{
    // Starts from a default matrix; the rotation test below starts from a matrix of nines instead,
    // to show that set_rotation writes every element.
    Matrix4 m;
    m.set_rotation(a, b, c);
    return m;
}

// Compares all 16 floats bit for bit, for results that must be identical and not just close.
bool same_bits(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

TEST(Matrix4, IdentityIsSharedAndDefaultIsZero)
{
    const Matrix4& id = Matrix4::identity();
    // Two calls give the same address, so identity() returns one shared object and not a fresh
    // copy.
    EXPECT_EQ(&id, &Matrix4::identity());
    EXPECT_TRUE(same_bits(id, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
    EXPECT_TRUE(same_bits(Matrix4{}, rows({})));
}

TEST(Matrix4, PointsAndDirectionsAreRowVectors)
{
    const Matrix4 m = rows({1, 2, 3, 0,
                            4, 5, 6, 0,
                            7, 8, 9, 0,
                            10, 20, 30, 1});
    // (1, 1, 2) x M: 1 row0 + 1 row1 + 2 row2 (+ row3 for a point).
    EXPECT_TRUE(near(vlx::transform_direction(Vector3{1, 1, 2}, m), Vector3{19, 23, 27}));
    EXPECT_TRUE(near(vlx::transform_point(Vector3{1, 1, 2}, m), Vector3{29, 43, 57}));
    EXPECT_TRUE(near(m.translation(), Vector3{10, 20, 30}));
    EXPECT_TRUE(near(m.row(1), Vector3{4, 5, 6}));
}

TEST(Matrix4, ProductAppliesLeftOperandFirst)
{
    const Matrix4 move = translation(1, 2, 3);
    const Matrix4 quarter_z = rotation(0, 0, pi / 2);  // x axis -> y axis
    const Vector3 p{1, 0, 0};
    // Move to (2, 2, 3), then turn: (-2, 2, 3).
    EXPECT_TRUE(near(vlx::transform_point(p, move * quarter_z), Vector3{-2, 2, 3}));
    // Turn to (0, 1, 0), then move: (1, 3, 3).
    EXPECT_TRUE(near(vlx::transform_point(p, quarter_z * move), Vector3{1, 3, 3}));

    Matrix4 acc = move;
    acc *= quarter_z;
    EXPECT_TRUE(near(acc, move * quarter_z));

    const Matrix4 a = rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Matrix4 b = rows({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Row 0 of a picks 1 of b's row 0 plus 2 of b's row 1: (1,0,0,0) + (6,2,0,0) = (7,2,0,0). Row
    // 1 of a just selects b's row 1, (3,1,0,0).
    EXPECT_TRUE(near(a * b, rows({7, 2, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
}

TEST(Matrix4, SetRotationTurnsAboutXThenYThenZ)
{
    struct Case {
        float a, b, c;
        Vector3 in, out;
    };
    const float c30 = std::cos(pi / 6), s30 = std::sin(pi / 6);
    const Case cases[] = {
        {pi / 6, 0, 0, {0, 1, 0}, {0, c30, s30}},
        {0, pi / 6, 0, {0, 0, 1}, {s30, 0, c30}},
        {0, 0, pi / 6, {1, 0, 0}, {c30, s30, 0}},
        // x first: (0, 1, 0) -> (0, 0, 1), then y: -> (1, 0, 0). The other order gives (0, 0, 1).
        {pi / 2, pi / 2, 0, {0, 1, 0}, {1, 0, 0}},
        // y first: (1, 0, 0) -> (0, 0, -1), then z leaves it.
        {0, pi / 2, pi / 2, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        // Every element starts at nine, so any element that set_rotation left unwritten would show
        // up in the checks below.
        Matrix4 m = rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        m.set_rotation(k.a, k.b, k.c);
        EXPECT_TRUE(near(vlx::transform_point(k.in, m), k.out)) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[7], 0.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_TRUE(near(m.translation(), Vector3{}));
        EXPECT_EQ(m.m[15], 1.0f);
    }
}

TEST(Matrix4, ToEulerRecoversYThenXThenZAngles)
{
    struct Case {
        float a, b, c;      // built as Ry(a) x Rx(b) x Rz(c)
        float ea, eb, ec;   // expected angles
    };
    // At b = pi/2 the y and z turns add, 0.3 + 0.4 = 0.7; at b = -pi/2 they subtract, 0.4 - 0.3 =
    // 0.1. In both cases a is reported as 0.
    const Case cases[] = {
        {0.3f, 0.2f, -0.4f, 0.3f, 0.2f, -0.4f},
        {-2.5f, -1.2f, 3.0f, -2.5f, -1.2f, 3.0f},
        {0, 0, 0, 0, 0, 0},
        // At b = +-pi/2 the turns about y and z share an axis: all of it goes into c.
        {0.3f, pi / 2, 0.4f, 0, pi / 2, 0.7f},
        {0.3f, -pi / 2, 0.4f, 0, -pi / 2, 0.1f},
    };
    for (const Case& k : cases) {
        // The y turn applies first, then x, then z, because the left operand of a product applies
        // first.
        const Matrix4 m = rotation(0, k.a, 0) * rotation(k.b, 0, 0) * rotation(0, 0, k.c);
        // The outputs start at 9 so that an angle to_euler fails to write cannot match by chance.
        float a = 9, b = 9, c = 9;
        m.to_euler(a, b, c);
        EXPECT_NEAR(a, k.ea, 1e-5f) << k.a << " " << k.b << " " << k.c;
        EXPECT_NEAR(b, k.eb, 1e-5f) << k.a << " " << k.b << " " << k.c;
        EXPECT_NEAR(c, k.ec, 1e-5f) << k.a << " " << k.b << " " << k.c;
    }
}

TEST(Matrix4, InvertOrthonormalUndoesRotationAndTranslation)
{
    Matrix4 m = rotation(0.4f, -1.1f, 2.0f);
    m.set_translation(Vector3{5, -7, 11});
    Matrix4 inv = m;
    inv.invert_orthonormal();
    // Both orders must give the identity, so inv is a two-sided inverse.
    EXPECT_TRUE(near(m * inv, Matrix4::identity()));
    EXPECT_TRUE(near(inv * m, Matrix4::identity()));

    // A quarter turn about z at (1, 2, 3): the inverse turns back and moves by (-2, 1, -3).
    Matrix4 q = rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // The inverse rotation is the transpose, and the new translation is -t·Rᵀ: (1,2,3)·Rᵀ =
    // 1·(0,-1,0) + 2·(1,0,0) + 3·(0,0,1) = (2,-1,3), negated to (-2,1,-3). Only zeros and ones are
    // multiplied, so the result can be compared bit for bit.
    q.invert_orthonormal();
    EXPECT_TRUE(same_bits(q, rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1})));

    // The fourth column is not touched.
    Matrix4 odd = Matrix4::identity();
    odd.m[3] = 0.25f;
    odd.m[7] = 0.5f;
    odd.m[11] = 0.75f;
    odd.m[15] = 2.0f;
    odd.invert_orthonormal();
    EXPECT_EQ(odd.m[3], 0.25f);
    EXPECT_EQ(odd.m[7], 0.5f);
    EXPECT_EQ(odd.m[11], 0.75f);
    EXPECT_EQ(odd.m[15], 2.0f);
}

TEST(Matrix4, InvertGivesTheInverse)
{
    struct Case {
        const char* name;
        Matrix4 m;
        Matrix4 inverse;
    };
    // Scale and move: the inverse scales by the reciprocals, and its translation is -(2·0.5,
    // 4·0.25, 8·0.125) = (-1,-1,-1).
    const Case cases[] = {
        {"scale and move",
         rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1}),
         rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1})},
        // Zero diagonal: only row swaps find the pivots. The inverse is the transpose.
        {"permutation",
         rows({0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
         rows({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0})},
        // Rows 2 and 3 both beat the diagonal in column 0.
        {"pivot below",
         rows({1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 2, 0, 0, 1}),
         rows({1, -2, 0, 0, 0, 1, 0, 0, -3, 6, 1, 0, -2, 4, 0, 1})},
        {"shear", rows({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         rows({1, 0, 0, 0, -3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const Case& k : cases) {
        Matrix4 m = k.m;
        EXPECT_TRUE(m.invert()) << k.name;
        EXPECT_TRUE(near(m, k.inverse)) << k.name;
        // Also multiplies back to the identity, so a wrong expected matrix cannot pass on its own.
        EXPECT_TRUE(near(k.m * m, Matrix4::identity())) << k.name;
    }
}

TEST(Matrix4, InvertOfSingularMatrixFailsAndLeavesItUnchanged)
{
    // In the last case row 2 equals row 0 plus row 1, and the whole fourth column is zero.
    const Matrix4 cases[] = {
        Matrix4{},
        rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}),   // row 1 = 2 row 0
        rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1}),   // flattened z
        rows({1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0}),   // rows 2 and 3 dependent late
    };
    for (const Matrix4& k : cases) {
        Matrix4 m = k;
        EXPECT_FALSE(m.invert());
        // A failed invert must leave every bit as it was, so the caller still holds its original
        // matrix after a false return.
        EXPECT_TRUE(same_bits(m, k));
    }
}

TEST(Matrix4, OrthonormalizeStraightensTheAxes)
{
    Matrix4 m = rows({2, 0, 0, 0.5f, 1, 3, 0, 0.5f, 7, 7, 7, 0.5f, 4, 5, 6, 2});
    m.orthonormalize();
    // (2,0,0) scales to (1,0,0). (1,3,0) minus its part along row 0 is (0,3,0), which scales to
    // (0,1,0). The third row comes out (0,0,1) whatever its input. The fourth column and the last
    // row are kept.
    EXPECT_TRUE(same_bits(m, rows({1, 0, 0, 0.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f, 4, 5, 6, 2})));

    // A skewed, scaled rotation comes back to that rotation.
    const Matrix4 r = rotation(0.3f, 0.7f, -0.2f);
    Matrix4 skewed = r;
    skewed.set_row(0, 3.0f * r.row(0));
    skewed.set_row(1, 0.5f * r.row(1) + 0.4f * r.row(0));
    // Row 2 is replaced by an unrelated (1,1,1), yet the result still matches r, so the third axis
    // is rebuilt from the first two and not from its own row.
    skewed.set_row(2, Vector3{1, 1, 1});
    skewed.orthonormalize();
    EXPECT_TRUE(near(skewed, r));

    // Zero rows stay zero instead of turning into NaN.
    Matrix4 flat = rows({0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1});
    flat.orthonormalize();
    // The third row comes out zero even though its input was (0,0,5), which fits an axis derived
    // from the zero first row.
    EXPECT_TRUE(same_bits(flat, rows({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})));
}

}  // namespace
