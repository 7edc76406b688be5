// Soak: a hosted session on loopback for about twenty seconds under a steady
// load from three honest players while a hostile client on raw sockets
// throws everything it can at the host: garbage, wrong lengths, truncated and
// stalled frames, forged addressees and kinds, floods, join-and-leave churn
// and silent connections. The honest traffic must come through complete and
// in order, the host's racer list must end up holding exactly the honest
// players, and memory must stay bounded.

#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "sessiontestsupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_SANITIZED 1
#endif
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using sessiontest::LoopbackLayerTest;
using sessiontest::RawPeer;
using sessiontest::wait_until;

constexpr int honest_count = 3;
constexpr auto soak_time = 20s;
constexpr auto send_interval = 4ms;           // 250 numbered messages a second per honest player
constexpr int churn_cycles = 200;
constexpr int silent_connections = 20;        // more than the host keeps waiting for a join
constexpr int join_timeout_ms = 1000;
constexpr int silence_timeout_ms = 4000;
constexpr std::int32_t what_object = 1;
constexpr std::int32_t what_hello = 2;
constexpr std::int32_t what_bye = 3;

#ifdef SOAK_SANITIZED
// The sanitizers keep freed memory in quarantine and shadow what is touched;
// the bound still catches a flood that is kept instead of dropped.
constexpr long rss_growth_limit_kib = 1024L * 1024;
#else
constexpr long rss_growth_limit_kib = 64L * 1024;
#endif

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// --- Wire bytes, written by hand so that they can be wrong on purpose ------

void put_u32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_i32(Bytes& out, std::int32_t value) { put_u32(out, static_cast<std::uint32_t>(value)); }

