/*
 * Runs one game's network I/O on its own thread and queues received messages for the application.
 * run holds _mutex except during poll. Each round it tends every connection (deadlines,
 * heartbeats, closing steps), drops the closed ones, and polls the wake eventfd, a listening
 * socket if one is added, and each connection's wanted events; then it services what is ready.
 * Other threads send with queue_data, take messages with take_message or wait_message, and wake
 * the loop through the eventfd. A peer whose unread messages reach its share of the input budget
 * is not read until enough of them are taken.
 */
#include "netsprocket/netgame.h"

#include "netsprocket/netmessage.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace nsp_internal {

namespace {

// At most this much is read from one peer per round, so a flooding peer
// cannot starve the others.
constexpr std::size_t kReadPerRound = 64 * 1024;
// A disposal or removal waits at most this long for the last frames to go out.
constexpr std::chrono::milliseconds kLinger{2000};
// Connections in their closing phase; beyond this the oldest closes at once,
// so join-and-leave churn cannot pile up sockets.
constexpr std::size_t kMaxClosing = 32;
// How often a closing connection looks whether the peer has taken everything.
constexpr std::chrono::milliseconds kClosingTick{5};
// The poll wakes at least this often.
constexpr int kMaxPollMs = 1000;

}  // namespace

// _peer_share splits the input budget evenly, at least 1 each. A budget of 1000000 over 4 peers
// gives 250000 per peer; a peer_count of 0 counts as 1.
NetGame::NetGame(const GameSettings& settings, std::size_t peer_count)
    : _settings(settings),
      _peer_share(std::max<std::size_t>(settings.input_budget / std::max<std::size_t>(peer_count, 1), 1))
{
    // The eventfd is entry 0 of every poll; a write to it from another thread ends the poll early.
    _wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_wake_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

NetGame::~NetGame()
{
    // The derived destructor has stopped the thread (stop); on_dispose is
    // gone by the time this runs.
    for (Queued& queued : _incoming)
        free_message(queued.message);
    ::close(_wake_fd);
}

bool NetGame::start()
{
    try {
        // Failing to create a thread is reported as false rather than thrown.
        _thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void NetGame::join()
{
    if (_thread.joinable())
        _thread.join();
}

void NetGame::stop()
{
    if (!_thread.joinable())
        return;
    // dispose blocks until the I/O thread acknowledges it; join then waits out the linger and the
    // final closes.
    dispose();
    _thread.join();
}

NSpMessageHeader* NetGame::take_message()
{
    NSpMessageHeader* message = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Once disposing, nothing more is handed out, even if a message was queued.
        if (_disposing || _incoming.empty())
            return nullptr;
        const Queued queued = _incoming.front();
        _incoming.pop_front();
        message = queued.message;
        if (queued.source) {
            for (const auto& connection : _connections) {
                if (connection->serial() != queued.source)
                    continue;
                // The peer's unread count is lowered, clamped at 0. If that takes it below its
                // share, the I/O thread is woken so that the next poll reads the peer again.
                const bool was_paused = paused(*connection);
                connection->unread -= std::min<std::size_t>(connection->unread, message->messageLen);
                if (was_paused && !paused(*connection))
                    wake();
                break;
            }
        }
    }
    // This runs after the lock is released.
    register_handed_out(message);
    return message;
}

bool NetGame::wait_message(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // A negative timeout becomes 0, which only checks.
    _message_waiting.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)),
                              [this] { return _disposing || !_incoming.empty(); });
    return !_disposing && !_incoming.empty();
}

NMErr NetGame::remove_player(NSpPlayerID)
{
    return kNSpInvalidPlayerIDErr;
}

std::string NetGame::peer_address(NSpPlayerID) const
{
    return {};
}

