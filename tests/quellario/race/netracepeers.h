#pragma once
// Test peers for the race's network play: session ends and a bare message
// interface that keep every message they are asked to send instead of
// sending it (unless told to pass it on), a way to hand a message to an
// interface as its receive thread would, and the networking layer started
// for as long as a test needs a session end.

#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/net/datablock.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/archive.h"
#include "vexlor/referencemap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace test {

// The layer as the game starts it (std::runtime_error when it cannot
// start); released again at the end.
class NetLayerScope {
public:
    NetLayerScope()
    {
        release_openplay();
        if (initialize_openplay(nullptr) != kNMNoError || NSpInitialize(512, 1048576, 40, nsp_game_id, 0) != kNMNoError)
            throw std::runtime_error("the networking layer did not start");
        register_network_messages();
    }
    ~NetLayerScope() { release_openplay(); }
    NetLayerScope(const NetLayerScope&) = delete;
    NetLayerScope& operator=(const NetLayerScope&) = delete;
};

struct SentMessage {
    std::int32_t addressee;
    std::uint32_t class_id;
    std::vector<std::uint8_t> envelope;   // class id, addressee, payload
};

// What a test end was asked to send, in order.
class SendLog {
public:
    void note(std::int32_t addressee, const vlx::PersistentObject& object)
    {
        const IoEnvelope envelope = IoInterface::build_envelope(addressee, object);
        sent.push_back({addressee, object.class_id(),
                        std::vector<std::uint8_t>(envelope.data(), envelope.data() + envelope.size())});
    }

    std::vector<SentMessage> of_class(std::uint32_t class_id) const
    {
        std::vector<SentMessage> found;
        for (const SentMessage& m : sent)
            if (m.class_id == class_id)
                found.push_back(m);
        return found;
    }

    std::vector<std::int32_t> addressees(std::uint32_t class_id) const
    {
        std::vector<std::int32_t> found;
        for (const SentMessage& m : of_class(class_id))
            found.push_back(m.addressee);
        return found;
    }

    // The payload read back into a new object of the message's class.
    template <class T>
    static std::unique_ptr<T> decode(const SentMessage& message)
    {
        auto object = std::make_unique<T>();
        const auto size = static_cast<std::uint32_t>(message.envelope.size());
        vlx::Archive archive("sent", new FixedDataBlock(message.envelope.data(), size), 8, size - 8, false);
        vlx::ReferenceMap map;
        object->load(archive, map);
        return object;
    }

    std::vector<SentMessage> sent;
};

// A session end (or a bare IoInterface) that keeps what it sends; with
// pass_on set a real end also sends it.
template <class End>
class RecordingEnd : public End, public SendLog {
public:
    // A receive thread calls the end's virtual operations: it stops while
    // this object is still whole.
    ~RecordingEnd() override
    {
        if constexpr (std::is_base_of_v<DirectPlayMessageReceiver, End>)
            this->stop_receiving();
    }

    void send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                     IoCompletionHandler* completion = nullptr) override
    {
        note(addressee, *object);
        if constexpr (!std::is_abstract_v<End>) {
            if (pass_on)
                End::send_object(addressee, object, completion);
        }
    }
    void send_block(DataBlock*) override {}

    bool pass_on = false;
};

using RecordingIo = RecordingEnd<IoInterface>;
using RecordingServer = RecordingEnd<MultiplayerServer>;
using RecordingClient = RecordingEnd<MultiplayerClient>;

// Queues object on io as if sender had sent it to addressee; poll delivers it.
inline void deliver(IoInterface& io, std::int32_t sender, std::int32_t addressee, const vlx::PersistentObject& object)
{
    const IoEnvelope envelope = IoInterface::build_envelope(addressee, object);
    FixedDataBlock view(envelope.data(), envelope.size());
    io.enqueue_incoming(&view, sender);
}

// Little-endian payload bytes, for race messages built by hand.
class Payload {
public:
    Payload& i32(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        return *this;
    }
    Payload& f32(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    std::vector<std::uint8_t> bytes;
};

// Reads the i-th little-endian 4-byte word of a payload.
inline std::int32_t word_i32(const MP_KindDataMessage& message, int i)
{
    std::int32_t value;
    std::memcpy(&value, message.data() + 4 * i, 4);
    return value;
}
inline float word_f32(const MP_KindDataMessage& message, int i)
{
    float value;
    std::memcpy(&value, message.data() + 4 * i, 4);
    return value;
}

}  // namespace test
