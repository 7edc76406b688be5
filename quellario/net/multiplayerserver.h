#pragma once
// The hosting end of a multiplayer session: hosts a client/server game
// "Quellarios" for up to 10 players over the networking layer, greets each
// joining player, records players in the authoritative racer list, marks
// players who leave, removes players, and carries the host's message
// interface.
//
// Lifetime: one at a time (a singleton); the lobby creates it when the
// player hosts and destroys it on BACK. Construction makes the protocol
// list; host starts the receive thread and the game; dispose_game ends the
// game and keeps the thread and the list for a later host.
//
// Threads and the session: the receive thread never touches the session.
// A player's first HELLO is answered at once with the welcome (a repeated
// HELLO only repeats the welcome) and queues a "greeted" event; a BYE or the
// layer's leave notice queues a "left" event. Both events travel through the
// message interface's queue, behind that player's earlier object messages,
// and poll applies them on the main thread: "greeted" appends the player's
// "NEW PLAYER" record, "left" sets its left flag. So the session belongs to
// the main thread alone, and a player's record exists before its first
// message is handled and is marked left only after its last one. Object
// messages from a player that has not greeted are dropped. Every layer call
// and the game reference are under the receiver's mutex.
//
// Acceptance: the lobby sets SessionPlayer::accepted on the record of a
// player it seats; kick_unaccepted (the host's race step) removes greeted
// players that were never seated.

#include "quellario/net/directplaymessagereceiver.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/iointerface.h"
#include "vexlor/singleton.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

class MultiplayerServer : public DirectPlayMessageReceiver,
                          public IoInterface,
                          public vlx::Singleton<MultiplayerServer> {
public:
    static constexpr NMUInt16 port = 2032;
    static constexpr NMUInt32 max_players = 10;   // the host included
    // How often the receive thread looks for players that never greeted.
    static constexpr std::chrono::milliseconds check_interval{100};

    // Session events carried by the message interface's queue.
    enum SessionEvent : std::int32_t {
        event_greeted = 1,   // a player's first HELLO
        event_left = 2,      // BYE or the layer's leave notice
    };

    // Makes the protocol list (own id -1, no thread, no game, race mark
    // clear) and registers the singleton. Throws std::runtime_error with
    // "MultiplayerServer::initialize Failed to get a NSpProtocolListReference. Err=<n>",
    // "MultiplayerServer::initialize() Failed to get a NSpProtocolRef." or
    // "MultiplayerServer::initialize() Failed to add protocol to list. Err=<n>".
    MultiplayerServer();
    // Disposes of the game, stops the receive thread, disposes of the
    // protocols; queued messages and events are dropped undispatched.
    ~MultiplayerServer() override;

    // Starts the receive thread if none runs and hosts the game. Throws
    // std::runtime_error "MultiplayerServer::host() Failed to start host
    // mode." (the thread stays), or "... failed to start the receive thread.".
    void host();
    // Ends the hosted game for every player, if there is one.
    void dispose_game();

    // Main thread. Marks the first record of the player left and removes the
    // player from the game (what was queued to it goes out first), whether or
    // not a record was found.
    void kick_player(NSpPlayerID id);
    // The same for the first record with this pilot name; nothing without one.
    void kick_player_by_name(const std::string& pilot_name);
    // Removes every present human player other than the host, then empties
    // the session.
    void remove_all_players();
    // Kicks every greeted player whose record is neither accepted, left, AI
    // nor the host's own.
    void kick_unaccepted();

    // Send the envelope of object (or a ready envelope) with kNSpSendFlag_Junk
    // to a player id, 0 for every player, -1 for the host; nothing happens
    // without a game. completion->completed() runs once the layer took the
    // message, after the lock is released.
    void send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                     IoCompletionHandler* completion = nullptr) override;
    void send_block(DataBlock* block) override;

    // Receive thread, mutex held: dispatch on the message kind.
    std::int32_t handle_message(const ReceivedMessage& message) override;
    // Receive thread, mutex held: removes every player that joined the game
    // but has not greeted within the layer's join time-out (its option
    // join_timeout_ms), so that a peer that never says HELLO holds no place
    // of the game. Looks every check_interval.
    void tend_game(NSpGameReference game) override;

    // Main thread only.
    GameSession& session() { return _session; }
    NSpPlayerID own_id() const { return _own_id; }

    // Set and cleared by the race driver around a hosted race.
    bool in_race() const { return _in_race; }
    void set_in_race(bool in_race) { _in_race = in_race; }

    // The dotted IPv4 address a player's connection comes from, "" for none.
    std::string peer_address(NSpPlayerID player);
    // The TCP port the game listens on, 0 without a game.
    int bound_port();

protected:
    // Main thread, from poll: applies event_greeted and event_left.
    void apply_event(std::int32_t kind, std::int32_t player) override;

private:
    void initialize();
    void on_object_message(const ReceivedMessage& message);
    void add_new_player(NSpPlayerID player);
    void on_player_left(NSpPlayerID player);

    NSpProtocolListReference _protocols = nullptr;
    GameSession _session;                  // main thread only
    NSpPlayerID _own_id = -1;
    bool _in_race = false;
    std::set<NSpPlayerID> _greeted;        // under _game_mutex; players welcomed in this game
    // Under _game_mutex: joined players not yet greeted, and when the receive
    // thread first saw each; the time of its next look.
    std::map<NSpPlayerID, std::chrono::steady_clock::time_point> _silent;
    std::chrono::steady_clock::time_point _next_check{};
};
