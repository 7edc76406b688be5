#include "quellario/track/collisionsystem.h"

#include "fakephysicalobject.h"

#include "vexlor/assertion.h"
#include "vexlor/fastsqrt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using test::FakeBody;
using vlx::Vector3;

namespace {

void expect_vec(const Vector3& v, const Vector3& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, want.x, tolerance);
    EXPECT_NEAR(v.y, want.y, tolerance);
    EXPECT_NEAR(v.z, want.z, tolerance);
}

CollisionBox box_at(const Vector3& centre, const Vector3& half_extents, float axis_scale = 1.0f)
{
    CollisionBox box;
    box.transform = vlx::Matrix4::identity();
    for (int k = 0; k < 3; ++k)
        box.transform.set_row(k, box.transform.row(k) * axis_scale);
    box.transform.set_translation(centre);
    box.half_extents = half_extents;
    return box;
}

class CollisionSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vlx::build_sqrt_table(); }

    CollisionSystem system;
    FakeBody track;   // owns the fixed volumes and never accepts
};

TEST_F(CollisionSystemTest, RegistrationNumbersVolumesInCallOrderAcrossKinds)
{
    FakeBody body;
    EXPECT_EQ(system.add_sphere(&body, CollisionSphere{{1, 2, 3}, 4}, 7), 0);
    EXPECT_EQ(system.add_volume(&track, box_at({}, {1, 1, 1}), 9), 1);
    EXPECT_EQ(system.add_sphere(&track, CollisionSphere{{}, 1}, 8), 2);
    EXPECT_EQ(system.volume(1).type, VolumeInfo::OBB);
    EXPECT_EQ(system.volume(1).index, 0);
    EXPECT_EQ(system.volume(2).index, 1);
    EXPECT_EQ(system.volume(2).tag, 8);
    expect_vec(system.sphere(0).centre, {1, 2, 3});

    try {
        system.set_sphere(1, {0, 0, 0});
        FAIL() << "a box was given a motion";
    } catch (const vlx::AssertionException& e) {
        EXPECT_EQ(e.expression(), "_volume_info[index].type == SPHERE");
    }
    EXPECT_THROW(system.set_sphere(3, {}), vlx::AssertionException);
}

TEST_F(CollisionSystemTest, OwnersArePreparedOnceEachInRegistrationOrder)
{
    std::vector<const FakeBody*> journal;
    FakeBody second, first;   // declared so that their addresses do not follow registration
    first.journal = &journal;
    second.journal = &journal;
    first.add(system, {0, 0, 0}, 1, 0, {});
    second.add(system, {10, 0, 0}, 1, 0, {});
    first.add(system, {20, 0, 0}, 1, 1, {});
    system.step(0.02f);
    EXPECT_EQ(journal, (std::vector<const FakeBody*>{&first, &second}));
}

