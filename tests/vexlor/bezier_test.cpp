/*
 * Tests `BezierPath` and `BezierGroup`. A path chains cubic segments that share end points, so n
 * segments use 3n + 1 points. The parameter u runs one unit per segment and wraps modulo the
 * segment count. `measure` fills cumulative lengths. The searches find the closest point either
 * over the whole path or near a previous result, counting seam crossings in `wraps`. A group picks
 * among its paths and is checked through a stream round trip and damaged path data.
 */
#include "vexlor/bezier.h"

#include "scenestream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using vlx::BezierGroup;
using vlx::BezierPath;
using vlx::SearchResult;
using vlx::Vector3;

namespace {

void expect_vec(const Vector3& v, const Vector3& want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, want.x, tolerance);
    EXPECT_NEAR(v.y, want.y, tolerance);
    EXPECT_NEAR(v.z, want.z, tolerance);
}

bool finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// `measure` runs after the points are set, so `lengths` and `total_length` are filled before any
// test reads them.
BezierPath path_of(std::vector<Vector3> points)
{
    BezierPath path;
    path.points = std::move(points);
    path.measure();
    return path;
}

// Two segments: an arch up from the origin to (4, 0, 0) and one back below.
BezierPath arches()
{
    // Seven points make (7 - 1) / 3 = 2 segments. At u = 0.5 the first arch gives (0 + 3·1 + 3·3 +
    // 4) / 8 = 2 in x and (3·2 + 3·2) / 8 = 1.5 in y.
    return path_of({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {3, -2, 0}, {1, -2, 0}, {0, 0, 0}});
}

// A closed, wavy loop of `segments` segments about the origin, of radius
// about `radius`, with handles from neighbouring joints (Catmull-Rom).
BezierPath wavy_loop(int segments, float radius)
{
    // The index folds into [0, segments), so the neighbours i - 1 and i + 2 used for the handles
    // wrap around the loop. The radius varies by 20% with sin(3a) and the height by 5 with
    // sin(2a).
    auto joint = [&](int i) {
        const float a = 6.2831853f * float((i % segments + segments) % segments) / float(segments);
        const float r = radius * (1.0f + 0.2f * std::sin(3.0f * a));
        return Vector3{r * std::cos(a), 5.0f * std::sin(2.0f * a), r * std::sin(a)};
    };
    std::vector<Vector3> points;
    for (int i = 0; i < segments; ++i) {
        points.push_back(joint(i));
        // Each handle sits a sixth of the neighbouring-joint difference from its joint.
        points.push_back(joint(i) + (joint(i + 1) - joint(i - 1)) * (1.0f / 6.0f));
        points.push_back(joint(i + 1) - (joint(i + 2) - joint(i)) * (1.0f / 6.0f));
    }
    // Repeating the first point closes the loop, so the last segment ends where the first begins.
    points.push_back(points.front());
    return path_of(points);
}

// The oracle: the smallest squared distance over fine samples of the curve.
float brute_force_dist_sq(const BezierPath& path, const Vector3& q)
{
    // Samples u evenly over [0, m]; for 12 segments that is a step of 0.0003. It returns a squared
    // distance.
    const int samples = 40000;
    const float m = float(path.segment_count());
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i <= samples; ++i)
        best = std::min(best, vlx::length_squared(path.position(m * float(i) / samples) - q));
    return best;
}

// A point beside the curve at u, off to the side in the ground plane.
Vector3 beside(const BezierPath& path, float u, float offset)
{
    // The tangent crossed with up gives a horizontal direction at right angles to the curve.
    const Vector3 side = vlx::normalized(vlx::cross(path.tangent(u), Vector3{0, 1, 0}));
    return path.position(u) + side * offset;
}

// Parameter distance on the loop, across the seam.
float loop_gap(float a, float b, float m)
{
    // For example, a = 11.9, b = 0.2 and m = 12 give d = 11.7 and a gap of min(11.7, 0.3) = 0.3.
    const float d = std::fabs(std::fmod(a - b, m));
    return std::min(d, m - d);
}

}  // namespace

