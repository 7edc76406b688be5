// The wire frames byte for byte, and every rule that makes a stream invalid.

#include "netsprocket/netframes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace nsp_internal;
using Bytes = std::vector<std::uint8_t>;
using Role = FrameDecoder::Role;
using Status = FrameDecoder::Status;

// Encodes little-endian, low byte first, as every multi-byte wire field is: le32(1) gives 1, 0, 0,
// 0 and le32(0xFFFFFFFF) gives four 0xFF bytes.
Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Joins the parts in the order given, so a test can build a stream frame by frame.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A frame by hand: length of the rest, type, body.
Bytes frame(std::uint8_t type, const Bytes& body)
{
    // The length field counts the type byte and the body but not itself: an empty body gives
    // length 1, as in a heartbeat's 1, 0, 0, 0, 0x20.
    return cat({le32(static_cast<std::uint32_t>(1 + body.size())), {type}, body});
}

// The three header fields take 12 bytes before the payload, which is why an 11-byte data body is
// too short in the invalid cases.
Bytes data_body(std::int32_t to, std::int32_t what, std::uint32_t flags, const Bytes& payload)
{
    return cat({le32(static_cast<std::uint32_t>(to)), le32(static_cast<std::uint32_t>(what)), le32(flags), payload});
}

// Lays out a join body as 4 magic bytes, a 2-byte version, a 4-byte game id, a length-prefixed
// name, a length-prefixed password and a 4-byte player type; with both strings empty that is 16
// bytes, so a 17-byte frame length.
Bytes join_body(const std::string& name, const std::string& password, const Bytes& magic = {'Q', 'L', 'R', 'N'})
{
    Bytes body = magic;
    // The 16-bit version 1, low byte first.
    body.insert(body.end(), {1, 0});  // version 1
    // The same game id the byte-layout test writes through append_join.
    const Bytes id = le32(0x724C7551u);
    body.insert(body.end(), id.begin(), id.end());
    // Only the low 8 bits of the size are written, which is enough for the names of up to 32 bytes
    // used here.
    body.push_back(static_cast<std::uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(static_cast<std::uint8_t>(password.size()));
    body.insert(body.end(), password.begin(), password.end());
    const Bytes type = le32(7);
    body.insert(body.end(), type.begin(), type.end());
    return body;
}

// Frames and payloads stay index-aligned: a non-data frame gets an empty payload, so payloads[i]
// always belongs to frames[i].
struct Decoded {
    std::vector<Frame> frames;
    std::vector<Bytes> payloads;
    // An empty stream never enters the loop, so it reports need_more with no frames.
    Status status = Status::need_more;
    FrameError error = FrameError::none;
};

// Feeds the stream in pieces of chunk bytes (0: all at once) and collects
// frames until the end or the first invalid frame.
Decoded decode(Role role, const Bytes& stream, std::size_t chunk = 0)
{
    FrameDecoder decoder(role);
    Decoded out;
    std::size_t at = 0;
    while (at < stream.size()) {
        // A chunk of 0 hands over the whole rest; otherwise the last piece is whatever remains,
        // e.g. 10 bytes in chunks of 3 go as 3, 3, 3, 1.
        const std::size_t piece = chunk ? std::min(chunk, stream.size() - at) : stream.size() - at;
        // feed may take fewer bytes than offered, so the position moves by what was taken and the
        // rest is offered again on the next pass.
        const std::size_t taken = decoder.feed(stream.data() + at, piece);
        at += taken;
        Frame f;
        // All complete frames are drained after each feed, which frees the decoder's buffer for
        // the next piece.
        while ((out.status = decoder.next(f)) == Status::frame) {
            out.frames.push_back(f);
            // The payload bytes are copied while the frame is in hand, so the later comparisons do
            // not depend on the decoder's buffer.
            out.payloads.push_back(f.type == FrameType::data
                                       ? Bytes(f.data.payload, f.data.payload + f.data.payload_length)
                                       : Bytes());
        }
        // Frames decoded before the bad one stay in the result, so tests can check where the rule
        // fired.
        if (out.status == Status::invalid)
            break;
    }
    out.error = decoder.error();
    return out;
}

// Each expected vector is the exact wire image, length field included.
TEST(NetFrames, EncodersWriteTheWireLayoutByteForByte)
{
    Bytes out;
    const unsigned char name[] = {9, 'Q', 'u', 'e', 'l', 'l', 'a', 'r', 'i', 'o'};
    const unsigned char password[] = {2, 'p', 'w'};
    // Name and password carry their length in the first byte; the frame length 0x1C is 28, that is
    // type 1 + magic 4 + version 2 + id 4 + name 10 + password 3 + player type 4.
    append_join(out, 0x724C7551u, name, password, 0x01020304);
    EXPECT_EQ(out, (Bytes{0x1C, 0, 0, 0, 0x01, 'Q', 'L', 'R', 'N', 1, 0, 0x51, 0x75, 0x4C, 0x72,
                          9, 'Q', 'u', 'e', 'l', 'l', 'a', 'r', 'i', 'o', 2, 'p', 'w', 4, 3, 2, 1}));

    out.clear();
    // Null strings encode as single zero length bytes, giving the minimal 17-byte join.
    append_join(out, 5, nullptr, nullptr, 0);  // no name, no password
    EXPECT_EQ(out, (Bytes{17, 0, 0, 0, 0x01, 'Q', 'L', 'R', 'N', 1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    out.clear();
    append_approved(out, 3);
    append_denied(out, 4);
    append_heartbeat(out);
    append_goodbye(out, 2);
    // A negative value is written in two's complement, hence four 0xFF bytes.
    append_goodbye(out, -1);
    EXPECT_EQ(out, (Bytes{5, 0, 0, 0, 0x02, 3, 0, 0, 0,  //
                          5, 0, 0, 0, 0x03, 4, 0, 0, 0,  //
                          1, 0, 0, 0, 0x20,              //
                          5, 0, 0, 0, 0x21, 2, 0, 0, 0,  //
                          5, 0, 0, 0, 0x21, 0xFF, 0xFF, 0xFF, 0xFF}));

    out.clear();
    const std::uint8_t payload[] = {0xAA, 0xBB};
    // Length 15 is type 1 + header 12 + payload 2; the flags field reads 00 00 10 00 low byte
    // first.
    append_data(out, -1, 0x12345678, kNSpSendFlag_Junk, payload, 2);
    EXPECT_EQ(out, (Bytes{15, 0, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0x10, 0, 0xAA,
                          0xBB}));
    // data_frame_size includes the 4-byte length field: 4 + 15 = 19 bytes.
    EXPECT_EQ(out.size(), data_frame_size(2));
}

TEST(NetFrames, DecodesWhatTheEncodersWroteInEverySplit)
{
    // Role::host decodes what a client sends, so the stream must open with a join.
    Bytes host_stream;  // what a client sends
    const unsigned char name[] = {3, 'a', 'b', 'c'};
    append_join(host_stream, 42, name, nullptr, 9);
    const Bytes big(1000, 0x33);
    append_data(host_stream, 0, 1, kNSpSendFlag_Normal, big.data(), 1000);
    append_heartbeat(host_stream);
    append_data(host_stream, -1, 0x7FFFFFFF, 0, nullptr, 0);
    append_goodbye(host_stream, kGoodbyeLeaving);

    // Chunks of 1, 3 and 7 split frames inside the length field, the header and the payload; the
    // results must not depend on where the splits fall.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
        SCOPED_TRACE(chunk);
        const Decoded d = decode(Role::host, host_stream, chunk);
        // A clean stream ends with the decoder waiting for more, not reporting invalid.
        EXPECT_EQ(d.status, Status::need_more);
        ASSERT_EQ(d.frames.size(), 5u);
        EXPECT_EQ(d.frames[0].type, FrameType::join);
        EXPECT_EQ(std::memcmp(d.frames[0].join.magic, "QLRN", 4), 0);
        EXPECT_EQ(d.frames[0].join.version, 1);
        EXPECT_EQ(d.frames[0].join.game_id, 42u);
        // Four bytes compared, so the length byte is checked along with the three characters.
        EXPECT_EQ(std::memcmp(d.frames[0].join.name, name, 4), 0);
        // An absent password decodes as a zero length.
        EXPECT_EQ(d.frames[0].join.password[0], 0);
        EXPECT_EQ(d.frames[0].join.player_type, 9);
        EXPECT_EQ(d.frames[1].type, FrameType::data);
        EXPECT_EQ(d.frames[1].data.to, 0);
        EXPECT_EQ(d.frames[1].data.what, 1);
        EXPECT_EQ(d.frames[1].data.flags, kNSpSendFlag_Normal);
        EXPECT_EQ(d.payloads[1], big);
        EXPECT_EQ(d.frames[2].type, FrameType::heartbeat);
        // The second data frame carries to -1 and the largest positive what with no payload.
        EXPECT_EQ(d.frames[3].data.to, -1);
        EXPECT_EQ(d.frames[3].data.what, 0x7FFFFFFF);
        EXPECT_TRUE(d.payloads[3].empty());
        EXPECT_EQ(d.frames[4].type, FrameType::goodbye);
        EXPECT_EQ(d.frames[4].value, kGoodbyeLeaving);
    }

    Bytes client_stream;  // what the host sends
    append_approved(client_stream, 7);
    append_data(client_stream, 7, 3, 0, big.data(), 10);
    append_goodbye(client_stream, kGoodbyeGameOver);
    // In the client role the approval must come first, as it does here.
    const Decoded c = decode(Role::client, client_stream, 5);
    ASSERT_EQ(c.frames.size(), 3u);
    EXPECT_EQ(c.frames[0].value, 7);
    EXPECT_EQ(c.payloads[1], Bytes(big.begin(), big.begin() + 10));
    EXPECT_EQ(c.frames[2].value, kGoodbyeGameOver);

    Bytes denied;
    append_denied(denied, kNSpJoinDeniedPassword);
    // A denial alone is a complete, valid stream for a client.
    const Decoded d = decode(Role::client, denied);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].type, FrameType::denied);
    EXPECT_EQ(d.frames[0].value, kNSpJoinDeniedPassword);
}

TEST(NetFrames, LargestPayloadPassesAndStreamsKeepFlowingPastIt)
{
    const Bytes largest(kMaxPayloadBytes, 0x42);
    Bytes stream;
    append_approved(stream, 1);
    for (int i = 0; i < 3; ++i)
        append_data(stream, 1, i, 0, largest.data(), kMaxPayloadBytes);
    // 4096 splits each large frame into many pieces, while 65537 makes pieces that straddle frame
    // boundaries.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{4096}, std::size_t{65537}}) {
        const Decoded d = decode(Role::client, stream, chunk);
        // Four frames: the approval and the three data frames.
        ASSERT_EQ(d.frames.size(), 4u) << chunk;
        EXPECT_EQ(d.payloads[3], largest);
        EXPECT_EQ(d.frames[3].data.what, 2);
    }
}

