/*
 * A game's host side: a listening socket takes in connections, and each waits in awaiting_join
 * until its join request is checked and then approved with a fresh id or denied.
 * accept_connections calls make_room_for before each newcomer is added, which reads pending
 * requests and then drops the stalest waiting connections, so the caps per address and overall
 * hold. Data frames are delivered stamped with the sender's id. send, remove_player, peer_address
 * and player_ids take _mutex, and send and remove_player refuse once disposal has begun.
 */
#include "netsprocket/ipaddress.h"
#include "netsprocket/netgame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace nsp_internal {

namespace {

// Connections that have not yet sent a whole join request. A newcomer is
// never refused for want of room: the stalest of them makes way for it, so a
// stranger who holds connections open cannot keep honest joiners out.
constexpr std::size_t kMaxAwaitingJoin = 16;
// At most this many of them from one address; a newcomer from an address that
// holds as many replaces that address's own stalest, so one address cannot
// crowd out the others.
constexpr std::size_t kMaxAwaitingPerAddress = 8;
// Connections the kernel may queue for accepting between two polls.
constexpr int kListenBacklog = 64;
// After the process runs out of sockets, accepting rests this long.
constexpr std::chrono::milliseconds kAcceptRest{100};

// The length byte is compared first and then bounds the byte compare: "\3abc" and "\3abd" differ
// in their last byte, and "\2ab" and "\3abc" differ at once.
bool pascal_equal(const std::uint8_t* a, const std::uint8_t* b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}


// Returns the listening fd and, in bound_port, the port actually bound; a port of 0 lets the
// kernel pick one, which getsockname reads back. On any failure it returns -1 with the socket
// closed.
int listen_socket(const std::string& bind_address, std::uint16_t port, int& bound_port)
{
    std::uint32_t address = 0;
    if (!parse_ipv4(bind_address.c_str(), address))
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets the port be bound again while old connections on it linger in TIME_WAIT; a failure here
    // is ignored.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    socklen_t size = sizeof local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, kListenBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        ::close(fd);
        return -1;
    }
    bound_port = ntohs(local.sin_port);
    return fd;
}

}  // namespace

NMErr HostGame::create(const GameSettings& settings, std::uint16_t port, NMUInt32 max_players,
                       const unsigned char* password, std::shared_ptr<NetGame>& game)
{
    int bound = 0;
    const int fd = listen_socket(settings.options.bind_address, port, bound);
    if (fd < 0)
        return kNSpHostFailedErr;
    // If construction throws, the listening fd is closed here; after success the HostGame closes
    // it.
    try {
        game.reset(new HostGame(settings, fd, bound, max_players, password));
    } catch (const std::exception&) {
        ::close(fd);
        return kNSpOutOfMemoryErr;
    }
    return kNMNoError;
}

// The base gets max_players minus 1, but never less than 1: 8 players give 7, while 0 or 1 give 1.
HostGame::HostGame(const GameSettings& settings, int listen_fd, int port, NMUInt32 max_players,
                   const unsigned char* password)
    : NetGame(settings, max_players > 1 ? max_players - 1 : 1), _listen_fd(listen_fd), _port(port),
      _max_players(max_players)
{
    store_pascal(_password, password);
}

HostGame::~HostGame()
{
    stop();
    close_listener();
}

void HostGame::close_listener()
{
    if (_listen_fd >= 0)
        ::close(_listen_fd);
    // Reset to -1 so a second call closes nothing.
    _listen_fd = -1;
}

void HostGame::add_listen_fd(std::vector<pollfd>& fds)
{
    // poll ignores a negative fd, so while resting the listener goes unwatched, yet its entry is
    // still pushed.
    const bool resting = Clock::now() < _accept_paused_until;
    fds.push_back({resting ? -1 : _listen_fd, POLLIN, 0});
}

// A null address counts waiting connections from every address; lost ones never count.
std::size_t HostGame::awaiting_count(const std::string* address) const
{
    std::size_t count = 0;
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::awaiting_join && !connection->lost &&
            (!address || connection->address == *address))
            ++count;
    return count;
}