Bytes join_frame()
{
    Bytes body = {0x01, 'Q', 'L', 'R', 'N', 1, 0};
    put_u32(body, nsp_game_id);
    body.insert(body.end(), {7, 'h', 'o', 's', 't', 'i', 'l', 'e'});
    body.push_back(0);   // no password
    put_i32(body, 0);
    Bytes frame;
    put_u32(frame, static_cast<std::uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes data_frame(std::int32_t to, std::int32_t what, const Bytes& payload, NSpFlags flags = kNSpSendFlag_Normal)
{
    Bytes frame;
    put_u32(frame, static_cast<std::uint32_t>(13 + payload.size()));
    frame.push_back(0x10);
    put_i32(frame, to);
    put_i32(frame, what);
    put_u32(frame, flags);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A frame whose length field says length, followed by body as given.
Bytes raw_frame(std::uint32_t length, const Bytes& body)
{
    Bytes frame;
    put_u32(frame, length);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes envelope(std::uint32_t class_id, std::int32_t addressee, const Bytes& payload)
{
    Bytes bytes;
    put_u32(bytes, class_id);
    put_i32(bytes, addressee);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes text_envelope(std::int32_t addressee, const std::string& text)
{
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return envelope(MP_TextMessage::CLASS_ID, addressee, payload);
}

std::string numbered_text(int peer, int seq) { return "N " + std::to_string(peer) + " " + std::to_string(seq); }

// --- A raw TCP connection to the host ---------------------------------------

class RawConnection {
public:
    explicit RawConnection(int port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(_fd);
            _fd = -1;
            return;
        }
        const int on = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool open() const { return _fd >= 0; }

    // Writes everything, waiting up to timeout for room; false once the host
    // has closed or the time is up.
    bool send(const Bytes& bytes, int timeout_ms = 5000)
    {
        std::size_t done = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (_fd >= 0 && done < bytes.size()) {
            const ssize_t sent = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (Clock::now() >= end)
                return false;
            pollfd ready{_fd, POLLOUT, 0};
            ::poll(&ready, 1, 10);
        }
        return _fd >= 0;
    }

    // The next frame from the host other than a heartbeat: type and body.
    bool read_frame(std::uint8_t& type, Bytes& body, int timeout_ms = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            while (_buffer.size() >= 5) {
                std::uint32_t length = 0;
                std::memcpy(&length, _buffer.data(), 4);
                if (length == 0 || length > 70000)
                    return false;
                if (_buffer.size() < 4 + length)
                    break;
                type = _buffer[4];
                body.assign(_buffer.begin() + 5, _buffer.begin() + 4 + length);
                _buffer.erase(_buffer.begin(), _buffer.begin() + 4 + length);
                if (type != 0x20)
                    return true;
            }
            if (!fill(end))
                return false;
        }
    }

    // Whether the host closes the connection within the time: everything it
    // still sends is read and dropped until the end of the stream or a reset.
    bool closed_by_host(int timeout_ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fill(end))
            _buffer.clear();
        return _eof;
    }

    void shut_down_writes()
    {
        if (_fd >= 0)
            ::shutdown(_fd, SHUT_WR);
    }

    // Ends the connection with a reset instead of an orderly close.
    void reset()
    {
        if (_fd < 0)
            return;
        const linger abort{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close();
    }

    void close()
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

private:
    // Reads what is there (waiting until end); false at the end of the
    // stream (then _eof), on a reset (_eof too) or when the time is up.
    bool fill(Clock::time_point end)
    {
        if (_fd < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{_fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0)
            return Clock::now() < end;
        std::uint8_t chunk[65536];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            _buffer.insert(_buffer.end(), chunk, chunk + got);
            return true;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        _eof = true;
        return false;
    }

    int _fd = -1;
    Bytes _buffer;
    bool _eof = false;
};

// --- The hostile client ------------------------------------------------------

class HostileClient {
public:
    explicit HostileClient(int port) : _port(port) {}

    // Runs every attack once, in order; failures are collected, not thrown.
    void run()
    {
        silent_connections_are_dropped();
        malformed_streams_are_closed();
        RawConnection stalled(_port);
        start_stall(stalled);
        forged_addressees_and_kinds();
        flood();
        churn();
        if (!stalled.closed_by_host(silence_timeout_ms + 5000))
            fail("a stalled connection outlived the silence time-out");
    }

    std::vector<std::string> failures() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _failures;
    }
    std::set<NSpPlayerID> ids() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ids;
    }
    int churn_joins() const { return _churn_joins; }

private:
    void fail(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _failures.push_back(what);
    }

    // Joins and answers the id the host gave, or 0.
    NSpPlayerID join(RawConnection& connection)
    {
        if (!connection.open() || !connection.send(join_frame()))
            return 0;
        std::uint8_t type = 0;
        Bytes body;
        if (!connection.read_frame(type, body) || type != 0x02 || body.size() != 4)
            return 0;
        NSpPlayerID id = 0;
        std::memcpy(&id, body.data(), 4);
        std::lock_guard<std::mutex> lock(_mutex);
        _ids.insert(id);
        return id;
    }

    bool greet(RawConnection& connection) { return connection.send(data_frame(kNSpHostOnly, what_hello, {})); }

    void silent_connections_are_dropped()
    {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (int i = 0; i < silent_connections; ++i)
            connections.push_back(std::make_unique<RawConnection>(_port));
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (connections[i]->open() && !connections[i]->closed_by_host(join_timeout_ms + 5000))
                fail("silent connection " + std::to_string(i) + " was kept past the join time-out");
    }

    void malformed_streams_are_closed()
    {
        Bytes short_join = join_frame();
        short_join[0] -= 1;
        short_join.pop_back();
        Bytes long_join = join_frame();
        long_join[0] += 1;
        long_join.push_back(0);
        const std::string http = "GET / HTTP/1.0\r\n\r\n";
        struct Case {
            const char* name;
            bool joined_first;   // join and greet before the bad bytes
            Bytes bytes;
        };
        const std::vector<Case> cases = {
            {"text instead of frames", false, Bytes(http.begin(), http.end())},
            {"zero length", false, raw_frame(0, {})},
            {"huge length", false, raw_frame(0xFFFFFFFFu, {0x10, 0, 0, 0, 0})},
            {"join one byte short", false, short_join},
            {"join one byte long", false, long_join},
            {"data before a join", false, data_frame(kNSpHostOnly, what_object, text_envelope(-1, "x"))},
            {"unknown type", false, raw_frame(1, {0x7F})},
            {"data one byte short of its header", true, raw_frame(12, Bytes(12, 0x10))},
            {"heartbeat with a body", true, raw_frame(2, {0x20, 0})},
            {"goodbye one byte long", true, raw_frame(6, {0x21, 1, 0, 0, 0, 0})},
            {"payload over 64 KiB", true, raw_frame(13 + 65537, {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0})},
            {"what with the high bit", true, data_frame(kNSpHostOnly, kNSpPlayerLeft, {})},
            {"forged error notice", true, data_frame(kNSpHostOnly, kNSpError, {})},
            {"a second join", true, join_frame()},
            {"an approval from a client", true, raw_frame(5, {0x02, 1, 0, 0, 0})},
        };
        for (const Case& c : cases) {
            RawConnection connection(_port);
            if (c.joined_first && (join(connection) == 0 || !greet(connection))) {
                fail(std::string("no join before: ") + c.name);
                continue;
            }
            connection.send(c.bytes, 1000);
            if (!connection.closed_by_host(5000))
                fail(std::string("the host kept a connection after: ") + c.name);
        }
        // Truncated frames: the stream ends (or is reset) inside a frame.
        const Bytes whole = data_frame(kNSpHostOnly, what_object, text_envelope(-1, numbered_text(0, 0)));
        for (int variant = 0; variant < 2; ++variant) {
            RawConnection connection(_port);
            if (join(connection) == 0 || !greet(connection)) {
                fail("no join before a truncated frame");
                continue;
            }
            connection.send(Bytes(whole.begin(), whole.begin() + 9));
            if (variant == 0)
                connection.close();
            else
                connection.reset();
        }
    }

    // Joined and greeted, then half a frame and nothing more.
    void start_stall(RawConnection& connection)
    {
        if (join(connection) == 0 || !greet(connection)) {
            fail("no join for the stall");
            return;
        }
        const Bytes whole = data_frame(kNSpHostOnly, what_object, text_envelope(-1, "stall"));
        connection.send(Bytes(whole.begin(), whole.begin() + 7));
    }

    // Messages that claim to be an honest player's, or are sent to one; a
    // client's data must reach the host only, stamped with its own id.
    void forged_addressees_and_kinds()
    {
        RawConnection connection(_port);
        if (join(connection) == 0) {
            fail("no join for the forgeries");
            return;
        }
        for (int i = 0; i < 5; ++i)
            greet(connection);   // repeated greetings make one record
        for (NSpPlayerID to : {1, 2, 3, 0, -1, 12345, -7}) {
            for (int seq = 0; seq < 20; ++seq) {
                connection.send(data_frame(to, what_object, text_envelope(to, numbered_text(0, seq))));
                connection.send(
                    data_frame(to, what_object, text_envelope(to, numbered_text(seq % 3, seq)), kNSpSendFlag_Junk));
            }
            connection.send(data_frame(to, what_hello, {}));
            connection.send(data_frame(to, 77, Bytes(16, 0xAB)));
        }
        // A leave notice for someone else: the host marks the sender only.
        Bytes disconnect;
        put_i32(disconnect, 1);
        connection.send(data_frame(kNSpHostOnly, what_object, envelope(0x63E86580u, 0, disconnect)));
        connection.send(data_frame(kNSpHostOnly, what_bye, {}));
        connection.send(raw_frame(5, {0x21, 1, 0, 0, 0}));   // goodbye, leaving
        if (!connection.closed_by_host(5000))
            fail("the host kept a connection that said goodbye");
    }

    // Two seconds of everything at once: the largest payloads, envelopes too
    // short, strings without an end or too long, unknown classes, and a
    // stream of small valid messages.
    void flood()
    {
        RawConnection connection(_port);
        if (join(connection) == 0 || !greet(connection)) {
            fail("no join for the flood");
            return;
        }
        const Bytes no_end = data_frame(kNSpHostOnly, what_object,
                                         envelope(MP_TextMessage::CLASS_ID, -1, Bytes(65536 - 8, 'A')));
        const Bytes too_long = data_frame(kNSpHostOnly, what_object, text_envelope(-1, std::string(300, 'L')));
        const Bytes short_envelope = data_frame(kNSpHostOnly, what_object, Bytes(7, 0x11));
        const Bytes empty_envelope = data_frame(kNSpHostOnly, what_object, {});
        const Bytes unknown_class = data_frame(kNSpHostOnly, what_object, envelope(0xDEADBEEFu, -1, Bytes(4000, 1)));
        const Bytes bad_count = data_frame(kNSpHostOnly, what_object, envelope(0x7CD04738u, -1, Bytes(8, 0xFF)));
        Bytes small_burst;
        for (int seq = 0; seq < 200; ++seq) {
            const Bytes one = data_frame(kNSpHostOnly, what_object, text_envelope(-1, numbered_text(1, seq)));
            small_burst.insert(small_burst.end(), one.begin(), one.end());
        }
        const auto end = Clock::now() + 2s;
        while (Clock::now() < end) {
            for (const Bytes* frame : std::initializer_list<const Bytes*>{
                     &no_end, &too_long, &short_envelope, &empty_envelope, &unknown_class, &bad_count, &small_burst}) {
                if (!connection.send(*frame, 200))
                    break;
            }
        }
        connection.reset();
    }

    // Joins and leaves, each a new id: some wait for the welcome, some leave
    // with a goodbye, some just close, some reset.
    void churn()
    {
        for (int cycle = 0; cycle < churn_cycles; ++cycle) {
            RawConnection connection(_port);
            if (join(connection) == 0) {
                fail("churn join " + std::to_string(cycle) + " failed");
                continue;
            }
            ++_churn_joins;
            greet(connection);
            if (cycle % 2 == 0) {
                std::uint8_t type = 0;
                Bytes body;
                if (!connection.read_frame(type, body) || type != 0x10)
                    fail("churn cycle " + std::to_string(cycle) + " got no welcome");
            }
            if (cycle % 5 == 1)
                connection.send(data_frame(kNSpHostOnly, what_object, text_envelope(0, "churn")));
            // Orderly leaves wait for the host's end, so that departed
            // players do not pile up against the player limit.
            switch (cycle % 3) {
            case 0:
                connection.send(raw_frame(5, {0x21, 1, 0, 0, 0}));
                if (!connection.closed_by_host(5000))
                    fail("churn cycle " + std::to_string(cycle) + ": the host kept a goodbye's connection");
                break;
            case 1:
                connection.shut_down_writes();
                if (!connection.closed_by_host(5000))
                    fail("churn cycle " + std::to_string(cycle) + ": the host kept a closed connection");
                break;
            default:
                connection.reset();
                break;
            }
        }
    }

    int _port;
    mutable std::mutex _mutex;
    std::vector<std::string> _failures;
    std::set<NSpPlayerID> _ids;
    std::atomic<int> _churn_joins{0};
};

// --- The honest players --------------------------------------------------------

// A player on its own thread: joins, greets, then sends its numbered messages
// at a steady rate until told to stop; leaves (BYE, then dispose) when told.
class HonestPlayer {
public:
    explicit HonestPlayer(int index) : _index(index) {}

    ~HonestPlayer()
    {
        stop_sending();
        leave();
        join_thread();
    }
    HonestPlayer(const HonestPlayer&) = delete;
    HonestPlayer& operator=(const HonestPlayer&) = delete;

    void start() { _thread = std::thread([this] { run(); }); }
    void go() { _go = true; }
    void stop_sending() { _stop_sending = true; }
    void leave() { _leave = true; }
    void join_thread()
    {
        if (_thread.joinable())
            _thread.join();
    }

    NSpPlayerID id() const { return _id; }
    bool greeted() const { return _greeted; }
    int sent() const { return _sent; }
    int refusals() const { return _refusals; }
    bool finished() const { return _finished; }
    std::string failure() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _failure;
    }
    // What the host sent this player, by kind (the layer's own notices too).
    std::map<std::int32_t, int> received() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }

private:
    void fail(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_failure.empty())
            _failure = what;
    }

    void pump(RawPeer& peer)
    {
        const std::size_t before = peer.messages.size();
        peer.pump();
        std::lock_guard<std::mutex> lock(_mutex);
        for (std::size_t i = before; i < peer.messages.size(); ++i)
            ++_received[peer.messages[i].what];
        peer.messages.clear();
    }

    void run()
    {
        RawPeer peer;
        if (!peer.game())
            return fail("the join did not start");
        const bool approved = wait_until([&] {
            peer.pump();
            for (const sessiontest::PeerMessage& m : peer.messages)
                if (m.what == kNSpJoinApproved)
                    _id = m.to;
            return _id != 0;
        });
        peer.messages.clear();
        if (!approved)
            return fail("no approval");
        peer.send(kNSpHostOnly, what_hello, nullptr, 0);
        if (!wait_until([&] {
                pump(peer);
                std::lock_guard<std::mutex> lock(_mutex);
                return _received[what_hello] > 0;
            }))
            return fail("no welcome");
        _greeted = true;
        while (!_go && !_stop_sending)
            std::this_thread::sleep_for(1ms);

        auto next = Clock::now();
        while (!_stop_sending) {
            const Bytes bytes = text_envelope(kNSpHostOnly, numbered_text(_index, _sent));
            const NMErr result = peer.send(kNSpHostOnly, what_object, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), kNSpSendFlag_Junk);
            if (result == kNMNoError) {
                ++_sent;
                next += send_interval;
            } else if (result == kNSpSendFailedErr) {
                ++_refusals;   // the layer refused it: the same number goes again shortly
                next = Clock::now() + 1ms;
            } else {
                return fail("sending failed with " + std::to_string(result));
            }
            pump(peer);
            std::this_thread::sleep_until(next);
        }
        _finished = true;
        while (!_leave) {
            pump(peer);
            std::this_thread::sleep_for(1ms);
        }
        pump(peer);
        peer.send(kNSpHostOnly, what_bye, nullptr, 0);
        peer.leave();
    }

    int _index;
    std::atomic<bool> _go{false};
    std::thread _thread;
    std::atomic<NSpPlayerID> _id{0};
    std::atomic<bool> _greeted{false};
    std::atomic<bool> _stop_sending{false};
    std::atomic<bool> _leave{false};
    std::atomic<bool> _finished{false};
    std::atomic<int> _sent{0};
    std::atomic<int> _refusals{0};
    mutable std::mutex _mutex;
    std::string _failure;
    std::map<std::int32_t, int> _received;
};

