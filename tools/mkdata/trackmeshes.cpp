/*
 * Builds track geometry by sampling points on each surface and adding one face per grid cell
 * through add_facing, which orients every polygon by a direction vector rather than by the order
 * its corners were computed in. The tube samples TrackCourse::frame along the curve; ring, ball
 * and disc are closed forms centred on the origin.
 */
#include "tools/mkdata/trackmeshes.h"

#include "tools/mkdata/trackcourse.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using vlx::pi;
constexpr int ring_section_sides = 8;   // corners round a ring's section

// A flat polygon wound so that it faces along `towards`.
void add_facing(MeshBuilder& mesh, int material, std::vector<vlx::Vector3> corners, const vlx::Vector3& towards)
{
    // The cross product of the first two edges is the normal this winding gives; a negative dot
    // product with towards means it faces away, and reversing the corners flips it. Only the first
    // three corners are tested.
    if (vlx::dot(vlx::cross(corners[1] - corners[0], corners[2] - corners[0]), towards) < 0.0f)
        std::reverse(corners.begin(), corners.end());
    mesh.add_face(material, corners);
}

void add_quad_facing(MeshBuilder& mesh, int material, const vlx::Vector3& a, const vlx::Vector3& b,
                     const vlx::Vector3& c, const vlx::Vector3& d, const vlx::Vector3& towards)
{
    add_facing(mesh, material, {a, b, c, d}, towards);
}

}  // namespace

void add_tube(MeshBuilder& mesh, int material, const TrackCourse& course, float u0, float u1, int rings, int sides,
              const vlx::Vector3& origin)
{
    std::vector<vlx::Vector3> centres, previous, current;
    for (int r = 0; r <= rings; ++r) {
        // u steps evenly in parameter, not in length: rings = 4 from u 2 to 3 gives sections at 2,
        // 2.25, 2.5, 2.75 and 3.
        const float u = u0 + (u1 - u0) * float(r) / float(rings);
        const vlx::Matrix4 frame = course.frame(u);
        const vlx::Vector3 centre = frame.row(3) - origin;
        current.clear();
        for (int s = 0; s < sides; ++s) {
            // Half a step round, so that the lowest wall is a flat panel.
            const float a = 2.0f * pi * (float(s) + 0.5f) / float(sides);
            // Rows 1 and 2 of the frame span the plane across the curve, so every corner lies
            // kTubeRadius from the centre in that plane.
            current.push_back(centre + (std::cos(a) * frame.row(1) + std::sin(a) * frame.row(2)) * kTubeRadius);
        }
        if (r > 0)
            for (int s = 0; s < sides; ++s) {
                const int t = (s + 1) % sides;
                const vlx::Vector3 middle = (previous[std::size_t(s)] + current[std::size_t(t)]) * 0.5f;
                // Points from the middle of a quad's diagonal towards the middle of the two
                // section centres, so each panel is turned to face into the tube.
                const vlx::Vector3 inward = (centres.back() + centre) * 0.5f - middle;
                add_quad_facing(mesh, material, previous[std::size_t(s)], previous[std::size_t(t)],
                                current[std::size_t(t)], current[std::size_t(s)], inward);
            }
        centres.push_back(centre);
        previous = current;
    }
}

void add_ring(MeshBuilder& mesh, int material, float outer_radius, float thickness, int sides)
{
    // The section's centre circle has radius major and the section radius minor, so the farthest
    // point is outer_radius: outer 432 and thickness 16 give major 424 and minor 8.
    const float major = outer_radius - thickness * 0.5f, minor = thickness * 0.5f;
    // Point of the torus at angle a round the ring and b round the section.
    auto at = [&](int i, int j) {
        const float a = 2.0f * pi * float(i % sides) / float(sides);
        const float b = 2.0f * pi * float(j % ring_section_sides) / float(ring_section_sides);
        const float r = major + minor * std::cos(b);
        return vlx::Vector3{minor * std::sin(b), r * std::cos(a), r * std::sin(a)};
    };
    for (int i = 0; i < sides; ++i)
        for (int j = 0; j < ring_section_sides; ++j) {
            const vlx::Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const float angle = 2.0f * pi * (float(i) + 0.5f) / float(sides);
            // The section centre at this column's middle angle; the quad's centre minus it points
            // away from the torus core, so faces wind outward.
            const vlx::Vector3 axis{0.0f, major * std::cos(angle), major * std::sin(angle)};
            add_quad_facing(mesh, material, a, b, c, d, (a + c) * 0.5f - axis);
        }
}

void add_ball(MeshBuilder& mesh, int material, float radius, int sides)
{
    const int bands = sides / 2;
    auto at = [&](int i, int j) {
        const float a = 2.0f * pi * float(i % sides) / float(sides);
        // b runs from -pi/2 at j = 0 to pi/2 at j = bands, so the ring radius is zero at both ends
        // and those vertices meet at the poles.
        const float b = pi * float(j) / float(bands) - pi * 0.5f;
        const float ring = radius * std::cos(b);
        return vlx::Vector3{ring * std::cos(a), radius * std::sin(b), ring * std::sin(a)};
    };
    for (int i = 0; i < sides; ++i)
        for (int j = 0; j < bands; ++j) {
            const vlx::Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const vlx::Vector3 outward = a + b + c + d;
            // The poles close with triangles.
            if (j == 0)
                add_facing(mesh, material, {a, c, d}, outward);
            else if (j == bands - 1)
                add_facing(mesh, material, {a, b, c}, outward);
            else
                add_quad_facing(mesh, material, a, b, c, d, outward);
        }
}

void add_disc(MeshBuilder& mesh, int material, float radius, int sides)
{
    std::vector<vlx::Vector3> rim;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * pi * float(i) / float(sides);
        rim.push_back({0.0f, radius * std::cos(a), radius * std::sin(a)});
    }
    // y then z counter-clockwise seen from +x.
    mesh.add_face(material, rim);
}
