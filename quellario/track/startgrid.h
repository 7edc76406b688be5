#pragma once
// Where the racers stand at the start: slot n lies 100 cm plus 500 cm per
// slot along the first path of the centre curve, turned 72 degrees per slot
// around the tube and a quarter of the tube value off the curve, below its
// own up axis.

#include "quellario/track/trackcurve.h"
#include "vexlor/matrix4.h"

// The racer's transform for slot n (0 first): rows 0 to 2 its axes (forward
// is minus row 2), row 3 its position. A degenerate tangent gives zero axes.
// The track must have a curve with at least one path (else
// vlx::AssertionException).
vlx::Matrix4 grid_start_transform(const TrackCurve& track, int n);
