/*
 * Lets an integrator scale and sum states as it does derivatives, touching only the orientation
 * entries that matter, and places collision spheres in the world.
 */
#include "quellario/speeder/speederstate.h"

SpeederState& SpeederState::operator*=(float s)
{
    position *= s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            orientation(r, c) *= s;
    velocity *= s;
    angular_velocity *= s;
    return *this;
}

SpeederState& SpeederState::operator+=(const SpeederState& o)
{
    position += o.position;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            orientation(r, c) += o.orientation(r, c);
    // Column 3 is not summed above; setting it here keeps (0, 0, 0, 1) whatever either state held.
    for (int r = 0; r < 3; ++r)
        orientation(r, 3) = 0.0f;
    orientation(3, 3) = 1.0f;
    velocity += o.velocity;
    angular_velocity += o.angular_velocity;
    return *this;
}

vlx::Vector3 sphere_centre(const SpeederState& state, const SpeederSphere& sphere)
{
    const vlx::Vector3& c = sphere.centre;
    // The local x, y, z weight the orientation rows; for example, an identity orientation puts the
    // front sphere at position + axis(3) + (0, 0, 99).
    return state.axis(0) * c.x + state.axis(1) * c.y + state.axis(2) * c.z + state.axis(3) + state.position;
}