TEST(NetFrames, InvalidStreamsAreRejectedByTheirRule)
{
    const Bytes join = frame(0x01, join_body("raw", ""));
    const Bytes approved = frame(0x02, le32(1));
    const Bytes data = frame(0x10, data_body(0, 1, 0, {1, 2}));
    Bytes join_name_32 = join_body(std::string(32, 'n'), "");
    Bytes join_long_password = join_body("", std::string(32, 'p'));
    Bytes join_short = join_body("abc", "");
    // Offset 10 is the name's length byte, after 4 magic, 2 version and 4 id bytes; raising it
    // from 3 to 4 makes the name swallow the password's length byte.
    join_short[10] = 4;  // the name claims a byte more than there is
    Bytes join_extra = join_body("abc", "");
    join_extra.push_back(0);  // one byte after the player type

    struct Case {
        const char* name;
        Role role;
        Bytes stream;
        // The bodies bound the join checks: 16 bytes is the smallest join, so 15 is too short;
        // strings of at most 31 bytes make 78 the largest, so 79 is too long.
        FrameError error;
    } cases[] = {
        {"zero length", Role::host, le32(0), FrameError::zero_length},
        {"unknown type", Role::host, frame(0x11, {}), FrameError::unknown_type},
        {"type 0", Role::client, frame(0x00, {}), FrameError::unknown_type},
        {"first frame not a join", Role::host, data, FrameError::out_of_order},
        {"heartbeat before the join", Role::host, frame(0x20, {}), FrameError::out_of_order},
        {"second join", Role::host, cat({join, join}), FrameError::out_of_order},
        {"host sends a join", Role::client, join, FrameError::out_of_order},
        {"client gets data before its answer", Role::client, data, FrameError::out_of_order},
        {"second approval", Role::client, cat({approved, approved}), FrameError::out_of_order},
        {"denial after approval", Role::client, cat({approved, frame(0x03, le32(1))}), FrameError::out_of_order},
        {"client sends an approval", Role::host, cat({join, approved}), FrameError::out_of_order},
        {"data after goodbye", Role::host, cat({join, frame(0x21, le32(1)), data}), FrameError::out_of_order},
        {"anything after a denial", Role::client, cat({frame(0x03, le32(3)), frame(0x20, {})}),
         FrameError::out_of_order},
        {"approval one byte short", Role::client, frame(0x02, {1, 0, 0}), FrameError::bad_length},
        {"approval one byte long", Role::client, frame(0x02, {1, 0, 0, 0, 0}), FrameError::bad_length},
        {"heartbeat with a body", Role::host, cat({join, frame(0x20, {0})}), FrameError::bad_length},
        {"goodbye too short", Role::host, cat({join, frame(0x21, {})}), FrameError::bad_length},
        {"data shorter than its header", Role::host, cat({join, frame(0x10, Bytes(11, 0))}), FrameError::bad_length},
        {"data payload over 64 KiB", Role::host, cat({join, le32(kDataOverheadBytes + kMaxPayloadBytes + 1), {0x10}}),
         FrameError::payload_too_large},
        {"huge length", Role::client, cat({le32(0xFFFFFFFFu), {0x10}}), FrameError::payload_too_large},
        {"join too short for its fields", Role::host, frame(0x01, Bytes(15, 0)), FrameError::bad_length},
        {"join too long for any strings", Role::host, frame(0x01, Bytes(79, 0)), FrameError::bad_length},
        {"join name of 32", Role::host, frame(0x01, join_name_32), FrameError::bad_length},
        {"join password of 32", Role::host, frame(0x01, join_long_password), FrameError::bad_length},
        {"join strings overrun", Role::host, frame(0x01, join_short), FrameError::bad_length},
        {"join byte left over", Role::host, frame(0x01, join_extra), FrameError::bad_length},
        {"what with the high bit", Role::host, cat({join, frame(0x10, data_body(0, kNSpJoinApproved, 0, {}))}),
         FrameError::bad_what},
        {"what -1 to a client", Role::client, cat({approved, frame(0x10, data_body(0, -1, 0, {}))}),
         FrameError::bad_what},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.role, c.stream);
        EXPECT_EQ(d.status, Status::invalid);
        // The rule reported must match the case, not merely some rejection.
        EXPECT_EQ(d.error, c.error);
        // Fed a byte at a time, the same rule fires at the same frame.
        const Decoded slow = decode(c.role, c.stream, 1);
        EXPECT_EQ(slow.error, c.error);
        // The same count of frames before the failure shows the error was raised on the same
        // frame.
        EXPECT_EQ(slow.frames.size(), d.frames.size());
    }
}

