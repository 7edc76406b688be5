#include "vexlor/quaternion.h"

#include "mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>

using mathexpect::near;
using vlx::Matrix4;
using vlx::Quaternion;
using vlx::Vector3;

namespace {

constexpr float pi = 3.14159265f;

// The unit quaternion of a turn by angle about a unit axis.
Quaternion turn(Vector3 axis, float angle)
{
    return Quaternion{axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2),
                      std::cos(angle / 2)};
}

const Vector3 x_axis{1, 0, 0};
const Vector3 y_axis{0, 1, 0};
const Vector3 z_axis{0, 0, 1};

TEST(Quaternion, ToMatrixRotatesRowVectorsLikeSetRotation)
{
    struct Case {
        Vector3 axis;
        float angle;
        Vector3 in, out;
    };
    const Case cases[] = {
        {z_axis, pi / 2, {1, 0, 0}, {0, 1, 0}},
        {x_axis, pi / 2, {0, 1, 0}, {0, 0, 1}},
        {y_axis, pi / 2, {0, 0, 1}, {1, 0, 0}},
        {z_axis, pi, {1, 2, 3}, {-1, -2, 3}},
        {Vector3{1, 1, 1} * (1 / std::sqrt(3.0f)), 2 * pi / 3, {1, 0, 0}, {0, 1, 0}},  // cycles the axes
    };
    for (const Case& k : cases) {
        const Matrix4 m = turn(k.axis, k.angle).to_matrix();
        EXPECT_TRUE(near(vlx::transform_point(k.in, m), k.out)) << k.angle;
        EXPECT_TRUE(near(m.translation(), Vector3{}));
        EXPECT_EQ(m.m[15], 1.0f);
    }
    // The same turn as the Euler matrix about one axis.
    Matrix4 euler;
    euler.set_rotation(0.7f, 0, 0);
    EXPECT_TRUE(near(turn(x_axis, 0.7f).to_matrix(), euler));
    // A scaled quaternion gives the same rotation; the zero one gives the identity.
    EXPECT_TRUE(near((3.0f * turn(y_axis, 0.4f)).to_matrix(), turn(y_axis, 0.4f).to_matrix()));
    EXPECT_TRUE(near(Quaternion{0, 0, 0, 0}.to_matrix(), Matrix4::identity()));
}

TEST(Quaternion, FromMatrixRoundTrip)
{
    struct Case {
        Quaternion q;
        Quaternion back;  // the representative from_matrix chooses
    };
    const Quaternion a = turn(Vector3{0.6f, 0, 0.8f}, 1.0f);     // w = cos 0.5 > 0.5
    const Quaternion b = turn(Vector3{0, 0.8f, -0.6f}, 2.5f);    // |w| < 0.5, largest y
    const Quaternion e = turn(Vector3{0, 0.6f, -0.8f}, 2.5f);    // |w| < 0.5, largest |z| < 0
    const Quaternion c = turn(x_axis, 3.0f);                     // |w| < 0.5, largest x
    const Quaternion d = turn(Vector3{0.28f, 0.96f, 0}, 5.0f);   // w = cos 2.5 < -0.5
    const Case cases[] = {
        {Quaternion{}, Quaternion{0, 0, 0, -1}},
        {a, -a},
        {d, d},
        {b, b},
        {e, -e},  // the branch makes the largest component positive
        {c, c},
        {turn(z_axis, pi), turn(z_axis, pi)},
    };
    for (const Case& k : cases) {
        const Matrix4 m = k.q.to_matrix();
        const Quaternion r = Quaternion::from_matrix(m);
        EXPECT_TRUE(near(r, k.back, 2e-6f)) << testing::PrintToString(k.q);
        EXPECT_TRUE(near(r.to_matrix(), m)) << testing::PrintToString(k.q);
    }
}