TEST(BezierPath, PositionTangentAndCurvatureAtParameters)
{
    const BezierPath path = arches();
    const struct {
        float u;
        Vector3 position;
    } cases[] = {
        {0.0f, {0, 0, 0}},   {0.5f, {2, 1.5f, 0}},  {1.0f, {4, 0, 0}},
        {1.5f, {2, -1.5f, 0}}, {2.0f, {0, 0, 0}},    // u = m is t = 0 in segment 0
        {2.5f, {2, 1.5f, 0}},  {-0.5f, {2, -1.5f, 0}}, {-2.5f, {2, -1.5f, 0}},
        {-1.0f, {4, 0, 0}},    {40.5f, {2, 1.5f, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.u);
        expect_vec(path.position(k.u), k.position);
    }
    for (float u : {0.1f, 0.75f, 1.3f}) {
        expect_vec(path.position(u + 2.0f), path.position(u));
        expect_vec(path.position(u - 2.0f), path.position(u), 1e-4f);
    }
    expect_vec(path.position(-0.25f), path.position(1.75f));
    // B'(0.5) = 0.75(P1 - P0) + 1.5(P2 - P1) + 0.75(P3 - P2). For the first arch that is 0.75(1,
    // 2) + 1.5(2, 0) + 0.75(1, -2) = (4.5, 0, 0).
    expect_vec(path.tangent(0.5f), {4.5f, 0, 0});
    expect_vec(path.tangent(1.5f), {-4.5f, 0, 0});
    // B''(0.5) = 3(P2 - 2P1 + P0) + 3(P3 - 2P2 + P1) = 3(1, -2) + 3(-1, -2) = (0, -12, 0).
    expect_vec(path.second_derivative(0.5f), {0, -12, 0});
    expect_vec(path.second_derivative(1.5f), {0, 12, 0});
    // Values out of float's integer range or not numbers still land on the curve.
    for (float u : {3e9f, -3e9f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_TRUE(finite(path.position(u))) << u;
}

// `lengths` has one entry per joint, starting at 0, and `total_length` equals the last one. In the
// single-segment case x(t) = 12t(1 - t) turns at t = 0.5, which is one of the eight chord ends, so
// the chords sum to exactly 3 + 3 = 6. An unmeasured path reports -1.
TEST(BezierPath, MeasureSumsEightChordsPerSegment)
{
    const struct {
        const char* what;
        std::vector<Vector3> points;
        std::vector<float> lengths;
    } cases[] = {
        {"out and back in one segment", {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 0, 0}}, {0, 6}},
        {"zero length", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 0}},
        {"out and back in two segments",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 3, 6}},
    };
    for (const auto& k : cases) {
        const BezierPath path = path_of(k.points);
        ASSERT_EQ(path.lengths.size(), k.lengths.size()) << k.what;
        for (std::size_t i = 0; i < k.lengths.size(); ++i)
            EXPECT_NEAR(path.lengths[i], k.lengths[i], 1e-5f) << k.what << " " << i;
        EXPECT_EQ(path.total_length, path.lengths.back()) << k.what;
    }
    EXPECT_EQ(BezierPath().total_length, -1.0f);
}

// The projection is clamped to the chord. `at_end` reports a clamp, and `at_start` then tells
// which end. For (-2, 1, 0) the projection falls before a, giving a distance of 4 + 1 = 5 to a.
// `at_start` is set only for clamped points, so it is checked only then.
TEST(BezierPath, ChordClosestPoint)
{
    const Vector3 a{0, 0, 0}, b{10, 0, 0};
    const struct {
        Vector3 q, point;
        float dist_sq;
        bool at_end, at_start;
    } cases[] = {
        {{4, 3, 0}, {4, 0, 0}, 9, false, false},
        {{-2, 1, 0}, {0, 0, 0}, 5, true, true},
        {{12, 0, 1}, {10, 0, 0}, 5, true, false},
    };
    for (const auto& k : cases) {
        float d = -1;
        Vector3 p;
        bool at_end = true, at_start = false;
        BezierPath::closest_on_segment(k.q, a, b, &d, &p, &at_end, &at_start);
        expect_vec(p, k.point);
        EXPECT_FLOAT_EQ(d, k.dist_sq);
        EXPECT_EQ(at_end, k.at_end);
        if (at_end) {
            EXPECT_EQ(at_start, k.at_start);
        }
    }
    // A chord of no length answers its start.
    float d = 0;
    Vector3 p;
    bool at_end = false, at_start = false;
    // Both ends coincide, so the answer is that point: (1, 1, 1) to (2, 2, 2) is 3 squared.
    BezierPath::closest_on_segment({1, 1, 1}, {2, 2, 2}, {2, 2, 2}, &d, &p, &at_end, &at_start);
    EXPECT_FLOAT_EQ(d, 3.0f);
    EXPECT_TRUE(at_end && at_start);
}