// Sphere A moves, sphere B moves or stands; nobody accepts, so the step is
// one pass and A's owner hears of every contact of the pair (twice when both
// move: each sphere's sweep finds it).
TEST_F(CollisionSystemTest, SphereSweepsFindTheFractionsOfTouching)
{
    struct Seen {
        float time;
        bool leaving;
    };
    struct Case {
        const char* what;
        Vector3 a, va, b, vb;
        std::vector<Seen> seen;   // A's calls in time order
    };
    const std::vector<Case> cases{
        {"touching at the start, closing in", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {}, {{0.0f, false}}},
        {"touching exactly at the end", {-2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {}, {{1.0f, false}}},
        {"passing through", {-4, 0, 0}, {8, 0, 0}, {0, 0, 0}, {}, {{0.25f, false}, {0.75f, true}}},
        {"overlapping at the start, moving away", {0, 0, 0}, {-2, 0, 0}, {1, 0, 0}, {}, {{0.5f, true}}},
        {"same motion while overlapping", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {}},
        {"head on, both moving: found from both sides", {-4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {-4, 0, 0},
         {{0.75f, false}, {0.75f, false}}},
        {"passing beside", {-4, 3, 0}, {8, 0, 0}, {0, 0, 0}, {}, {}},
        {"standing still", {0, 0, 0}, {}, {1, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionSystem sys;
        FakeBody a, b;
        a.add(sys, c.a, 1, 0, c.va);
        if (length_squared(c.vb) > 0.0f)
            b.add(sys, c.b, 1, 0, c.vb);
        else
            sys.add_sphere(&b, CollisionSphere{c.b, 1}, 0);   // never announced: stands
        sys.step(1.0f);
        ASSERT_EQ(a.calls.size(), c.seen.size());
        EXPECT_EQ(b.calls.size(), c.seen.size());
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            EXPECT_EQ(a.calls[i].time, c.seen[i].time);
            EXPECT_EQ(a.calls[i].leaving, c.seen[i].leaving);
        }
        // Nobody accepted: both spheres went all the way.
        expect_vec(sys.sphere(0).centre, c.a + c.va);
        expect_vec(sys.sphere(1).centre, c.b + c.vb);
        EXPECT_EQ(a.prepared.size(), 1u);
    }
}

TEST_F(CollisionSystemTest, SphereContactPointsLieOnTheMoverTowardsTheOther)
{
    FakeBody a, b;
    a.add(system, {-4, 0, 0}, 1, 5, {8, 0, 0});
    system.add_sphere(&b, CollisionSphere{{0, 0, 0}, 1}, 6);
    system.step(1.0f);
    ASSERT_EQ(a.calls.size(), 2u);
    const FakeBody::Call& enter = a.calls[0];
    expect_vec(enter.normal, {-1, 0, 0});   // from B towards A
    expect_vec(enter.point, {-1, 0, 0});
    EXPECT_EQ(enter.own_tag, 5);
    EXPECT_EQ(enter.other_tag, 6);
    EXPECT_EQ(b.calls[0].own_tag, 6);
    EXPECT_EQ(b.calls[0].other_tag, 5);
    expect_vec(b.calls[0].normal, {-1, 0, 0});   // the same contact, told to both sides
}

// A unit box about the origin; a sphere of radius 1 moves for one second.
struct BoxCase {
    const char* what;
    Vector3 start, velocity;
    float axis_scale;
    bool enters;
    float time;             // of the entering contact
    Vector3 point, normal;
    // The entering contact's feature: the sphere's centre at `time` lies
    // its radius from this point (a corner, or on an edge), unless NaN.
    Vector3 feature;
};

TEST_F(CollisionSystemTest, BoxSweepsFindFaceEdgeAndCornerAtTheirOwnMoment)
{
    const float nan = std::nanf("");
    const float corner_x = -1.0f - std::sqrt(1.0f - 0.72f);   // the centre one radius from (-1, 1, 1)
    const std::vector<BoxCase> cases{
        {"face", {-4, 0, 0}, {8, 0, 0}, 1, true, 0.25f, {-1, 0, 0}, {-1, 0, 0}, {nan, 0, 0}},
        {"face of a box with unnormalised axes", {-4, 0, 0}, {8, 0, 0}, 5, true, 0.25f, {-1, 0, 0}, {-1, 0, 0},
         {nan, 0, 0}},
        // Both start inside the box's slabs grown by the radius, so the
        // slab entry lies before the motion; the feature is met later.
        {"edge", {-1.9f, 0, 1.6f}, {0.5f, 0, 0}, 1, true, 0.2f, {-1.8f, 0, 1.6f}, {-0.8f, 0, 0.6f}, {-1, 0, 1}},
        {"corner", {-1.9f, 1.6f, 1.6f}, {0.5f, 0, 0}, 1, true, (corner_x + 1.9f) / 0.5f, {corner_x, 1.6f, 1.6f},
         vlx::normalized(Vector3{corner_x + 1, 0.6f, 0.6f}), {-1, 1, 1}},
        {"not moving", {-2, 0, 0}, {}, 1, false, 0, {}, {}, {}},
        {"passing beside an edge", {-4, 3, 0}, {8, 0, 0}, 1, false, 0, {}, {}, {}},
        {"grazing an edge: a tangent is no contact", {-4, 0, 2}, {8, 0, 0}, 1, false, 0, {}, {}, {}},
        {"box out of reach", {-10, 0, 0}, {2, 0, 0}, 1, false, 0, {}, {}, {}},
        // Already past the box along y when the step begins: its slab
        // interval ends before the motion, though the edge's line lies ahead.
        {"box left behind", {-1.95f, 2.1f, 1.5f}, {0.5f, 20, 0}, 1, false, 0, {}, {}, {}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionSystem sys;
        FakeBody body, fixed;
        sys.add_volume(&fixed, box_at({}, {1, 1, 1}, c.axis_scale), 3);
        body.add(sys, c.start, 1, 0, c.velocity);
        sys.step(1.0f);
        const auto enter = std::find_if(body.calls.begin(), body.calls.end(),
                                        [](const FakeBody::Call& call) { return !call.leaving; });
        ASSERT_EQ(enter != body.calls.end(), c.enters);
        EXPECT_EQ(fixed.calls.size(), body.calls.size());
        for (const FakeBody::Call& call : body.calls) {
            EXPECT_GE(call.time, 0.0f);
            EXPECT_LE(call.time, 1.0f);
        }
        if (!c.enters)
            continue;
        EXPECT_NEAR(enter->time, c.time, 1e-4f);
        expect_vec(enter->point, c.point);
        expect_vec(enter->normal, c.normal);
        EXPECT_EQ(enter->other_tag, 3);
        if (!std::isnan(c.feature.x)) {
            EXPECT_NEAR(vlx::length(c.start + enter->time * c.velocity - c.feature), 1.0f, 1e-4f);
        }
    }
}

TEST_F(CollisionSystemTest, LeavingABoxIsReportedAtTheFaceItLeavesThrough)
{
    FakeBody body;
    system.add_volume(&track, box_at({}, {1, 1, 1}), 3);
    body.add(system, {4, 0, 0}, 1, 0, {-8, 0, 0});
    system.step(1.0f);
    ASSERT_EQ(body.calls.size(), 2u);
    const FakeBody::Call& leave = body.calls[1];
    EXPECT_TRUE(leave.leaving);
    EXPECT_EQ(leave.time, 0.75f);
    expect_vec(leave.normal, {-1, 0, 0});
    expect_vec(leave.point, {-1, 0, 0});
    expect_vec(body.calls[0].normal, {1, 0, 0});
}

TEST_F(CollisionSystemTest, AcceptedContactStopsEverySphereAndOnlyTheAcceptorMovesOn)
{
    system.add_volume(&track, box_at({0, 0, 0}, {1, 1, 1}), 1);
    system.add_volume(&track, box_at({1, 10, 0}, {1, 1, 1}), 2);
    FakeBody hitter, bystander;
    hitter.accepts = [](const FakeBody::Call& call) { return !call.leaving; };
    hitter.add(system, {-4, 0, 0}, 1, 0, {16, 0, 0});    // meets box 1 at a quarter of the step
    hitter.add(system, {-4, 10, 0}, 1, 1, {16, 0, 0});   // would meet box 2 at 3/8
    bystander.add(system, {-4, -10, 0}, 1, 0, {16, 0, 0});

    system.step(0.5f);

    ASSERT_EQ(hitter.calls.size(), 1u);   // the second sphere's pending contact is obsolete
    EXPECT_FLOAT_EQ(hitter.calls[0].time, 0.125f);
    EXPECT_EQ(hitter.calls[0].other_tag, 1);
    EXPECT_EQ(hitter.prepared, (std::vector<float>{0.5f, 0.375f}));
    EXPECT_EQ(bystander.prepared, (std::vector<float>{0.5f}));
    EXPECT_TRUE(bystander.calls.empty());
    expect_vec(system.sphere(hitter.volumes[0]).centre, {-2, 0, 0});
    expect_vec(system.sphere(hitter.volumes[1]).centre, {-2, 10, 0});
    expect_vec(system.sphere(bystander.volumes[0]).centre, {-2, -10, 0});   // stopped at the same moment
    EXPECT_EQ(track.calls.size(), 1u);
}

// Spheres that start within a box's grown slabs meet an edge or a corner
// later in the motion: accepting such a contact stops them there, never
// behind where they started, and the time left only shrinks.
TEST_F(CollisionSystemTest, AcceptedEdgeAndCornerContactsNeverMoveSpheresBack)
{
    const Vector3 starts[] = {{-1.9f, 0, 1.6f}, {-1.9f, 1.6f, 1.6f}};
    for (const Vector3& start : starts) {
        CollisionSystem sys;
        FakeBody body, fixed;
        body.accepts = [](const FakeBody::Call&) { return true; };
        sys.add_volume(&fixed, box_at({}, {1, 1, 1}), 3);
        body.add(sys, start, 1, 0, {0.5f, 0, 0});
        sys.step(1.0f);
        ASSERT_EQ(body.calls.size(), 1u);
        const float time = body.calls[0].time;
        EXPECT_GT(time, 0.0f);
        ASSERT_EQ(body.prepared.size(), 2u);
        EXPECT_NEAR(body.prepared[1], 1.0f - time, 1e-6f);
        const Vector3 centre = sys.sphere(body.volumes[0]).centre;
        EXPECT_GT(centre.x, start.x);
        EXPECT_NEAR(centre.x, start.x + 0.5f * time, 1e-5f);
    }
}

TEST_F(CollisionSystemTest, AStepEndsAfterThirtyAcceptedContacts)
{
    FakeBody body;
    body.accepts = [](const FakeBody::Call& call) { return !call.leaving; };
    body.stop_when_accepting = false;   // keeps pushing into the face it touches
    system.add_volume(&track, box_at({}, {1, 1, 1}), 3);
    body.add(system, {-2, 0, 0}, 1, 0, {1, 0, 0});

    system.step(1.0f);
    EXPECT_EQ(body.calls.size(), std::size_t(CollisionSystem::kMaxPasses));
    EXPECT_EQ(body.prepared.size(), std::size_t(CollisionSystem::kMaxPasses) + 1);
    expect_vec(system.sphere(body.volumes[0]).centre, {-2, 0, 0});

    // The next step starts where the last pass left the sphere.
    body.accepts = nullptr;
    system.step(1.0f);
    expect_vec(system.sphere(body.volumes[0]).centre, {-1, 0, 0});
}

TEST_F(CollisionSystemTest, SetPositionPlacesWithoutContactAndTheNextSearchStartsThere)
{
    FakeBody body;
    system.add_volume(&track, box_at({}, {1, 1, 1}), 3);
    body.add(system, {-4, 0, 0}, 1, 0, {1, 0, 0});
    system.set_position(body.volumes[0], {-4, 0, 0.5f});
    system.set_position(body.volumes[0], {2.5f, 0, 0});   // jumps across the box
    EXPECT_TRUE(body.calls.empty());
    system.step(1.0f);
    EXPECT_TRUE(body.calls.empty());   // moves on away from the box
    expect_vec(system.sphere(body.volumes[0]).centre, {3.5f, 0, 0});
}

}  // namespace
