// Race bookkeeping: position in the field, laps, checkpoints, the finish and
// the messages for the head-up display.

#include "quellario/speeder/speedercontroller.h"

#include "quellario/config/textformat.h"
#include "vexlor/timer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr float laps_message_life = 5.0f;   // seconds

std::string numbered(const char* format, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

void SpeederController::update_race_position(const vlx::FrameTime& frame)
{
    if (_ranked_at != frame.time)
        rank_field(_race, frame.time);
}

void SpeederController::rank_field(SpeederRace& race, double frame_time)
{
    // Place = 1 + the racers ranked before, under one strict total order, so
    // the places are 1 to n with none twice. Counting, not sorting: a frame
    // allocates nothing, and a field is at most a handful of racers.
    const int n = race.controller_count();
    for (int i = 0; i < n; ++i) {
        const SpeederController& c = race.controller(i);
        int before = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && ranks_before(race.controller(j), j, c, i))
                ++before;
        race.controller(i)._race_position = 1 + before;
    }
    for (int i = 0; i < n; ++i)
        race.controller(i)._ranked_at = frame_time;
}

bool SpeederController::ranks_before(const SpeederController& a, int a_index, const SpeederController& b,
                                     int b_index)
{
    const int a_group = a.standing();
    const int b_group = b.standing();
    if (a_group != b_group)
        return a_group < b_group;
    if (a_group == still_racing) {
        if (a._track_point.wraps != b._track_point.wraps)
            return a._track_point.wraps < b._track_point.wraps;   // more laps done
        // A path position that is not a number (a peer's state) counts as
        // the start of the lap.
        const float a_param = std::isnan(a._track_point.param) ? -INFINITY : a._track_point.param;
        const float b_param = std::isnan(b._track_point.param) ? -INFINITY : b._track_point.param;
        if (a_param != b_param)
            return a_param > b_param;
    } else {
        // The finished keep the order in which they finished, and those out
        // of the race the order they held: both are the places of the last
        // ranking, which ranked a racer that just finished (or went out)
        // against the others while it was still racing. A racer never
        // ranked comes after those that were.
        const std::uint32_t a_place = static_cast<std::uint32_t>(a._race_position - 1);
        const std::uint32_t b_place = static_cast<std::uint32_t>(b._race_position - 1);
        if (a_place != b_place)
            return a_place < b_place;
    }
    return a_index < b_index;
}

int SpeederController::standing() const
{
    if (_destroyed || _left)
        return out_of_race;
    return _race_state == out ? finished : still_racing;
}

void SpeederController::check_lap()
{
    if (_track_point.wraps >= _best_turn)
        return;   // not a new lap
    _best_turn = _track_point.wraps;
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
    // Passing backwards is no progress by itself: the checkpoint was
    // recorded when it was passed forwards, and the turn count tells a
    // backing over the line.
    (void)direction;
    _checkpoint_until = time + 0.5;
    // Only progress counts: a checkpoint passed after the last one
    // recorded, on the lap it was passed on (the turn count the description
    // shows while it fires the item; a checkpoint just before the line that
    // fires in the frame of the crossing still belongs to the lap it ends).
    // The lap count itself is check_lap's alone, at the line: a checkpoint
    // never moves it, so none can take a crossing's lap away.
    const std::int32_t turn = _track_point.wraps;
    const bool progress = turn < _checkpoint_turn || (turn == _checkpoint_turn && checkpoint > _last_checkpoint);
    if (!progress)
        return;
    _checkpoint_turn = turn;
    _last_checkpoint = checkpoint;
    const double now = checkpoint_time();
    _send_due = true;
    _checkpoint_times.push_back(now);
    _race.display().store_lap_time(*this, _track_point.wraps, checkpoint, now);
    // The split runs from the time recorded just before this lap's first
    // checkpoint; on the first lap from the start.
    const long n = static_cast<long>(_checkpoint_times.size());
    const long before = n - 2 - checkpoint;
    const double split = checkpoint + 1 < n && before >= 0 && before < n ? now - _checkpoint_times[before] : now;
    push_message(numbered("CHECKPOINT %d AT ", checkpoint + 1) + format_time(split, '.', true));
}

double SpeederController::checkpoint_time() const { return _race.race_time(); }

void SpeederController::push_message(std::string text)
{
    const float expiry = static_cast<float>(vlx::Timer::instance().now()) + laps_message_life;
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
