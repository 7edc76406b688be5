/*
 * Wraps one game socket. flush sends the out buffer from _out_head onward, read_into_decoder
 * receives straight into the decoder's free space, and read_and_discard drains a socket that is
 * closing. A closing connection calls shut_down_writes, then all_acknowledged, then close, in that
 * order, and the destructor calls close as well. Each socket call retries on EINTR and reports
 * EAGAIN or EWOULDBLOCK as no progress rather than as a failure.
 */
#include "netsprocket/netconnection.h"

#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nsp_internal {

namespace {

// Bytes already written are cut from the front of the out buffer once they
// are this many, so the buffer does not creep while a peer reads slowly.
constexpr std::size_t kOutCompactBytes = 64 * 1024;

}  // namespace

// All three times start at now, so silence, heartbeat and phase deadlines count from creation
// until the owner moves them.
Connection::Connection(int fd, FrameDecoder::Role role, Phase phase, std::uint64_t serial, Clock::time_point now)
    : phase(phase), last_received(now), last_sent(now), deadline(now), _fd(fd), _serial(serial), _decoder(role)
{
}

Connection::~Connection()
{
    // A connection the I/O thread already closed holds fd -1, so its socket is not closed twice.
    close();
}

bool Connection::flush()
{
    while (_out_head < _out.size()) {
        // MSG_NOSIGNAL makes a write to a reset peer return an error instead of raising SIGPIPE.
        const ssize_t written = ::send(_fd, _out.data() + _out_head, _out.size() - _out_head, MSG_NOSIGNAL);
        if (written > 0) {
            _out_head += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A send of zero bytes, or any error other than EINTR or would-block, counts as a failed
        // socket.
        return false;
    }
    // Once everything is sent, the buffer is emptied and keeps its capacity. If only part was
    // sent, say 70 KiB of 100 KiB, the 70 KiB at the front are erased; under 64 KiB they stay in
    // place for now.
    if (_out_head == _out.size()) {
        _out.clear();
        _out_head = 0;
    } else if (_out_head >= kOutCompactBytes) {
        _out.erase(_out.begin(), _out.begin() + static_cast<std::ptrdiff_t>(_out_head));
        _out_head = 0;
    }
    return true;
}

Connection::ReadResult Connection::read_into_decoder(std::size_t max_bytes, std::size_t& count)
{
    count = 0;
    std::uint8_t* room = _decoder.space(max_bytes);
    // The decoder never grows past its cap, so size is 0 when undecoded bytes fill it. That case
    // answers data with count 0, so the caller decodes before reading again.
    const std::size_t size = std::min(_decoder.space_size(), max_bytes);
    if (size == 0)
        return ReadResult::data;
    for (;;) {
        const ssize_t got = ::recv(_fd, room, size, 0);
        if (got > 0) {
            _decoder.commit(static_cast<std::size_t>(got));
            // This is a single recv per call; read_frames loops with its budget.
            count = static_cast<std::size_t>(got);
            return ReadResult::data;
        }
        if (got == 0)
            return ReadResult::end;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::would_block : ReadResult::error;
    }
}

Connection::ReadResult Connection::read_and_discard()
{
    std::uint8_t sink[4096];
    for (;;) {
        const ssize_t got = ::recv(_fd, sink, sizeof sink, 0);
        // It returns after one nonempty read, so the caller chooses how many rounds to drain.
        if (got > 0)
            return ReadResult::data;
        if (got == 0)
            return ReadResult::end;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::would_block : ReadResult::error;
    }
}

void Connection::shut_down_writes()
{
    // The flag is set even when the fd is already gone, so the closing steps move on.
    if (_fd >= 0 && !_writes_shut)
        ::shutdown(_fd, SHUT_WR);
    _writes_shut = true;
}

bool Connection::all_acknowledged() const
{
    int unacknowledged = 0;
    // SIOCOUTQ yields the bytes still in the send queue, the unacknowledged ones included. A
    // failed ioctl or a closed socket answers false.
    return _fd >= 0 && ::ioctl(_fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

void Connection::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    phase = Phase::closed;
}

}  // namespace nsp_internal
