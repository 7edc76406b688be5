// Free flight: the force model, the midpoint integrator and the hard
// push-out from the tube wall.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "quellario/track/trackcontact.h"

#include <algorithm>

namespace {

// Advances a speeder that has left the track. free_flight splits the step through
// split_flight_step and integrates each piece with a midpoint method over evaluate_forces. It then
// finds the track point again and pushes each sphere back wherever its inner radius reaches the
// wall. evaluate_forces returns a rate-of-change state: velocity as the position rate, and thrust,
// side force, drag and lateral damping as acceleration. It also gives orientation rates from the
// angular velocity and spring forces from the wall contacts within reach. `_wall_contacts` is
// scratch space that is cleared before each use, and wall_contact keeps only the frame's first
// contact.
constexpr float lateral_damping = 128.0f;
// Extra drag while the wrong_way event bit is set.
constexpr float wrong_way_resistance = 4500.0f;
constexpr float angular_damping = 20.0f;
constexpr float spring_reach = 60.0f;       // the collision radius
constexpr float spring_stiffness = 100.0f;
constexpr float torque_scale = 0.00005f;
// Each torque component from one contact is clamped to ±90 before it is added.
constexpr float torque_limit = 90.0f;

// How strongly the wall pulls a sphere towards it: full when the wall point
// lies well below the speeder (e > 20), none when it lies above (e <= -30).
float attach_pull_gain(float e)
{
    if (e > 20.0f)
        return 1.0f;
    if (e <= -30.0f)
        return 0.0f;
    // Between the two ends the gain rises linearly: e = -5 gives 25 × 0.02 = 0.5, and e = 20 gives
    // 1.
    return (e + 30.0f) * 0.02f;
}

}  // namespace

void SpeederController::free_flight(float dt)
{
    split_flight_step(dt, [this](float h) { integrate(_state, h); });
    // Without a curve there is no wall to push out of.
    if (!_track_curve._curve)
        return;
    const TrackPoint seed = _track_point;
    _track_curve._curve->track_closest(_state.position, 2, seed, _track_point);
    _speed = vlx::length(_state.velocity);
    for (std::size_t i = 0; i < speeder_spheres.size(); ++i) {
        const float inner = speeder_spheres[i].inner_radius;
        // The list is cleared for each sphere, so back() is this sphere's contact.
        _wall_contacts.clear();
        if (!sphere_mesh_contact(_track_curve, sphere_centre(_state, speeder_spheres[i]), inner, _wall_contacts,
                                 static_cast<std::int32_t>(i), &_track_point))
            continue;
        const TrackContact& contact = _wall_contacts.back();
        wall_contact(contact);
        // For example, with a clearance of 50 and an inner radius of 40, the speeder moves 10 cm
        // against the contact normal.
        _state.position -= contact.normal * (contact.clearance - inner);
    }
}

void SpeederController::wall_contact(const TrackContact& contact)
{
    if (_events & speeder_event::contact)
        return;   // the frame's first contact stays
    _contact_point = contact.point;
    _contact_normal = contact.normal;
    _events |= speeder_event::contact;
}

void SpeederController::integrate(SpeederState& state, float dt)
{
    const SpeederState k1 = evaluate_forces(state);
    // This is the midpoint method: the rates at half a step set the full step.
    const SpeederState mid = state + k1 * (dt * 0.5f);
    const SpeederState k2 = evaluate_forces(mid);
    state += k2 * dt;
}

SpeederState SpeederController::evaluate_forces(const SpeederState& state)
{
    const SpeederParameters& p = _parameters;
    const vlx::Vector3 x = state.axis(0), y = state.axis(1), z = state.axis(2);
    const vlx::Vector3& v = state.velocity;
    const float m = p.mass;
    SpeederState rate = state;
    rate.position = v;

    // `(z × v) × z` is the part of the velocity across the nose axis, which lateral_damping works
    // against.
    const vlx::Vector3 across = vlx::cross(vlx::cross(z, v), z);
    float c = 0.0f;
    // Up to full thrust, the coefficient blends from break_resistance at 0 to thrust_resistance.
    // Above full thrust, it blends towards boost_resistance, reached at boost_gain times thrust.
    if (_thrust <= p.thrust) {
        const float f = std::clamp(_thrust / p.thrust, 0.0f, 1.0f);
        c = (1.0f - f) * p.break_resistance + f * p.thrust_resistance;
    } else {
        const float f = (_thrust - p.thrust) / ((p.boost_gain - 1.0f) * p.thrust);
        c = f * p.boost_resistance + (1.0f - f) * p.thrust_resistance;
    }
    if (_cooler_time > 0.0f)
        c += p.cooler_resistance;
    if (_events & speeder_event::wrong_way)
        c += wrong_way_resistance;
    // A larger difficulty speed factor lowers the drag.
    const float drag = c / (_race.options().difficulty_speed_factor() * m);
    rate.velocity = -z * (_thrust / m) + x * (_side_force / m) - v * drag - across * (lateral_damping / m);

    const vlx::Vector3 w = state.angular_velocity + _turn_rate;
    for (int r = 0; r < 3; ++r)
        rate.orientation.set_row(r, vlx::cross(state.axis(r), w));
    rate.angular_velocity = state.angular_velocity * -angular_damping;

    _wall_contacts.clear();
    for (std::size_t i = 0; i < speeder_spheres.size(); ++i)
        sphere_mesh_contact(_track_curve, sphere_centre(state, speeder_spheres[i]), speeder_spheres[i].radius,
                            _wall_contacts, static_cast<std::int32_t>(i), &_track_point);
    vlx::Vector3 sum;
    for (const TrackContact& contact : _wall_contacts) {
        const SpeederSphere& sphere = speeder_spheres[static_cast<std::size_t>(contact.tag)];
        const vlx::Vector3& n = contact.normal;
        const float d = vlx::dot(n, sphere_centre(state, sphere) - contact.point);
        // Only a sphere centre less than 60 cm from the wall point, measured along the normal,
        // feels the spring.
        if (d >= spring_reach)
            continue;
        const vlx::Vector3 r = contact.point - state.position;
        const vlx::Vector3 u = v + vlx::cross(r, w);
        // Only speed into the wall is kept, so the damping term adds push only on approach. For
        // example, d 40 and `a` -200 give (20 + 20) × 100 = 4000.
        const float a = std::min(vlx::dot(n, u), 0.0f);
        vlx::Vector3 force = n * (((spring_reach - d) - a * 0.1f) * spring_stiffness);
        // A sphere deeper than its inner radius is also pulled along its contact velocity,
        // weighted by how far below the speeder the wall point lies.
        if (d < sphere.inner_radius)
            force += u * ((sphere.inner_radius - d) * attach_pull_gain(-vlx::dot(r, y)) * 0.001f);
        wall_contact(contact);
        const vlx::Vector3 torque = vlx::cross(force, r) * torque_scale;
        rate.angular_velocity += vlx::Vector3{std::clamp(torque.x, -torque_limit, torque_limit),
                                              std::clamp(torque.y, -torque_limit, torque_limit),
                                              std::clamp(torque.z, -torque_limit, torque_limit)};
        sum += force - v * (p.wall_resistance / m);
    }
    // The wall forces are added to the velocity rate as they stand, without being divided by the
    // mass.
    rate.velocity += sum;
    return rate;
}
