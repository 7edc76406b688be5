/*
 * Evaluates piecewise cubic Bezier paths, finds the point of a path nearest a given point, and
 * loads and saves groups of such paths. Segment i uses control points 3i to 3i+3, shared with its
 * neighbours, and a float parameter picks a segment by its integer part, wrapping with the segment
 * count. Nearest-point queries sample the curve as chords and narrow a window over 16 passes in
 * refine. find_closest_near and track_closest restart from a previous result and fold its
 * parameter back into range, counting the folds in wraps.
 */
#include "vexlor/bezier.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace vlx {

namespace {

// Each pass after the first halves the window, so the last window is about one or two first-pass
// chords divided by 2^15.
constexpr int kPasses = 16;
// The near search samples the previous parameter plus or minus 5 in 20 chords, one every 0.5 of a
// parameter unit.
constexpr int kNearSteps = 20;
constexpr float kNearWindow = 5.0f;
constexpr std::uint32_t kPointBytes = 12;
constexpr std::uint32_t kMinPoints = 4;   // one whole segment
// Beyond this a float parameter cannot resolve a search window; such a
// previous result is treated as lost and a full search runs instead.
constexpr float kMaxTrackedParam = 16777216.0f;

struct SegmentPoint {
    int segment;
    float t;
};

// Splits parameter u into a segment of m and the parameter t within it; u
// wraps with period m and a negative u counts back from the end, so -0.25
// is t = 0.75 in segment m - 1 and u = m is t = 0 in segment 0.
SegmentPoint segment_of(float u, int m)
{
    // A NaN or infinite parameter evaluates as 0, the start of segment 0.
    if (!std::isfinite(u))
        u = 0.0f;
    else if (std::fabs(u) >= 2147483520.0f)   // trunc would overflow int
        u = std::fmod(u, static_cast<float>(m));
    const int l = static_cast<int>(u);
    if (u >= 0.0f)
        return {l % m, u - static_cast<float>(l)};
    // The conversion truncates toward zero, so u = -1.25 with m = 3 gives l = -1, segment 1 and t
    // = 0.75. An exact negative multiple such as u = -3 gives segment 2 with t = 1.
    return {m + (l % m) - 1, u - static_cast<float>(l) + 1.0f};
}

Vector3 weigh(const Vector3* p, float w0, float w1, float w2, float w3)
{
    // The weights apply to a segment's four consecutive control points; callers pass the cubic
    // Bernstein weights or their derivatives.
    return p[0] * w0 + p[1] * w1 + p[2] * w2 + p[3] * w3;
}

Vector3 read_point(Archive& archive)
{
    float xyz[3];
    // On a short read checked_read zeroes the rest, so missing coordinates come back as 0.
    archive.checked_read(xyz, sizeof xyz);
    return Vector3{xyz[0], xyz[1], xyz[2]};
}

// The refining chord search shared by the full and the near search: 16
// passes over [lo, hi], the first with `steps` chords, each following pass
// over the neighbourhood of the best chord of the one before.
struct ChordSearch {
    float dist_sq;
    Vector3 point;
    bool at_end;
    float param;
};

// Hands a search's result to the out-parameters the caller asked for.
void store(const ChordSearch& found, float* dist_sq, Vector3* point, bool* at_end, float* param)
{
    if (dist_sq)
        *dist_sq = found.dist_sq;
    if (point)
        *point = found.point;
    if (at_end)
        *at_end = found.at_end;
    if (param)
        *param = found.param;
}

ChordSearch refine(const BezierPath& path, const Vector3& q, float lo, float hi, int steps,
                   ChordSearch found)
{
    for (int pass = 0; pass < kPasses; ++pass) {
        Vector3 previous = path.position(lo);
        const float span = hi - lo;
        bool have = false;
        int best = 0;
        for (int j = 1; j <= steps; ++j) {
            const Vector3 current = path.position(lo + static_cast<float>(j) * span / static_cast<float>(steps));
            float d = 0.0f;
            Vector3 p;
            bool at_end = false;
            bool at_start = false;
            BezierPath::closest_on_segment(q, previous, current, &d, &p, &at_end, &at_start);
            // The first chord of each pass always replaces found, so an earlier pass's result
            // never carries over; a later chord wins only when strictly nearer.
            if (!have || d < found.dist_sq) {
                have = true;
                found.dist_sq = d;
                found.point = p;
                found.at_end = at_end;
                // On a hit at a chord end, best is the index of that sample: j for the far end b,
                // j - 1 for the near end a. On an interior hit, best is the chord's first sample.
                best = (at_end && !at_start) ? j : j - 1;
            }
            previous = current;
        }
        const float step = span / static_cast<float>(steps);
        // A hit at a sample searches the two chords around it in 4 steps; an interior hit searches
        // its own chord in 2. A full search of 7 points over [0, 2] uses chords of 1/3, so an
        // interior hit in chord 2 makes the next window [2/3, 1]. best - 1 can take lo below the
        // first range, and segment_of wraps it.
        if (found.at_end) {
            hi = lo + static_cast<float>(best + 1) * step;
            lo = lo + static_cast<float>(best - 1) * step;
            steps = 4;
        } else {
            hi = lo + static_cast<float>(best + 1) * step;
            lo = lo + static_cast<float>(best) * step;
            steps = 2;
        }
    }
    // The result is the midpoint of the last window, not the projection onto the nearest chord.
    found.param = (lo + hi) * 0.5f;
    return found;
}

ChordSearch full_search(const BezierPath& path, const Vector3& q)
{
    ChordSearch start;
    start.point = path.points[0];
    start.dist_sq = length_squared(q - start.point);
    start.at_end = true;
    start.param = 0.0f;
    const int m = path.segment_count();
    // The first pass has one chord per control-point gap (three per segment) across [0, m].
    return refine(path, q, 0.0f, static_cast<float>(m), static_cast<int>(path.points.size()) - 1, start);
}

// Folds param into [0, m], counting each fold in wraps: +1 below 0, -1 above m.
void fold_param(float m, float& param, std::int32_t& wraps)
{
    std::int64_t folds = 0;
    if (param < -4.0f * m || param > 5.0f * m) {
        // Jump to within one period first so that a far value costs no long
        // loop; the loops below then give the exact result.
        const float k = std::floor(param / m) + (param < 0.0f ? 1.0f : -1.0f);
        param -= k * m;
        folds -= static_cast<std::int64_t>(k);
    }
    // With m = 3, -0.5 becomes 2.5 with one fold, and 7.2 becomes 1.2 with folds -2. For 100, the
    // jump leaves 4 with folds -32, and the loop ends at 1 with -33, since 100 = 33 × 3 + 1.
    while (param < 0.0f) {
        param += m;
        ++folds;
    }
    while (param > m) {
        param -= m;
        --folds;
    }
    const std::int64_t total = static_cast<std::int64_t>(wraps) + folds;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // The sum is clamped to the int32 range instead of wrapping.
    wraps = static_cast<std::int32_t>(total < lo ? lo : total > hi ? hi : total);
}

}  // namespace