// --- What the host's main thread sees ------------------------------------------

// Every MP_TextMessage the host's poll hands out: the texts of the honest
// senders, a count for everyone else (so the log itself does not grow with
// the flood).
class TextLog {
public:
    void listen(IoInterface& io)
    {
        io.add_handler(MP_TextMessage::CLASS_ID, new obj_handler_proc<TextLog>(this, &TextLog::on_text));
    }
    void on_text(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        if (kept.count(sender))
            texts[sender].push_back(dynamic_cast<MP_TextMessage&>(*object).text);
        else
            ++others[sender];
    }

    std::set<std::int32_t> kept;
    std::map<std::int32_t, std::vector<std::string>> texts;
    std::map<std::int32_t, long> others;
};

// The layer on loopback with the soak's time-outs and the game's messages.
class NetSoak : public LoopbackLayerTest {
protected:
    void SetUp() override
    {
        LoopbackLayerTest::SetUp();
        register_network_messages();
    }

    void adjust_options(netlayer::Options& options) const override
    {
        options.join_timeout_ms = join_timeout_ms;
        options.connect_timeout_ms = 5000;
        options.silence_timeout_ms = silence_timeout_ms;
    }
};

// Polls the host's interface for up to timeout_ms until done holds.
bool poll_until(MultiplayerServer& server, const std::function<bool()>& done, int timeout_ms)
{
    return wait_until([&] {
        server.poll();
        return done();
    }, timeout_ms);
}

