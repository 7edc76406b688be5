/*
 * Plane geometry in the normal-and-distance form: where a segment crosses the plane, clipping a
 * triangle to one side, and the line where two planes meet. Each method reads only normal and d
 * and writes only its out parameters, so the calls need no order.
 */
#include "vexlor/plane.h"

#include <cmath>

namespace vlx {

float Plane::intersect_segment(const Vector3& a, const Vector3& b, Vector3& out) const
{
    const Vector3 ab = b - a;
    const float denom = dot(normal, ab);
    if (denom == 0.0f)
        return -1.0f;
    // (d - n.A) / n.(B - A) holds for any normal length, not only unit ones.
    const float t = (d - dot(normal, a)) / denom;
    // The crossing at t = 0, with a on the plane, is rejected too. Example: normal (0, 0, 2), d =
    // 2 (the plane z = 1), a = (0, 0, 0), b = (0, 0, 4): denom = 8, t = 2 / 8 = 0.25, out = (0, 0,
    // 1).
    if (t <= 0.0f || t > 1.0f)
        return -1.0f;
    out = a + t * ab;
    return t;
}

int Plane::clip_triangle(const Vector3 triangle[3], Vector3 out[6], bool keep_above) const
{
    // Keeping the part below is keeping the part above the flipped plane.
    const Vector3 n = keep_above ? normal : -normal;
    const float dist = keep_above ? d : -d;

    // Each edge emits at most two vertices.
    Vector3 kept[6];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const Vector3& cur = triangle[i];
        const Vector3& next = triangle[(i + 1) % 3];
        const float ncur = dot(n, cur);
        const float nnext = dot(n, next);
        // The strict comparison puts a vertex lying on the plane outside, as the header says.
        const bool cur_in = ncur > dist;
        const bool next_in = nnext > dist;
        if (cur_in)
            kept[count++] = cur;
        if (cur_in != next_in) {
            // The two ends lie on different sides here, so nnext and ncur differ and the division
            // never is by zero.
            const float k = (dist - ncur) / (nnext - ncur);
            kept[count++] = cur + k * (next - cur);
        }
    }
    // With 0, 1, 2 or 3 vertices inside, count is 0, 3, 4 or 3, so these cases are the only ones
    // that emit vertices.
    if (count == 3) {
        for (int i = 0; i < 3; ++i)
            out[i] = kept[i];
        return 3;
    }
    if (count == 4) {
        // The kept quadrilateral is split as a fan from kept[0] into the triangles (0, 1, 2) and
        // (2, 3, 0).
        out[0] = kept[0];
        out[1] = kept[1];
        out[2] = kept[2];
        out[3] = kept[2];
        out[4] = kept[3];
        out[5] = kept[0];
        return 6;
    }
    return 0;
}

bool Plane::intersect_plane(const Plane& other, Vector3& point, Vector3& dir) const
{
    const Vector3& na = normal;
    const Vector3& nb = other.normal;
    const float da = d;
    const float db = other.d;
    dir = cross(na, nb);
    const float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
    // Sets the coordinate on dir's largest axis to 0 and divides by that component, the largest
    // one.
    if (ax > ay && ax > az) {
        point = Vector3{0.0f, (nb.z * da - db * na.z) / dir.x, (db * na.y - nb.y * da) / dir.x};
    } else if (ay >= ax && ay > az) {
        point = Vector3{-(da * nb.z - db * na.z) / dir.y, 0.0f, -(db * na.x - nb.x * da) / dir.y};
    } else {
        // This branch is reached with dir.z zero only when all three components of dir are zero.
        if (dir.z == 0.0f)
            return false;  // parallel planes
        point = Vector3{(nb.y * da - db * na.y) / dir.z, (db * na.x - nb.x * da) / dir.z, 0.0f};
    }
    return true;
}

}  // namespace vlx
