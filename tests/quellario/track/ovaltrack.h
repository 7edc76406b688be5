#pragma once
// The in-memory oval of the headless race, under the names the track and
// speeder tests use.

#include "tools/headlessrace/ovaltrack.h"

namespace test {

using ::oval_curve;
using ::oval_half_straight;
using ::oval_radius;
using ::oval_segments;
using ::oval_track;

}  // namespace test
