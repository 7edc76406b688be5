/*
 * Encodes and decodes the length-prefixed frames of the game protocol. Encoders append one whole
 * frame to a byte vector through little-endian helpers. FrameDecoder keeps received bytes in a
 * growing buffer between _begin and _end. next judges the front frame's length and type as soon as
 * its first five bytes arrive, and parses the body only once all of it is there. A failed check
 * stores its reason, and from then on every call answers invalid. The role and the _first and
 * _ended flags decide which types may come next.
 */
#include "netsprocket/netframes.h"

#include <algorithm>
#include <cstring>

namespace nsp_internal {

namespace {

// Room for one whole frame behind a partly decoded one.
constexpr std::size_t kDecoderCapacity = 2 * kMaxFrameBytes;
// What a decoder starts with; most connections carry small frames only.
constexpr std::size_t kInitialBytes = 4096;

std::uint32_t read_u32(const std::uint8_t* p)
{
    // The value is little-endian: the bytes 01 00 00 00 read as 1.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t read_i32(const std::uint8_t* p)
{
    // The same bits are reinterpreted, so FF FF FF FF reads as -1.
    return static_cast<std::int32_t>(read_u32(p));
}

std::uint16_t read_u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

void put_pascal(std::vector<std::uint8_t>& out, const std::uint8_t* text)
{
    // The length byte is written, then at most 31 characters. A 40-character name goes out as 31
    // followed by its first 31 characters, and a null string is the single byte 0.
    const std::uint8_t length = text ? std::min<std::uint8_t>(text[0], kMaxPascalLength) : 0;
    out.push_back(length);
    if (length)
        out.insert(out.end(), text + 1, text + 1 + length);
}

// The length field's bounds for each type: [minimum, maximum]. Join frames are
// checked again against their strings once the body is in.
bool length_fits(FrameType type, std::uint32_t length, FrameError& error)
{
    // error is set before each verdict, so a false return carries the reason of the rule that
    // failed. For join, kJoinFixedBytes is 17, so lengths from 17 to 79 pass.
    switch (type) {
    case FrameType::join:
        error = FrameError::bad_length;
        return length >= kJoinFixedBytes && length <= kJoinFixedBytes + 2 * kMaxPascalLength;
    case FrameType::approved:
    case FrameType::denied:
    case FrameType::goodbye:
        error = FrameError::bad_length;
        // The type byte plus one i32.
        return length == 5;
    case FrameType::heartbeat:
        error = FrameError::bad_length;
        return length == 1;
    case FrameType::data:
        // The minimum is checked first so the subtraction below cannot wrap. The largest accepted
        // length is 13 + 65536 = 65549.
        if (length < kDataOverheadBytes) {
            error = FrameError::bad_length;
            return false;
        }
        error = FrameError::payload_too_large;
        return length - kDataOverheadBytes <= kMaxPayloadBytes;
    }
    // This is reached only for a value none of the cases name; next rejects unknown types before
    // calling here.
    error = FrameError::unknown_type;
    return false;
}

bool known_type(std::uint8_t type)
{
    // Any byte converts to the enum because its underlying type is uint8_t; the switch keeps only
    // the six defined values.
    switch (static_cast<FrameType>(type)) {
    case FrameType::join:
    case FrameType::approved:
    case FrameType::denied:
    case FrameType::data:
    case FrameType::heartbeat:
    case FrameType::goodbye:
        return true;
    }
    return false;
}

void append_with_value(std::vector<std::uint8_t>& out, FrameType type, std::int32_t value)
{
    // A length of 5 covers the type byte and the 4-byte value, matching what length_fits demands
    // of these frames.
    put_u32(out, 5);
    out.push_back(static_cast<std::uint8_t>(type));
    put_u32(out, static_cast<std::uint32_t>(value));
}

}  // namespace

FrameDecoder::FrameDecoder(Role role) : _role(role) {}

std::size_t FrameDecoder::feed(const std::uint8_t* bytes, std::size_t count)
{
    // At most what fits is taken. With 1000 bytes of room and a count of 3000, it returns 1000,
    // and the caller drains frames before feeding the rest.
    std::uint8_t* room = space(count);
    const std::size_t taken = std::min(count, space_size());
    if (taken)
        std::memcpy(room, bytes, taken);
    commit(taken);
    return taken;
}

std::uint8_t* FrameDecoder::space(std::size_t wanted)
{
    // Compacting first reuses the bytes already decoded. Growth takes the largest of double the
    // size, what is needed and 4096, capped at 2 * kMaxFrameBytes, so a stream of small frames
    // stays at 4096 bytes. Near the cap, the room given can be smaller than wanted.
    compact();
    const std::size_t want = std::min(wanted, kDecoderCapacity - _end);
    if (_buffer.size() - _end < want)
        _buffer.resize(std::min(kDecoderCapacity, std::max({_buffer.size() * 2, _end + want, kInitialBytes})));
    return _buffer.data() + _end;
}

void FrameDecoder::commit(std::size_t count)
{
    // The clamp keeps a count larger than the room given from pushing _end past the buffer.
    _end = std::min(_end + count, _buffer.size());
}

void FrameDecoder::compact()
{
    if (_begin == 0)
        return;
    // This moves the bytes still undecoded to the front, which also moves any data payload that
    // next handed out earlier.
    if (_end > _begin)
        std::memmove(_buffer.data(), _buffer.data() + _begin, _end - _begin);
    _end -= _begin;
    _begin = 0;
}

FrameDecoder::Status FrameDecoder::fail(FrameError error)
{
    _error = error;
    return Status::invalid;
}

bool FrameDecoder::type_allowed(FrameType type) const
{
    if (_ended)
        return false;
    if (_role == Role::host) {
        if (_first)
            return type == FrameType::join;
        return type == FrameType::data || type == FrameType::heartbeat || type == FrameType::goodbye;
    }
    if (_first)
        return type == FrameType::approved || type == FrameType::denied;
    return type == FrameType::data || type == FrameType::heartbeat || type == FrameType::goodbye;
}

FrameDecoder::Status FrameDecoder::next(Frame& frame)
{
    // Once a stream fails, it stays invalid.
    if (_error != FrameError::none)
        return Status::invalid;
    const std::size_t available = _end - _begin;
    const std::uint8_t* p = _buffer.data() + _begin;
    // The length and the type are judged as soon as they arrive, so a bad
    // frame closes the connection before its body is waited for.
    if (available < kLengthFieldBytes)
        return Status::need_more;
    const std::uint32_t length = read_u32(p);
    // A zero length would leave no room for the type byte.
    if (length == 0)
        return fail(FrameError::zero_length);
    if (available < kLengthFieldBytes + 1)
        return Status::need_more;
    if (!known_type(p[4]))
        return fail(FrameError::unknown_type);
    const FrameType type = static_cast<FrameType>(p[4]);
    FrameError length_error = FrameError::none;
    if (!length_fits(type, length, length_error))
        return fail(length_error);
    if (!type_allowed(type))
        return fail(FrameError::out_of_order);
    // Only now, with every header check passed, is the rest of the body waited for.
    if (available < kLengthFieldBytes + length)
        return Status::need_more;

    const std::uint8_t* body = p + kLengthFieldBytes + 1;
    const std::uint32_t body_length = length - 1;
    frame.type = type;
    frame.value = 0;
    switch (type) {
    case FrameType::join: {
        JoinFrame& join = frame.join;
        std::memcpy(join.magic, body, 4);
        join.version = read_u16(body + 4);
        join.game_id = read_u32(body + 6);
        // at is the offset of the name's length byte, after 4 magic bytes, the 2-byte version and
        // the 4-byte game id.
        std::uint32_t at = 10;
        const std::uint32_t name_length = body[at];
        // The final +1 keeps the password's length byte inside the body before body[at] is read
        // below.
        if (name_length > kMaxPascalLength || at + 1 + name_length + 1 > body_length)
            return fail(FrameError::bad_length);
        join.name[0] = static_cast<std::uint8_t>(name_length);
        std::memcpy(join.name + 1, body + at + 1, name_length);
        at += 1 + name_length;
        const std::uint32_t password_length = body[at];
        // The password and player type must end exactly at the body's end. For a 5-character name
        // and a 3-character password, body_length is 24; at is 16 after the name, and 16 + 1 + 3 +
        // 4 = 24 passes.
        if (password_length > kMaxPascalLength || at + 1 + password_length + 4 != body_length)
            return fail(FrameError::bad_length);
        join.password[0] = static_cast<std::uint8_t>(password_length);
        std::memcpy(join.password + 1, body + at + 1, password_length);
        at += 1 + password_length;
        join.player_type = read_i32(body + at);
        break;
    }
    case FrameType::approved:
    case FrameType::denied:
    case FrameType::goodbye:
        frame.value = read_i32(body);
        break;
    case FrameType::data:
        frame.data.to = read_i32(body);
        frame.data.what = read_i32(body + 4);
        frame.data.flags = read_u32(body + 8);
        // A peer may not send a what that shares bits with kNSpSystemMessagePrefix.
        if (frame.data.what & kNSpSystemMessagePrefix)
            return fail(FrameError::bad_what);
        // The payload is not copied; the data frame points into _buffer.
        frame.data.payload = body + 12;
        frame.data.payload_length = body_length - 12;
        break;
    case FrameType::heartbeat:
        break;
    }
    // After the first accepted frame, type_allowed switches from the opening types to data,
    // heartbeat and goodbye.
    _first = false;
    if (type == FrameType::denied || type == FrameType::goodbye)
        _ended = true;
    // When nothing is left, both indices go back to 0, so the next space needs no memmove.
    _begin += kLengthFieldBytes + length;
    if (_begin == _end)
        _begin = _end = 0;
    return Status::frame;
}

void append_join(std::vector<std::uint8_t>& out, std::uint32_t game_id, const std::uint8_t* name,
                 const std::uint8_t* password, std::int32_t player_type)
{
    // The lengths are capped the same way put_pascal caps them, so the declared length matches the
    // bytes written.
    const std::uint32_t name_length = name ? std::min<std::uint32_t>(name[0], kMaxPascalLength) : 0;
    const std::uint32_t password_length = password ? std::min<std::uint32_t>(password[0], kMaxPascalLength) : 0;
    put_u32(out, kJoinFixedBytes + name_length + password_length);
    out.push_back(static_cast<std::uint8_t>(FrameType::join));
    out.insert(out.end(), kJoinMagic, kJoinMagic + 4);
    // The version goes out low byte first, like every other number.
    out.push_back(static_cast<std::uint8_t>(kProtocolVersion));
    out.push_back(static_cast<std::uint8_t>(kProtocolVersion >> 8));
    put_u32(out, game_id);
    put_pascal(out, name);
    put_pascal(out, password);
    put_u32(out, static_cast<std::uint32_t>(player_type));
}

void append_approved(std::vector<std::uint8_t>& out, std::int32_t player_id)
{
    append_with_value(out, FrameType::approved, player_id);
}

void append_denied(std::vector<std::uint8_t>& out, std::int32_t reason)
{
    append_with_value(out, FrameType::denied, reason);
}

void append_goodbye(std::vector<std::uint8_t>& out, std::int32_t reason)
{
    append_with_value(out, FrameType::goodbye, reason);
}

void append_data(std::vector<std::uint8_t>& out, std::int32_t to, std::int32_t what, std::uint32_t flags,
                 const void* payload, std::uint32_t length)
{
    put_u32(out, kDataOverheadBytes + length);
    out.push_back(static_cast<std::uint8_t>(FrameType::data));
    put_u32(out, static_cast<std::uint32_t>(to));
    put_u32(out, static_cast<std::uint32_t>(what));
    put_u32(out, flags);
    if (length) {
        const auto* bytes = static_cast<const std::uint8_t*>(payload);
        out.insert(out.end(), bytes, bytes + length);
    }
}

void store_pascal(std::uint8_t (&to)[32], const unsigned char* from)
{
    // Zeroing first leaves nothing after the characters.
    std::memset(to, 0, sizeof to);
    if (from) {
        to[0] = std::min<std::uint8_t>(from[0], kMaxPascalLength);
        std::memcpy(to + 1, from + 1, to[0]);
    }
}

void append_heartbeat(std::vector<std::uint8_t>& out)
{
    // A heartbeat's length of 1 is its type byte alone.
    put_u32(out, 1);
    out.push_back(static_cast<std::uint8_t>(FrameType::heartbeat));
}

}  // namespace nsp_internal
