#include "tools/headlessrace/scriptedcontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "tools/headlessrace/ovaltrack.h"

#include <stdexcept>
#include <utility>

namespace {

// After a contact the speeder rolls about a quarter turn round the tube.
constexpr float dodge_seconds = 1.0f;
constexpr float dodge_rate = 1.5f;   // radians per second

}  // namespace

ScriptInput oval_racing_script(long frame, const SpeederController& speeder)
{
    (void)frame;
    const SpeederParameters& p = speeder.parameters();
    ScriptInput input;
    input.throttle = 1.0f;
    input.boost = oval_straight(speeder._track_point.param);   // the booster itself waits for fuel
    input.cooler = speeder._heat > 0.6f * p.max_heat;
    input.attach = true;
    return input;
}

ScriptInput track_racing_script(long frame, const SpeederController& speeder)
{
    ScriptInput input = oval_racing_script(frame, speeder);
    input.boost = speeder._in_curve == 0;
    input.dodge = true;
    return input;
}

ScriptedController::ScriptedController(SpeederRace& race, SpeederModel& speeder, std::string name, int kind,
                                       Script script)
    : SpeederController(race, speeder, std::move(name), nullptr), _kind(kind), _script(script)
{
    if (kind != player && kind != computer)
        throw std::invalid_argument("a scripted speeder drives as a player or a computer");
    if (!script)
        throw std::invalid_argument("a scripted speeder needs a script");
    _race_state = racing;
}

void ScriptedController::update(const vlx::FrameTime& frame)
{
    // The last collision step's contact, before the frame's flags are cleared.
    if (_events & speeder_event::contact)
        _dodge_left = dodge_seconds;
    _events &= speeder_event::in_score_gate;
    if (_race_state == racing)
        apply(_script(_frames, *this), static_cast<float>(frame.delta));
    ++_frames;
    SpeederController::update(frame);
}

// The booster as the player's driver runs it: it loads while attached, then
// burns fuel; a boost once started goes on below the threshold.
void ScriptedController::apply(const ScriptInput& input, float dt)
{
    const SpeederParameters& p = parameters();
    const bool firing = input.boost && _fuel > 0.0f && (_fuel > p.booster_use_threshold || _thrust > p.thrust);
    if (firing) {
        _boosting = 1;
        if (_booster_load > 0.0f || !_attached) {
            _booster_load -= dt;
            _thrust = input.throttle * p.thrust;
        } else {
            _thrust = p.boost_gain * p.thrust * (_mega_boost_time > 0.0 ? 2.0f : 1.0f);
            _fuel -= dt * p.booster_fuel_use;
            if (_fuel < 0.0f)
                _fuel = 0.0f;
        }
    } else {
        _boosting = 0;
        _booster_load = p.booster_load_time;
        _thrust = input.throttle * p.thrust * (_attached ? p.attach_loss : 1.0f);
    }
    if (_cooler_time <= 0.0f && input.cooler) {
        _events |= speeder_event::cooler_on;
        _cooler_time = p.cooler_time;
    }
    _attach_request = input.attach && !_attached ? 1 : 0;

    // Rolling round the tube is the player's roll while attached: a turn
    // about the track's direction.
    if (input.dodge && _attached && _dodge_left > 0.0f) {
        _dodge_left -= dt;
        _turn_rate = _state.axis(2) * dodge_rate;
    } else if (input.roll != 0.0f && _attached) {
        _turn_rate = _state.axis(2) * input.roll;
        _rolling = true;
    } else if (input.dodge || _rolling) {
        _turn_rate = vlx::Vector3{};
        _rolling = false;
    }
}

void ScriptedController::finish()
{
    if (_retired)
        return;
    _retired = 1;
    _finish_time = _race.race_time();
}
