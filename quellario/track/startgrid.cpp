#include "quellario/track/startgrid.h"

#include "vexlor/assertion.h"

#include <cmath>

namespace {

constexpr float kStep = 0.001f;           // curve parameter per chord of the walk
constexpr float kFirstSlot = 100.0f;      // cm
constexpr float kSlotSpacing = 500.0f;    // cm
constexpr float kSlotAngle = 2.0f * 0.62831855f;   // 72 degrees
// A walk never goes further than this many laps: a path that is shorter than
// the grid (at worst of zero length) would otherwise never end it.
constexpr int kMaxWalkLaps = 8;

}  // namespace

vlx::Matrix4 grid_start_transform(const TrackCurve& track, int n)
{
    VLX_ASSERT(track._curve && !track._curve->paths.empty(), "track._curve && !track._curve->paths.empty()");
    const vlx::BezierGroup& curve = *track._curve;
    const float target = kFirstSlot + kSlotSpacing * static_cast<float>(n);
    const long max_steps = static_cast<long>(curve.paths[0].segment_count()) * kMaxWalkLaps * 1000L;

    // Measure by chords of the parameter steps, as far as the slot's length.
    vlx::Vector3 p = curve.position(0.0f, 0);
    float walked = 0.0f;
    float u = 0.0f;
    for (long steps = 0; walked < target && steps < max_steps; ++steps) {
        const vlx::Vector3 next = curve.position(u, 0);
        walked += vlx::length(next - p);
        p = next;
        u += kStep;
    }

    const vlx::Vector3 t = vlx::normalized(curve.tangent(u, 0));
    const vlx::Vector3 reference = std::fabs(t.z) >= 0.9f ? vlx::Vector3{1, 0, 0} : vlx::Vector3{0, 0, 1};
    const vlx::Vector3 side = vlx::normalized(vlx::cross(t, reference));
    const vlx::Vector3 up = vlx::cross(side, t);
    const float a = static_cast<float>(n) * kSlotAngle;
    const float sa = std::sin(a);
    const float ca = std::cos(a);

    vlx::Matrix4 m;
    m.set_row(0, sa * side + ca * up);
    m.set_row(1, sa * up - ca * side);
    m.set_row(2, -t);
    m.set_row(3, p - (track._radius * 0.25f) * m.row(1));
    m(3, 3) = 1.0f;
    return m;
}
