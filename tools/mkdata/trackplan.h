#pragma once
// What a sample track holds, decided once per track and shared by its three
// detail levels and its text files: the course, where the checkpoints, bends
// and special objects lie (as curve parameters), its cameras, its fog keys
// and its spoken comment. Nothing here depends on the detail level.

#include "tools/mkdata/trackcourse.h"

#include <cstdint>
#include <string>
#include <vector>

enum class SpecialKind {
    booster,              // "Booster" sphere on the curve, with its light ramp and icon box
    cooler,               // "Cooler" likewise
    spherical_obstacle,   // "SphericalObstacle" at the side of the tube, with an "Obstacle" model and icon box
    box_obstacle,         // "BoxObstacle" at the side, likewise
    despeed,              // "BoxDeSpeed" across the tube, with its icon box
    money_zone,           // "BoxMoneyZoneA" across the tube
    mega_booster,         // "MegaBooster" pick-up at the side
    mega_cooler,          // "MegaCooler"
    flip_score,           // "FlipScore"
    suck_box,             // "SuckBox" hidden on the riding line: only the computer opponents look for it
};

struct Special {
    SpecialKind kind;
    float u;        // curve parameter
    float around;   // radians round the tube from the frame's up axis, for objects at the side
};

struct Bend {
    float start, end;   // curve parameters
};

struct FogKeyPlan {   // named apart from the game's FogKey: both live in one test program
    float position;
    float density;
    std::uint32_t rgb;
};

struct Flyby {
    std::string name;   // the camera's; its target is name + ".Target"
    float u0;           // where it starts along the curve
    float seconds;
    float side;         // +1 or -1: which side of the tube it flies
};

struct TrackPlan {
    // Decides everything for the track of the given index. MkdataError
    // when the course breaks a promise.
    explicit TrackPlan(int index);

    int index;
    const TrackRow& row;
    TrackCourse course;
    std::string file;                     // to_file_name of the name, lower case
    bool race_extras;                     // portals, intro cameras, fly-bys and grid dummies
    std::vector<float> checkpoints;       // ascending
    std::vector<Bend> bends;              // ascending
    std::vector<Special> specials;
    std::vector<float> intro_cameras;     // curve parameters they stand by
    std::vector<Flyby> flybys;
    int zones;
    std::vector<FogKeyPlan> fog;
    std::string sound_clip;               // file name in Media, empty for none
    std::string sound_text;               // what espeak-ng says in it

    // The zone whose own part holds parameter u.
    int zone_of(float u) const;
};

// The start grid's far end, in curve segments: the game stands its eight
// grid slots 100 cm to 3600 cm past the start line, and a segment is 7800 cm
// or more. A racer's first pass over the description only places its
// cursor, so an item on the grid would fire at the start for the racers
// behind it and only a lap later for those ahead of it.
inline constexpr float kGridEnd = 0.6f;

// Prefix and number of the n-th object of a kind ("Booster01").
std::string numbered(const char* prefix, int n);