std::vector<NSpPlayerID> session_ids(GameSession& session, bool left)
{
    std::vector<NSpPlayerID> ids;
    for (std::int32_t i = 0; i < session.size(); ++i)
        if (session.player(i).left_flag == left)
            ids.push_back(session.player(i).player_id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(NetSoak, HonestPlayersComeThroughAHostileClientUnharmed)
{
    MultiplayerServer server;
    server.host();
    const int port = server.bound_port();
    ASSERT_GT(port, 0);
    set_port(port);
    TextLog log;
    log.listen(server);

    std::vector<std::unique_ptr<HonestPlayer>> players;
    for (int i = 0; i < honest_count; ++i) {
        players.push_back(std::make_unique<HonestPlayer>(i));
        players.back()->start();
    }
    const auto all_players = [&](auto&& test) {
        return std::all_of(players.begin(), players.end(), [&](const auto& p) { return test(*p); });
    };
    // Each must be welcomed and have its record before the soak starts.
    const bool greeted = poll_until(server, [&] {
        return all_players([](const HonestPlayer& p) { return p.greeted(); }) &&
               server.session().size() == honest_count;
    }, 10000);
    std::map<NSpPlayerID, int> honest;   // id -> player index
    for (int i = 0; i < honest_count; ++i) {
        honest[players[std::size_t(i)]->id()] = i;
        log.kept.insert(players[std::size_t(i)]->id());
    }
    if (!greeted) {
        for (auto& p : players) {
            p->stop_sending();
            p->leave();
            p->join_thread();
        }
        FAIL() << "the honest players did not all get in: " << players[0]->failure();
    }

    const auto soak_start = Clock::now();
    for (auto& p : players)
        p->go();
    HostileClient hostile(port);
    std::atomic<bool> hostile_done{false};
    std::thread hostile_thread([&] {
        hostile.run();
        hostile_done = true;
    });

    // The host's main loop: poll, and watch memory and the queue. Memory is
    // first measured a second in, once the first allocations have settled.
    long rss_before = 0;
    std::size_t most_queued = 0;
    const auto give_up = soak_start + soak_time + 60s;
    while ((!hostile_done || Clock::now() < soak_start + soak_time) && Clock::now() < give_up) {
        if (rss_before == 0 && Clock::now() > soak_start + 1s)
            rss_before = resident_kib();
        most_queued = std::max(most_queued, server.queued());
        server.poll();
        std::this_thread::sleep_for(1ms);
    }
    for (auto& p : players)
        p->stop_sending();
    const bool hostile_finished = hostile_done.load();
    hostile_thread.join();
    EXPECT_TRUE(hostile_finished) << "the hostile client did not finish within a minute of the soak";
    for (const std::string& failure : hostile.failures())
        ADD_FAILURE() << "hostile client: " << failure;
    EXPECT_EQ(hostile.churn_joins(), churn_cycles);

    // Every honest message the layer took arrives once, in order.
    poll_until(server, [&] { return all_players([](const HonestPlayer& p) { return p.finished(); }); }, 10000);
    const auto complete = [&] {
        for (const auto& [id, index] : honest)
            if (log.texts[id].size() < std::size_t(players[std::size_t(index)]->sent()))
                return false;
        return true;
    };
    poll_until(server, complete, 10000);
    for (const auto& [id, index] : honest) {
        const HonestPlayer& player = *players[std::size_t(index)];
        EXPECT_EQ(player.failure(), "") << "player " << index;
        EXPECT_GT(player.sent(), 1000) << "player " << index << " hardly sent anything";
        const std::vector<std::string>& texts = log.texts[id];
        ASSERT_EQ(texts.size(), std::size_t(player.sent())) << "player " << index;
        for (std::size_t seq = 0; seq < texts.size(); ++seq)
            ASSERT_EQ(texts[seq], numbered_text(index, int(seq))) << "player " << index << " message " << seq;
    }
    // Whatever else arrived came from the hostile client's own ids.
    const std::set<NSpPlayerID> hostile_ids = hostile.ids();
    long hostile_texts = 0;
    for (const auto& entry : log.others) {
        EXPECT_TRUE(hostile_ids.count(entry.first)) << "texts from unknown sender " << entry.first;
        hostile_texts += entry.second;
    }

    // Once the layer has forgotten every hostile connection and the queue is
    // drained, the racer list holds the honest players and nobody else.
    EXPECT_TRUE(wait_until([&] {
        return std::all_of(hostile_ids.begin(), hostile_ids.end(),
                           [&](NSpPlayerID id) { return server.peer_address(id).empty(); });
    }, 15000)) << "the host still holds hostile connections";
    const auto settled = Clock::now() + 500ms;
    poll_until(server, [&] { return Clock::now() > settled; }, 2000);
    std::vector<NSpPlayerID> honest_ids;
    for (const auto& entry : honest)
        honest_ids.push_back(entry.first);
    EXPECT_TRUE(poll_until(server, [&] { return session_ids(server.session(), false) == honest_ids; }, 5000));
    server.session().purge_left();
    EXPECT_EQ(session_ids(server.session(), false), honest_ids);
    EXPECT_EQ(server.session().size(), honest_count);
    for (std::int32_t i = 0; i < server.session().size(); ++i)
        EXPECT_EQ(server.session().player(i).pilot_name, "NEW PLAYER");

    // The host sent the honest players their welcome and nothing of the
    // hostile client's traffic.
    for (const auto& p : players) {
        const std::map<std::int32_t, int> received = p->received();
        for (const auto& [what, count] : received) {
            if (what == what_hello) {
                EXPECT_EQ(count, 1) << "welcomes to player " << p->id();
            } else {
                ADD_FAILURE() << "player " << p->id() << " received " << count << " messages of kind " << what;
            }
        }
    }

    EXPECT_LT(most_queued, std::size_t(100000)) << "the host's queue was left to grow";
    const long rss_growth = resident_kib() - rss_before;
    EXPECT_LT(rss_growth, rss_growth_limit_kib) << "resident memory grew by " << rss_growth << " KiB";
    std::printf("soak: %d, %d, %d messages sent (%d, %d, %d refused and sent again); %ld hostile texts "
                "handled; %d churn joins; most queued %zu; resident growth %ld KiB\n",
                players[0]->sent(), players[1]->sent(), players[2]->sent(), players[0]->refusals(),
                players[1]->refusals(), players[2]->refusals(), hostile_texts, hostile.churn_joins(), most_queued,
                rss_growth);

    // The honest players leave; their records are marked, and the host
    // still takes a new player.
    for (auto& p : players)
        p->leave();
    for (auto& p : players)
        p->join_thread();
    EXPECT_TRUE(poll_until(server, [&] { return session_ids(server.session(), true) == honest_ids; }, 5000));
    server.session().purge_left();
    EXPECT_EQ(server.session().size(), 0);

    RawPeer late;
    ASSERT_TRUE(late.greet());
    EXPECT_TRUE(late.wait_for(what_hello, 1));
    EXPECT_TRUE(poll_until(server, [&] { return server.session().size() == 1; }, 5000));
}

}  // namespace
