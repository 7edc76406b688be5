#pragma once
// Contact of a sphere with the track's tube wall, which lies at half the tube
// value from the centre curve. The speeders' force model and free-flight
// push-out ask it for each of their spheres.

#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <vector>

struct TrackContact {
    std::int32_t kind = 0;    // always 0: the wall
    vlx::Vector3 point;       // the wall's point nearest the sphere
    float clearance = 0.0f;   // how far the centre lies inside the wall (negative beyond it), cm
    vlx::Vector3 normal;      // unit, from the centre towards the centre curve
    std::int32_t tag = 0;     // the caller's number for the sphere
};

// Appends a contact and answers true when a sphere of radius r about centre
// reaches the wall. With a search state the curve is searched near it (the
// state is only read); without one every path is searched. A track without
// a curve has no wall. Appending may grow contacts: callers reuse one list.
bool sphere_mesh_contact(const TrackCurve& track, const vlx::Vector3& centre, float radius,
                         std::vector<TrackContact>& contacts, std::int32_t tag,
                         const vlx::SearchResult* search);
