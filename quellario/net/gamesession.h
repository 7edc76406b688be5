#pragma once
// The racers of a network race. The host's session (in MultiplayerServer) is
// the authoritative one: the server adds a record per connecting player and
// marks leavers, the lobby seats and numbers them, the race writes results.
// A client's session (in MultiplayerClient) is rebuilt from MP_StartRace and
// updated from the host's race messages. A racer is identified by the pair
// (player id, ai index); the host's own record and every AI racer carry
// player id -1.
//
// Locking: add_player, insert_front, purge_left, all_ready, is_ready and
// clear_results take the session's recursive mutex; the other operations and
// direct field access do not. Code that may run while another thread changes
// the session holds mutex() around the whole use (a walk, a reference kept
// across calls).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One racer. Copied field by field; nothing in it points elsewhere.
struct SessionPlayer {
    std::string pilot_name;                 // "NEW PLAYER" while the host waits for the join request
    std::string status_text;                // "..." for a player who has just connected
    std::string pilot_skin;
    std::string speeder_skin;
    std::array<std::string, 4> models;      // model names of the equipped components, by kind 0 to 3
    std::int32_t player_id = 0;             // -1 for the host's own record and every AI racer
    std::int32_t ai_index = 0;              // 0 human; n for the n-th AI opponent
    std::int32_t grid_position = 0;
    float race_time = -1.0f;                // s; -1 not finished, -2 crashed out
    float best_lap = 0.0f;                  // s
    float top_speed = 0.0f;                 // cm/s
    bool ai_flag = false;
    bool ready_flag = false;                // declared ready in the lobby
    std::int32_t laps = 0;                  // laps completed when the result was recorded
    float distance = 0.0f;                  // race progress distance when the result was recorded
    bool left_flag = false;                 // the player has left the session
    bool accepted = false;                  // the host's lobby seated this player (host only, never sent)
};

class GameSession {
public:
    GameSession() = default;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    std::int32_t size() const { return static_cast<std::int32_t>(_records.size()); }
    // index between 0 and size() - 1. References and pointers into the
    // records stay valid until the next add, insert or erase.
    SessionPlayer& player(std::int32_t index) { return _records[static_cast<std::size_t>(index)]; }
    const SessionPlayer& player(std::int32_t index) const { return _records[static_cast<std::size_t>(index)]; }

    // Appends a copy; answers its index (the old size).
    std::int32_t add_player(const SessionPlayer& record);
    // Makes a copy the first record.
    void insert_front(const SessionPlayer& record);
    // The first record with that player id / with both ids, or null.
    SessionPlayer* find_player(std::int32_t player_id);
    SessionPlayer* find_racer(std::int32_t player_id, std::int32_t ai_index);
    // Erases the record at index; an index outside 0 to size() - 1 does nothing.
    void remove_player(std::int32_t index);
    // Erases every record; the ranking stays.
    void clear();
    // Keeps only the records whose left flag is clear, in their order.
    void purge_left();
    // Every record has its AI or ready flag set (true for no records).
    bool all_ready() const;
    // The first record with that player id has its ready flag set (false
    // without one).
    bool is_ready(std::int32_t player_id) const;
    // Every record back to no result (race time -1, best lap, top speed,
    // laps and distance 0), as at the start of a race.
    void clear_results();

    // Rebuilds the ranking from the records and answers it: finished racers
    // first, fastest first; then the others, furthest first; ties to the lower
    // player id (as unsigned, so clients before the host), then ai index.
    // Records equal under rank_before (the same racer with the same results)
    // are listed once. The reference stays valid until the next call.
    const std::vector<SessionPlayer>& rank_players();
    // Whether a ranks before b; a strict weak order. A racer has finished
    // when its race time is above 0 (0.0 and NaN have not); a NaN distance
    // counts as the least distance.
    static bool rank_before(const SessionPlayer* a, const SessionPlayer* b);

    std::recursive_mutex& mutex() const { return _mutex; }

private:
    std::vector<SessionPlayer> _records;    // in session order (order of adding)
    std::vector<SessionPlayer> _ranking;    // copies, from the last rank_players
    mutable std::recursive_mutex _mutex;
};
