// The player's frame: controls to inputs, booster, cooler, the attach button
// and its jump-off flip, steering; then the feedback of checkpoints, laps,
// awards and the finish.

#include "quellario/drivers/interactivespeedercontroller.h"

#include "quellario/hud/hud.h"
#include "quellario/input/inputsystem.h"
#include "quellario/speeder/speederparameters.h"
#include "vexlor/object3d.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

enum Axis { axis_yaw = 0, axis_pitch = 1, axis_roll = 2, axis_strafe = 3, axis_thrust = 4 };
enum Button { button_booster = 0, button_attach = 1, button_cooler = 2 };

constexpr int rookie = 0;
using vlx::pi;

// The stunt awards of a money zone, by the top speed passed in it; the last
// row whose speed the top speed exceeds wins.
struct Award {
    float speed_above;   // cm/s
    const char* text;
    int cash;
};

constexpr std::array<Award, 5> awards{{
    {22222.223f, "SPEEDFREAK",    100},    //  800 km/h
    {34000.0f,   "SUPERSONIC",    250},    // 1224 km/h
    {44444.445f, "LIKE A BULLET", 500},    // 1600 km/h
    {55555.555f, "DAREDEVIL",     1000},   // 2000 km/h
    {69444.445f, "QUELLARIOS",    2500},   // 2500 km/h
}};
constexpr Award plain_award{0.0f, "NICE MOVE", 0};

constexpr int first_place_voice = HUD::voice_first;
constexpr int place_voice_count = 8;

}  // namespace

InteractiveSpeederController::InteractiveSpeederController(SpeederRace& race, SpeederModel& speeder,
                                                           std::string name, IoInterface* io,
                                                           const InputSystem& input)
    : SpeederController(race, speeder, std::move(name), io), _input(input)
{
}

void InteractiveSpeederController::update(const vlx::FrameTime& frame)
{
    if (_race_state == waiting)
        return;
    _events &= speeder_event::in_score_gate;
    if (_race_state != racing) {
        post_finish_drive(frame);
        return;
    }
    run_booster(static_cast<float>(frame.delta));
    run_cooler();
    _side_force = _input.axis(axis_strafe) * _parameters.strafe_thrust;
    run_attach_button(_input.button(button_attach), static_cast<float>(frame.time));
    steer();
    SpeederController::update(frame);
    if (_events & speeder_event::slowdown)
        _race.event_flash();
}

// A boost that has started goes on below the use threshold (its thrust is
// above the engine's) until the fuel is gone or the button is released.
void InteractiveSpeederController::run_booster(float dt)
{
    const SpeederParameters& p = _parameters;
    const float throttle = _input.axis(axis_thrust);
    const bool firing = _input.button(button_booster) && _fuel > 0.0f &&
                        (_fuel > p.booster_use_threshold || _thrust > p.thrust);
    if (!firing) {
        _booster_load = p.booster_load_time;
        _thrust = throttle * p.thrust * (_attached ? p.attach_loss : 1.0f);
        _boost_time = 0.0f;
        _boosting = 0;
        return;
    }
    _boosting = 1;
    if (_booster_load > 0.0f || !_attached) {
        _booster_load -= dt;
        _boost_time = 0.0f;
        _thrust = throttle * p.thrust;
        return;
    }
    const float gain = _mega_boost_time > 0.0 ? 2.0f * p.boost_gain : p.boost_gain;
    _thrust = gain * p.thrust;
    _race.boost_tint(std::min(_boost_time * 0.5f, 1.0f));
    _boost_time += dt;
    _fuel = std::max(_fuel - dt * p.booster_fuel_use, 0.0f);
}

void InteractiveSpeederController::run_cooler()
{
    if (_cooler_time > 0.0f || !_input.button(button_cooler))
        return;
    _events |= speeder_event::cooler_on;
    _cooler_time = _parameters.cooler_time;
    _speeder.cooler_burst(_heat / _parameters.max_heat);
}

