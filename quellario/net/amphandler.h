#pragma once
// The session manager: owns one MultiplayerServer and one MultiplayerClient on
// this machine and lets the machines of a local network settle on one host
// among themselves. Every machine hosts from start on; a search tries the
// known candidate hosts, lowest address first, by joining the client to each
// and asking to be taken in (MP_RequestJoin / MP_RequestJoinResult).
// Machines that search at once settle by address: the lowest ends up hosting,
// the others join it. Once joined, the host's track (MP_TrackInfo) and the
// race line-up (MP_StartRace) reach the client's session.
//
// It hides and shows the server and client singletons, so the rest of the
// game sees only the end in use. Nothing in the game constructs it; an owner
// that does calls start once, lets its loops call poll, drives the modes and
// destroys it at the end.
//
// Threads: poll, join_step, cancel_search and every handler belong to the
// one thread that polls (handlers run inside the ends' IoInterface::poll).
// The mode operations, set_track, the wait operations and the handlers for
// MP_SetName, MP_RequestInfo, MP_TrackInfo and MP_StartRace take the
// recursive lock, so another thread may call the locked operations; they
// exclude each other, not the unlocked ones. Lock order: this lock, then an
// IoInterface's or a GameSession's mutex, never the reverse.

#include "vexlor/singleton.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MultiplayerClient;
class MultiplayerServer;

namespace vlx {
class PersistentObject;
}

class AMPHandler : public vlx::Singleton<AMPHandler> {
public:
    enum State : std::int32_t {
        STATE_OFF = 0,        // takes no part: join requests are answered JOIN_BUSY
        STATE_SEARCHING = 1,  // trying hosts; poll runs join_step
        STATE_JOINED = 2,     // joined a host as its client
        STATE_HOSTING = 3,    // a joiner was accepted
        STATE_IDLE = 4,       // not searching; takes in joiners while accept_joins is set
    };

    enum Event : std::int32_t {
        EVENT_BEGIN = 0,        // begin_search; handled as EVENT_NEXT_HOST
        EVENT_NEXT_HOST = 1,    // try the next candidate
        EVENT_RETRY_LATER = 2,  // JOIN_BUSY: decide by address whether to come back at once
        EVENT_CANCEL = 3,       // cancel_search, put at the front
        EVENT_EXHAUSTED = 4,    // no candidate left
        EVENT_ACCEPTED = 5,     // JOIN_ACCEPTED
    };

    // The integer of MP_RequestJoinResult as the session manager uses it.
    enum JoinResult : std::int32_t {
        JOIN_REFUSED = 0,
        JOIN_ACCEPTED = 1,
        JOIN_BUSY = 2,
        JOIN_FULL = 3,
    };

    // A host takes a joiner while its server's session holds at most this many
    // records after purging, the joiner's own included.
    static constexpr std::int32_t MAX_SESSION_RECORDS = 8;
    // A join still pending this long after the attempt started, and a request
    // unanswered this long after it went out, give up on the host (seconds).
    static constexpr float JOIN_TIMEOUT = 2.0f;
    static constexpr float REQUEST_TIMEOUT = 4.0f;
    // MP_RequestInfo's what for the track.
    static constexpr std::int32_t REQUEST_TRACK = 3;
    // Reported hosts and hosts queued by refusals are capped, so that a peer
    // cannot grow them without bound; reports beyond the cap are dropped.
    static constexpr std::size_t MAX_HOSTS = 64;

    // Dropped host reports are logged up to this many, so a flood cannot
    // flood the log.
    static constexpr std::int32_t MAX_LOGGED_DROPS = 16;

    // Seconds of a steady clock; Timer::now unless a test drives time.
    using TimeSource = std::function<double()>;

    // Registers the singleton: STATE_IDLE, not accepting, no server or client.
    AMPHandler();
    // Hides itself first, so callers' existence tests fail; then, under the
    // lock, clears both ends' handlers, ends the hosted game and deletes the
    // server and the client (their destructors stop their threads).
    ~AMPHandler();

    // Once: finds own_address, starts NetSprocket for this manager, creates
    // the server and the client (both hidden), hosts, and registers the search
    // set. Exceptions of the ends leave with the lock released; what was
    // created stays for the destructor.
    void start();
    // One round of the owner's loop: the server's queue, then the client's,
    // then join_step while searching. Exceptions of the ends' polls and of
    // MultiplayerClient::initialize pass through.
    void poll();

