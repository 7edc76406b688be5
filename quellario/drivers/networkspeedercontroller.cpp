/*
 * Remote racer states arrive through on_speeder_state, which filters them by sender, drops any
 * with a non-finite number, and sanitizes the current block. It then sets the blend ends _from and
 * _to and their times, and queues the state's track position in _progress, all under _state_mutex.
 * On the next frame, update walks the queued positions over the track description and copies the
 * newest turn count and curve parameter into _track_point. It then interpolates position, velocity
 * and orientation between _from and _to on this machine's frame clock. The anonymous helpers
 * convert between SpeederNetState's flat float arrays and vlx vectors and quaternions.
 */
#include "quellario/drivers/networkspeedercontroller.h"

#include "quellario/net/multiplayerserver.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"
#include "vexlor/debugstream.h"
#include "vexlor/quaternion.h"

#include <algorithm>
#include <cmath>

namespace {

vlx::Vector3 network_position_of(const SpeederNetState& s) { return {s.position[0], s.position[1], s.position[2]}; }
vlx::Vector3 velocity_of(const SpeederNetState& s) { return {s.velocity[0], s.velocity[1], s.velocity[2]}; }
vlx::Quaternion rotation_of(const SpeederNetState& s)
{
    return vlx::Quaternion{s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]};
}

// turn_count is an integer, so only the float fields and curve_parameter need the finiteness
// check.
bool finite_block(const SpeederNetState& s)
{
    for (float value : s.position)
        if (!std::isfinite(value))
            return false;
    for (float value : s.orientation)
        if (!std::isfinite(value))
            return false;
    for (float value : s.velocity)
        if (!std::isfinite(value))
            return false;
    return std::isfinite(s.curve_parameter);
}

// Writes x, y, z, w in the same order rotation_of reads them back.
void set_rotation(SpeederNetState& s, const vlx::Quaternion& q)
{
    s.orientation[0] = q.x;
    s.orientation[1] = q.y;
    s.orientation[2] = q.z;
    s.orientation[3] = q.w;
}

}  // namespace

NetworkSpeederController::NetworkSpeederController(SpeederRace& race, SpeederModel& speeder, std::string name,
                                                   IoInterface* net)
    : SpeederController(race, speeder, std::move(name), nullptr), _net(net)
{
    // Shown at the start state until set_state or the first message: a
    // zero quaternion has no rotation matrix.
    take_current(_from);
    _to = _from;
    if (_net)
        _net->add_handler(MP_SpeederState::CLASS_ID,
                          new obj_handler_proc<NetworkSpeederController>(this,
                                                                         &NetworkSpeederController::on_speeder_state));
}

void NetworkSpeederController::take_current(SpeederNetState& block) const
{
    // The orientation matrix goes through from_matrix, so both blend ends hold quaternions that
    // slerp can take.
    const vlx::Vector3& p = _state.position;
    const vlx::Vector3& v = _state.velocity;
    block.position[0] = p.x, block.position[1] = p.y, block.position[2] = p.z;
    block.velocity[0] = v.x, block.velocity[1] = v.y, block.velocity[2] = v.z;
    set_rotation(block, vlx::Quaternion::from_matrix(_state.orientation));
    block.turn_count = _track_point.wraps;
    block.curve_parameter = _track_point.param;
}

bool NetworkSpeederController::holds_finite_numbers(const MP_SpeederState& message)
{
    return finite_block(message.current) && (!message.has_previous || finite_block(message.previous)) &&
           std::isfinite(message.time_step) && std::isfinite(message.time_stamp);
}

bool NetworkSpeederController::sanitize(SpeederNetState& block) const
{
    if (!finite_block(block))
        return false;
    // The blend and to_matrix then work with a unit quaternion whatever length the sender wrote.
    vlx::Quaternion q = rotation_of(block);
    q.normalize();
    set_rotation(block, q);
    // end stays 0 when there is no curve or the path index is past the curve's paths, so the
    // parameter is then clamped to 0. A negative path index is read as path 0. With 12 segments, a
    // received 13.5 becomes 12.
    float end = 0.0f;
    if (const vlx::BezierGroup* curve = _track_curve._curve) {
        const std::size_t path = static_cast<std::size_t>(std::max(_track_point.path, 0));
        if (path < curve->paths.size())
            end = static_cast<float>(curve->paths[path].segment_count());
    }
    block.curve_parameter = std::clamp(block.curve_parameter, 0.0f, end);
    // A lap is at least a whole message away: the count never jumps.
    const std::int64_t last = _to.turn_count;
    // With a last turn count of 3, a received 7 becomes 4 and -2 becomes 2; doing the clamp in
    // int64 keeps last ± 1 from overflowing at the int32 limits.
    block.turn_count = static_cast<std::int32_t>(std::clamp<std::int64_t>(block.turn_count, last - 1, last + 1));
    return true;
}

