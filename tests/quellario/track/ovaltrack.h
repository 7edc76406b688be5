#pragma once
// A small oval centre curve in the XZ plane for headless track tests: two
// straights of 60,000 cm at z = +20,000 and z = -20,000 joined by half circles
// of radius 20,000 about (+-30,000, 0, 0). Twelve segments (two per straight,
// four 45-degree arcs per half circle), 37 points, the last equal to the
// first. Parameter 0 is at (-30,000, 0, 20,000) and the curve runs towards +x
// with increasing parameter, so the first straight is segments 0 and 1, the
// far half circle 2 to 5, the back straight 6 and 7, the near half circle 8 to 11.

#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"

#include <cmath>
#include <memory>
#include <vector>

namespace test {

constexpr float oval_half_straight = 30000.0f;
constexpr float oval_radius = 20000.0f;
constexpr int oval_segments = 12;

// Straight segments have their handles at the thirds, so the parameter runs
// at an even 30,000 cm per unit along them.
inline std::unique_ptr<vlx::BezierGroup> oval_curve()
{
    const double pi = 3.14159265358979323846;
    const double handle = 4.0 / 3.0 * std::tan(pi / 16.0) * oval_radius;   // 5,304 cm for a 45-degree arc
    std::vector<vlx::Vector3> points{{-oval_half_straight, 0, oval_radius}};
    auto straight = [&](float x0, float x1, float z) {
        for (int i = 1; i <= 3; ++i)
            points.push_back({x0 + (x1 - x0) * float(i) / 3.0f, 0, z});
    };
    // Half circle about (cx, 0, 0): sign +1 the far end (from +z round +x to -z), -1 the near end.
    auto half_circle = [&](float cx, float sign) {
        for (int s = 0; s < 4; ++s) {
            const double a0 = s * pi / 4.0;
            const double a1 = (s + 1) * pi / 4.0;
            auto at = [&](double a) {
                return vlx::Vector3{cx + sign * float(oval_radius * std::sin(a)), 0, sign * float(oval_radius * std::cos(a))};
            };
            auto heading = [&](double a) { return vlx::Vector3{sign * float(std::cos(a)), 0, -sign * float(std::sin(a))}; };
            points.push_back(at(a0) + heading(a0) * float(handle));
            points.push_back(at(a1) - heading(a1) * float(handle));
            points.push_back(at(a1));
        }
    };
    straight(-oval_half_straight, 0.0f, oval_radius);
    straight(0.0f, oval_half_straight, oval_radius);
    half_circle(oval_half_straight, 1.0f);
    straight(oval_half_straight, 0.0f, -oval_radius);
    straight(0.0f, -oval_half_straight, -oval_radius);
    half_circle(-oval_half_straight, -1.0f);
    points.back() = points.front();   // close exactly

    auto group = std::make_unique<vlx::BezierGroup>();
    group->paths.resize(1);
    group->paths[0].points = std::move(points);
    group->paths[0].measure();
    return group;
}

// The track record over a curve the caller keeps alive.
inline TrackCurve oval_track(vlx::BezierGroup& curve)
{
    return TrackCurve{&curve, kTrackTubeValue};
}

}  // namespace test
