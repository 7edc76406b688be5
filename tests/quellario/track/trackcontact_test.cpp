/*
 * Tests sphere_mesh_contact against the oval test track. The fixture builds the curve and a
 * TrackCurve over it. Each test places a sphere centre at a known offset from the curve and checks
 * whether the sphere touched. It then checks how many TrackContact entries were added and their
 * kind, tag, clearance, normal and point. The search state passed in is checked to come back
 * unchanged.
 */
#include "quellario/track/trackcontact.h"

#include "ovaltrack.h"
#include "vexlor/mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vlx::Vector3;

namespace {

// curve must be declared before track: members initialise in declaration order, and track is built
// from *curve, which the unique_ptr keeps alive for the whole test.
class TrackContactTest : public ::testing::Test {
protected:
    std::unique_ptr<vlx::BezierGroup> curve = test::oval_curve();
    TrackCurve track = test::oval_track(*curve);
    std::vector<TrackContact> contacts;
};

TEST_F(TrackContactTest, OvalRunsWhereItsBuilderSays)
{
    const vlx::BezierGroup& c = *curve;
    ASSERT_EQ(c.paths[0].points.size(), 37u);
    EXPECT_TRUE(mathexpect::near(c.position(0.0f, 0), {-30000, 0, 20000}, 1e-3f));
    EXPECT_TRUE(mathexpect::near(c.position(1.0f, 0), {0, 0, 20000}, 1e-3f));
    EXPECT_TRUE(mathexpect::near(c.position(4.0f, 0), {50000, 0, 0}, 1e-2f));
    EXPECT_TRUE(mathexpect::near(c.position(8.0f, 0), {-30000, 0, -20000}, 1e-2f));
    EXPECT_TRUE(mathexpect::near(c.position(10.0f, 0), {-50000, 0, 0}, 1e-2f));
    EXPECT_GT(c.tangent(0.5f, 0).x, 0.0f);
    const float lap = 4 * test::oval_half_straight + 2 * 3.14159265f * test::oval_radius;
    EXPECT_NEAR(c.paths[0].total_length, lap, lap * 1e-3f);
}

// A sphere of radius 60 above the first straight: the wall lies 440 cm from
// the curve, so contact begins with the centre 380 cm from it.
TEST_F(TrackContactTest, WallContactBeginsWhereTheSphereReachesHalfTheTube)
{
    struct Case {
        float offset;   // of the centre from the curve, cm, straight up
        bool touches;
        float clearance;
    };
    // Clearance is the wall distance minus the centre's offset. At 380 it is 440 − 380 = 60, equal
    // to the radius, so contact starts. At 379 it would be 61 and nothing touches. At 450 it is
    // −10, with the centre already past the wall.
    const Case cases[] = {{0.0f, false, 0}, {379.0f, false, 0}, {380.0f, true, 60.0f}, {450.0f, true, -10.0f}};
    vlx::SearchResult state;
    // Primes state with a search at the curve point under every centre, so the second pass can
    // start from it.
    curve->track_closest({-20000, 0, 20000}, 1, state, state);
    // Every case runs twice: once with a full search and once with the primed state as hint. Both
    // runs must give the same contact.
    for (const bool with_state : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.offset << (with_state ? " with a search state" : " full search"));
            contacts.clear();
            const vlx::SearchResult before = state;
            const Vector3 centre{-20000, c.offset, 20000};
            const bool touched = sphere_mesh_contact(track, centre, 60.0f, contacts, 2, with_state ? &state : nullptr);
            EXPECT_EQ(state.param, before.param);
            ASSERT_EQ(touched, c.touches);
            ASSERT_EQ(contacts.size(), c.touches ? 1u : 0u);
            if (!touched)
                continue;
            const TrackContact& contact = contacts[0];
            EXPECT_EQ(contact.kind, 0);
            EXPECT_EQ(contact.tag, 2);
            EXPECT_NEAR(contact.clearance, c.clearance, 1e-3f);
            // The normal points from the wall back toward the curve, which is down in y here.
            EXPECT_TRUE(mathexpect::near(contact.normal, {0, -1, 0}, 1e-5f));
            EXPECT_TRUE(mathexpect::near(contact.point, {-20000, 440, 20000}, 1e-2f));
        }
    }
}

TEST_F(TrackContactTest, ContactsInACurveFaceTheCentreCurve)
{
    // Out from the far half circle's apex, in the track's plane.
    const Vector3 apex{50000, 0, 0};
    // Outward, 300 + 60 = 360 stays short of the 440 wall. Inward, 420 + 25 = 445 reaches it, with
    // clearance 440 − 420 = 20 and a normal pointing back toward the apex.
    EXPECT_FALSE(sphere_mesh_contact(track, apex + Vector3{300, 0, 0}, 60.0f, contacts, 0, nullptr));
    ASSERT_TRUE(sphere_mesh_contact(track, apex + Vector3{-420, 0, 0}, 25.0f, contacts, 1, nullptr));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(mathexpect::near(contacts[0].normal, {1, 0, 0}, 5e-3f));   // as near as the curve search finds the apex
    EXPECT_NEAR(contacts[0].clearance, 20.0f, 0.5f);
    EXPECT_TRUE(mathexpect::near(contacts[0].point, apex + Vector3{-440, 0, 0}, 0.5f));
}

TEST_F(TrackContactTest, NoWallWithoutACurveAndNoNaNOnTheCurveItself)
{
    EXPECT_FALSE(sphere_mesh_contact(TrackCurve{}, {0, 0, 0}, 60.0f, contacts, 0, nullptr));
    vlx::BezierGroup empty;
    EXPECT_FALSE(sphere_mesh_contact(TrackCurve{&empty, kTrackTubeValue}, {0, 0, 0}, 60.0f, contacts, 0, nullptr));
    EXPECT_TRUE(contacts.empty());

    // A sphere wider than the tube, centred on the curve, pokes through the
    // wall all round.
    ASSERT_TRUE(sphere_mesh_contact(track, {-20000, 0, 20000}, 500.0f, contacts, 0, nullptr));
    const TrackContact& contact = contacts[0];
    // The centre lies on the curve itself, so its offset gives no direction. Normal and point must
    // still be finite, and clearance is the full 440.
    EXPECT_TRUE(std::isfinite(contact.normal.x) && std::isfinite(contact.point.x));
    EXPECT_NEAR(contact.clearance, 440.0f, 1e-2f);
}

}  // namespace