int BezierPath::segment_count() const
{
    // Segments share end points, so 4 points make one segment, 5 or 6 still one, 7 make two, and
    // fewer than 4 make none.
    return points.empty() ? 0 : static_cast<int>((points.size() - 1) / 3);
}

Vector3 BezierPath::position(float u) const
{
    const int m = segment_count();
    if (m == 0)
        return Vector3{};
    const SegmentPoint s = segment_of(u, m);
    const float t = s.t;
    const float r = 1.0f - t;
    // At t = 0 this gives the segment's first point, and at t = 1 its fourth.
    return weigh(&points[3 * s.segment], r * r * r, 3.0f * t * r * r, 3.0f * t * t * r, t * t * t);
}

Vector3 BezierPath::tangent(float u) const
{
    const int m = segment_count();
    if (m == 0)
        return Vector3{};
    const SegmentPoint s = segment_of(u, m);
    const float t = s.t;
    const float r = 1.0f - t;
    // These weights sum to zero; at t = 0 the tangent is 3 × (p1 - p0).
    return weigh(&points[3 * s.segment], -3.0f * r * r, 3.0f * r * r - 6.0f * t * r,
                 6.0f * t * r - 3.0f * t * t, 3.0f * t * t);
}

Vector3 BezierPath::second_derivative(float u) const
{
    const int m = segment_count();
    if (m == 0)
        return Vector3{};
    const SegmentPoint s = segment_of(u, m);
    const float t = s.t;
    // At t = 0 this is 6 × (p0 - 2 p1 + p2).
    return weigh(&points[3 * s.segment], 6.0f - 6.0f * t, 18.0f * t - 12.0f, 6.0f - 18.0f * t, 6.0f * t);
}

void BezierPath::measure()
{
    // lengths ends with m + 1 entries: the leading 0, then each running sum of segment chord
    // lengths, the last equal to total_length. With no segments only the 0 remains.
    lengths.clear();
    lengths.push_back(0.0f);
    total_length = 0.0f;
    const int m = segment_count();
    if (m == 0)
        return;
    Vector3 previous = points[0];
    float total = 0.0f;
    for (int i = 0; i < m; ++i) {
        float s = 0.0f;
        // Eight chords per segment at t steps of 0.125, each starting where the one before ended.
        for (int e = 1; e <= 8; ++e) {
            const Vector3 p = position(static_cast<float>(i) + static_cast<float>(e) * 0.125f);
            s += length(p - previous);
            previous = p;
        }
        total += s;
        lengths.push_back(total);
    }
    total_length = total;
}

