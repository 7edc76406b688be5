// Riding attached to the track: the attached step, attaching and detaching,
// curves, the bend hint for the computer opponents and the drive after the
// finish.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/object3d.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float ride_offset = 100.0f;     // below half the tube value: the riding distance
constexpr float attach_offset = 150.0f;   // below half the tube value: the attach distance
// Added to the ride resistance for each step in which the slowdown event is set.
constexpr float slowdown_resistance = 500.0f;
constexpr float detach_kick = 300.0f;     // cm/s along the up axis

// Turns v by the rotation that carries from onto to (unit vectors).
vlx::Vector3 rotate_from_to(const vlx::Vector3& from, const vlx::Vector3& to, const vlx::Vector3& v)
{
    // Rodrigues' rotation: the cross product gives the axis, scaled by the sine, and the dot
    // product gives the cosine.
    const float cos_a = vlx::dot(from, to);
    vlx::Vector3 axis = vlx::cross(from, to);
    const float sin_a = vlx::length(axis);
    if (sin_a == 0.0f) {
        if (cos_a >= 0.0f)
            return v;
        // Opposite directions: half a turn about any axis across them.
        axis = vlx::normalized(vlx::cross(from, std::fabs(from.x) < 0.9f ? vlx::Vector3{1, 0, 0} : vlx::Vector3{0, 1, 0}));
        // Reflecting v through the unit axis is a half turn about it, e.g. axis (1,0,0) turns
        // v=(0,1,0) into (0,-1,0).
        return axis * (2.0f * vlx::dot(axis, v)) - v;
    }
    axis *= 1.0f / sin_a;
    return v * cos_a + vlx::cross(axis, v) * sin_a + axis * (vlx::dot(axis, v) * (1.0f - cos_a));
}

}  // namespace

void SpeederController::apply_forces(float dt)
{
    const SpeederParameters& p = _parameters;
    // Thrust above the block's own thrust doubles the speed scale the drag is measured against.
    const float max_speed = _thrust <= p.thrust ? p.attached_max_speed : 2.0f * p.attached_max_speed;
    // The drag uses the previous step's speed, so it grows linearly with speed relative to
    // max_speed.
    float r = std::fabs(_previous_ride_speed) * p.drag / max_speed + p.attached_base_resistance;
    if (_cooler_time > 0.0f)
        r += p.cooler_resistance;
    if (_events & speeder_event::slowdown)
        r += slowdown_resistance;
    float limit = _race.options().difficulty_speed_factor() * p.mass;
    if (_ride_speed < 0.0f)
        limit *= 0.1f;   // reversing is strongly damped
    // k is the share of speed kept per second. With r=20 and limit=100, k=0.8 and a half-second
    // step scales the speed by 0.8^0.5, about 0.894. pow keeps this independent of frame rate. A
    // zero or negative limit stops the speeder.
    const float k = limit > 0.0f ? std::clamp(1.0f - r / limit, 0.0f, 1.0f) : 0.0f;
    _ride_speed = (_previous_ride_speed + dt * _thrust / p.mass) * std::pow(k, dt);
    _speed = _ride_speed;

    // Forward is -z, so the speeder moves along the previous frame's -axis(2) at the previous
    // speed.
    _state.position = _previous.position - _previous.axis(2) * (_previous_ride_speed * dt);
    const vlx::BezierGroup* curve = _track_curve._curve;
    if (!curve)
        return;
    TrackPoint near;
    curve->track_closest(_state.position, 2, _track_point, near);
    const vlx::Vector3 tangent = curve->tangent(near.param, static_cast<unsigned>(near.path));
    // The riding point sits below the curve's point along -up, at half the radius less
    // ride_offset.
    const vlx::Vector3 wall = near.point - _state.axis(1) * (_track_curve._radius * 0.5f - ride_offset);
    TrackPoint below;
    curve->track_closest(wall, 2, _track_point, below);
    _track_point = below;

    const vlx::Vector3 z = vlx::normalized(-tangent);
    // The new up axis points from the riding point back toward the curve, so the speeder's
    // underside faces the tube wall.
    vlx::Vector3 y = vlx::normalized(below.point - wall);
    y += vlx::cross(y, _turn_rate) * dt;
    const vlx::Vector3 x = vlx::cross(y, z);
    // Half-way to the target frame; the next update re-orthonormalises.
    vlx::Matrix4& o = _state.orientation;
    o.set_row(0, (o.row(0) + x) * 0.5f);
    o.set_row(1, (o.row(1) + y) * 0.5f);
    o.set_row(2, (o.row(2) + z) * 0.5f);
    // The averaged rows carry no translation; the frame is kept affine with position held in
    // _state.position.
    for (int row = 0; row < 3; ++row)
        o(row, 3) = 0.0f;
    o.set_row(3, vlx::Vector3{});
    o(3, 3) = 1.0f;
    _state.position = wall;
}

