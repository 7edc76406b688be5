// Construction, placement, the order of a frame and of a physics step, the
// coupling to the model, and the dispatch of contacts.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/speeder/speedernetstate.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/object3d.h"
#include "vexlor/quaternion.h"

#include <cmath>
#include <utility>

// Binds a racer to its race, track curve and speeder model, looks up its start track point and
// registers its collision spheres. It also orders each frame and physics step. update advances
// race position, zones, contacts, heat, laps, hints, messages and effects in a fixed order, then
// sends state. prepare_step saves the pre-step state that bounce_off restores, integrates the
// attached or the free-flight model, then moves the spheres. collide sends each report from the
// collision system to a handler chosen by the other volume's tag. The model node shows the
// physical state plus a hover wobble that never feeds back into `_state`.
SpeederController::SpeederController(SpeederRace& race, SpeederModel& speeder, std::string name, SpeederNetwork* io)
    : _race(race),
      _track(race.track()),
      _track_curve(race.track().curve()),
      _speeder(speeder),
      _parameters(speeder.parameters()),
      _io(io),
      _name(std::move(name))
{
    _state.owner = this;
    // Until the first step, a restore by bounce_off returns the speeder to its construction state.
    _previous = _state;
    _booster_load = _parameters.booster_load_time;
    if (_track_curve._curve) {
        // The search starts from a copy of the current point, because track_closest writes its
        // result into `_track_point`.
        const TrackPoint seed = _track_point;
        _track_curve._curve->track_closest(_state.position, 1, seed, _track_point);
    }
    _best_turn = _track_point.wraps;
    // At most one wall contact per sphere: the flight step never grows it.
    _wall_contacts.reserve(speeder_spheres.size());
    CollisionSystem& system = race.collisions();
    // Each sphere is registered with its index as the tag.
    for (std::size_t i = 0; i < speeder_spheres.size(); ++i) {
        const CollisionSphere sphere{sphere_centre(_state, speeder_spheres[i]), speeder_spheres[i].radius};
        _volumes[i] = system.add_sphere(this, sphere, static_cast<std::int32_t>(i));
    }
}

void SpeederController::set_state(const float matrix[16])
{
    _state.position = vlx::Vector3{matrix[12], matrix[13], matrix[14]};
    // Elements 0 to 11 fill the orientation rows; row 3 is then cleared so that the position lives
    // only in `_state.position`.
    for (int i = 0; i < 12; ++i)
        _state.orientation.m[i] = matrix[i];
    _state.orientation.set_row(3, vlx::Vector3{});
    _state.orientation(3, 3) = matrix[15];
    _state.velocity = vlx::Vector3{};
    _state.angular_velocity = vlx::Vector3{};
    // After a placement, a later obstacle bounce restores this state rather than the one from
    // before the move.
    _previous = _state;
    _thrust = 0.0f;
    _side_force = 0.0f;
    if (_track_curve._curve) {
        const TrackPoint seed = _track_point;
        _track_curve._curve->track_closest(_state.position, 1, seed, _track_point);
    }
    // `at_once` places the spheres with set_position, unlike the set_sphere calls of a physics
    // step.
    place_spheres(_race.collisions(), true);
}

void SpeederController::place_spheres(CollisionSystem& system, bool at_once)
{
    for (std::size_t i = 0; i < speeder_spheres.size(); ++i) {
        const vlx::Vector3 centre = sphere_centre(_state, speeder_spheres[i]);
        if (at_once)
            system.set_position(_volumes[i], centre);
        else
            system.set_sphere(_volumes[i], centre);
    }
}

