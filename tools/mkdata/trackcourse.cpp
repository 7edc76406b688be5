#include "tools/mkdata/trackcourse.h"

#include "tools/mkdata/datawriter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double exact_pi = 3.14159265358979323846;
constexpr int fine_samples = 8192;          // of the polar curve, for lengths and the start line
constexpr float segment_length_cm = 8000.0f;
constexpr int min_segments = 16;
constexpr int max_segments = 40;
constexpr int radius_samples = 32;          // per segment, for the radius check
constexpr int clearance_samples = 8;        // per segment, for the clearance check
// Two places of the lap this far apart along it are separate parts; with the
// smallest radius allowed their chord is still well above the clearance.
constexpr float separate_parts_cm = 3.0f * kMinClearance;
constexpr float min_bow_cm = 1.0f;          // a segment's handles leave its chord by more

struct Polar {
    const TrackRow& row;
    double base_radius;

    vlx::Vector3 at(double angle) const
    {
        double r = 1.0;
        for (const Harmonic& h : row.shape)
            if (h.order != 0)
                r += h.amplitude * std::cos(h.order * angle + h.phase);
        r *= base_radius;
        const double y = row.hill_waves == 0 ? 0.0 : row.hill_cm * std::sin(row.hill_waves * angle);
        return {float(r * std::cos(angle)), float(y), float(r * std::sin(angle))};
    }

    // Central differences: the curve is smooth and periodic.
    vlx::Vector3 derivative(double angle) const
    {
        const double h = 1e-4;
        return (at(angle + h) - at(angle - h)) * float(0.5 / h);
    }

    double length() const
    {
        double total = 0.0;
        vlx::Vector3 previous = at(0.0);
        for (int i = 1; i <= fine_samples; ++i) {
            const vlx::Vector3 p = at(2.0 * exact_pi * i / fine_samples);
            total += vlx::length(p - previous);
            previous = p;
        }
        return total;
    }
};

float curvature_radius(const vlx::Vector3& d1, const vlx::Vector3& d2)
{
    const float bend = vlx::length(vlx::cross(d1, d2));
    const float speed = vlx::length(d1);
    return bend <= 0.0f ? 1e30f : speed * speed * speed / bend;
}

// The straightest angle of the lap: the least curvature of the polar curve.
double start_angle(const Polar& polar)
{
    double best_angle = 0.0;
    float best = -1.0f;
    for (int i = 0; i < fine_samples; ++i) {
        const double a = 2.0 * exact_pi * i / fine_samples, h = 1e-3;
        const vlx::Vector3 d1 = polar.derivative(a);
        const vlx::Vector3 d2 = (polar.derivative(a + h) - polar.derivative(a - h)) * float(0.5 / h);
        const float r = curvature_radius(d1, d2);
        if (r > best) {
            best = r;
            best_angle = a;
        }
    }
    return best_angle;
}

void check(bool ok, const TrackRow& row, const std::string& what)
{
    if (!ok)
        throw MkdataError(std::string("track ") + row.name + ": " + what);
}

}  // namespace

