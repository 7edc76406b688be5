#pragma once
// A game as one end sees it: the host's (a listening socket and one
// connection per client) or a client's (one connection to the host). Each game
// runs one I/O thread that polls its sockets, decodes frames into messages for
// NSpMessage_Get, sends heartbeats and times out silent peers.
//
// Threads: the API calls (send, take_message, remove_player, dispose) come
// from any thread and take the game's lock; the I/O thread takes it for
// everything but the poll itself. Only the I/O thread accepts, closes or
// forgets connections, so a socket is never closed under a running poll.
//
// Lifetime: the game table holds the game while its handle is valid;
// dispose makes the handle stale at once, and the game lives on (held by the
// table's list of ending games) until its thread has flushed the last frames
// and ended; then the table joins the thread and frees it.

#include "netsprocket/netconnection.h"
#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pollfd;

namespace nsp_internal {

// What a game takes from the layer's state when it starts.
struct GameSettings {
    netlayer::Options options;
    NSpGameID game_id = 0;
    // Bytes of unread input the whole game may hold (NSpInitialize's buffer size).
    std::size_t input_budget = 0;
};

class NetGame {
public:
    virtual ~NetGame();
    NetGame(const NetGame&) = delete;
    NetGame& operator=(const NetGame&) = delete;

    // Starts the I/O thread; false when no thread could be made.
    bool start();

    // The next unread message, or null. The caller owns it until
    // NSpMessage_Release.
    NSpMessageHeader* take_message();
    // Blocks until a message waits for take_message (true), the game is
    // disposed of (false at once) or the time-out passes (false).
    bool wait_message(std::chrono::milliseconds timeout);
    // Queues a data frame; what, length and data are already checked.
    virtual NMErr send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length,
                       NSpFlags flags) = 0;
    virtual NMErr remove_player(NSpPlayerID player);
    // Ends the game: unread messages are freed, goodbyes queued behind what
    // was queued before, and the thread ends once they are out (or after a
    // short linger). Returns when the I/O thread has taken note.
    void dispose();

    // The I/O thread has ended; join may be called without waiting.
    bool finished() const { return _finished.load(); }
    void join();

    virtual int bound_port() const { return 0; }
    virtual std::string peer_address(NSpPlayerID player) const;
    virtual std::vector<NSpPlayerID> player_ids() const { return {}; }

protected:
    NetGame(const GameSettings& settings, std::size_t peer_count);

    // The hooks below run under _mutex; all but on_dispose on the I/O thread.
    virtual void begin(Clock::time_point now);
    virtual void add_listen_fd(std::vector<pollfd>& fds);
    virtual void accept_connections(short revents, Clock::time_point now);
    virtual void close_listener();
    virtual void on_connected(Connection& connection, Clock::time_point now);
    virtual void handle_frame(Connection& connection, const Frame& frame, Clock::time_point now) = 0;
    // The peer is gone without an orderly goodbye: deliver the notices.
    virtual void on_lost(Connection& connection) = 0;
    // Queue the goodbyes of a disposal (any thread).
    virtual void on_dispose(Clock::time_point now) = 0;

    // Helpers, under _mutex.
    void deliver(std::int32_t what, NSpPlayerID from, NSpPlayerID to, const void* payload, std::uint32_t length,
                 Connection* source);
    NMErr queue_data(Connection& connection, std::int32_t to, std::int32_t what, const void* data,
                     std::uint32_t length, NSpFlags flags, Clock::time_point now);
    // Flushes what is queued, then shuts the stream down and waits (at most
    // the linger time) for the peer's end. No notices from then on.
    void begin_closing(Connection& connection, Clock::time_point now);
    // Closes at once, delivering the notices a lost peer gets.
    void lose(Connection& connection);
    // Reads and handles whatever a connection in a reading phase has sent so
    // far, as a poll that found it readable would.
    void hear_out(Connection& connection, Clock::time_point now);
    void wake();
    std::unique_ptr<Connection> make_connection(int fd, FrameDecoder::Role role, Connection::Phase phase,
                                                Clock::time_point now);
    Connection* find_joined(NSpPlayerID player) const;
    std::chrono::milliseconds linger_time() const;

    static bool reading_phase(Connection::Phase phase);

