// The behaviour states and their transitions. A state that loses the track
// hands over to Attach; the avoid and power-up states resume racing only
// with enough attention, except AvoidSpeeder, which ends by itself.

#include "quellario/drivers/aistates.h"

#include "quellario/speeder/speederparameters.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"
#include "vexlor/object3d.h"
#include "vexlor/random.h"

#include <algorithm>

namespace {

using vlx::Vector3;

constexpr float speeder_behind = -3.0f;           // cm along the forward direction
constexpr float speeder_far_sq = 2.5e7f;          // (5000 cm)^2
constexpr float states_random_unit = 4.656612873e-10f;   // 2^-31

Vector3 states_position_of(const vlx::Object3D& object) { return object.world_matrix.translation(); }

// The centre-curve point closest to p, searched near the controller's own
// place on the curve.
Vector3 closest_centre(const AISpeederController& c, const Vector3& p)
{
    const vlx::BezierGroup* curve = c._track_curve._curve;
    if (!curve)
        return c._curve_point;
    vlx::SearchResult result;
    curve->track_closest(p, 2, c._track_point, result);
    return result.point;
}

// The direction from the tube's axis to p and the side to roll away to.
void direction_and_side(const AISpeederController& c, const Vector3& p, Vector3& direction, std::uint8_t& side)
{
    direction = vlx::normalized(p - closest_centre(c, p));
    side = vlx::dot(vlx::cross(c._curve_normal, c._curve_tangent), direction) < 0.0f ? 1 : 0;
}

// Rolls away while the object lies within the avoidance angle of the
// speeder's down direction; a zero direction never triggers it.
void roll_away(AISpeederController& c, const Vector3& direction, bool side, float dt)
{
    // Leaves the roll alone unless the object lies within the avoidance angle; otherwise the roll
    // input moves by dt per frame towards side 1 (positive) or side 0 (negative), so from 0 it
    // reaches full lock after one second of frames and stays clamped to [-1, 1].
    if (-vlx::dot(c._state.axis(1), direction) <= c._personality.avoidance_cosine)
        return;
    c._rolling = 1;
    c._roll_input = std::clamp(c._roll_input + dt * (side ? 1.0f : -1.0f), -1.0f, 1.0f);
}

// Uses the current thrust level each call, so the avoid, power-up and racing states follow any
// change to _thrust_level on the very next frame.
void full_thrust(AISpeederController& c) { c._thrust = c._parameters.thrust * c._thrust_level; }

// How far behind (negative) or ahead an object lies along the track.
float along_track(const AISpeederController& c, const Vector3& p)
{
    // Measured from the controller's curve point along the curve tangent, not from the speeder
    // itself. Example: an obstacle 200 cm behind that point gives -200, which ends AvoidObstacle
    // once obstacle_safe_distance is below 200 and attention allows.
    return vlx::dot(p - c._curve_point, c._curve_tangent);
}

// The end of an avoid or power-up state: racing again when done, else
// attaching when the track was lost.
std::unique_ptr<AISpeederController::State> resume(AISpeederController& c, bool done)
{
    // A null answer keeps the current state. This only happens when the state is not over and the
    // speeder is still attached, which matches done() being false.
    if (done)
        return std::make_unique<AISpeederController::RaceAttached>(c);
    if (!c._attached)
        return std::make_unique<AISpeederController::Attach>(c);
    return nullptr;
}

}  // namespace

bool AISpeederController::WaitForRaceToBegin::done() const
{
    return _controller->_race_state == racing;
}

std::unique_ptr<AISpeederController::State> AISpeederController::WaitForRaceToBegin::next()
{
    if (!done())
        return nullptr;
    return std::make_unique<Attach>(*_controller);
}

AISpeederController::Attach::Attach(AISpeederController& controller) : State(controller)
{
    // The request stays set until update sees the speeder attached. It is set here and not in
    // update, so the base sees it from the state's first frame.
    controller._attach_request = 1;
}

void AISpeederController::Attach::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    if (c._attached) {
        // The frame that detects the attachment still steers as below; the switch to RaceAttached
        // waits for the controller's next call.
        _done = 1;
        c._attach_request = 0;
    }
    c.roll_towards(frame, c._curve_normal, 0.5f);
    c.yaw_to_centre();
    c.thrust_along_track();
}