Connection* HostGame::stalest_awaiting(const std::string* address) const
{
    // Of the address holding the most (or of the one given): one that has
    // sent nothing before one part-way through its request, then the oldest.
    Connection* stalest = nullptr;
    // Tuples compare left to right: more connections from the same address ranks higher, then
    // silent above part-way, then older, because UINT64_MAX minus a smaller serial is larger. With
    // no address given, a silent connection from an address holding 3 beats any from an address
    // holding 1. With an address given, share is 0 for all, so silence and age decide.
    std::tuple<std::size_t, bool, std::uint64_t> stalest_rank{};
    for (const auto& connection : _connections) {
        if (connection->phase != Connection::Phase::awaiting_join || connection->lost)
            continue;
        if (address && connection->address != *address)
            continue;
        const std::size_t share = address ? 0 : awaiting_count(&connection->address);
        const bool silent = connection->decoder().buffered() == 0;
        const std::tuple<std::size_t, bool, std::uint64_t> rank{share, silent, UINT64_MAX - connection->serial()};
        if (!stalest || rank > stalest_rank) {
            stalest = connection.get();
            stalest_rank = rank;
        }
    }
    return stalest;
}

void HostGame::make_room_for(const std::string& address, Clock::time_point now)
{
    // Nothing is read or dropped while both caps still have room.
    const bool address_full = awaiting_count(&address) >= kMaxAwaitingPerAddress;
    if (!address_full && awaiting_count() < kMaxAwaitingJoin)
        return;
    // First read what they have sent: a whole request waiting in a socket is
    // answered, not dropped, and what was heard tells silent from mid-request.
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::awaiting_join && !connection->lost &&
            (!address_full || connection->address == address))
            hear_out(*connection, now);
    // Counted again, because reading may have moved connections out of awaiting_join. Each cap
    // then loses at most one: with 8 from this address still waiting, its stalest goes first, and
    // the overall cap is checked after that.
    if (awaiting_count(&address) >= kMaxAwaitingPerAddress) {
        if (Connection* stalest = stalest_awaiting(&address))
            lose(*stalest);
    }
    if (awaiting_count() >= kMaxAwaitingJoin) {
        if (Connection* stalest = stalest_awaiting(nullptr))
            lose(*stalest);
    }
}

std::size_t HostGame::joined_count() const
{
    std::size_t count = 0;
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::joined)
            ++count;
    return count;
}

void HostGame::accept_connections(short, Clock::time_point now)
{
    // At most kMaxAwaitingJoin accepts per call, so one wake-up cannot loop without end; the rest
    // wait in the kernel queue for the next poll.
    for (std::size_t accepted = 0; accepted < kMaxAwaitingJoin; ++accepted) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(_listen_fd, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // When out of descriptors or memory, the queued connection would make poll report the
            // listener ready again at once, so accepting rests for kAcceptRest. Other errors, such
            // as nothing left to accept, just end the loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                _accept_paused_until = now + kAcceptRest;
            return;
        }
        std::string address = format_ipv4(ntohl(peer.sin_addr.s_addr));
        // Room is made before the newcomer is added, so it is never the one dropped.
        make_room_for(address, now);
        auto connection = make_connection(fd, FrameDecoder::Role::host, Connection::Phase::awaiting_join, now);
        connection->deadline = now + std::chrono::milliseconds(_settings.options.join_timeout_ms);
        connection->address = std::move(address);
        _connections.push_back(std::move(connection));
    }
}