void NetGame::dispose()
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_disposing) {
        // Only the first dispose frees the queue and sets the linger deadline; later calls just
        // wait.
        _disposing = true;
        for (Queued& queued : _incoming)
            free_message(queued.message);
        _incoming.clear();
        const Clock::time_point now = Clock::now();
        // on_dispose runs under the lock, and the linger is counted from the same now.
        on_dispose(now);
        _linger_deadline = now + linger_time();
        wake();
        _message_waiting.notify_all();
    }
    // The listening socket closes on the I/O thread; waiting for it means
    // the port can be hosted again as soon as this returns.
    if (_thread.joinable() && std::this_thread::get_id() != _thread.get_id())
        _dispose_seen_changed.wait(lock, [this] { return _dispose_seen || _finished.load(); });
}

void NetGame::acknowledge_dispose()
{
    // Runs on the I/O thread, so the listener is closed there, once per dispose.
    if (!_disposing || _dispose_seen)
        return;
    close_listener();
    _dispose_seen = true;
    _dispose_seen_changed.notify_all();
}

// The base versions of these steps do nothing.
void NetGame::begin(Clock::time_point) {}
void NetGame::add_listen_fd(std::vector<pollfd>&) {}
void NetGame::accept_connections(short, Clock::time_point) {}
void NetGame::close_listener() {}
void NetGame::on_connected(Connection&, Clock::time_point) {}

void NetGame::wake()
{
    const std::uint64_t one = 1;
    // The result is ignored: one pending count is enough to end the poll.
    [[maybe_unused]] const ssize_t written = ::write(_wake_fd, &one, sizeof one);
}

std::chrono::milliseconds NetGame::linger_time() const
{
    // The shorter of 2 s and the silence timeout, at least 1 ms; a 500 ms silence timeout lingers
    // 500 ms.
    return std::min(kLinger, std::chrono::milliseconds(std::max(_settings.options.silence_timeout_ms, 1)));
}

bool NetGame::reading_phase(Connection::Phase phase)
{
    return phase == Connection::Phase::awaiting_join || phase == Connection::Phase::awaiting_answer ||
           phase == Connection::Phase::joined;
}

bool NetGame::paused(const Connection& connection) const
{
    return connection.unread >= _peer_share;
}

std::unique_ptr<Connection> NetGame::make_connection(int fd, FrameDecoder::Role role, Connection::Phase phase,
                                                     Clock::time_point now)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::make_unique<Connection>(fd, role, phase, _next_serial++, now);
}

Connection* NetGame::find_joined(NSpPlayerID player) const
{
    for (const auto& connection : _connections)
        if (connection->phase == Connection::Phase::joined && !connection->lost && connection->id == player)
            return connection.get();
    return nullptr;
}

void NetGame::deliver(std::int32_t what, NSpPlayerID from, NSpPlayerID to, const void* payload,
                      std::uint32_t length, Connection* source)
{
    // Nothing is queued once disposing, because dispose has already freed the queue and will not
    // free it again.
    if (_disposing)
        return;
    NSpMessageHeader* message =
        make_message(what, from, to, _next_message_id++, message_clock_ms(), payload, length);
    _incoming.push_back({message, source ? source->serial() : 0});
    _message_waiting.notify_all();
    if (source)
        source->unread += message->messageLen;
}

NMErr NetGame::queue_data(Connection& connection, std::int32_t to, std::int32_t what, const void* data,
                          std::uint32_t length, NSpFlags flags, Clock::time_point now)
{
    // A message counts as Junk only when Normal is not also set.
    const bool junk = (flags & kNSpSendFlag_Junk) && !(flags & kNSpSendFlag_Normal);
    const std::size_t backlog = connection.backlog();
    // With 250 KiB waiting, a 10 KiB frame goes over 256 KiB: Junk just fails, while Normal also
    // marks the peer lost.
    if (backlog + data_frame_size(length) > kMaxBacklogBytes) {
        if (!junk) {
            // A Normal message must arrive in order or not at all: the peer goes.
            connection.lost = true;
            wake();
        }
        return kNSpSendFailedErr;
    }
    append_data(connection.out(), to, what, flags, data, length);
    connection.last_sent = now;
    if (backlog == 0) {
        // Nothing was waiting: write at once rather than waking the I/O thread.
        if (!connection.flush()) {
            connection.lost = true;
            wake();
            return kNSpSendFailedErr;
        }
        // If only part was written, the I/O thread is woken to poll for POLLOUT and send the rest.
        if (connection.backlog())
            wake();
    }
    return kNMNoError;
}