std::unique_ptr<AISpeederController::State> AISpeederController::Attach::next()
{
    if (!_done)
        return nullptr;
    return std::make_unique<RaceAttached>(*_controller);
}

void AISpeederController::RaceAttached::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    const Personality& p = c._personality;
    // Thrust is reapplied every frame whether or not a target is chosen.
    full_thrust(c);
    c.roll_towards(frame, c._curve_hint, 1.0f);
    if (c._targets.empty())
        return;
    // The best target alone; when attention is short no other is tried.
    const Target& best = c._targets.front();
    const bool powerup = best.kind == COOLER_RAMP || best.kind == BOOSTER_RAMP || best.kind == SUCK_BOX;
    if (powerup) {
        // Attention must exceed the cost strictly. Paying sets no cooldown of its own, but the
        // pointer set here makes done() true, so the chosen target ends this state.
        if (c._attention > p.powerup_catch_cost) {
            _powerup = best.object;
            c.pay(p.powerup_catch_loss);
        }
    } else if (best.kind == OBSTACLE) {
        if (c._attention > p.obstacle_avoid_cost) {
            _obstacle = best.object;
            c.pay(p.obstacle_avoid_loss);
        }
    } else if (best.kind == SPEEDER && c._attention > p.obstacle_avoid_cost) {
        _speeder = best.object;
        c.pay(p.obstacle_avoid_loss);
    }
}

bool AISpeederController::RaceAttached::done() const
{
    return _boost || !_controller->_attached || _powerup || _obstacle || _speeder;
}

std::unique_ptr<AISpeederController::State> AISpeederController::RaceAttached::next()
{
    AISpeederController& c = *_controller;
    // The order of the checks decides the outcome when several flags are set. Losing the track
    // beats a target chosen in the same frame, and the attention already paid for that target is
    // not refunded.
    if (_boost)
        return std::make_unique<BoostTillEndOfStraight>(c);
    if (!c._attached)
        return std::make_unique<Attach>(c);
    if (_powerup)
        return std::make_unique<TakePowerup>(c, *_powerup);
    if (_obstacle)
        return std::make_unique<AvoidObstacle>(c, *_obstacle);
    if (_speeder)
        return std::make_unique<AvoidSpeeder>(c, *_speeder);
    return nullptr;
}

AISpeederController::BoostTillEndOfStraight::BoostTillEndOfStraight(AISpeederController& controller)
    : State(controller)
{
    const Personality& p = controller._personality;
    // The boost thrust is set once here. update never rewrites _thrust, so it lasts for the whole
    // state unless other code changes it.
    controller._thrust = controller._parameters.boost_gain * controller._parameters.thrust;
    // The release distance is drawn once per boost and squared so that update can compare it with
    // length_squared. Example: min_attach_distance 1000 and attach_distance_range 2000 with a draw
    // fraction of 0.25 give m = 1500, stored as 2.25e6 cm².
    const float m = p.min_attach_distance + float(vlx::rand()) * states_random_unit * p.attach_distance_range;
    _release_distance_sq = m * m;
}

void AISpeederController::BoostTillEndOfStraight::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    const Personality& p = c._personality;
    c.yaw_to_centre();
    c.pitch_to_centre();
    // Fuel drains by booster_fuel_use per second here without any clamp at 0.
    c._fuel -= float(frame.delta) * c._parameters.booster_fuel_use;
    // Ending on a bend or a low thrust level costs no attention; only the release near the
    // straight's end below needs and pays it.
    if (c._in_curve == 1 || c._thrust_level <= p.boost_level_requirement) {
        _done = 1;
        return;
    }
    if (const vlx::BezierGroup* curve = c._track_curve._curve) {
        // The straight's end is looked up on the path the track point is currently on.
        const Vector3 end = curve->position(c._straight_end, unsigned(c._track_point.path));
        if (vlx::length_squared(c._state.position - end) < _release_distance_sq &&
            c._attention > p.attach_initiation_cost) {
            _done = 1;
            c.pay(p.attach_initiation_loss);
        }
    }
    // Rolls against the curve hint, the opposite way from RaceAttached.
    c.roll_towards(frame, -c._curve_hint, 0.5f);
}

