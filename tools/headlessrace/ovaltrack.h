#pragma once
// An oval centre curve in the XZ plane for races without data files: two
// straights of 60,000 cm at z = +20,000 and z = -20,000 joined by half circles
// of radius 20,000 about (+-30,000, 0, 0). Twelve segments (two per straight,
// four 45-degree arcs per half circle), 37 points, the last equal to the
// first. Parameter 0 is at (-30,000, 0, 20,000) and the curve runs towards +x
// with increasing parameter, so the first straight is segments 0 and 1, the
// far half circle 2 to 5, the back straight 6 and 7, the near half circle 8 to 11.

#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"

#include <memory>

constexpr float oval_half_straight = 30000.0f;
constexpr float oval_radius = 20000.0f;
constexpr int oval_segments = 12;

// A new curve, measured; the caller owns it.
std::unique_ptr<vlx::BezierGroup> oval_curve();

// Whether curve parameter param lies on one of the two straights.
bool oval_straight(float param);

// The track record over a curve the caller keeps alive.
inline TrackCurve oval_track(vlx::BezierGroup& curve)
{
    return TrackCurve{&curve, kTrackTubeValue};
}