// Twenty-four queries run along the loop, offset 1 to 7 units to alternating sides and raised 0 to
// 2. The full search must match the sampled oracle in distance within 0.02, and `param` must map
// to the returned point within 0.1 of u measured across the seam.
TEST(BezierPath, FullSearchMatchesBruteForceAroundAClosedTrack)
{
    const BezierPath track = wavy_loop(12, 100.0f);
    const float m = 12.0f;
    for (int i = 0; i < 24; ++i) {
        const float u = 0.13f + 0.5f * float(i);
        const Vector3 q = beside(track, u, (i % 2 ? -1.0f : 1.0f) * float(1 + i % 7)) + Vector3{0, float(i % 3), 0};
        SCOPED_TRACE(u);
        float dist_sq = -1, param = -1;
        Vector3 point;
        bool at_end = true;
        track.find_closest(q, &dist_sq, &point, &at_end, &param);
        const float oracle = brute_force_dist_sq(track, q);
        EXPECT_NEAR(std::sqrt(dist_sq), std::sqrt(oracle), 0.02f);
        expect_vec(track.position(param), point, 0.02f);
        EXPECT_LT(loop_gap(param, u, m), 0.1f);
    }
    // A query on a joint's control point gives that joint's parameter.
    float param = -1;
    // Each segment takes three points, so `points[9]` starts segment 3. Null output pointers are
    // accepted.
    track.find_closest(track.points[9], nullptr, nullptr, nullptr, &param);
    EXPECT_LT(loop_gap(param, 3.0f, m), 1e-3f);
}

// A full search (1) starts the count at zero, and later frames search only near the previous
// result. The same `SearchResult` is passed as both previous and result. 428 frames move s about
// 29.96. Forward from 0.2 that crosses the seam at 12 and 24, giving -2; backward it crosses 0,
// -12 and -24, giving 3.
TEST(BezierPath, TrackingFollowsAMovingPointAcrossTheSeam)
{
    const BezierPath track = wavy_loop(12, 100.0f);
    const float m = 12.0f;
    for (float speed : {0.07f, -0.07f}) {
        SCOPED_TRACE(speed);
        float s = 0.2f;
        SearchResult state;
        track.find_closest_near(beside(track, s, 2.0f), 1, state, state);
        EXPECT_EQ(state.wraps, 0);
        const int frames = int(2.5f * m / std::fabs(speed));
        for (int frame = 0; frame < frames; ++frame) {
            s += speed;
            track.find_closest_near(beside(track, s, 2.0f), 0, state, state);
            ASSERT_GE(state.param, 0.0f);
            ASSERT_LE(state.param, m);
            // Unwrapped, the parameter follows the point: each wrap forward
            // past the end takes 1 from wraps, each backward past 0 adds 1.
            ASSERT_NEAR(state.param - float(state.wraps) * m, s, 0.01f) << frame;
            ASSERT_NEAR(state.dist_sq, 4.0f, 0.05f);
        }
        EXPECT_EQ(state.wraps, speed > 0 ? -2 : 3);
    }
}

TEST(BezierPath, NearSearchFoldsTheParameterAtTheSeam)
{
    const BezierPath track = wavy_loop(12, 100.0f);
    const struct {
        float previous, target;
        int wraps;
    } cases[] = {
        {11.9f, 0.2f, -1},   // forward over the end
        {0.1f, 11.8f, 1},    // backward over the start
        {6.0f, 6.5f, 0},
    };
    // `wraps` is carried over from the previous result: 5 becomes 4 forward over the end, 6
    // backward over the start, and stays 5 otherwise.
    for (const auto& k : cases) {
        SearchResult previous;
        previous.param = k.previous;
        previous.wraps = 5;
        SearchResult result;
        track.find_closest_near(track.position(k.target), 0, previous, result);
        EXPECT_NEAR(result.param, k.target, 1e-3f) << k.previous;
        EXPECT_EQ(result.wraps, 5 + k.wraps) << k.previous;
    }
}

