#pragma once
// The joining end of a multiplayer session: joins a host by address over the
// networking layer, greets it, keeps the connection state the screens and
// the race watch, carries the client's message interface and holds the
// client's copy of the racer list.
//
// The handshake: initialize joins (state JOINING); the layer approves the
// join and the receive thread sends HELLO to the host; the host's HELLO back
// (its welcome) makes the state CONNECTED. A denial makes it FAILED, the end
// of the host's game IDLE.
//
// Lifetime: one at a time (a singleton); the address screen creates it and
// destroys it on BACK. The receive thread starts with the first initialize
// and lives until destruction.
//
// Threads: the main thread calls everything public except handle_message,
// which the receive thread runs. state() may be read from any thread (an
// atomic). Every layer call and the game reference are under the receiver's
// mutex. The session is used by the main thread only.

#include "quellario/net/directplaymessagereceiver.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/iointerface.h"
#include "vexlor/singleton.h"

#include <atomic>
#include <cstdint>
#include <string>

enum class ConnectionState : std::int32_t {
    IDLE = 0,       // construction, every disconnect, the end of the host's game
    JOINING = 1,    // the layer took the join request
    CONNECTED = 2,  // the host's welcome arrived
    FAILED = 3,     // the join could not start or was denied
};

class MultiplayerClient : public DirectPlayMessageReceiver,
                          public IoInterface,
                          public vlx::Singleton<MultiplayerClient> {
public:
    // The port every host serves on.
    static constexpr const char* port_text = "2032";

    // State IDLE, no thread, no game, an empty session; registers the singleton.
    MultiplayerClient();
    // Leaves the game (BYE first), stops the receive thread, then tears down.
    ~MultiplayerClient() override;

    // Leaves any earlier game, starts the receive thread if none runs, and
    // joins the host at the dotted IPv4 text on port 2032. JOINING is set
    // before the join is started, so a fast welcome is never overwritten.
    // Throws std::runtime_error "MultiplayerClient::initialize() failed to
    // allocate an address ref." for text the layer refuses (state IDLE, the
    // thread keeps running), and "... failed to start the receive thread."
    // when no thread can be made. A join the layer refuses at once: FAILED.
    void initialize(const std::string& host);
    // Leaves the current game, if any: BYE to the host, then disposal. The
    // state always ends IDLE.
    void disconnect();
    // Does nothing: a pending join carries on until the next initialize or
    // disconnect.
    void cancel_join();
    // Host discovery; does nothing.
    void discover_hosts(int);

    // Send the envelope of object (or a ready envelope) with kNSpSendFlag_Junk;
    // nothing happens outside a game. completion->completed() runs once the
    // layer took the message, after the lock is released.
    void send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                     IoCompletionHandler* completion = nullptr) override;
    void send_block(DataBlock* block) override;

    // Receive thread, mutex held: dispatch on the message kind.
    std::int32_t handle_message(const ReceivedMessage& message) override;

    ConnectionState state() const { return _state.load(); }
    // The host's welcome arrived and the game still runs.
    bool connected() const { return state() == ConnectionState::CONNECTED; }
    // No game to play in: IDLE or FAILED (a failed join counts as a lost
    // connection for the screens and the race).
    bool disconnected() const
    {
        const ConnectionState now = state();
        return now == ConnectionState::IDLE || now == ConnectionState::FAILED;
    }

    // Main thread only.
    GameSession& session() { return _session; }

private:
    // BYE to the host, disposal, and the address released; the state stays.
    void leave_game();
    void on_object_message(const ReceivedMessage& message);
    void on_welcome();
    void on_join_approved();
    void on_join_denied();
    void on_game_terminated();

    GameSession _session;
    std::atomic<ConnectionState> _state{ConnectionState::IDLE};
    NSpAddressReference _address = nullptr;   // under _game_mutex; kept with its game, released on leaving
};