    // Disposes and joins the thread; every derived destructor calls it first.
    void stop();

    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<Connection>> _connections;
    GameSettings _settings;
    bool _disposing = false;

private:
    struct Queued {
        NSpMessageHeader* message;
        std::uint64_t source;  // the connection's serial, 0 for the layer's own notices
    };

    void run();
    bool paused(const Connection& connection) const;
    void tend(Connection& connection, Clock::time_point now);
    void service(Connection& connection, short revents, Clock::time_point now);
    void read_frames(Connection& connection, Clock::time_point now);
    // Hands every whole frame in the decoder to handle_frame; false once the
    // connection has stopped reading (lost, closing, invalid).
    bool decode_buffered(Connection& connection, Clock::time_point now);
    void service_closing(Connection& connection, short revents);
    short poll_events(Connection& connection) const;
    int poll_timeout_ms(Clock::time_point now) const;
    void acknowledge_dispose();

    std::deque<Queued> _incoming;
    // Signalled when a message is queued and on disposal (wait_message).
    std::condition_variable _message_waiting;
    std::uint32_t _next_message_id = 1;
    std::uint64_t _next_serial = 1;
    // Unread bytes one peer may have waiting before its socket is left
    // unread (TCP then holds the sender back): the input budget split over
    // the most peers the game can have. A peer can go over it by the frames
    // already in its decoder, at most two of the largest.
    std::size_t _peer_share;
    int _wake_fd = -1;
    std::thread _thread;
    std::atomic<bool> _finished{false};
    bool _dispose_seen = false;
    std::condition_variable _dispose_seen_changed;
    Clock::time_point _linger_deadline;
};

// The host's end: ids 1, 2, 3 … never reused; the host itself is -1.
class HostGame : public NetGame {
public:
    // Binds and listens (bind address and port as the settings say; port 0
    // picks an ephemeral one). kNSpHostFailedErr when the socket cannot be
    // set up.
    static NMErr create(const GameSettings& settings, std::uint16_t port, NMUInt32 max_players,
                        const unsigned char* password, std::shared_ptr<NetGame>& game);
    ~HostGame() override;

    NMErr send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length,
               NSpFlags flags) override;
    NMErr remove_player(NSpPlayerID player) override;
    int bound_port() const override { return _port; }
    std::string peer_address(NSpPlayerID player) const override;
    std::vector<NSpPlayerID> player_ids() const override;

private:
    HostGame(const GameSettings& settings, int listen_fd, int port, NMUInt32 max_players,
             const unsigned char* password);

    void add_listen_fd(std::vector<pollfd>& fds) override;
    void accept_connections(short revents, Clock::time_point now) override;
    void close_listener() override;
    void handle_frame(Connection& connection, const Frame& frame, Clock::time_point now) override;
    void on_lost(Connection& connection) override;
    void on_dispose(Clock::time_point now) override;

    void answer_join(Connection& connection, const JoinFrame& join, Clock::time_point now);
    // Connections still to send their whole join request (of one address, or all).
    std::size_t awaiting_count(const std::string* address = nullptr) const;
    // The one to drop first of them (see make_room_for); null for none.
    Connection* stalest_awaiting(const std::string* address) const;
    // Keeps the caps on connections awaiting their join by dropping the
    // stalest before a newcomer from address is added.
    void make_room_for(const std::string& address, Clock::time_point now);
    std::size_t joined_count() const;

    int _listen_fd;
    int _port;
    NMUInt32 _max_players;
    std::uint8_t _password[32];
    NSpPlayerID _next_id = 1;
    Clock::time_point _accept_paused_until;
};

// A client's end: connects, sends its join request and waits for the answer.
class ClientGame : public NetGame {
public:
    ClientGame(const GameSettings& settings, std::uint32_t address, std::uint16_t port,
               const unsigned char* name, const unsigned char* password, NSpPlayerType player_type);
    ~ClientGame() override;

    NMErr send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length,
               NSpFlags flags) override;

private:
    void begin(Clock::time_point now) override;
    void on_connected(Connection& connection, Clock::time_point now) override;
    void handle_frame(Connection& connection, const Frame& frame, Clock::time_point now) override;
    void on_lost(Connection& connection) override;
    void on_dispose(Clock::time_point now) override;

    void deny(std::int32_t reason, Connection* source);

    std::uint32_t _address;
    std::uint16_t _port;
    std::uint8_t _name[32];
    std::uint8_t _password[32];
    NSpPlayerType _player_type;
};

}  // namespace nsp_internal