void NetGame::begin_closing(Connection& connection, Clock::time_point now)
{
    if (connection.phase == Connection::Phase::closing || connection.phase == Connection::Phase::closed)
        return;
    connection.phase = Connection::Phase::closing;
    connection.deadline = now + linger_time();
    // Counting includes this connection. If more than kMaxClosing are closing, the one with the
    // earliest deadline gets now, so the next tend closes it.
    std::size_t closing = 0;
    Connection* oldest = nullptr;
    for (const auto& other : _connections) {
        if (other->phase != Connection::Phase::closing)
            continue;
        ++closing;
        if (!oldest || other->deadline < oldest->deadline)
            oldest = other.get();
    }
    if (closing > kMaxClosing && oldest)
        oldest->deadline = now;
    wake();
}

void NetGame::lose(Connection& connection)
{
    // on_lost is called only for a connection still connecting or reading; a closing one just
    // closes.
    if (reading_phase(connection.phase) || connection.phase == Connection::Phase::connecting)
        on_lost(connection);
    connection.close();
}

short NetGame::poll_events(Connection& connection) const
{
    switch (connection.phase) {
    case Connection::Phase::connecting:
        // A pending connect shows as writable once it finishes or fails.
        return POLLOUT;
    case Connection::Phase::closing:
        // While closing, the loop writes what is left, then reads to see the peer's end.
        return connection.backlog() ? POLLOUT : POLLIN;
    case Connection::Phase::closed:
        return 0;
    default:
        // A paused peer is not polled for POLLIN.
        return static_cast<short>((paused(connection) ? 0 : POLLIN) | (connection.backlog() ? POLLOUT : 0));
    }
}

// Deadlines, heartbeats and the closing phase's steps, between polls.
void NetGame::tend(Connection& connection, Clock::time_point now)
{
    using std::chrono::milliseconds;
    const netlayer::Options& options = _settings.options;
    // lost is set by senders on other threads; it is acted on here because only the I/O thread
    // closes connections.
    if (connection.lost) {
        if (connection.phase == Connection::Phase::closing)
            connection.close();
        else
            lose(connection);
        return;
    }
    switch (connection.phase) {
    case Connection::Phase::connecting:
    case Connection::Phase::awaiting_join:
        // A connect or join that outlives its deadline is lost.
        if (now >= connection.deadline)
            lose(connection);
        return;
    case Connection::Phase::awaiting_answer:
    case Connection::Phase::joined:
        // Frames left in the decoder when reading paused.
        if (!paused(connection) && !decode_buffered(connection, now))
            return;
        // A peer we do not read because its messages wait unread is not silent.
        if (paused(connection))
            connection.last_received = now;
        // The silence check counts from the last bytes received.
        if (now - connection.last_received >= milliseconds(options.silence_timeout_ms)) {
            lose(connection);
            return;
        }
        // A heartbeat goes only when nothing is waiting to go out, so it never sits behind queued
        // data.
        if (connection.phase == Connection::Phase::joined && connection.backlog() == 0 &&
            now - connection.last_sent >= milliseconds(options.heartbeat_idle_ms)) {
            append_heartbeat(connection.out());
            connection.last_sent = now;
            if (!connection.flush())
                lose(connection);
        }
        return;
    case Connection::Phase::closing:
        // Past the linger deadline the socket closes whether or not the peer is done.
        if (now >= connection.deadline) {
            connection.close();
            return;
        }
        if (connection.backlog() == 0 && !connection.writes_shut())
            connection.shut_down_writes();
        // Once the peer's side has taken every byte (our end included), no
        // need to wait for its own end: what it reads next is already there.
        if (connection.writes_shut() && connection.all_acknowledged()) {
            // The read loop drains what has already arrived before closing.
            while (connection.read_and_discard() == Connection::ReadResult::data) {
            }
            connection.close();
        }
        return;
    case Connection::Phase::closed:
        return;
    }
}