TEST(BezierPath, NearSearchStaysInsideItsWindow)
{
    const BezierPath track = wavy_loop(16, 100.0f);
    SearchResult previous;   // at parameter 0
    SearchResult result;
    // The true closest point lies 8 units away: the answer is the best within 5.
    track.find_closest_near(track.position(8.0f), 0, previous, result);
    EXPECT_GT(loop_gap(result.param, 8.0f, 16.0f), 1.5f);
    EXPECT_GT(result.dist_sq, 1.0f);

    // A previous result that is no number gets a full search.
    previous.param = std::nanf("");
    track.find_closest_near(track.position(8.0f), 0, previous, result);
    EXPECT_NEAR(result.param, 8.0f, 1e-3f);
    previous.param = 1e30f;
    track.find_closest_near(track.position(3.0f), 0, previous, result);
    EXPECT_NEAR(result.param, 3.0f, 1e-3f);
}

// One segment of zero length. Every distance is measured to its only point: (8, 9, 5) gives 9 + 16
// = 25, and (1, 2, 3) gives 16 + 9 + 4 = 29. The parameter stays finite in [0, 1] for both the
// full and the near search, and the tangent is the zero vector.
TEST(BezierPath, ZeroLengthLoopGivesNumbers)
{
    const BezierPath dot = path_of({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
    EXPECT_EQ(dot.total_length, 0.0f);
    float dist_sq = -1, param = -1;
    Vector3 point;
    dot.find_closest({8, 9, 5}, &dist_sq, &point, nullptr, &param);
    EXPECT_FLOAT_EQ(dist_sq, 25.0f);
    expect_vec(point, {5, 5, 5});
    EXPECT_TRUE(std::isfinite(param));

    SearchResult state;
    for (int full : {1, 0, 0}) {
        dot.find_closest_near({1, 2, 3}, full, state, state);
        EXPECT_TRUE(std::isfinite(state.param));
        EXPECT_GE(state.param, 0.0f);
        EXPECT_LE(state.param, 1.0f);
        EXPECT_NEAR(state.dist_sq, 29.0f, 1e-4f);
    }
    expect_vec(dot.tangent(0.3f), {0, 0, 0});
}

TEST(BezierGroup, GroupSearchesPickTheNearestPathAndKeepTheEarlierOnTies)
{
    BezierGroup group;
    EXPECT_EQ(group.dirty, 0xFFFFFFFFu);
    EXPECT_EQ(group.class_id(), 0x46BC4278u);
    group.paths.push_back(wavy_loop(8, 100.0f));
    // Paths 0 and 1 are identical, so each query on them is a tie, which goes to the lower index.
    group.paths.push_back(wavy_loop(8, 100.0f));   // the same line: ties
    group.paths.push_back(wavy_loop(8, 50.0f));

    int path = -1;
    float param = -1;
    group.find_closest(group.paths[0].position(2.5f), nullptr, nullptr, nullptr, &param, &path);
    EXPECT_EQ(path, 0);
    EXPECT_NEAR(param, 2.5f, 1e-3f);
    group.find_closest(group.paths[2].position(1.5f), nullptr, nullptr, nullptr, nullptr, &path);
    EXPECT_EQ(path, 2);

    SearchResult state;
    state.wraps = 4;
    // A full search restarts `wraps` at 0. Moving from 7.9 to 0.3 on the eight-segment loop then
    // crosses the end forward, giving -1.
    group.track_closest(group.paths[2].position(7.9f), 1, state, state);
    EXPECT_EQ(state.path, 2);
    EXPECT_EQ(state.wraps, 0);   // a full search restarts the count
    group.track_closest(group.paths[2].position(0.3f), 0, state, state);
    EXPECT_EQ(state.path, 2);
    EXPECT_EQ(state.wraps, -1);
    EXPECT_NEAR(state.param, 0.3f, 1e-3f);

    // A path index past the end uses the last path.
    expect_vec(group.position(1.25f, 99), group.paths[2].position(1.25f));
    expect_vec(group.tangent(1.25f, 3), group.paths[2].tangent(1.25f));
    expect_vec(group.second_derivative(0.5f, 1), group.paths[1].second_derivative(0.5f));
    // A tracked path index that is out of range gets a full search.
    state.path = 7;
    group.track_closest(group.paths[0].position(4.0f), 0, state, state);
    EXPECT_EQ(state.path, 0);
}

namespace {

// Wraps the path bytes after a node payload named "line" into one `BezierGroup` object record.
scenetest::Bytes group_stream(const scenetest::Bytes& paths_part)
{
    scenetest::Writer payload;
    payload.append(scenetest::node_payload("line", 0, 0, 0, 0)).append(paths_part);
    return scenetest::make_stream({{BezierGroup::kClassId, 1, payload.bytes}});
}

// Lets `load_stream` create a `BezierGroup` from `kClassId`.
void register_group()
{
    vlx::ObjectFactory::instance().register_class(BezierGroup::kClassId, vlx::create_object<BezierGroup>);
}

}  // namespace

// Points must come back bit for bit, and the lengths and total must equal those that `measure`
// gave before saving.
TEST(BezierGroupStream, RoundTripMeasuresEveryPath)
{
    register_group();
    auto* group = new BezierGroup;
    group->set_name("racing line");
    group->paths.push_back(arches());
    group->paths.push_back(wavy_loop(5, 30.0f));
    const std::vector<BezierPath> paths = group->paths;
    const scenetest::Bytes bytes = scenetest::save_stream({group});

    vlx::ObjectDatabase database;
    scenetest::load_stream(bytes, database);
    auto* loaded = dynamic_cast<BezierGroup*>(database[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "racing line");
    ASSERT_EQ(loaded->paths.size(), 2u);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        ASSERT_EQ(loaded->paths[k].points.size(), paths[k].points.size());
        for (std::size_t i = 0; i < paths[k].points.size(); ++i)
            expect_vec(loaded->paths[k].points[i], paths[k].points[i], 0.0f);
        EXPECT_EQ(loaded->paths[k].lengths, paths[k].lengths);
        EXPECT_EQ(loaded->paths[k].total_length, paths[k].total_length);
    }
}

// Path data is an i32 path count, then for each path an i32 point count and three floats per
// point. A count that is zero, negative, under four points or beyond the bytes present must throw
// `runtime_error` and add nothing to the database.
TEST(BezierGroupStream, BadPathCountsAreRefusedBeforeAllocating)
{
    register_group();
    auto points = [](scenetest::Writer& w, int n) {
        for (int i = 0; i < n; ++i)
            w.f32(float(i)).f32(0).f32(0);
        return w;
    };
    const struct {
        const char* what;
        scenetest::Bytes part;
    } cases[] = {
        {"no paths", scenetest::Writer().i32(0).bytes},
        {"negative path count", scenetest::Writer().i32(-1).bytes},
        {"huge path count", [&] { scenetest::Writer w; w.i32(0x7FFFFFFF).i32(4); return points(w, 4).bytes; }()},
        {"path count past the data", [&] { scenetest::Writer w; w.i32(2).i32(4); return points(w, 4).bytes; }()},
        {"three points", [&] { scenetest::Writer w; w.i32(1).i32(3); return points(w, 3).bytes; }()},
        {"no points", scenetest::Writer().i32(1).i32(0).bytes},
        {"negative point count", [&] { scenetest::Writer w; w.i32(1).i32(-5); return points(w, 4).bytes; }()},
        {"huge point count", [&] { scenetest::Writer w; w.i32(1).i32(0x10000000); return points(w, 4).bytes; }()},
        {"points cut short", [&] { scenetest::Writer w; w.i32(1).i32(5); return points(w, 4).bytes; }()},
        {"no path count", {}},
    };
    for (const auto& k : cases) {
        vlx::ObjectDatabase database;
        EXPECT_THROW(scenetest::load_stream(group_stream(k.part), database), std::runtime_error) << k.what;
        EXPECT_EQ(database.size(), 0u) << k.what;
    }

    // The smallest sound group: one path of one segment; a fifth point is carried along.
    for (int n : {4, 5}) {
        scenetest::Writer w;
        w.i32(1).i32(n);
        vlx::ObjectDatabase database;
        scenetest::load_stream(group_stream(points(w, n).bytes), database);
        auto* group = dynamic_cast<BezierGroup*>(database[0]);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->paths[0].points.size(), std::size_t(n));
        EXPECT_EQ(group->paths[0].segment_count(), 1);
        EXPECT_EQ(group->paths[0].lengths.size(), 2u);
    }
}