void SpeederController::update(const vlx::FrameTime& frame)
{
    // A racer that is out but not destroyed only runs the post-finish drive for the rest of the
    // race.
    if (!_destroyed && _race_state == out) {
        post_finish_drive(frame);
        return;
    }
    _lap_elapsed = _race.race_time() - _lap_start;
    // The mega boost counts down in frame time and stops at 0.
    if (_mega_boost_time > 0.0) {
        _mega_boost_time -= frame.delta;
        if (_mega_boost_time < 0.0)
            _mega_boost_time = 0.0;
    }
    update_race_position(frame);
    // The ride speed can be negative when rolling back, so such speeds never raise `_top_speed`.
    _speed = _attached ? _ride_speed : vlx::length(_state.velocity);
    if (_speed > _top_speed)
        _top_speed = _speed;
    update_zones();
    orthonormalize();
    if (_attach_request)
        try_attach();
    // The stability is reset each frame before the steps below. The camera shake divides the speed
    // by camera_stability times this value.
    _stability = 1.0f;
    speeder_contacts();
    update_heat(frame);
    check_lap();
    _camera_shake = _speed / (_parameters.camera_stability * _stability);
    if (const vlx::BezierGroup* curve = _track_curve._curve) {
        const vlx::Vector3 tangent = curve->tangent(_track_point.param, static_cast<unsigned>(_track_point.path));
        // Forward is -z (see ride_velocity), so a model z row that points along the tangent means
        // the speeder faces against the racing direction.
        if (vlx::dot(_speeder.node().local_matrix.row(2), tangent) > 0.0f)
            _events |= speeder_event::wrong_way;
    }
    update_curve_hint();
    _description_cursor = _track.trigger_description(_description_cursor, *this, frame);
    expire_messages();
    handle_curve(frame);
    // The fuel drains at booster_fuel_loss per second and stops at 0.
    _fuel -= static_cast<float>(frame.delta) * _parameters.booster_fuel_loss;
    if (_fuel < 0.0f)
        _fuel = 0.0f;
    update_effects(frame);
    send_state(static_cast<float>(frame.time));
}

void SpeederController::prepare_step(CollisionSystem& system, float dt)
{
    // Network racers are not integrated here.
    if (kind() == network)
        return;
    // bounce_off restores this snapshot and the ride speed saved below when a step runs into an
    // obstacle.
    _previous = _state;
    _step_time = dt;
    _previous_ride_speed = _ride_speed;
    if (_attached)
        apply_forces(dt);
    else
        free_flight(dt);
    place_spheres(system, false);
}

// Rebuilds orthonormal axes around the current z direction: z is normalized, x becomes y × z
// normalized, and y becomes z × x. This removes the drift that comes from integrating orientation
// rates, and row 3 is cleared.
void SpeederController::orthonormalize()
{
    vlx::Matrix4& o = _state.orientation;
    const vlx::Vector3 z = vlx::normalized(o.row(2));
    const vlx::Vector3 x = vlx::normalized(vlx::cross(o.row(1), z));
    o.set_row(2, z);
    o.set_row(0, x);
    o.set_row(1, vlx::cross(z, x));
    o.set_row(3, vlx::Vector3{});
}

void SpeederController::update_effects(const vlx::FrameTime& frame)
{
    _speeder.set_detached(!_attached);
    const float speed = _attached ? _ride_speed : vlx::length(_state.velocity);
    _speeder.update_engine_sound(_thrust / _parameters.thrust, speed);

    // The hover wobble moves the model only, never the physical state.
    const double t = frame.time;
    // The wobble offsets reach up to 8, 10 and 5 cm along the x, y and z axes, at 2, 2.7 and 1
    // rad/s of frame time.
    const float a = static_cast<float>(std::cos(2.0 * t) * 8.0);
    const float b = static_cast<float>(std::sin(2.7 * t) * 10.0);
    const float c = static_cast<float>(std::sin(t) * 5.0);
    vlx::Object3D& node = _speeder.node();
    node.position = _state.position + _state.axis(0) * a + _state.axis(1) * b + _state.axis(2) * c;
    node.local_matrix = _state.orientation;
    node.mark_dirty();

    _speeder.set_motion(_attached ? ride_velocity() : _state.velocity);
    _speeder.update_booster_effect(_booster_load);
}