void SpeederController::try_attach()
{
    const SpeederParameters& p = _parameters;
    // The pull acts at every request, whether the speeder attaches or not.
    _state.velocity -= _state.axis(1) * (p.attach_force / p.mass);
    const vlx::BezierGroup* curve = _track_curve._curve;
    if (!curve)
        return;
    const vlx::Vector3 ahead = curve->position(_track_point.param + 0.1f, static_cast<unsigned>(_track_point.path));
    const vlx::Vector3 d1 = ahead - _track_point.point;
    const vlx::Vector3 d2 = _track_point.point - _state.position;
    const float l1 = vlx::length(d1), l2 = vlx::length(d2);
    if (l1 == 0.0f || l2 == 0.0f)
        return;
    const float reach = _track_curve._radius * 0.5f - attach_offset;
    // The speeder's forward (-z) must run along the track direction by at least attach_zangle,
    // given as a cosine.
    const bool aligned = vlx::dot(_state.axis(2), d1) / l1 <= -p.attach_zangle;
    const bool upright = vlx::dot(_state.axis(1), d2) / l2 >= p.attach_yangle;
    // The condition holds only when the speeder is farther than reach from the curve's point, that
    // is, close to the wall.
    const bool near = _track_point.dist_sq > reach * reach;
    if (!aligned || !upright || !near)
        return;
    _attached = 1;
    _events |= speeder_event::attached;
    // The ride speed starts as the velocity's component along the forward axis.
    _ride_speed = -vlx::dot(_state.axis(2), _state.velocity);
    _speeder.play_attach_sound();
}

void SpeederController::detach()
{
    if (!_attached)
        return;
    _attached = 0;
    _events |= speeder_event::detached;
    _state.velocity = ride_velocity() + _state.axis(1) * detach_kick;
    _speeder.play_detach_sound();
}

void SpeederController::handle_curve(const vlx::FrameTime& frame)
{
    const vlx::BezierGroup* curve = _track_curve._curve;
    if (!_attached || _in_curve != 1 || !curve)
        return;
    const vlx::Vector3 bend =
        vlx::normalized(curve->second_derivative(_track_point.param, static_cast<unsigned>(_track_point.path)));
    // c is the cosine between up and the bend direction; negative means the track bends away from
    // the speeder's up side.
    const float c = vlx::dot(_state.axis(1), bend);
    // Class 0 only slows the speeder: at c=-0.6 the speed scales by 0.82 per second. Harder
    // classes throw the speeder off when c is below about -0.7071, past 135 degrees.
    if (_race.difficulty_class() == 0) {
        if (c < -0.5f)
            _ride_speed *= static_cast<float>(std::pow(1.0 + 0.3 * c, frame.delta));
    } else if (c < -0.7071f) {
        detach();
    }
}

void SpeederController::update_curve_hint()
{
    const vlx::BezierGroup* curve = _track_curve._curve;
    if (!curve)
        return;
    const unsigned path = static_cast<unsigned>(_track_point.path);
    const vlx::Vector3 here = vlx::normalized(curve->tangent(_track_point.param, path));
    const vlx::Vector3 there = vlx::normalized(curve->tangent(_fetch_parameter, path));
    const vlx::Vector3 bend = curve->second_derivative(_fetch_parameter, path);
    // The bend at the fetched parameter is turned into the current tangent's frame.
    _curve_hint = vlx::normalized(rotate_from_to(there, here, bend));
}

void SpeederController::post_finish_drive(const vlx::FrameTime& frame)
{
    _finish_speed = post_finish_speed;
    _state.velocity = -_state.axis(2) * post_finish_speed;
    _state.angular_velocity = vlx::Vector3{};
    _attached = 1;
    _ride_speed = post_finish_speed;
    _state.position -= _state.axis(2) * (post_finish_speed * static_cast<float>(frame.delta));
    if (const vlx::BezierGroup* curve = _track_curve._curve) {
        const TrackPoint seed = _track_point;
        // The search reads a copied seed, because its result overwrites _track_point.
        curve->track_closest(_state.position, 2, seed, _track_point);
        const unsigned path = static_cast<unsigned>(_track_point.path);
        const vlx::Vector3 ahead = curve->position(_track_point.param + 0.05f, path);
        const vlx::Vector3 wall = _track_point.point - _state.axis(1) * _finish_distance;
        TrackPoint below;
        curve->track_closest(wall, 2, _track_point, below);
        // z points from the point ahead back to the riding point, so the nose (-z) faces along the
        // track.
        const vlx::Vector3 z = vlx::normalized(below.point - ahead);
        const vlx::Vector3 y = vlx::normalized(below.point - wall);
        _state.orientation.set_row(2, z);
        _state.orientation.set_row(1, y);
        _state.orientation.set_row(0, vlx::cross(y, z));
        _state.position = wall;
    }
    // The node gets the new pose and is marked dirty, and the state is sent, on every post-finish
    // frame.
    vlx::Object3D& node = _speeder.node();
    node.position = _state.position;
    node.local_matrix = _state.orientation;
    node.mark_dirty();
    send_state(static_cast<float>(frame.time));
}