TEST(NetFrames, BadLengthAndTypeAreRejectedBeforeTheBodyArrives)
{
    // Only the five header bytes of a frame whose body would be 4 GiB.
    FrameDecoder decoder(Role::client);
    // A 0x7FFFFFFF length for a data frame cannot fit any payload, so the five header bytes alone
    // must be enough to reject it.
    const Bytes header = cat({le32(0x7FFFFFFF), {0x10}});
    EXPECT_EQ(decoder.feed(header.data(), header.size()), header.size());
    Frame f;
    EXPECT_EQ(decoder.next(f), Status::invalid);
    // And it stays invalid whatever follows.
    Bytes approved;
    append_approved(approved, 1);
    decoder.feed(approved.data(), approved.size());
    // Once invalid, the decoder does not resynchronise on a valid approval that follows.
    EXPECT_EQ(decoder.next(f), Status::invalid);
}

TEST(NetFrames, DecoderTakesNoMoreThanItsBufferHolds)
{
    // A peer streaming faster than frames are drained cannot grow the buffer:
    // feed answers how much it took, and the rest waits for the next call.
    FrameDecoder decoder(Role::client);
    Bytes stream;
    append_approved(stream, 1);
    const Bytes payload(kMaxPayloadBytes, 1);
    // At least four largest frames are queued, more than the decoder is expected to hold at once.
    while (stream.size() < 4 * kMaxFrameBytes)
        append_data(stream, 1, 1, 0, payload.data(), kMaxPayloadBytes);
    // Nothing is drained with next, so everything feed keeps is still in its buffer.
    const std::size_t taken = decoder.feed(stream.data(), stream.size());
    EXPECT_LT(taken, stream.size());
    // The buffer never holds more than two largest frames, however much is offered.
    EXPECT_LE(taken, 2 * kMaxFrameBytes);
    // With the buffer full and no frame taken out, a second feed accepts nothing.
    EXPECT_EQ(decoder.feed(stream.data() + taken, stream.size() - taken), 0u);
}

}  // namespace
