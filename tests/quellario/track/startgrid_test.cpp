#include "quellario/track/startgrid.h"

#include "ovaltrack.h"
#include "vexlor/mathexpect.h"

#include "vexlor/assertion.h"

#include <gtest/gtest.h>

#include <cmath>

using vlx::Vector3;

namespace {

class StartGridTest : public ::testing::Test {
protected:
    std::unique_ptr<vlx::BezierGroup> curve = test::oval_curve();
    TrackCurve track = test::oval_track(*curve);
};

// On the first straight the curve runs along +x at 30 cm per 0.001 of
// parameter, so the walk stops at the first multiple of 30 cm that reaches
// the slot's length: 120 cm for slot 0, 2610 cm for slot 5. (Slot 1's 600 cm
// is itself a multiple, where rounding decides between two chords.)
TEST_F(StartGridTest, SlotsStandAlongTheCurveTurnedAroundTheTube)
{
    const Vector3 forward{1, 0, 0};
    const Vector3 side{0, -1, 0};   // S = forward x (0, 0, 1)
    const Vector3 up{0, 0, 1};      // U = S x forward
    struct Case {
        int n;
        float along;   // cm from parameter 0
    };
    for (const Case c : {Case{0, 120.0f}, Case{2, 1110.0f}, Case{3, 1620.0f}, Case{5, 2610.0f}}) {
        SCOPED_TRACE(c.n);
        const vlx::Matrix4 m = grid_start_transform(track, c.n);
        const float a = float(c.n) * 1.2566371f;
        const Vector3 row1 = std::sin(a) * up - std::cos(a) * side;
        EXPECT_TRUE(mathexpect::near(m.row(0), std::sin(a) * side + std::cos(a) * up, 1e-5f));
        EXPECT_TRUE(mathexpect::near(m.row(1), row1, 1e-5f));
        EXPECT_TRUE(mathexpect::near(m.row(2), -forward, 1e-5f));
        const Vector3 on_curve{-30000.0f + c.along, 0, 20000};
        EXPECT_TRUE(mathexpect::near(m.row(3), on_curve - 220.0f * row1, 0.05f));
        EXPECT_EQ(m(3, 3), 1.0f);
        EXPECT_EQ(m(0, 3), 0.0f);
    }
    // Slot 0 stands on the floor: up is +y, the position 220 cm below the curve.
    const vlx::Matrix4 first = grid_start_transform(track, 0);
    EXPECT_TRUE(mathexpect::near(first.row(1), {0, 1, 0}, 1e-6f));
    EXPECT_NEAR(first(3, 1), -220.0f, 1e-3f);
}

TEST_F(StartGridTest, SlotsFiveApartShareTheirTurn)
{
    for (const int n : {0, 2, 3}) {
        const vlx::Matrix4 a = grid_start_transform(track, n);
        const vlx::Matrix4 b = grid_start_transform(track, n + 5);
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(mathexpect::near(b.row(row), a.row(row), 1e-5f));
        EXPECT_NEAR(b(3, 0) - a(3, 0), 2490.0f, 0.05f);   // 2500 cm, in 30 cm chords
    }
}

TEST_F(StartGridTest, APathAlongZTakesXAsItsReference)
{
    vlx::BezierGroup along_z;
    along_z.paths.resize(1);
    along_z.paths[0].points = {{0, 0, 0}, {0, 0, 1000}, {0, 0, 2000}, {0, 0, 3000}};
    const vlx::Matrix4 m = grid_start_transform(TrackCurve{&along_z, kTrackTubeValue}, 0);
    EXPECT_TRUE(mathexpect::near(m.row(0), {1, 0, 0}, 1e-6f));
    EXPECT_TRUE(mathexpect::near(m.row(1), {0, -1, 0}, 1e-6f));
    EXPECT_TRUE(mathexpect::near(m.row(2), {0, 0, -1}, 1e-6f));
}

// A path of zero length never reaches a slot's length: the walk gives up
// after a few laps. At the origin its tangent is exactly zero, so are the
// axes; elsewhere rounding leaves a tiny tangent, but nothing is NaN.
TEST_F(StartGridTest, AZeroLengthPathEndsTheWalk)
{
    for (const Vector3 at : {Vector3{0, 0, 0}, Vector3{5, 6, 7}}) {
        vlx::BezierGroup point;
        point.paths.resize(1);
        point.paths[0].points.assign(7, at);
        const vlx::Matrix4 m = grid_start_transform(TrackCurve{&point, kTrackTubeValue}, 3);
        for (const float element : m.m)
            EXPECT_TRUE(std::isfinite(element));
        if (at.x == 0.0f) {
            for (int row = 0; row < 4; ++row)
                EXPECT_TRUE(mathexpect::near(m.row(row), {0, 0, 0}, 0.0f));
        }
    }
    EXPECT_THROW(grid_start_transform(TrackCurve{}, 0), vlx::AssertionException);
}

}  // namespace