void HostGame::answer_join(Connection& connection, const JoinFrame& join, Clock::time_point now)
{
    std::int32_t reason = 0;
    // The first failing check gives the reason. The host counts as a player: with max_players 4,
    // two joined peers leave room for a third, and a fourth is refused. Stopping at INT32_MAX
    // keeps _next_id from overflowing.
    if (std::memcmp(join.magic, kJoinMagic, 4) != 0 || join.version != kProtocolVersion)
        reason = kNSpJoinDeniedVersion;
    else if (join.game_id != _settings.game_id)
        reason = kNSpJoinDeniedWrongGame;
    else if (!pascal_equal(join.password, _password))
        reason = kNSpJoinDeniedPassword;
    else if (joined_count() + 1 >= _max_players || _next_id == INT32_MAX)
        reason = kNSpJoinDeniedFull;
    // The denial is written and flushed before closing.
    if (reason) {
        append_denied(connection.out(), reason);
        connection.flush();
        begin_closing(connection, now);
        return;
    }
    // Ids only grow, so no id is reused within one game.
    connection.id = _next_id++;
    connection.phase = Connection::Phase::joined;
    connection.last_received = now;
    append_approved(connection.out(), connection.id);
    connection.last_sent = now;
    if (!connection.flush())
        lose(connection);
}

void HostGame::handle_frame(Connection& connection, const Frame& frame, Clock::time_point now)
{
    switch (frame.type) {
    case FrameType::join:
        answer_join(connection, frame.join, now);
        return;
    case FrameType::data:
        // The host stamps the sender: a client cannot claim another id.
        deliver(frame.data.what, connection.id, frame.data.to, frame.data.payload, frame.data.payload_length,
                &connection);
        return;
    case FrameType::goodbye:
        // A peer's goodbye reaches the host program as its leaving.
        deliver(kNSpPlayerLeft, connection.id, kNSpHostOnly, nullptr, 0, &connection);
        begin_closing(connection, now);
        return;
    default:
        return;  // heartbeats only keep the connection alive
    }
}

void HostGame::on_lost(Connection& connection)
{
    // A connection lost before it joined is dropped without notice.
    if (connection.phase == Connection::Phase::joined)
        deliver(kNSpPlayerLeft, connection.id, kNSpHostOnly, nullptr, 0, &connection);
}

void HostGame::on_dispose(Clock::time_point now)
{
    for (const auto& connection : _connections) {
        if (connection->phase == Connection::Phase::joined && !connection->lost) {
            append_goodbye(connection->out(), kGoodbyeGameOver);
            connection->flush();
            begin_closing(*connection, now);
        } else if (reading_phase(connection->phase)) {
            // Connections still reading, but not joined and alive, close at once with no grace.
            begin_closing(*connection, now);
            connection->deadline = now;
        }
    }
}

NMErr HostGame::send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length, NSpFlags flags)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_disposing)
        return kNSpInvalidGameRefErr;
    const Clock::time_point now = Clock::now();
    // A broadcast ignores each queue_data result and reports success.
    if (to == kNSpAllPlayers) {
        for (const auto& connection : _connections)
            if (connection->phase == Connection::Phase::joined && !connection->lost)
                queue_data(*connection, kNSpAllPlayers, what, data, length, flags, now);
        return kNMNoError;
    }
    // The host never sends to itself.
    Connection* connection = to > 0 ? find_joined(to) : nullptr;
    if (!connection)
        return kNSpInvalidPlayerIDErr;
    return queue_data(*connection, to, what, data, length, flags, now);
}

NMErr HostGame::remove_player(NSpPlayerID player)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_disposing)
        return kNSpInvalidGameRefErr;
    Connection* connection = player > 0 ? find_joined(player) : nullptr;
    if (!connection)
        return kNSpInvalidPlayerIDErr;
    // What was queued to the player goes out before its goodbye; nothing it
    // sends afterwards is read, so the leave notice is its last message.
    append_goodbye(connection->out(), kGoodbyeRemoved);
    // The goodbye is flushed before the notice and the close, so the peer gets it behind
    // everything queued earlier.
    connection->flush();
    deliver(kNSpPlayerLeft, player, kNSpHostOnly, nullptr, 0, connection);
    begin_closing(*connection, Clock::now());
    return kNMNoError;
}

std::string HostGame::peer_address(NSpPlayerID player) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Connection* connection = find_joined(player);
    // An unknown player gives an empty string.
    return connection ? connection->address : std::string();
}

std::vector<NSpPlayerID> HostGame::player_ids() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<NSpPlayerID> ids;
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::joined && !connection->lost)
            ids.push_back(connection->id);
    return ids;
}

}  // namespace nsp_internal
