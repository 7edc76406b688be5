#include "tools/headlessrace/ovaltrack.h"

#include <cmath>
#include <utility>
#include <vector>

// Straight segments have their handles at the thirds, so the parameter runs
// at an even 30,000 cm per unit along them.
std::unique_ptr<vlx::BezierGroup> oval_curve()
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
                return vlx::Vector3{cx + sign * float(oval_radius * std::sin(a)), 0,
                                    sign * float(oval_radius * std::cos(a))};
            };
            auto heading = [&](double a) {
                return vlx::Vector3{sign * float(std::cos(a)), 0, -sign * float(std::sin(a))};
            };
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

bool oval_straight(float param)
{
    const float segment = std::floor(param);
    const int s = static_cast<int>(segment) % oval_segments;
    return (s + oval_segments) % (oval_segments / 2) < 2;
}
