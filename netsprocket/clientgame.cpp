/*
 * A game's client side: it opens one nonblocking TCP connection to the host, sends a join request
 * once connected, and turns the host's frames into delivered messages. begin registers the
 * connection, optionally binds it to a local address and starts the connect; on_connected is
 * called directly when connect succeeds at once. handle_frame and on_lost map what the host sends,
 * or the loss of the link, to approval, denial, data or termination. send and on_dispose both act
 * only on joined connections that are not lost, under _mutex for send.
 */
#include "netsprocket/ipaddress.h"
#include "netsprocket/netgame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nsp_internal {

ClientGame::ClientGame(const GameSettings& settings, std::uint32_t address, std::uint16_t port,
                       const unsigned char* name, const unsigned char* password, NSpPlayerType player_type)
    : NetGame(settings, 1), _address(address), _port(port), _player_type(player_type)
{
    store_pascal(_name, name);
    store_pascal(_password, password);
}

ClientGame::~ClientGame()
{
    // stop runs here while ClientGame's fields and overrides still exist; once this destructor
    // ends they are gone.
    stop();
}

void ClientGame::deny(std::int32_t reason, Connection* source)
{
    // The reason travels as the message's 4-byte payload; source is null when no connection was
    // ever made.
    deliver(kNSpJoinDenied, kNSpHostOnly, 0, &reason, sizeof reason, source);
}

// Connecting happens here on the I/O thread, so NSpGame_Join returns at once.
void ClientGame::begin(Clock::time_point now)
{
    std::uint32_t local_address = 0;
    // A bind address that does not parse refuses the join before any socket exists.
    if (!parse_ipv4(_settings.options.bind_address.c_str(), local_address)) {
        deny(kNSpJoinDeniedUnreachable, nullptr);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        deny(kNSpJoinDeniedUnreachable, nullptr);
        return;
    }
    // The connection goes into _connections before bind and connect, so their failures can be
    // handed to lose.
    auto connection = make_connection(fd, FrameDecoder::Role::client, Connection::Phase::connecting, now);
    connection->deadline = now + std::chrono::milliseconds(_settings.options.connect_timeout_ms);
    connection->address = format_ipv4(_address);
    // Taken before the move: the moved pointer still points at the same Connection, so this
    // reference stays valid.
    Connection& added = *connection;
    _connections.push_back(std::move(connection));

    if (local_address != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(local_address);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            lose(added);
            return;
        }
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(_address);
    remote.sin_port = htons(_port);
    int result;
    // Retried only while a signal interrupts it.
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (result != 0 && errno == EINTR);
    // EINPROGRESS leaves the connection in the connecting phase to finish later; any other error
    // loses it.
    if (result == 0)
        on_connected(added, now);
    else if (errno != EINPROGRESS)
        lose(added);
}

void ClientGame::on_connected(Connection& connection, Clock::time_point now)
{
    // The join request carries the game id, the name, the password and the player type.
    append_join(connection.out(), _settings.game_id, _name, _password, static_cast<std::int32_t>(_player_type));
    connection.phase = Connection::Phase::awaiting_answer;
    connection.last_received = now;
    connection.last_sent = now;
    if (!connection.flush())
        lose(connection);
}

void ClientGame::handle_frame(Connection& connection, const Frame& frame, Clock::time_point now)
{
    switch (frame.type) {
    case FrameType::approved:
        // The host's frame value becomes this connection's id and the approved player's id.
        connection.id = frame.value;
        connection.phase = Connection::Phase::joined;
        deliver(kNSpJoinApproved, kNSpHostOnly, frame.value, nullptr, 0, &connection);
        return;
    case FrameType::denied:
        // The host's reason is passed on unchanged before the connection starts closing.
        deny(frame.value, &connection);
        begin_closing(connection, now);
        return;
    case FrameType::data:
        // The sender is always kNSpHostOnly, because a client hears only from the host.
        deliver(frame.data.what, kNSpHostOnly, frame.data.to, frame.data.payload, frame.data.payload_length,
                &connection);
        return;
    case FrameType::goodbye:
        deliver(kNSpGameTerminated, kNSpHostOnly, connection.id, nullptr, 0, &connection);
        begin_closing(connection, now);
        return;
    default:
        return;  // heartbeats only keep the connection alive
    }
}

void ClientGame::on_lost(Connection& connection)
{
    // Losing the link after joining ends the game; losing it earlier is reported as a denied join.
    if (connection.phase == Connection::Phase::joined)
        deliver(kNSpGameTerminated, kNSpHostOnly, connection.id, nullptr, 0, &connection);
    else
        deny(kNSpJoinDeniedUnreachable, &connection);
}

void ClientGame::on_dispose(Clock::time_point now)
{
    for (const auto& connection : _connections) {
        if (connection->phase == Connection::Phase::joined && !connection->lost) {
            append_goodbye(connection->out(), kGoodbyeLeaving);
            connection->flush();
            begin_closing(*connection, now);
        } else if (connection->phase != Connection::Phase::closing) {
            begin_closing(*connection, now);
            connection->deadline = now;
        }
    }
}

NMErr ClientGame::send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length,
                       NSpFlags flags)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // After disposal has begun, sending is refused.
    if (_disposing)
        return kNSpInvalidGameRefErr;
    // Whatever the addressee, a client's messages go to the host only.
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::joined && !connection->lost)
            return queue_data(*connection, to, what, data, length, flags, Clock::now());
    // No joined connection yet, or it is lost.
    return kNSpSendFailedErr;
}

}  // namespace nsp_internal