TrackCourse::TrackCourse(const TrackRow& row)
{
    // Scale the polar curve until its lap has the row's length.
    Polar polar{row, row.lap_cm / (2.0 * exact_pi)};
    for (int i = 0; i < 4; ++i)
        polar.base_radius *= row.lap_cm / polar.length();

    // Arc lengths from the start angle round one lap.
    const double a0 = start_angle(polar);
    std::vector<double> arc(fine_samples + 1, 0.0);
    for (int i = 1; i <= fine_samples; ++i) {
        const vlx::Vector3 p = polar.at(a0 + 2.0 * exact_pi * i / fine_samples);
        const vlx::Vector3 q = polar.at(a0 + 2.0 * exact_pi * (i - 1) / fine_samples);
        arc[std::size_t(i)] = arc[std::size_t(i - 1)] + vlx::length(p - q);
    }
    const double lap = arc.back();
    const int k = std::clamp(int(std::lround(lap / segment_length_cm)), min_segments, max_segments);

    // Joints at equal arc lengths; handles along the tangent, a third of a
    // segment long, the same on both sides of a joint.
    std::vector<vlx::Vector3> joints, tangents;
    std::size_t fine = 0;
    for (int i = 0; i < k; ++i) {
        const double target = lap * i / k;
        while (arc[fine + 1] < target)
            ++fine;
        const double f = (target - arc[fine]) / (arc[fine + 1] - arc[fine]);
        const double a = a0 + 2.0 * exact_pi * (double(fine) + f) / fine_samples;
        joints.push_back(polar.at(a));
        tangents.push_back(vlx::normalized(polar.derivative(a)));
    }
    // Turn the course about +y so that the start line faces +x: the game's
    // start grid takes its reference axis from +z, which then stands the
    // first racer upright on the floor of the tube.
    const float heading = std::atan2(tangents.front().z, tangents.front().x);
    const float c = std::cos(heading), s = std::sin(heading);
    for (std::vector<vlx::Vector3>* list : {&joints, &tangents})
        for (vlx::Vector3& v : *list)
            v = {v.x * c + v.z * s, v.y, v.z * c - v.x * s};

    const float handle = float(lap / k / 3.0);
    for (int i = 0; i < k; ++i) {
        const std::size_t next = std::size_t((i + 1) % k);
        _path.points.push_back(joints[std::size_t(i)]);
        _path.points.push_back(joints[std::size_t(i)] + tangents[std::size_t(i)] * handle);
        _path.points.push_back(joints[next] - tangents[next] * handle);
    }
    _path.points.push_back(joints.front());
    _path.measure();

    // The promises, checked on the path as the game will read it.
    for (int s = 0; s < k; ++s) {
        const vlx::Vector3* p = &_path.points[std::size_t(3 * s)];
        const vlx::Vector3 chord = vlx::normalized(p[3] - p[0]);
        const auto off_chord = [&](const vlx::Vector3& q) {
            return vlx::length(vlx::cross(q - p[0], chord));
        };
        check(std::max(off_chord(p[1]), off_chord(p[2])) > min_bow_cm, row,
              "segment " + std::to_string(s) + " is straight");
        for (int j = 0; j < radius_samples; ++j)
            if (radius(float(s) + float(j) / radius_samples) < kMinCurveRadius)
                check(false, row, "too tight at segment " + std::to_string(s));
    }
    std::vector<vlx::Vector3> samples;
    std::vector<float> along;
    for (int j = 0; j < k * clearance_samples; ++j) {
        const float u = float(j) / clearance_samples;
        samples.push_back(position(u));
        along.push_back(float(lap) * u / float(k));
    }
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::size_t j = i + 1; j < samples.size(); ++j) {
            // The message is made only for a failure: this runs for every pair.
            const float apart = std::min(along[j] - along[i], float(lap) - (along[j] - along[i]));
            if (apart >= separate_parts_cm && vlx::length(samples[i] - samples[j]) < kMinClearance)
                check(false, row, "parts too close near parameter " + std::to_string(float(i) / clearance_samples));
        }
}

vlx::Matrix4 TrackCourse::frame(float u) const
{
    const vlx::Vector3 along = vlx::normalized(_path.tangent(u));
    const vlx::Vector3 side = vlx::normalized(vlx::cross(along, {0.0f, 1.0f, 0.0f}));
    const vlx::Vector3 up = vlx::cross(side, along);
    vlx::Matrix4 m = vlx::Matrix4::identity();
    m.set_row(0, along);
    m.set_row(1, up);
    m.set_row(2, vlx::cross(along, up));
    m.set_row(3, _path.position(u));
    return m;
}

float TrackCourse::radius(float u) const
{
    return curvature_radius(_path.tangent(u), _path.second_derivative(u));
}