void BezierPath::closest_on_segment(const Vector3& q, const Vector3& a, const Vector3& b, float* dist_sq,
                                    Vector3* point, bool* at_end, bool* at_start)
{
    const Vector3 d = b - a;
    const float l = dot(d, d);
    // t places q's projection along the chord as a fraction of it; a zero-length chord takes t =
    // -1 and so answers a.
    const float t = l == 0.0f ? -1.0f : dot(q - a, d) / l;
    // With a = (0,0,0), b = (2,0,0) and q = (3,1,0), t is 1.5, so the answer is b with dist_sq 2,
    // at_end true and at_start false. An interior hit leaves at_start as the caller set it.
    if (t < 0.0f) {
        *point = a;
        *dist_sq = length_squared(a - q);
        *at_end = true;
        *at_start = true;
    } else if (t > 1.0f) {
        *point = b;
        *dist_sq = length_squared(b - q);
        *at_end = true;
        *at_start = false;
    } else {
        *point = a + d * t;
        *dist_sq = length_squared(*point - q);
        *at_end = false;
    }
}

void BezierPath::find_closest(const Vector3& q, float* dist_sq, Vector3* point, bool* at_end,
                              float* param) const
{
    // A path with no segments answers FLT_MAX, a default point and parameter 0.
    const ChordSearch found = segment_count() == 0 ? ChordSearch{FLT_MAX, Vector3{}, true, 0.0f}
                                                   : full_search(*this, q);
    store(found, dist_sq, point, at_end, param);
}

void BezierPath::find_closest_near(const Vector3& q, int full, const SearchResult& previous,
                                   SearchResult& result) const
{
    const int m = segment_count();
    // result may be the very record passed as previous.
    const float previous_param = previous.param;
    std::int32_t wraps = previous.wraps;
    if (m == 0) {
        result.dist_sq = FLT_MAX;
        result.point = Vector3{};
        result.param = 0.0f;
        result.wraps = wraps;
        return;
    }
    ChordSearch found;
    // The negated test is also true for NaN, so a NaN parameter takes the full search too.
    const bool lost = !(std::fabs(previous_param) <= kMaxTrackedParam);
    if (full == 1 || lost) {
        found = full_search(*this, q);
    } else {
        ChordSearch start;
        start.point = points[0];
        start.dist_sq = length_squared(q - start.point);
        start.at_end = true;
        start.param = 0.0f;
        // The window is centred on the unfolded previous parameter; samples outside [0, m] wrap
        // through segment_of.
        found = refine(*this, q, previous_param - kNearWindow, previous_param + kNearWindow, kNearSteps, start);
    }
    float param = found.param;
    // After a near search the parameter may lie outside [0, m]; folding brings it back and adds
    // the folds to the previous wraps.
    fold_param(static_cast<float>(m), param, wraps);
    result.dist_sq = found.dist_sq;
    result.point = found.point;
    result.param = param;
    result.wraps = wraps;
}

BezierGroup::BezierGroup()
{
    dirty = kAllDirty;
}

// Payload after the Object3D part: path count (int32), then per path a point
// count (int32) and the points (three floats each). Counts are checked
// against the bytes left before anything is allocated.
void BezierGroup::load(Archive& archive, ReferenceMap& references)
{
    Object3D::load(archive, references);
    std::int32_t path_count = 0;
    archive.read_plain(path_count);
    // A point count and four points make 52 bytes, the least one valid path takes.
    constexpr std::uint32_t kMinPathBytes = 4 + kMinPoints * kPointBytes;
    if (path_count <= 0)
        throw std::runtime_error("BezierGroup::load() group '" + name() + "' has no paths in '" +
                                 archive.name() + "'");
    // Dividing the remaining bytes avoids multiplying a large count; with 100 bytes left, at most
    // one path (100 / 52) passes.
    if (static_cast<std::uint32_t>(path_count) > archive.remaining() / kMinPathBytes)
        throw std::runtime_error("BezierGroup::load() path count " + std::to_string(path_count) +
                                 " exceeds the data of '" + archive.name() + "'");
    // Paths go into a local list, so a throw leaves the group's paths as they were.
    std::vector<BezierPath> loaded(static_cast<std::size_t>(path_count));
    for (BezierPath& path : loaded) {
        std::int32_t point_count = 0;
        archive.read_plain(point_count);
        if (point_count < static_cast<std::int32_t>(kMinPoints))
            throw std::runtime_error("BezierGroup::load() a path of '" + name() + "' has " +
                                     std::to_string(point_count) + " points, fewer than 4, in '" +
                                     archive.name() + "'");
        // Checked at 12 bytes per point against what is left after the count, before reserving.
        if (static_cast<std::uint32_t>(point_count) > archive.remaining() / kPointBytes)
            throw std::runtime_error("BezierGroup::load() point count " + std::to_string(point_count) +
                                     " exceeds the data of '" + archive.name() + "'");
        path.points.reserve(static_cast<std::size_t>(point_count));
        for (std::int32_t i = 0; i < point_count; ++i)
            path.points.push_back(read_point(archive));
        path.measure();
    }
    paths.swap(loaded);
}