int NetGame::poll_timeout_ms(Clock::time_point now) const
{
    using std::chrono::milliseconds;
    const netlayer::Options& options = _settings.options;
    // The result is the nearest of all deadlines, at most 1 s away; a lingering dispose adds its
    // own.
    Clock::time_point next = now + milliseconds(kMaxPollMs);
    if (_disposing)
        next = std::min(next, _linger_deadline);
    for (const auto& connection : _connections) {
        switch (connection->phase) {
        case Connection::Phase::connecting:
        case Connection::Phase::awaiting_join:
            next = std::min(next, connection->deadline);
            break;
        case Connection::Phase::closing:
            next = std::min(next, connection->deadline);
            // The peer's acknowledgement wakes no poll: look again soon.
            if (connection->backlog() == 0)
                next = std::min(next, now + kClosingTick);
            break;
        case Connection::Phase::awaiting_answer:
        case Connection::Phase::joined:
            next = std::min(next, connection->last_received + milliseconds(options.silence_timeout_ms));
            // A heartbeat is due only when nothing is waiting, matching the test in tend.
            if (connection->phase == Connection::Phase::joined && connection->backlog() == 0)
                next = std::min(next, connection->last_sent + milliseconds(options.heartbeat_idle_ms));
            break;
        case Connection::Phase::closed:
            break;
        }
    }
    // A deadline already passed polls with 0 and returns at once.
    if (next <= now)
        return 0;
    // Round up, so a deadline is not missed by a fraction of a millisecond.
    return static_cast<int>(std::chrono::ceil<milliseconds>(next - now).count());
}

void NetGame::run()
{
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    std::unique_lock<std::mutex> lock(_mutex);
    begin(Clock::now());
    for (;;) {
        Clock::time_point now = Clock::now();
        // Checked at the start of each round and again after poll, so a dispose from another
        // thread is seen on either side of the wait.
        acknowledge_dispose();
        for (const auto& connection : _connections)
            tend(*connection, now);
        // Closed connections are removed only here, between rounds, so the polled pointers stay
        // valid through servicing.
        _connections.erase(std::remove_if(_connections.begin(), _connections.end(),
                                          [](const auto& c) { return c->phase == Connection::Phase::closed; }),
                           _connections.end());
        // The loop ends once disposing and every connection has closed, or when the linger runs
        // out.
        if (_disposing && (_connections.empty() || now >= _linger_deadline))
            break;

        fds.clear();
        polled.clear();
        fds.push_back({_wake_fd, POLLIN, 0});
        // Once disposing, the listener is not polled, so no newcomer is accepted.
        if (!_disposing)
            add_listen_fd(fds);
        const std::size_t first_connection = fds.size();
        for (const auto& connection : _connections) {
            const short events = poll_events(*connection);
            // Left out altogether while paused, so a hang-up cannot spin the loop.
            fds.push_back({events ? connection->fd() : -1, events, 0});
            polled.push_back(connection.get());
        }
        const int timeout = poll_timeout_ms(now);

        // The lock is free only while in poll, so senders and message takers never wait on a
        // blocked poll.
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        lock.lock();
        // On timeout or error, the next round's tend handles the deadlines.
        if (ready <= 0)
            continue;
        now = Clock::now();
        if (fds[0].revents) {
            std::uint64_t count = 0;
            // Reading the eventfd resets its counter, so the next poll does not return at once.
            [[maybe_unused]] const ssize_t got = ::read(_wake_fd, &count, sizeof count);
        }
        acknowledge_dispose();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[first_connection + i].revents;
            // A connection closed earlier in this round is skipped.
            if (revents && polled[i]->phase != Connection::Phase::closed)
                service(*polled[i], revents, now);
        }
        // After the known connections, so one that just ended frees its
        // place for a newcomer of the same round.
        if (!_disposing && first_connection > 1 && fds[1].revents)
            accept_connections(fds[1].revents, now);
    }
    // Any connection still open when the linger ends is closed without waiting.
    for (const auto& connection : _connections)
        connection->close();
    _connections.clear();
    close_listener();
    // _finished also releases a dispose waiting in another thread if the loop ended before
    // acknowledging.
    _finished = true;
    _dispose_seen_changed.notify_all();
}

