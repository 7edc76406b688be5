#pragma once
// A sample track's object stream at one detail level: the curve, the tube
// "segment_track_NN", the scenery, the special objects, the cameras and the
// zones, as the game's track loader sorts them by class and name.

#include "tools/mkdata/datawriter.h"

#include <array>
#include <string>

struct TrackPlan;

struct TrackLevel {
    const char* suffix;   // of the stream's file name
    int tube_sides;
    int rings_per_segment;
    int scenery_step;     // a pylon under every this many segments
};

// In the order of the game's level-of-detail option.
inline constexpr std::array<TrackLevel, 3> track_levels{{
    {"-low.vexlor",    8, 2, 4},
    {"-medium.vexlor", 12, 4, 2},
    {"-high.vexlor",   16, 8, 1},
}};

// Writes the stream of plan's track at level as name (below the data root).
void write_track_stream(const DataWriter& writer, const std::string& name, const TrackPlan& plan,
                        const TrackLevel& level);