std::unique_ptr<AISpeederController::State> AISpeederController::BoostTillEndOfStraight::next()
{
    if (!_done)
        return nullptr;
    return std::make_unique<Attach>(*_controller);
}

AISpeederController::AvoidObstacle::AvoidObstacle(AISpeederController& controller, vlx::Object3D& obstacle)
    : State(controller), _obstacle(&obstacle)
{
    // Direction and side are computed once at entry and kept, because the obstacle is taken as
    // fixed on the track.
    direction_and_side(controller, states_position_of(obstacle), _direction, _side);
}

void AISpeederController::AvoidObstacle::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    const Personality& p = c._personality;
    full_thrust(c);
    roll_away(c, _direction, _side != 0, float(frame.delta));
    // With too little attention the state keeps avoiding even after the obstacle is behind. It
    // then ends only when the track is lost.
    if (along_track(c, states_position_of(*_obstacle)) < -p.obstacle_safe_distance && c._attention > p.race_resuming_cost) {
        _done = 1;
        c.pay(p.race_resuming_loss);
    }
}

bool AISpeederController::AvoidObstacle::done() const
{
    return _done || !_controller->_attached;
}

std::unique_ptr<AISpeederController::State> AISpeederController::AvoidObstacle::next()
{
    return resume(*_controller, _done != 0);
}

AISpeederController::AvoidSpeeder::AvoidSpeeder(AISpeederController& controller, vlx::Object3D& speeder)
    : State(controller), _speeder(&speeder)
{
}

void AISpeederController::AvoidSpeeder::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    const Vector3 other = states_position_of(*_speeder);
    // The direction and side are recomputed every frame because the other speeder moves. In a bend
    // they are taken from the tube's axis, as for obstacles. On a straight the speeder steers away
    // along the other's down direction, with the side chosen by how the other's up direction meets
    // this speeder's x axis.
    if (c._in_curve == 1) {
        direction_and_side(c, other, _direction, _side);
    } else {
        const Vector3 up = _speeder->world_matrix.row(1);
        _direction = -up;
        _side = vlx::dot(up, c._state.axis(0)) < 0.0f ? 1 : 0;
    }
    full_thrust(c);
    roll_away(c, _direction, _side != 0, float(frame.delta));
    const Vector3 d = other - c._curve_point;
    // Measured from the curve point with the forward direction -axis(2). The state ends once the
    // other lies more than 3 cm behind or more than 5000 cm away, and it ends without any
    // attention cost.
    if (-vlx::dot(d, c._state.axis(2)) < speeder_behind || vlx::length_squared(d) > speeder_far_sq)
        _done = 1;
}

bool AISpeederController::AvoidSpeeder::done() const
{
    return _done || !_controller->_attached;
}

std::unique_ptr<AISpeederController::State> AISpeederController::AvoidSpeeder::next()
{
    return resume(*_controller, _done != 0);
}

AISpeederController::TakePowerup::TakePowerup(AISpeederController& controller, vlx::Object3D& powerup)
    : State(controller), _powerup(&powerup)
{
}

void AISpeederController::TakePowerup::update(const vlx::FrameTime& frame)
{
    AISpeederController& c = *_controller;
    const Personality& p = c._personality;
    full_thrust(c);
    const Vector3 at = states_position_of(*_powerup);
    // Points from the power-up to the tube's axis and is recomputed each frame. roll_towards then
    // steers by it at full exponent.
    const Vector3 towards_axis = closest_centre(c, at) - at;
    // Passing the power-up by powerup_pass_distance ends the state only with enough attention.
    // Otherwise the speeder keeps rolling towards it until the track is lost.
    if (along_track(c, at) < -p.powerup_pass_distance && c._attention > p.race_resuming_cost) {
        _done = 1;
        c.pay(p.race_resuming_loss);
    }
    c.roll_towards(frame, towards_axis, 1.0f);
}

bool AISpeederController::TakePowerup::done() const
{
    return _done || !_controller->_attached;
}

std::unique_ptr<AISpeederController::State> AISpeederController::TakePowerup::next()
{
    return resume(*_controller, _done != 0);
}
