#pragma once
// A speeder's rigid-body state and its place on the track's centre curve.
// Plain values: copied every physics step, never allocate.

#include "vexlor/bezier.h"
#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

#include <array>

class SpeederController;

// The closest point of the centre curve, as the tracking search keeps it
// from frame to frame: squared distance, point, curve parameter, turn count
// (wraps: -1 per forward pass of the start line) and path index.
using TrackPoint = vlx::SearchResult;

// Position, orientation rows (row 0 right, row 1 up, row 2 backwards; row 3
// the translation row, kept (0, 0, 0, 1)), velocity and angular velocity in
// cm, cm/s and rad/s. The owner is carried along by copies and left alone
// by the arithmetic. The integrator also uses the layout for derivatives.
struct SpeederState {
    vlx::Vector3 position;
    vlx::Matrix4 orientation = vlx::Matrix4::identity();
    vlx::Vector3 velocity;
    vlx::Vector3 angular_velocity;
    SpeederController* owner = nullptr;

    vlx::Vector3 axis(int row) const { return orientation.row(row); }

    // Multiplies position, the x, y, z of rows 0 to 2, velocity and angular
    // velocity; row 3, the fourth column and the owner stay.
    SpeederState& operator*=(float s);
    // Adds position, the x, y, z of all four rows, velocity and angular
    // velocity; then the fourth column is reset to (0, 0, 0, 1).
    SpeederState& operator+=(const SpeederState& o);
};

inline SpeederState operator*(SpeederState a, float s) { return a *= s; }
inline SpeederState operator+(SpeederState a, const SpeederState& b) { return a += b; }

// One of a speeder's three collision spheres, in speeder coordinates.
struct SpeederSphere {
    vlx::Vector3 centre;
    float radius;         // for the collision system and the wall springs
    float inner_radius;   // for the hard push-out and the attach pull
};

inline constexpr std::array<SpeederSphere, 3> speeder_spheres{{
    {{0.0f, 0.0f, 99.0f}, 60.0f, 25.0f},
    {{0.0f, 0.0f, -12.0f}, 60.0f, 25.0f},
    {{0.0f, 0.0f, -123.0f}, 60.0f, 25.0f},
}};

// Where a sphere's centre lies in the world for a state.
vlx::Vector3 sphere_centre(const SpeederState& state, const SpeederSphere& sphere);
