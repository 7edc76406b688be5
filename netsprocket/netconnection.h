#pragma once
// One TCP connection of a game: the socket, the decoder of what arrives, the
// bytes still to go out, and the times its deadlines are measured from.
//
// Owned by its game. The game's I/O thread reads it, times it and is the only
// one that closes it; senders on other threads append frames and may write
// them at once, always under the game's lock.

#include "netsprocket/netframes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nsp_internal {

using Clock = std::chrono::steady_clock;

// More than this waiting to go out to one peer and Junk is dropped; a Normal
// message that would go over it loses the peer.
inline constexpr std::size_t kMaxBacklogBytes = 256 * 1024;

class Connection {
public:
    enum class Phase {
        connecting,       // client: the TCP connect is under way
        awaiting_join,    // host: connected, its join request not yet in
        awaiting_answer,  // client: join request sent
        joined,           // a player of the game
        closing,          // last frames going out; then shut down and wait for the peer's end
        closed,           // socket closed; removed by the I/O thread
    };
    enum class ReadResult { data, would_block, end, error };

    // Takes the socket.
    Connection(int fd, FrameDecoder::Role role, Phase phase, std::uint64_t serial, Clock::time_point now);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return _fd; }
    std::uint64_t serial() const { return _serial; }

    // Frames are appended here and written by flush.
    std::vector<std::uint8_t>& out() { return _out; }
    std::size_t backlog() const { return _out.size() - _out_head; }
    // Writes what the socket takes now; false when the socket failed.
    bool flush();

    // One read into the decoder, at most max_bytes. count is what arrived.
    ReadResult read_into_decoder(std::size_t max_bytes, std::size_t& count);
    // One read whose bytes are thrown away (a closing connection waits for the end).
    ReadResult read_and_discard();
    FrameDecoder& decoder() { return _decoder; }

    // Ends our side of the stream once everything is out (closing phase).
    void shut_down_writes();
    bool writes_shut() const { return _writes_shut; }
    // The peer's TCP has acknowledged every byte sent, the end of our stream included.
    bool all_acknowledged() const;
    // Closes the socket; the phase becomes closed.
    void close();

    Phase phase = Phase::connecting;
    NSpPlayerID id = 0;            // the player id once joined (host side: the peer's; client: our own)
    std::string address;           // the peer's dotted IPv4 address
    Clock::time_point last_received;
    Clock::time_point last_sent;
    Clock::time_point deadline;    // connecting, awaiting_join and closing phases
    std::size_t unread = 0;        // bytes of its messages not yet taken by NSpMessage_Get
    bool lost = false;             // a sender found the peer gone; the I/O thread ends it

private:
    int _fd;
    std::uint64_t _serial;
    FrameDecoder _decoder;
    std::vector<std::uint8_t> _out;
    std::size_t _out_head = 0;
    bool _writes_shut = false;
};

}  // namespace nsp_internal
