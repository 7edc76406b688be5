// Race bookkeeping: position in the field, laps, checkpoints, the finish and
// the messages for the head-up display.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/config/textformat.h"
#include "vexlor/timer.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float message_life = 5.0f;   // seconds

std::string numbered(const char* format, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

void SpeederController::update_race_position()
{
    int ahead = 0;
    for (int i = 0; i < _race.controller_count(); ++i) {
        const SpeederController& other = _race.controller(i);
        if (&other == this || other._destroyed)
            continue;
        const TrackPoint& there = other._track_point;
        if (other._race_state == out || there.wraps < _track_point.wraps ||
            (there.wraps == _track_point.wraps && there.param > _track_point.param))
            ++ahead;
    }
    _race_position = 1 + ahead;
}

void SpeederController::check_lap()
{
    if (_track_point.wraps >= _best_turn)
        return;   // not a new lap
    _best_turn = _track_point.wraps;
    _last_checkpoint = -1;
    const double now = _race.race_time();
    _last_lap_time = now - _lap_start;
    const float lap = static_cast<float>(now - _lap_start);
    if (_best_lap == -1.0 || lap < _best_lap)
        _best_lap = lap;
    _lap_start = now;
    _lap_times.push_back(lap);
    if (_track_point.wraps > -_race.lap_count() || _race_state == out || _retired) {
        lap_completed();
    } else {
        _race_state = out;
        _finish_speed = _speed;
        _finish_distance = std::sqrt(_track_point.dist_sq);
        finish();
    }
    push_message(numbered("LAP %d TIME ", -_best_turn) + format_time(_lap_times.back(), '.', true));
}

void SpeederController::pass_checkpoint(int checkpoint, int direction, double time)
{
    (void)direction;
    _checkpoint_until = time + 0.5;
    const bool progress = _track_point.wraps < _best_turn ||
                          (_track_point.wraps == _best_turn && checkpoint > _last_checkpoint);
    if (!progress)
        return;
    _best_turn = _track_point.wraps;
    _last_checkpoint = checkpoint;
    const double now = _race.race_time();
    _checkpoint_times.push_back(now);
    _race.display().store_lap_time(*this, _track_point.wraps, checkpoint, now);
    // The split runs from the time recorded just before this lap's first
    // checkpoint; on the first lap from the start.
    const long n = static_cast<long>(_checkpoint_times.size());
    const long before = n - 2 - checkpoint;
    const double split = checkpoint + 1 < n && before >= 0 && before < n ? now - _checkpoint_times[before] : now;
    push_message(numbered("CHECKPOINT %d AT ", checkpoint + 1) + format_time(split, '.', true));
}

void SpeederController::push_message(std::string text)
{
    const float expiry = static_cast<float>(vlx::Timer::instance().now()) + message_life;
    _messages.push_back(Message{std::move(text), expiry});
}

void SpeederController::expire_messages()
{
    if (_messages.empty())
        return;
    const float now = static_cast<float>(vlx::Timer::instance().now());
    while (!_messages.empty() && _messages.front().expiry < now)
        _messages.pop_front();
}