TEST(Quaternion, LengthNormalizeAndInverse)
{
    Quaternion zero{0, 0, 0, 0};
    EXPECT_EQ(zero.length(), 1.0f);
    zero.normalize();
    EXPECT_TRUE(near(zero, Quaternion{0, 0, 0, 1}, 0));

    Quaternion q{0, 3, 0, 4};
    EXPECT_EQ(q.length(), 5.0f);
    q.normalize();
    EXPECT_TRUE(near(q, Quaternion{0, 0.6f, 0, 0.8f}));

    Quaternion inv{0, 3, 0, 4};
    inv.inverse();
    EXPECT_TRUE(near(inv, Quaternion{0, -3 / 25.0f, 0, 4 / 25.0f}));
    EXPECT_TRUE(near(Quaternion{0, 3, 0, 4} * inv, Quaternion{}));

    Quaternion unit{0, 3, 0, 4};
    unit.unit_inverse();
    EXPECT_TRUE(near(unit, Quaternion{0, -0.6f, 0, 0.8f}));

    Quaternion none{0, 0, 0, 0};
    none.inverse();
    EXPECT_FALSE(std::isnan(none.x) || std::isnan(none.w));
    EXPECT_EQ(none.w, 0.0f);

    EXPECT_FLOAT_EQ(Quaternion::cos_angle(Quaternion{0, 3, 0, 4}, Quaternion{0, 0.6f, 0, 0.8f}), 1.0f);
    EXPECT_FLOAT_EQ(Quaternion::dot(Quaternion{1, 2, 3, 4}, Quaternion{5, 6, 7, 8}), 70.0f);
}

TEST(Quaternion, HamiltonProduct)
{
    const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0};
    EXPECT_TRUE(near(i * j, k, 0));
    EXPECT_TRUE(near(j * i, -k, 0));
    EXPECT_TRUE(near(i * i, Quaternion{0, 0, 0, -1}, 0));
    EXPECT_TRUE(near(Quaternion{1, 2, 3, 4} * Quaternion{5, 6, 7, 8}, Quaternion{24, 48, 48, -6}, 0));
    // Two quarter turns about z make a half turn.
    EXPECT_TRUE(near(turn(z_axis, pi / 2) * turn(z_axis, pi / 2), turn(z_axis, pi)));
}

TEST(Quaternion, ExpAndLog)
{
    Quaternion e{0, 0, 0.5f, 7.0f};  // w is ignored
    e.exp();
    EXPECT_TRUE(near(e, Quaternion{0, 0, std::sin(0.5f), std::cos(0.5f)}));

    Quaternion tiny{0.00005f, 0, 0, 3.0f};
    tiny.exp();
    EXPECT_TRUE(near(tiny, Quaternion{0.00005f, 0, 0, 1.0f}, 1e-7f));

    // log scales the vector part by the angle.
    Quaternion l = turn(z_axis, 1.0f);
    l.log();
    EXPECT_TRUE(near(l, Quaternion{0, 0, 0.5f * std::sin(0.5f), 0}));

    Quaternion half{0, 1, 0, 0};
    half.log();
    EXPECT_TRUE(near(half, Quaternion{0, 6.2831855f, 0, 0}));

    // The relative log of a turn from the identity is half its angle about its axis.
    Quaternion from_identity{};
    from_identity.log_relative(turn(y_axis, 0.8f));
    EXPECT_TRUE(near(from_identity, Quaternion{0, 0.4f, 0, 0}));

    Quaternion same = turn(x_axis, 0.3f);
    same.log_relative(turn(x_axis, 0.3f));
    EXPECT_TRUE(near(same, Quaternion{0, 0, 0, 0}));
}

