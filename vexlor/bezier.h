#pragma once
// Closed piecewise-cubic Bezier paths held by a scene node, loaded from track
// streams. A path of m segments has 3m + 1 control points, segment k using
// points 3k to 3k + 3; the parameter runs from 0 to m and wraps with period m
// (the last point is expected to equal the first). The speeders and the race
// cameras track their place along the racing lines with it every frame; no
// search allocates.

#include "vexlor/object3d.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <vector>

namespace vlx {

// What a tracking search reads and writes; the caller keeps it from frame to frame.
struct SearchResult {
    float dist_sq = 0.0f;       // squared distance from the query point to point
    Vector3 point;              // the found point on the path
    float param = 0.0f;         // path parameter of point, kept in [0, m]
    std::int32_t wraps = 0;     // +1 per wrap below 0, -1 per wrap above m
    std::int32_t path = 0;      // index of the path in its group
};

class BezierPath {
public:
    // Number of whole segments, (points - 1) / 3; a loaded path has at least one.
    int segment_count() const;

    // Curve at parameter u, wrapped into [0, m) by the parameter rule. The
    // tangent and the second derivative are with respect to the segment
    // parameter. The path must have at least one segment.
    Vector3 position(float u) const;
    Vector3 tangent(float u) const;
    Vector3 second_derivative(float u) const;

    // Arc lengths from 8 chords per segment: lengths[0] = 0, lengths[k + 1]
    // the length up to the end of segment k, total_length the last entry.
    void measure();

    // Closest point of a chord A-B to q. at_end is set when the answer is an
    // end of the chord, at_start when it is A (at_start is set only then).
    static void closest_on_segment(const Vector3& q, const Vector3& a, const Vector3& b,
                                   float* dist_sq, Vector3* point, bool* at_end, bool* at_start);

    // Full search of the path by 16 passes of refining chords. Any output may be null.
    void find_closest(const Vector3& q, float* dist_sq, Vector3* point, bool* at_end,
                      float* param) const;

    // Search within 5 parameter units of previous.param (or a full search
    // when full is 1); writes dist_sq, point, param in [0, m] and wraps of
    // result, counting a wrap when the parameter crosses the loop seam. A
    // previous parameter that is not a finite number gets a full search.
    void find_closest_near(const Vector3& q, int full, const SearchResult& previous,
                           SearchResult& result) const;

    std::vector<Vector3> points;
    std::vector<float> lengths;
    float total_length = -1.0f;   // -1 until measured
};

// Empty base of the searchable group.
class SearchFunctions {};

class BezierGroup : public Object3D, public SearchFunctions {
public:
    static constexpr std::uint32_t kClassId = 0x46BC4278u;

    // No paths; every dirty bit set.
    BezierGroup();

    std::uint32_t class_id() const override { return kClassId; }

    // The Object3D payload, the int32 path count, then per path an int32
    // point count and that many points (three 32-bit floats each). Each path
    // is measured after it is read. A group without paths, a path with fewer
    // than 4 points or a count larger than the bytes left throws
    // std::runtime_error; the group's earlier paths are replaced only on success.
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;

    // Curve of one path; an index at or beyond the path count uses the last
    // path. The group must hold at least one path.
    Vector3 position(float u, unsigned path) const;
    Vector3 tangent(float u, unsigned path) const;
    Vector3 second_derivative(float u, unsigned path) const;

    // The best full-search answer over all paths; ties keep the earlier path.
    // Any output may be null. The group must hold at least one path.
    void find_closest(const Vector3& q, float* dist_sq, Vector3* point, bool* at_end,
                      float* param, int* path) const;

    // The game's tracking search: full == 1 searches every path and restarts
    // wraps at 0; otherwise searches near previous on previous.path (an index
    // out of range gets a full search).
    void track_closest(const Vector3& q, int full, const SearchResult& previous,
                       SearchResult& result) const;

    std::vector<BezierPath> paths;   // owned
};

}  // namespace vlx
