// Feeds arbitrary bytes to the layer's frame decoder in chunks whose sizes the
// input itself chooses, as a socket would deliver them. Every frame that comes
// out must encode back to exactly the bytes it came from, and the decoder must
// never hold more than its buffer nor come back from an invalid stream.
#include "netsprocket/netframes.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace nsp_internal;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<std::uint8_t> encode(const Frame& frame)
{
    std::vector<std::uint8_t> out;
    switch (frame.type) {
    case FrameType::join: {
        // The encoder writes "QLRN" and version 1; put the decoded ones back.
        append_join(out, frame.join.game_id, frame.join.name, frame.join.password, frame.join.player_type);
        std::memcpy(out.data() + 5, frame.join.magic, 4);
        out[9] = static_cast<std::uint8_t>(frame.join.version);
        out[10] = static_cast<std::uint8_t>(frame.join.version >> 8);
        break;
    }
    case FrameType::approved:
        append_approved(out, frame.value);
        break;
    case FrameType::denied:
        append_denied(out, frame.value);
        break;
    case FrameType::data:
        check(frame.data.payload_length <= kMaxPayloadBytes);
        append_data(out, frame.data.to, frame.data.what, frame.data.flags, frame.data.payload,
                    frame.data.payload_length);
        break;
    case FrameType::heartbeat:
        append_heartbeat(out);
        break;
    case FrameType::goodbye:
        append_goodbye(out, frame.value);
        break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the reading end; second: the chunk-size seed.
    const FrameDecoder::Role role = data[0] & 1 ? FrameDecoder::Role::client : FrameDecoder::Role::host;
    std::uint32_t seed = data[1] | 1u;
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;

    FrameDecoder decoder(role);
    std::size_t fed = 0;
    std::size_t decoded = 0;  // bytes of the stream accounted for by whole frames
    bool invalid = false;
    while (fed < length && !invalid) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t chunk = 1 + (seed >> 16) % 97;
        const std::size_t offered = chunk < length - fed ? chunk : length - fed;
        const std::size_t taken = decoder.feed(stream + fed, offered);
        check(taken <= offered && decoder.buffered() <= 2 * kMaxFrameBytes);
        fed += taken;
        Frame frame;
        FrameDecoder::Status status;
        while ((status = decoder.next(frame)) == FrameDecoder::Status::frame) {
            const std::vector<std::uint8_t> again = encode(frame);
            check(decoded + again.size() <= fed);
            check(std::memcmp(again.data(), stream + decoded, again.size()) == 0);
            decoded += again.size();
        }
        if (status == FrameDecoder::Status::invalid) {
            check(decoder.error() != FrameError::none);
            invalid = true;
        } else {
            check(taken > 0 || offered == 0);  // a healthy decoder always makes room
        }
    }
    if (invalid) {
        Frame frame;
        check(decoder.next(frame) == FrameDecoder::Status::invalid);
    }
    return 0;
}