void BezierGroup::save(Archive& archive, ReferenceMap& references) const
{
    Object3D::save(archive, references);
    const std::int32_t path_count = static_cast<std::int32_t>(paths.size());
    // Same layout as load: the path count, then for each path its point count and raw coordinates.
    archive.checked_write(&path_count, sizeof path_count);
    for (const BezierPath& path : paths) {
        const std::int32_t point_count = static_cast<std::int32_t>(path.points.size());
        archive.checked_write(&point_count, sizeof point_count);
        for (const Vector3& p : path.points) {
            const float xyz[3] = {p.x, p.y, p.z};
            archive.checked_write(xyz, sizeof xyz);
        }
    }
}

namespace {

// The index rule of the group's curve queries: past the end means the last path.
const BezierPath* path_at(const std::vector<BezierPath>& paths, unsigned index)
{
    if (paths.empty())
        return nullptr;
    // With 3 paths, index 7 and index 2 both give the third path.
    return &paths[index >= paths.size() ? paths.size() - 1 : index];
}

}  // namespace

Vector3 BezierGroup::position(float u, unsigned path) const
{
    const BezierPath* p = path_at(paths, path);
    return p ? p->position(u) : Vector3{};
}

Vector3 BezierGroup::tangent(float u, unsigned path) const
{
    const BezierPath* p = path_at(paths, path);
    return p ? p->tangent(u) : Vector3{};
}

Vector3 BezierGroup::second_derivative(float u, unsigned path) const
{
    const BezierPath* p = path_at(paths, path);
    return p ? p->second_derivative(u) : Vector3{};
}

void BezierGroup::find_closest(const Vector3& q, float* dist_sq, Vector3* point, bool* at_end, float* param,
                               int* path) const
{
    ChordSearch best{FLT_MAX, Vector3{}, true, 0.0f};
    int best_path = 0;
    // The start candidate is the first point of path 0 when it has one, and a path replaces it
    // only when strictly nearer. With no paths the answer is FLT_MAX at path 0.
    if (!paths.empty() && !paths[0].points.empty()) {
        best.point = paths[0].points[0];
        best.dist_sq = length_squared(q - best.point);
    }
    for (std::size_t k = 0; k < paths.size(); ++k) {
        ChordSearch found{};
        paths[k].find_closest(q, &found.dist_sq, &found.point, &found.at_end, &found.param);
        // The strict comparison keeps the earlier path on a tie.
        if (found.dist_sq < best.dist_sq) {
            best = found;
            best_path = static_cast<int>(k);
        }
    }
    store(best, dist_sq, point, at_end, param);
    if (path)
        *path = best_path;
}

void BezierGroup::track_closest(const Vector3& q, int full, const SearchResult& previous,
                                SearchResult& result) const
{
    // Read before result is written, since result may be the same record as previous.
    const std::int32_t previous_path = previous.path;
    const bool known_path = previous_path >= 0 && static_cast<std::size_t>(previous_path) < paths.size();
    // With a valid previous path and full other than 1, only a near search runs, on that path, and
    // its index is kept. A negative or too-large index forces a search of every path.
    if (full != 1 && known_path) {
        paths[static_cast<std::size_t>(previous_path)].find_closest_near(q, full, previous, result);
        result.path = previous_path;
        return;
    }
    for (std::size_t k = 0; k < paths.size(); ++k) {
        float d = 0.0f;
        Vector3 p;
        float u = 0.0f;
        paths[k].find_closest(q, &d, &p, nullptr, &u);
        // The first path always sets result, so no field of previous survives; later paths win
        // only when strictly nearer, and wraps restart at 0.
        if (k == 0 || d < result.dist_sq) {
            result.dist_sq = d;
            result.point = p;
            result.param = u;
            result.wraps = 0;
            result.path = static_cast<std::int32_t>(k);
        }
    }
    // With no paths the loop set nothing, so each field is set here.
    if (paths.empty()) {
        result.dist_sq = FLT_MAX;
        result.point = Vector3{};
        result.param = 0.0f;
        result.wraps = 0;
        result.path = 0;
    }
}

}  // namespace vlx
