// Feeds arbitrary bytes to the message interface as one received message:
// byte 0 picks the class (one of the eighteen), bytes 1 to 4 the sender,
// 5 to 8 the addressee, the rest is the payload. Every class has a handler,
// so every payload is loaded. A message that reads must write out and read
// back to the same bytes; read or dropped, the message queued behind it must
// arrive exactly once.
#include "quellario/net/datablock.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/objectfactory.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::array<std::uint32_t, 18> CLASSES = {
    MP_SpeederState::CLASS_ID,  MP_Ping::CLASS_ID,          MP_RaceSetupInfo::CLASS_ID,
    MP_RequestJoin::CLASS_ID,   MP_RequestJoinResult::CLASS_ID, MP_TextMessage::CLASS_ID,
    MP_SessionInfo::CLASS_ID,   MP_RequestInfo::CLASS_ID,   MP_ClientDisconnect::CLASS_ID,
    MP_StartRace::CLASS_ID,     MP_PlayerReady::CLASS_ID,   MP_StartPlaying::CLASS_ID,
    MP_TimeSync::CLASS_ID,      MP_ServerMessage::CLASS_ID, MP_ClientMessage::CLASS_ID,
    MP_SetName::CLASS_ID,       MP_TrackInfo::CLASS_ID,     MP_PossibleHostInfo::CLASS_ID,
};

constexpr std::int32_t CANARY_SENDER = 99;

class FuzzIo : public IoInterface {
public:
    void send_object(std::int32_t, const vlx::PersistentObject*, IoCompletionHandler*) override {}
    void send_block(DataBlock*) override {}
};

std::vector<std::uint8_t> payload_of(const vlx::PersistentObject& object)
{
    IoEnvelope envelope = IoInterface::build_envelope(0, object);
    return std::vector<std::uint8_t>(envelope.data() + 8, envelope.data() + envelope.size());
}

struct Checker : IoObjectHandler {
    explicit Checker(bool nested = false) : nested(nested) {}

    void handle(std::int32_t sender, std::int32_t, vlx::PersistentObject* object) override
    {
        if (sender == CANARY_SENDER) {
            ++canaries;
            return;
        }
        std::vector<std::uint8_t> first = payload_of(*object);
        payloads.push_back(first);
        if (nested)
            return;
        // Writing a received message out and reading it back is stable.
        FuzzIo again;
        auto* check = new Checker(true);
        again.add_handler(object->class_id(), check);
        std::vector<std::uint8_t> envelope(8, 0);
        const std::uint32_t id = object->class_id();
        std::memcpy(envelope.data(), &id, 4);
        envelope.insert(envelope.end(), first.begin(), first.end());
        FixedDataBlock view(static_cast<const void*>(envelope.data()), std::uint32_t(envelope.size()));
        again.enqueue_incoming(&view, 1);
        again.poll();
        if (check->payloads.size() != 1 || check->payloads[0] != first)
            std::abort();
    }

    bool nested;
    int canaries = 0;
    std::vector<std::vector<std::uint8_t>> payloads;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (register_network_messages(), true);
    (void)registered;
    if (size < 9)
        return 0;
    const std::uint32_t class_id = CLASSES[data[0] % CLASSES.size()];
    std::int32_t sender = 0;
    std::memcpy(&sender, data + 1, 4);
    if (sender == CANARY_SENDER)
        sender = 1;

    FuzzIo io;
    Checker* checker = new Checker();
    for (std::uint32_t id : CLASSES)
        io.add_handler(id, id == class_id ? static_cast<IoObjectHandler*>(checker) : new Checker());

    std::vector<std::uint8_t> envelope(8);
    std::memcpy(envelope.data(), &class_id, 4);
    std::memcpy(envelope.data() + 4, data + 5, 4);
    envelope.insert(envelope.end(), data + 9, data + size);
    FixedDataBlock view(static_cast<const void*>(envelope.data()), std::uint32_t(envelope.size()));
    io.enqueue_incoming(&view, sender);

    // A well-formed message of the same class behind it: an empty-payload
    // class, or a fresh object's payload.
    std::vector<std::uint8_t> canary(8);
    std::memcpy(canary.data(), &class_id, 4);
    std::unique_ptr<vlx::PersistentObject> fresh(vlx::ObjectFactory::instance().create(class_id));
    std::vector<std::uint8_t> fresh_payload = payload_of(*fresh);
    canary.insert(canary.end(), fresh_payload.begin(), fresh_payload.end());
    FixedDataBlock canary_view(static_cast<const void*>(canary.data()), std::uint32_t(canary.size()));
    io.enqueue_incoming(&canary_view, CANARY_SENDER);

    io.poll();
    if (checker->canaries != 1 || checker->payloads.size() > 1)
        std::abort();
    return 0;
}