void NetworkSpeederController::on_speeder_state(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const auto* message = dynamic_cast<const MP_SpeederState*>(object);
    if (!message) {
        vlx::log_stream << "NetworkSpeederController::on_speeder_state - not a speeder state, ignored" << std::endl;
        return;
    }
    if (MultiplayerServer::exists()) {
        // Until the sender's ready message for this start, its states are
        // the start it left (see racenetwork.cpp).
        if (sender != _player_id || !MultiplayerServer::instance().session().is_ready(sender))
            return;
    } else if (sender != host_id || message->player_id != _player_id || message->ai_index != _ai_index) {
        return;
    }

    // The same recursive mutex is taken by update and set_state.
    std::lock_guard<std::recursive_mutex> lock(_state_mutex);
    SpeederNetState current = message->current;
    SpeederNetState previous = message->previous;
    // The previous block is checked too, since it can become _from, but only the current block is
    // sanitized.
    if (!holds_finite_numbers(*message) || !sanitize(current)) {
        vlx::log_stream << "NetworkSpeederController::on_speeder_state - a state of " << _name
                        << " holds a number that is not finite, dropped" << std::endl;
        return;
    }

    // Both ends of the blend are times of this machine's frame clock: the
    // sender's clock is not ours.
    _from_time = _last_blend;
    // With a previous state, the blend starts there (normalised, not clamped); otherwise it starts
    // from what the speeder shows now.
    if (message->has_previous) {
        vlx::Quaternion q = rotation_of(previous);
        q.normalize();
        set_rotation(previous, q);
        _from = previous;
    } else {
        const vlx::Vector3& p = _state.position;
        const vlx::Vector3& v = _state.velocity;
        _from.position[0] = p.x, _from.position[1] = p.y, _from.position[2] = p.z;
        _from.velocity[0] = v.x, _from.velocity[1] = v.y, _from.velocity[2] = v.z;
        set_rotation(_from, vlx::Quaternion::from_matrix(_state.orientation));
    }
    _to = current;
    // With the last frame at 10.0, a time_step of 0.05 gives _to_time 10.05; a negative step gives
    // 10.0, so update shows _to at once; a step of 3 is cut to 1.
    _to_time = _from_time + std::clamp(message->time_step, 0.0f, max_time_step);
    _new_state = true;
    // A long stall between two frames: what is kept is walked now, at the
    // last frame's time, so no state's pass takes a later state's time.
    if (_progress_count == _progress.size())
        walk_progress(_last_frame);
    // The sender's time stamp becomes the race time that checkpoint_time returns while this step
    // is walked.
    _progress[_progress_count++] = Progress{current.turn_count, current.curve_parameter, message->time_stamp};
}

void NetworkSpeederController::walk_progress(const vlx::FrameTime& frame)
{
    // Each step sets _track_point and _progress_time before trigger_description, so a checkpoint
    // passed here reads this step's time; _description_cursor carries over between steps and
    // frames.
    for (std::size_t i = 0; i < _progress_count; ++i) {
        const Progress& step = _progress[i];
        _track_point.wraps = step.turn_count;
        _track_point.param = step.curve_parameter;
        _progress_time = step.race_time;
        _description_cursor = _track.trigger_description(_description_cursor, *this, frame);
    }
    _progress_count = 0;
}

void NetworkSpeederController::update(const vlx::FrameTime& frame)
{
    std::lock_guard<std::recursive_mutex> lock(_state_mutex);
    const float t = static_cast<float>(frame.time);
    // Of the previous frame's events, only the in_score_gate bit survives.
    _events &= speeder_event::in_score_gate;
    if (_new_state) {
        _blend_start = _from_time;
        _blend_end = _to_time;
        // Every state's place in turn, each passing what lies behind it.
        walk_progress(frame);
        _track_point.wraps = _to.turn_count;
        _track_point.param = _to.curve_parameter;
    }

    update_race_position(frame);

    // The blend runs on this machine's frame times, from the last frame
    // shown, so a sender's clock can neither stall nor skip it.
    if (t >= _blend_end) {
        _state.position = network_position_of(_to);
        _state.velocity = velocity_of(_to);
        _state.orientation = rotation_of(_to).to_matrix();
    } else {
        const float span = _blend_end - _blend_start;
        // For a blend from 10.0 to 10.05 at t 10.025, f is 0.5; a zero span uses f 1.0.
        const float f = span > 0.0f ? std::clamp((t - _blend_start) / span, 0.0f, 1.0f) : 1.0f;
        _state.position = network_position_of(_from) * (1.0f - f) + network_position_of(_to) * f;
        _state.velocity = velocity_of(_from) * (1.0f - f) + velocity_of(_to) * f;
        _state.orientation = vlx::Quaternion::slerp(rotation_of(_from), rotation_of(_to), f).to_matrix();
    }
    // The next message's _from_time is taken from here.
    _last_blend = t;
    _last_frame = frame;

    update_effects(frame);
    _new_state = false;
}

void NetworkSpeederController::set_state(const float matrix[16])
{
    // The base places the speeder first; both ends are then reset to that placement so the blend
    // does not pull it back to an older state.
    SpeederController::set_state(matrix);
    std::lock_guard<std::recursive_mutex> lock(_state_mutex);
    take_current(_from);
    _to = _from;
}

void NetworkSpeederController::finish()
{
    _retired = 1;
    // The host's computer racers are not reported here.
    if (!_host_opponent)
        _race.report_speeder_event(*this);
}