bool SpeederController::collide(float time, std::int32_t own_index, std::int32_t own_tag, std::int32_t other_index,
                                std::int32_t other_tag, bool leaving, const vlx::Vector3& point,
                                const vlx::Vector3& normal)
{
    (void)own_index, (void)own_tag, (void)other_index, (void)point;
    // Retired and network racers ignore every contact and report false.
    if (_retired || kind() == network)
        return false;
    switch (other_tag) {
    case volume_tag::sphere_obstacle:
        return hit_obstacle(leaving, normal);
    case volume_tag::box_obstacle:
        // Box obstacles stop only the local player. Difficulty class 0 uses the gentle bounce,
        // which keeps the speeder on the track.
        if (!is_local_player())
            return false;
        return _race.difficulty_class() == 0 ? hit_obstacle_gently(leaving, normal) : hit_obstacle(leaving, normal);
    case volume_tag::cooler_zone:
        zone_event(_cooler_zone_count, _cooler_zone_entry, _cooler_zone_exit, leaving, time);
        return false;
    case volume_tag::booster_zone:
        // Booster zones are counted only for the player kind.
        if (kind() == player)
            zone_event(_booster_zone_count, _booster_zone_entry, _booster_zone_exit, leaving, time);
        return false;
    case volume_tag::mega_booster:
        if (!leaving) {
            // This gives 10 s of mega boost, which update counts down.
            _mega_boost_time = 10.0;
            play_effect(SpeederDisplay::mega_boost);
        }
        return false;
    case volume_tag::mega_cooler:
        if (!leaving) {
            _heat = 0.0f;
            play_effect(SpeederDisplay::mega_cooler);
        }
        return false;
    case volume_tag::score_gate:
        // The score gate flag lasts from entry to leaving, and each entry adds 1000.
        if (leaving) {
            _events &= ~speeder_event::in_score_gate;
        } else {
            play_effect(SpeederDisplay::score_gate);
            _score += 1000;
            _events |= speeder_event::in_score_gate;
        }
        return false;
    default:
        return false;
    }
}

void SpeederController::play_effect(int effect)
{
    // Only the local player's speeder, the race's first, is heard.
    if (_race.controller_count() > 0 && &_race.controller(0) == this)
        _race.display().play_effect(effect);
}

void SpeederController::send_state(float time)
{
    // The flag is 1 unless a message goes out below; completed() sets it back.
    _send_completed = 1;
    // For example, with a last send at 1.000, a time of 1.020 is skipped (0.020 ≤ 0.025) and 1.030
    // sends. A passed checkpoint sends at once.
    if (!_io || (!_send_due && static_cast<float>(time - _last_send_time) <= send_interval))
        return;
    _send_due = false;
    if (_attached)
        _state.velocity = ride_velocity();

    SpeederStateReport message;
    SpeederNetState& block = message.current;
    block.events = _events;
    const vlx::Vector3& p = _state.position;
    const vlx::Vector3& v = _state.velocity;
    block.position[0] = p.x, block.position[1] = p.y, block.position[2] = p.z;
    block.velocity[0] = v.x, block.velocity[1] = v.y, block.velocity[2] = v.z;
    // The orientation goes out as a quaternion in x, y, z, w order.
    const vlx::Quaternion q = vlx::Quaternion::from_matrix(_state.orientation);
    block.orientation[0] = q.x;
    block.orientation[1] = q.y;
    block.orientation[2] = q.z;
    block.orientation[3] = q.w;
    block.turn_count = _track_point.wraps;
    block.curve_parameter = _track_point.param;
    message.previous = block;
    // Only the first state tells where the blend starts; later ones blend
    // from wherever the receiver shows the speeder.
    message.has_previous = _sends == 0 ? 1 : 0;
    message.time_step = send_interval;
    // The race clock, not the frame clock: a receiver records this racer's
    // checkpoints at the time this end recorded them.
    message.time_stamp = static_cast<float>(_race.race_time());
    message.player_id = _player_id;
    message.ai_index = _ai_index;

    _send_completed = 0;
    _io->send_speeder_state(message);
    // `_sends` counts the messages sent, so has_previous is 1 only on the first one.
    ++_sends;
    _last_send_time = time;
}

vlx::Matrix4 SpeederController::transform() const
{
    vlx::Matrix4 m = _state.orientation;
    m.set_translation(_state.position);
    return m;
}

vlx::Vector3 SpeederController::guide_direction() const
{
    const vlx::BezierGroup* curve = _track_curve._curve;
    // Without a curve, the direction is the zero vector.
    if (!curve)
        return vlx::Vector3{};
    return vlx::normalized(curve->tangent(_track_point.param, static_cast<unsigned>(_track_point.path)));
}
