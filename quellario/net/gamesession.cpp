/*
 * Keeps the list of racers and ranks them by race result. Records live in one vector in the order
 * they were added. rank_players sorts pointers to them through a std::set ordered by rank_before
 * and copies the sorted records into a second vector, so the ranking survives later changes to the
 * records.
 */
#include "quellario/net/gamesession.h"

#include <cmath>
#include <limits>
#include <set>

namespace {

// Race times above 0 are results; 0.0 (never set) and NaN are not, so the
// finished racers form one group with one order.
bool finished(const SessionPlayer& racer) { return racer.race_time > 0.0f; }

// NaN compares false both ways and would break the order; it counts as the
// least distance.
float distance_key(const SessionPlayer& racer)
{
    // Negative infinity compares below every real distance, and distance ranks furthest first, so
    // a NaN racer sorts after all others with the same lap count.
    return std::isnan(racer.distance) ? -std::numeric_limits<float>::infinity() : racer.distance;
}

// Ties go to the lower player id as unsigned (the host's -1 last), then the lower ai index.
bool identity_before(const SessionPlayer& a, const SessionPlayer& b)
{
    // As unsigned, the host's -1 becomes the largest id, so its record comes after every client
    // with the same result.
    const auto a_id = static_cast<std::uint32_t>(a.player_id);
    const auto b_id = static_cast<std::uint32_t>(b.player_id);
    if (a_id != b_id)
        return a_id < b_id;
    return static_cast<std::uint32_t>(a.ai_index) < static_cast<std::uint32_t>(b.ai_index);
}

}  // namespace

std::int32_t GameSession::add_player(const SessionPlayer& record)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _records.push_back(record);
    return static_cast<std::int32_t>(_records.size() - 1);
}

void GameSession::insert_front(const SessionPlayer& record)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _records.insert(_records.begin(), record);
}

void GameSession::clear_results()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The defaults come from a freshly constructed record, so they follow the struct's
    // initialisers; names, ids and flags are left as they are.
    const SessionPlayer none;
    for (SessionPlayer& record : _records) {
        record.race_time = none.race_time;
        record.best_lap = none.best_lap;
        record.top_speed = none.top_speed;
        record.laps = none.laps;
        record.distance = none.distance;
    }
}

SessionPlayer* GameSession::find_player(std::int32_t player_id)
{
    for (SessionPlayer& record : _records) {
        if (record.player_id == player_id)
            return &record;
    }
    return nullptr;
}

SessionPlayer* GameSession::find_racer(std::int32_t player_id, std::int32_t ai_index)
{
    for (SessionPlayer& record : _records) {
        if (record.player_id == player_id && record.ai_index == ai_index)
            return &record;
    }
    return nullptr;
}

void GameSession::remove_player(std::int32_t index)
{
    if (index < 0 || index >= size())
        return;
    _records.erase(_records.begin() + index);
}

void GameSession::clear() { _records.clear(); }

void GameSession::purge_left()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Builds a new vector and swaps it in rather than erasing in place; the moved-from records go
    // away with the old vector.
    std::vector<SessionPlayer> kept;
    kept.reserve(_records.size());
    for (SessionPlayer& record : _records) {
        if (!record.left_flag)
            kept.push_back(std::move(record));
    }
    _records.swap(kept);
}

bool GameSession::all_ready() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (const SessionPlayer& record : _records) {
        // An AI record counts as ready whatever its ready flag says.
        if (!record.ai_flag && !record.ready_flag)
            return false;
    }
    return true;
}

bool GameSession::is_ready(std::int32_t player_id) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (const SessionPlayer& record : _records) {
        if (record.player_id == player_id)
            return record.ready_flag;
    }
    return false;
}

bool GameSession::rank_before(const SessionPlayer* a, const SessionPlayer* b)
{
    const bool a_finished = finished(*a);
    const bool b_finished = finished(*b);
    // Any finished racer ranks before any unfinished one, whatever the laps; race times -1 (not
    // finished) and -2 (crashed out) both fall in the unfinished group.
    if (a_finished != b_finished)
        return a_finished;
    if (a_finished) {
        if (a->race_time != b->race_time)
            return a->race_time < b->race_time;
        return identity_before(*a, *b);
    }
    if (a->laps != b->laps)
        return a->laps > b->laps;
    const float a_distance = distance_key(*a);
    const float b_distance = distance_key(*b);
    if (a_distance != b_distance)
        return a_distance > b_distance;
    return identity_before(*a, *b);
}

const std::vector<SessionPlayer>& GameSession::rank_players()
{
    using Order = std::set<const SessionPlayer*, bool (*)(const SessionPlayer*, const SessionPlayer*)>;
    // A set keeps one element per equivalence class, so two records equal under rank_before
    // collapse to the first inserted.
    Order order(&GameSession::rank_before);
    _ranking.clear();
    for (const SessionPlayer& record : _records)
        order.insert(&record);
    _ranking.reserve(order.size());
    for (const SessionPlayer* record : order)
        _ranking.push_back(*record);
    return _ranking;
}