TEST(Quaternion, SlerpFollowsTheShorterArc)
{
    const Quaternion a = turn(z_axis, 0.2f);
    const Quaternion b = turn(z_axis, 1.8f);
    struct Case {
        Quaternion to;
        float t;
        Quaternion expected;
    };
    const Case cases[] = {
        {b, 0.0f, a},
        {b, 1.0f, b},
        {b, 0.5f, turn(z_axis, 1.0f)},
        {b, 0.25f, turn(z_axis, 0.6f)},
        // -b is the same rotation; the result stays on the short arc from a.
        {-b, 0.5f, turn(z_axis, 1.0f)},
        {-b, 1.0f, b},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        EXPECT_TRUE(near(Quaternion::slerp(a, k.to, k.t), k.expected)) << n;
    }
    // Between a turn of +0.8 and one of -0.8 about x the midpoint is the identity.
    EXPECT_TRUE(near(Quaternion::slerp(turn(x_axis, 0.8f), turn(x_axis, -0.8f), 0.5f), Quaternion{}));
    // q and -q: no turn at all, whatever t.
    EXPECT_TRUE(near(Quaternion::slerp(a, -a, 0.7f), a));
}

TEST(Quaternion, SlerpNearlyParallelTakesTheLinearPath)
{
    const Quaternion a{};
    const float s = std::sqrt(1.0f - 0.95f * 0.95f);
    const Quaternion at_threshold{0, 0, s, 0.95f};
    ASSERT_EQ(Quaternion::dot(a, at_threshold), 0.95f);
    const Quaternion lin = Quaternion::slerp(a, at_threshold, 0.25f);
    const Quaternion expected_lin = Quaternion::nlerp(a, at_threshold, 0.25f);
    EXPECT_TRUE(near(lin, expected_lin, 0));
    EXPECT_TRUE(near(Quaternion::slerp(a, -at_threshold, 0.25f), expected_lin, 0));

    // Just below the threshold the path is spherical: a turn by a quarter of the angle.
    const float below = std::acos(0.9499f);
    const Quaternion far{0, 0, std::sin(below), 0.9499f};
    EXPECT_TRUE(near(Quaternion::slerp(a, far, 0.25f), Quaternion{0, 0, std::sin(below / 4), std::cos(below / 4)}));
}

TEST(Quaternion, SlerpSpin)
{
    const Quaternion a{};
    const Quaternion b = turn(z_axis, pi / 2);  // quaternion angle pi / 4 from a
    struct Case {
        Quaternion to;
        float t;
        int spin;
        Quaternion expected;
    };
    const Case cases[] = {
        {b, 0.0f, 0, a},
        {b, 1.0f, 0, b},
        {b, 0.5f, 0, turn(z_axis, pi / 4)},
        {-b, 0.5f, 0, turn(z_axis, pi / 4)},                       // shorter arc
        {b, 0.5f, 1, Quaternion{0, 0, std::sin(5 * pi / 8), std::cos(5 * pi / 8)}},  // half of pi / 4 + pi
        {b, 1.0f, 1, -b},                                          // ends on the same rotation
        {a, 0.3f, 0, a},                                           // equal: linear weights
        {2.0f * a, 0.5f, 0, 1.5f * a},                             // not normalized
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        EXPECT_TRUE(near(Quaternion::slerp_spin(a, k.to, k.t, k.spin), k.expected)) << n;
    }
    // squad runs from p to q.
    const Quaternion p = turn(x_axis, 0.3f), q = turn(x_axis, 1.2f);
    const Quaternion c1 = turn(y_axis, 0.5f), c2 = turn(y_axis, 0.9f);
    EXPECT_TRUE(near(Quaternion::squad(p, c1, c2, q, 0.0f), p));
    EXPECT_TRUE(near(Quaternion::squad(p, c1, c2, q, 1.0f), q));
    EXPECT_TRUE(near(Quaternion::squad(p, p, q, q, 0.5f), turn(x_axis, 0.75f)));
}

TEST(Quaternion, FromAxisAngleKeepsTheAxisLength)
{
    EXPECT_TRUE(near(Quaternion::from_axis_angle(Vector3{0, 2, 0}, pi), Quaternion{0, 2, 0, 0}));
    EXPECT_TRUE(near(Quaternion::from_axis_angle(z_axis, pi / 3), Quaternion{0, 0, 0.5f, std::cos(pi / 6)}));
}

}  // namespace