void NetGame::service(Connection& connection, short revents, Clock::time_point now)
{
    if (connection.lost)
        return;  // tend ends it before the next poll
    switch (connection.phase) {
    case Connection::Phase::connecting: {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR carries the result of the pending connect; 0 means connected.
        if (::getsockopt(connection.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            lose(connection);
        else
            on_connected(connection, now);
        return;
    }
    case Connection::Phase::closing:
        service_closing(connection, revents);
        return;
    case Connection::Phase::closed:
        return;
    default:
        break;
    }
    if (revents & POLLOUT) {
        // Queued frames are written before reading, and a failed write loses the peer without
        // reading.
        if (!connection.flush()) {
            lose(connection);
            return;
        }
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (paused(connection))
            lose(connection);  // a hang-up we were not reading for: the socket is dead
        else
            read_frames(connection, now);
    }
}

bool NetGame::decode_buffered(Connection& connection, Clock::time_point now)
{
    Frame frame;
    for (;;) {
        // It stops when the decoder needs more bytes, or when the connection leaves a reading
        // phase.
        const FrameDecoder::Status status = connection.decoder().next(frame);
        if (status == FrameDecoder::Status::need_more)
            return true;
        if (status == FrameDecoder::Status::invalid) {
            lose(connection);
            return false;
        }
        handle_frame(connection, frame, now);
        // Once a handler moves the connection out of a reading phase, for instance into closing,
        // the rest of the buffer is not decoded.
        if (!reading_phase(connection.phase))
            return false;
    }
}

void NetGame::read_frames(Connection& connection, Clock::time_point now)
{
    std::size_t budget = kReadPerRound;
    // Reads and decodes chunk by chunk until 64 KiB are taken this round, the socket would block,
    // or the peer becomes paused. Decoding after each chunk lets a pause take effect within the
    // round.
    while (budget > 0 && !paused(connection)) {
        std::size_t count = 0;
        const Connection::ReadResult result = connection.read_into_decoder(budget, count);
        if (result == Connection::ReadResult::would_block)
            return;
        if (result != Connection::ReadResult::data) {
            lose(connection);
            return;
        }
        // Any bytes count as hearing from the peer, so a large frame arriving slowly is not taken
        // for silence.
        connection.last_received = now;
        budget -= std::min(budget, count);
        if (!decode_buffered(connection, now))
            return;
    }
}

void NetGame::hear_out(Connection& connection, Clock::time_point now)
{
    // This reads at once outside a poll result, only for a connection that is reading, not lost
    // and not paused.
    if (reading_phase(connection.phase) && !connection.lost && !paused(connection))
        read_frames(connection, now);
}

void NetGame::service_closing(Connection& connection, short revents)
{
    // While bytes remain, a write failure or a hang-up closes the connection at once.
    if (connection.backlog()) {
        if ((revents & POLLOUT) && !connection.flush())
            connection.close();
        else if (revents & (POLLHUP | POLLERR))
            connection.close();
        return;
    }
    if (!connection.writes_shut())
        connection.shut_down_writes();
    // At most 16 reads per call, so a peer that keeps sending cannot hold the loop; the deadline
    // ends it anyway.
    for (int reads = 0; reads < 16; ++reads) {
        const Connection::ReadResult result = connection.read_and_discard();
        if (result == Connection::ReadResult::would_block)
            return;
        if (result != Connection::ReadResult::data) {
            connection.close();
            return;
        }
    }
}

}  // namespace nsp_internal
