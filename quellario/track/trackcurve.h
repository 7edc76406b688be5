#pragma once
// The track's centre curve as the speeders, the start grid and the cameras
// receive it from the track, which owns the curve.

#include "vexlor/bezier.h"

// The tube value a track gives its curve; the tube wall lies at half of it
// from the centre curve (cm).
constexpr float kTrackTubeValue = 880.0f;

struct TrackCurve {
    vlx::BezierGroup* _curve = nullptr;   // not owned; null until the track's stream supplies one
    float _radius = 0.0f;                 // kTrackTubeValue once the curve is taken
};
