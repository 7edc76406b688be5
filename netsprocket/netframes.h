#pragma once
// The frames our layer sends over TCP, and a decoder that checks them.
//
// Every frame is: u32 length of the rest, u8 type, body; numbers little-endian.
//   0x01 join      (client, first frame): "QLRN", u16 version, u32 game id,
//                  u8 n <= 31 + name, u8 n <= 31 + password, i32 player type
//   0x02 approved  i32 player id
//   0x03 denied    i32 reason (kNSpJoinDenied*), then the host closes
//   0x10 data      i32 to, i32 what (high bit clear), u32 flags, payload <= 64 KiB
//   0x20 heartbeat (no body)
//   0x21 goodbye   i32 reason (kGoodbye*), then the sender closes
//
// A length wrong for the type, a payload over 64 KiB, an unknown type, a type
// the reading end never receives or a frame out of order (the host's first must
// be a join, the client's first an answer, nothing after a goodbye or a denial)
// makes the stream invalid: the connection is closed. Pure code, no sockets.

#include "netsprocket/netsprocket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nsp_internal {

enum class FrameType : std::uint8_t {
    join = 0x01,
    approved = 0x02,
    denied = 0x03,
    data = 0x10,
    heartbeat = 0x20,
    goodbye = 0x21,
};

inline constexpr std::uint8_t kJoinMagic[4] = {'Q', 'L', 'R', 'N'};
inline constexpr std::uint16_t kProtocolVersion = 1;

inline constexpr std::uint32_t kMaxPayloadBytes = 65536;
inline constexpr std::uint32_t kMaxPascalLength = 31;
// The four bytes of the length field.
inline constexpr std::uint32_t kLengthFieldBytes = 4;
// Type byte plus to, what and flags.
inline constexpr std::uint32_t kDataOverheadBytes = 1 + 12;
// Type, magic, version, game id, two length bytes, player type.
inline constexpr std::uint32_t kJoinFixedBytes = 1 + 4 + 2 + 4 + 1 + 1 + 4;
inline constexpr std::uint32_t kMaxFrameBytes = kLengthFieldBytes + kDataOverheadBytes + kMaxPayloadBytes;

// Goodbye reasons.
inline constexpr std::int32_t kGoodbyeLeaving = 1;
inline constexpr std::int32_t kGoodbyeRemoved = 2;
inline constexpr std::int32_t kGoodbyeGameOver = 3;

struct JoinFrame {
    std::uint8_t magic[4];
    std::uint16_t version;
    std::uint32_t game_id;
    std::uint8_t name[32];      // Pascal string: length byte, then the characters
    std::uint8_t password[32];  // Pascal string
    std::int32_t player_type;
};

struct DataFrame {
    std::int32_t to;
    std::int32_t what;
    std::uint32_t flags;
    const std::uint8_t* payload;  // into the decoder's buffer; see FrameDecoder::next
    std::uint32_t payload_length;
};

struct Frame {
    FrameType type;
    std::int32_t value;  // approved: player id; denied, goodbye: reason
    JoinFrame join;
    DataFrame data;
};

// Why a stream was found invalid.
enum class FrameError {
    none,
    zero_length,        // no type byte
    unknown_type,
    bad_length,         // length does not fit the type (or the join's strings)
    payload_too_large,  // data payload over kMaxPayloadBytes
    out_of_order,       // a type this end does not take at this point
    bad_what,           // a peer's what with the high bit set
};

// Decodes the byte stream one end receives. Bytes go in through feed (or
// space/commit to read a socket straight into the buffer); frames come out of
// next. The buffer grows as frames need it, to at most twice the largest
// frame, so a peer cannot make it grow further. Once invalid, the decoder stays invalid. One thread at a time.
class FrameDecoder {
public:
    // host: decodes what clients send (join first); client: what the host
    // sends (approved or denied first).
    enum class Role { host, client };
    enum class Status { frame, need_more, invalid };

    explicit FrameDecoder(Role role);

    // Copies as many bytes as fit and answers how many were taken; the caller
    // drains frames with next before feeding the rest.
    std::size_t feed(const std::uint8_t* bytes, std::size_t count);
    // Room for up to wanted bytes at the end of the buffer (made by moving
    // undecoded bytes to the front and growing up to the limit); space_size
    // is how much room there is, commit counts the bytes written there.
    std::uint8_t* space(std::size_t wanted);
    std::size_t space_size() const { return _buffer.size() - _end; }
    void commit(std::size_t count);
    // Bytes fed but not yet decoded.
    std::size_t buffered() const { return _end - _begin; }

    // The next whole frame. A data frame's payload points into the buffer and
    // stays valid until the next feed, space or commit.
    Status next(Frame& frame);

    FrameError error() const { return _error; }
    // A goodbye or a denial has been decoded: the peer closes next.
    bool ended() const { return _ended; }

private:
    Status fail(FrameError error);
    bool type_allowed(FrameType type) const;
    void compact();

    Role _role;
    std::vector<std::uint8_t> _buffer;
    std::size_t _begin = 0;  // first undecoded byte
    std::size_t _end = 0;    // one past the last byte fed
    bool _first = true;
    bool _ended = false;
    FrameError _error = FrameError::none;
};

// Encoders: each appends one whole frame to out. Pascal strings longer than
// 31 characters are cut to 31; the caller checks payload lengths.
void append_join(std::vector<std::uint8_t>& out, std::uint32_t game_id, const std::uint8_t* name,
                 const std::uint8_t* password, std::int32_t player_type);
void append_approved(std::vector<std::uint8_t>& out, std::int32_t player_id);
void append_denied(std::vector<std::uint8_t>& out, std::int32_t reason);
void append_data(std::vector<std::uint8_t>& out, std::int32_t to, std::int32_t what, std::uint32_t flags,
                 const void* payload, std::uint32_t length);
void append_heartbeat(std::vector<std::uint8_t>& out);
void append_goodbye(std::vector<std::uint8_t>& out, std::int32_t reason);

// Copies a Pascal string (null: empty) into a 32-byte buffer, cut to 31
// characters, the rest zeroed.
void store_pascal(std::uint8_t (&to)[32], const unsigned char* from);

// The size on the wire of a data frame with this payload.
constexpr std::size_t data_frame_size(std::uint32_t payload_length)
{
    return kLengthFieldBytes + kDataOverheadBytes + payload_length;
}

}  // namespace nsp_internal
