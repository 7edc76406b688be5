// Engine heat, the explosion, and the track's zones: cooler and booster
// zones, money zones and slow-down boxes.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/speeder/speederparameters.h"

void SpeederController::update_heat(const vlx::FrameTime& frame)
{
    if (_destroyed)
        return;
    const SpeederParameters& p = _parameters;
    const float delta = static_cast<float>(frame.delta);
    float h = 0.0f;
    if (_thrust <= p.thrust) {
        const float f = _thrust / p.thrust;
        h = (1.0f - f) * p.base_heat + f * p.thrust_heat;
    } else {
        const float f = (_thrust - p.thrust) / ((p.boost_gain - 1.0f) * p.thrust);
        h = (1.0f - f) * p.thrust_heat + f * p.boost_heat;
        if (_attached)
            h *= 2.0f;
    }
    if (_events & speeder_event::contact)
        h += _speed * p.wall_heat;
    float q = h * _race.options().difficulty_heat_factor() - p.cooler_base;
    if (_cooler_time > 0.0f) {
        _cooler_time -= delta;
        q -= p.cooler_cool / p.cooler_time;
        _stability *= p.cooler_stability;
    }
    _heat += q * delta;
    if (_heat >= p.max_heat && !_retired) {
        _destroyed = 1;
        _race_state = out;
        _events |= speeder_event::destroyed;
        _state.velocity *= 0.25f;
        _heat = 0.0f;
        _ride_speed *= 0.25f;
        _speeder.explode();
        finish();
    }
    if (_heat < 0.0f)
        _heat = 0.0f;
}

void SpeederController::zone_event(std::int32_t& count, double& entry, double& exit, bool leaving, float time)
{
    if (!leaving) {
        if (++count == 1) {
            entry = time;
            return;
        }
    } else if (count == 0) {
        // A leave without its enter (the sphere started inside, or the count
        // was forgotten below): a negative count would refill or cool forever.
        return;
    } else if (--count == 0) {
        exit = time;
        return;
    }
    // A leave event that never came is forgotten after a second.
    if (time - entry > 1.0) {
        count = 0;
        exit = time;
    }
}

// Entry and exit times are seconds into the last physics step when they are
// positive: they count down by one step length every frame, attached or not,
// so a time set while flying freely is stale once the speeder attaches.
void SpeederController::update_zones()
{
    const SpeederParameters& p = _parameters;
    const double s = _step_time;
    const vlx::Vector3& position = _state.position;
    if (_attached) {
        if (_cooler_zone_count != 0) {
            _heat -= static_cast<float>((_cooler_zone_entry > 0.0 ? s - _cooler_zone_entry : s) * p.track_cooler_cool);
            play_effect(SpeederDisplay::zone_cooling);
            if (!_track.in_cooler_zone(position))
                _cooler_zone_count = 0;
        } else if (_cooler_zone_exit > 0.0) {
            _heat -= static_cast<float>(_cooler_zone_exit * p.track_cooler_cool);
            play_effect(SpeederDisplay::zone_cooling);
        }
        if (_heat < 0.0f)
            _heat = 0.0f;
        if (_booster_zone_count != 0) {
            _fuel += static_cast<float>((_booster_zone_entry > 0.0 ? s - _booster_zone_entry : s) * p.booster_fill_speed);
            play_effect(SpeederDisplay::booster_refill);
        } else if (_booster_zone_exit > 0.0) {
            _fuel += static_cast<float>(_booster_zone_exit * p.booster_fill_speed);
            play_effect(SpeederDisplay::booster_refill);
        }
        if (_fuel > p.booster_max_fuel)
            _fuel = p.booster_max_fuel;
    }
    _cooler_zone_entry -= s;
    _cooler_zone_exit -= s;
    _booster_zone_entry -= s;
    _booster_zone_exit -= s;

    if (_track.in_money_zone(position)) {
        _in_money_zone = 1;
        if (_speed > _money_zone_top_speed)
            _money_zone_top_speed = _speed;
        if (_money_zone_top_speed > money_zone_fast_speed)
            _money_zone_fast = 1;
    } else if (_in_money_zone) {
        check_award();
        _money_zone_top_speed = 0.0f;
        _money_zone_fast = 0;
        _in_money_zone = 0;
    }
    if (_track.in_slowdown_box(position))
        _events |= speeder_event::slowdown;
}