// At ROOKIE the button is a jump: pressed while attached it throws the
// speeder off with a half roll, and the speeder re-attaches by itself. In the
// other classes a free speeder attaches only while the button is held, stays
// attached when it is released, and lets go at the next press.
void InteractiveSpeederController::run_attach_button(bool pressed, float t)
{
    const bool rookie_class = _race.difficulty_class() == rookie;
    switch (_attach_state) {
    case jump_off_requested:
        if (_attached)
            jump_off(t);
        break;
    case flipping:
        if (_flip_done)
            _attach_state = auto_attaching;
        else
            flip(t);
        break;
    case auto_attaching:
        if (!_attached) {
            _attach_request = 1;
        } else {
            _attach_state = pressed ? attached_held : attached_released;
            _attach_request = 0;
        }
        break;
    case free_waiting:
        if (rookie_class) {
            _attach_state = auto_attaching;
            break;
        }
        _attach_request = pressed ? 1 : 0;
        if (_attached) {
            _attach_state = attached_held;
            _attach_request = 0;
        }
        break;
    case attached_held:
        if (!_attached)
            _attach_state = detached_held;
        else if (!pressed)
            _attach_state = attached_released;
        break;
    case attached_released:
        if (pressed) {
            if (rookie_class) {
                _attach_state = jump_off_requested;
            } else {
                detach();
                _attach_state = detached_held;
            }
        } else if (!_attached) {
            _attach_state = free_waiting;   // thrown off
        }
        break;
    case detached_held:
        if (rookie_class)
            _attach_state = auto_attaching;
        else if (!pressed)
            _attach_state = free_waiting;
        break;
    default:
        break;
    }
}

// Leaves the track at the ride speed and away from it, and starts a half
// roll about the speeder's z axis.
void InteractiveSpeederController::jump_off(float t)
{
    detach();
    _state.velocity = -_state.axis(2) * _ride_speed + _state.axis(1) * jump_off_speed;
    _attach_request = 0;
    _flip_done = false;
    _flip_start = t;
    _flip_end = t + flip_seconds;
    _flip_from = vlx::Quaternion::from_matrix(_state.orientation);
    vlx::Matrix4 half_turn;
    half_turn.set_rotation(0.0f, 0.0f, pi);
    _flip_to = vlx::Quaternion::from_matrix(half_turn * _state.orientation);
    _attach_state = flipping;
}

void InteractiveSpeederController::flip(float t)
{
    float f = 1.0f;
    if (t <= _flip_end)
        f = std::clamp((t - _flip_start) / (_flip_end - _flip_start), 0.0f, 1.0f);
    else
        _flip_done = true;
    _state.orientation = vlx::Quaternion::slerp(_flip_from, _flip_to, f).to_matrix();
}

// Rolling always works; pitch and yaw only in free flight, squared for
// fine control and strengthened with speed by the control stability.
void InteractiveSpeederController::steer()
{
    const SpeederParameters& p = _parameters;
    const float gain = 1.0f + std::max(0.0f, (p.control_stability - 1.0f) * _speed) / _stability;
    const float roll = _input.axis(axis_roll);
    _speeder.set_roll_input(roll);
    const vlx::Matrix4& axes = _speeder.node().local_matrix;
    _turn_rate = axes.row(2) * (roll * p.roll);
    if (_attached)
        return;
    const float pitch = _input.axis(axis_pitch);
    const float yaw = _input.axis(axis_yaw);
    _turn_rate += axes.row(0) * (gain * pitch * std::fabs(pitch) * p.pitch);
    _turn_rate += axes.row(1) * (gain * yaw * std::fabs(yaw) * p.yaw);
}

void InteractiveSpeederController::pass_checkpoint(int checkpoint, int direction, double time)
{
    SpeederController::pass_checkpoint(checkpoint, direction, time);
    _race.checkpoint_flash();
}

void InteractiveSpeederController::lap_completed()
{
    // The turn count falls by one per lap, so one lap is left at 1 - laps.
    if (_track_point.wraps + _race.lap_count() == 1 && !_destroyed)
        queue_voice(HUD::voice_final_lap);
    _race.lap_flash();
}

void InteractiveSpeederController::finish()
{
    _retired = 1;
    queue_voice(HUD::voice_race_over);
    _speeder.use_positional_sound();
    _race.report_speeder_event(*this);
    if (_io)
        return;
    if (_destroyed) {
        queue_voice(HUD::voice_you_crashed);
        return;
    }
    queue_voice(HUD::voice_you_came_in);
    if (_race_position >= 1 && _race_position <= place_voice_count)
        queue_voice(first_place_voice + _race_position - 1);
    _race.lap_flash();
}

// A zone passed fast, but below every award's speed, still shows "NICE
// MOVE" without cash; a slower pass shows nothing.
void InteractiveSpeederController::check_award()
{
    const Award* award = &plain_award;
    for (const Award& row : awards) {
        if (_money_zone_top_speed > row.speed_above)
            award = &row;
    }
    if (!_money_zone_fast && award->cash == 0)
        return;
    _race.display().show_award(award->text, award->cash);
    _score += award->cash;
}
