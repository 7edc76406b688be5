#pragma once
// The sample tracks' centre curves and what every track builder needs to know
// about them: the seven track rows (shape, lap length, hills, fog colour) and
// a TrackCourse that turns a row into one closed cubic Bezier path.
//
// The course is drawn as a polar curve in the ground plane (x, z; +y is up)
// with a few harmonics for its shape and a sine for its hills, then
// resampled by arc length into k segments with C1 joints: every joint's two
// handles lie on one line through it, a third of a segment's length either
// side. Parameter 0 sits on the straightest place of the lap, where the start
// line goes, heading +x; racing runs towards growing parameter. Lengths are
// centimetres.

#include "vexlor/bezier.h"
#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

#include <array>
#include <cstdint>

// One harmonic of the polar radius: amplitude x cos(order x angle + phase).
struct Harmonic {
    int order;
    float amplitude;   // relative to the base radius
    float phase;       // radians
};

struct TrackRow {
    const char* name;               // as the game's track list spells it
    float lap_cm;
    float hill_cm;                  // height of the hills either side of the mean
    int hill_waves;                 // hill periods per lap (0: flat)
    std::array<Harmonic, 3> shape;  // order 0 entries are unused
    std::uint32_t fog_rgb;          // 0xRRGGBB
};

// In the game's track order. The shapes were tuned once so that every
// course keeps the curve promises (TrackCourse checks them again).
inline constexpr std::array<TrackRow, 7> track_rows{{
    //  name                     lap       hills  waves  shape harmonics                                              fog
    {"SKY TOWN",              150000.0f,    0.0f, 0, {{{2, 0.28f, 0.0f}, {4, 0.02f, 0.0f}, {0, 0.0f, 0.0f}}},        0xB4D2F0},
    {"ZENSOKU",               250000.0f, 2000.0f, 2, {{{1, 0.30f, 0.0f}, {2, 0.40f, 0.4f}, {3, 0.10f, 1.0f}}},       0x6A4C8C},
    {"NOVOSIBIRSK SIBERIA",   300000.0f, 3000.0f, 3, {{{3, 0.11f, 0.3f}, {6, 0.010f, 0.0f}, {0, 0.0f, 0.0f}}},       0xD8DADC},
    {"THE BELIZE BRILLIANCE", 280000.0f, 1500.0f, 4, {{{2, 0.15f, 0.0f}, {7, 0.045f, 0.5f}, {0, 0.0f, 0.0f}}},       0x3C6E3A},
    {"THE HOUSTON SEWERS",    220000.0f, 1000.0f, 2, {{{4, 0.07f, 0.0f}, {8, 0.025f, 0.0f}, {0, 0.0f, 0.0f}}},       0x5A4630},
    {"GRAND CANYON",          350000.0f, 6000.0f, 2, {{{1, 0.12f, 0.0f}, {2, 0.14f, 1.2f}, {0, 0.0f, 0.0f}}},       0xD2915A},
    {"SHARP REEF",            260000.0f, 2500.0f, 5, {{{5, 0.13f, 0.0f}, {0, 0.0f, 0.0f}, {0, 0.0f, 0.0f}}},        0x1E5A64},
}};

// What the physics and the cameras ask of a course.
inline constexpr float kMinCurveRadius = 4000.0f;   // nowhere tighter
inline constexpr float kMinClearance = 2000.0f;     // between parts of the lap that are not neighbours
inline constexpr float kTubeRadius = 440.0f;        // the tube wall around the curve

class TrackCourse {
public:
    // Builds and checks the course of a row. MkdataError when the row breaks
    // a promise (radius, clearance, segment count).
    explicit TrackCourse(const TrackRow& row);

    const vlx::BezierPath& path() const { return _path; }
    int segments() const { return _path.segment_count(); }

    vlx::Vector3 position(float u) const { return _path.position(u); }
    // Axes at u: row 0 along the curve, row 1 up-ish (square to it and to
    // the ground's side), row 2 = row 0 x row 1; row 3 the curve point. Unit
    // rows, so nodes placed with it carry no scale.
    vlx::Matrix4 frame(float u) const;
    // Radius of curvature at u (cm); a large number where straight.
    float radius(float u) const;

private:
    vlx::BezierPath _path;
};