    // Modes; begin_search, leave_session, become_host and become_client need
    // start to have run.
    void begin_search();
    void leave_session();
    void become_host();
    void become_client();
    void disable();
    // Ends a search at the next join_step, before every event queued; a cancel
    // outside a search is dropped by the next begin_search.
    void cancel_search();

    // In STATE_HOSTING or STATE_IDLE: keeps the track and announces it to every
    // player. Otherwise nothing.
    void set_track(std::int32_t track);
    // -1 for none; set by begin_search, set_track and MP_TrackInfo.
    std::int32_t track() const { return _track.load(); }
    // This machine's grid position from the last MP_StartRace.
    std::int32_t grid_position() const { return _grid_position.load(); }

    // The state, or STATE_SEARCHING (1) without waiting when another thread
    // is inside a locked operation.
    std::int32_t try_state();
    // Return once no other thread is inside a locked operation.
    void wait_idle();
    std::int32_t wait_idle_status();

    // The handler sets (see the .cpp for which operation leaves which).
    void register_search_handlers();
    void register_host_handlers();
    void register_client_handlers();
    void register_all_handlers();
    // Removes every handler on both ends, whoever registered it.
    void clear_handlers();
    void discover_hosts();

    // The join state machine; poll runs it while searching.
    void join_step();

    // Handlers, run by the ends' IoInterface::poll. Each casts the object to
    // its message class; another class throws std::bad_cast.
    void on_request_join(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_set_name(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_request_info(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_possible_host(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_join_result(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_track_info(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_start_race(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);

    // This machine's IPv4 address as dotted text: the first non-loopback
    // address of the host name, else of an interface that is up, else
    // "127.0.0.1".
    static std::string find_own_address();

    // Reads for owners and tests; the polling thread's values.
    State state() const { return static_cast<State>(_state.load()); }
    bool accept_joins() const { return _accept_joins.load(); }
    const std::string& own_address() const { return _own_address; }
    const std::string& current_host() const { return _current_host; }
    const std::vector<std::string>& candidate_hosts() const { return _candidate_hosts; }
    const std::deque<std::string>& host_queue() const { return _host_queue; }
    const std::deque<std::int32_t>& events() const { return _events; }
    bool request_sent() const { return _request_sent; }
    MultiplayerServer* server() const { return _server.get(); }
    MultiplayerClient* client() const { return _client.get(); }

    // Test seams: the clock of the join limits, and the address start found
    // (set it after start; one machine runs several addresses on loopback).
    void set_time_source(TimeSource source) { _time_source = std::move(source); }
    void set_own_address(const std::string& address) { _own_address = address; }
    // The lock of the locked operations (tests hold it from another thread).
    std::recursive_mutex& mutex() { return _lock; }

private:
    double now() const;
    void begin_attempt();
    void watch_attempt();
    void reply(std::int32_t requester, JoinResult code);
    void leave_or_cancel_join();
    bool is_own_address(const std::string& address) const;

    std::vector<std::string> _candidate_hosts;   // reported, in order of arrival; never own_address
    std::string _own_address;
    std::recursive_mutex _lock;
    std::atomic<std::int32_t> _state{STATE_IDLE};
    std::atomic<bool> _accept_joins{false};
    std::atomic<std::int32_t> _track{-1};
    std::atomic<std::int32_t> _grid_position{-1};
    std::string _current_host;                   // the host being tried; "" for none
    std::deque<std::string> _host_queue;         // hosts still to try, front first
    std::unique_ptr<MultiplayerClient> _client;  // owned; null until start
    std::unique_ptr<MultiplayerServer> _server;  // owned; null until start
    std::deque<std::int32_t> _events;            // pending Event values, front first
    // The join attempt, kept from one join_step to the next.
    bool _request_sent = false;                  // the MP_RequestJoin for _current_host went out
    float _attempt_time = 0.0f;                  // now() when the attempt started or the request went out
    TimeSource _time_source;
    std::int32_t _dropped_reports = 0;           // host reports dropped, for the log's cap
};
