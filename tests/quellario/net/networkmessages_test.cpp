/*
 * Fixes the exact wire bytes of every network message class and checks that they decode again
 * through the I/O poll path. Payloads are built by calling IoInterface::build_envelope and
 * dropping its 8-byte header (class id, then addressee). The result is compared with bytes that
 * Wire assembles field by field. For decoding, envelopes are fed into a TestIo through
 * enqueue_incoming, and poll dispatches them to one Capture per class. Each Capture writes the
 * received object out again, so a round trip compares bytes rather than fields. Further tests
 * cover factory registration, direct loads through an archive bounded to the payload, helper
 * methods, and malformed payloads that must be dropped without disturbing the message that
 * follows.
 */
#include "quellario/net/networkmessages.h"

#include "quellario/net/datablock.h"
#include "quellario/net/iointerface.h"
#include "vexlor/archive.h"
#include "vexlor/objectfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected payloads field by field, little-endian.
struct Wire {
    Bytes bytes;
    // Each writer appends the value's in-memory bytes and returns the Wire, so calls can be
    // chained in field order.
    Wire& i32(std::int32_t value) { return raw(&value, 4); }
    Wire& u32(std::uint32_t value) { return raw(&value, 4); }
    Wire& f32(float value) { return raw(&value, 4); }
    Wire& u8(std::uint8_t value) { return raw(&value, 1); }
    // Strings carry their NUL terminator: "abc" takes 4 bytes and "" takes 1.
    Wire& str(const std::string& text) { return raw(text.c_str(), text.size() + 1); }
    Wire& raw(const void* data, std::size_t size)
    {
        auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
        return *this;
    }
};

Bytes payload_of(const vlx::PersistentObject& object)
{
    IoEnvelope envelope = IoInterface::build_envelope(0, object);
    // The first 8 bytes are the class id and the addressee. Only what follows them is the object's
    // own payload.
    return Bytes(envelope.data() + 8, envelope.data() + envelope.size());
}

SpeederNetState sample_state(float base)
{
    SpeederNetState state;
    // reserved is given a non-zero value so that the expected wire, which writes 0, shows it is
    // not copied.
    state.reserved = 0xDEADBEEF;   // must never reach the wire
    state.events = 0x80000001u;
    for (int i = 0; i < 3; ++i) {
        // With base 7: position is 7, 8, 9, velocity is -7, -8, -9, and orientation is 0, 0.5, 1,
        // 1.5 whatever the base.
        state.position[i] = base + float(i);
        state.velocity[i] = -base - float(i);
    }
    for (int i = 0; i < 4; ++i)
        state.orientation[i] = 0.5f * float(i);
    state.turn_count = -2;
    state.curve_parameter = 0.75f;
    return state;
}

Wire& state_wire(Wire& wire, float base)
{
    // Wire order is reserved (as 0), events, position, orientation, velocity, turn_count,
    // curve_parameter. That is 8 + 40 + 8 = 56 bytes, and orientation comes before velocity here.
    wire.u32(0).u32(0x80000001u);
    for (int i = 0; i < 3; ++i)
        wire.f32(base + float(i));
    for (int i = 0; i < 4; ++i)
        wire.f32(0.5f * float(i));
    for (int i = 0; i < 3; ++i)
        wire.f32(-base - float(i));
    return wire.i32(-2).f32(0.75f);
}

// One object of each class and the exact payload it must produce.
struct PayloadCase {
    const char* name;
    // A factory rather than an object, so that each test and each lookup gets a fresh instance.
    std::function<std::unique_ptr<vlx::PersistentObject>()> make;
    Bytes payload;
};

std::vector<PayloadCase> payload_cases()
{
    std::vector<PayloadCase> cases;
    auto add = [&](const char* name, auto make, const Wire& wire) {
        // The generic lambda accepts any factory returning a raw pointer and wraps the result in a
        // unique_ptr to the base class.
        cases.push_back({name, [make] { return std::unique_ptr<vlx::PersistentObject>(make()); }, wire.bytes});
    };

    add("text empty", [] { return new MP_TextMessage(); }, Wire().u8(0));
    // "text of 255 bytes" is the longest accepted text. A 256-byte text appears among the hostile
    // cases.
    add("text abc", [] { return new MP_TextMessage("abc"); }, Wire().str("abc"));
    add("text of 255 bytes", [] { return new MP_TextMessage(std::string(255, 'x')); },
        Wire().str(std::string(255, 'x')));

    add("speeder state, current only",
        [] {
            auto* m = new MP_SpeederState();
            m->previous = sample_state(100.0f);   // not sent without has_previous
            m->current = sample_state(7.0f);
            m->player_id = 3;
            m->ai_index = 2;
            m->time_step = 0.025f;
            m->time_stamp = 12.5f;
            return m;
        },
        [] {
            Wire w;
            // The leading byte is has_previous. With 0, only the current state follows: 1 + 56 +
            // 16 = 73 bytes.
            w.u8(0);
            state_wire(w, 7.0f).i32(3).i32(2).f32(0.025f).f32(12.5f);
            return w;
        }());
    add("speeder state with previous",
        [] {
            auto* m = new MP_SpeederState();
            m->has_previous = 1;
            m->previous = sample_state(100.0f);
            m->current = sample_state(7.0f);
            m->player_id = -1;
            m->ai_index = 1;
            return m;
        },
        [] {
            Wire w;
            // With has_previous set, both states are written, previous first: 1 + 56 + 56 + 16 =
            // 129 bytes.
            w.u8(1);
            state_wire(w, 100.0f);
            state_wire(w, 7.0f).i32(-1).i32(1).f32(0.0f).f32(0.0f);
            return w;
        }());

    add("ping echo",
        [] {
            auto* m = new MP_Ping();
            m->kind = MP_Ping::ECHO;
            m->time = 0x01020304;
            return m;
        },
        Wire().i32(1).i32(0x01020304));
    add("race setup",
        [] {
            auto* m = new MP_RaceSetupInfo();
            m->track = 2;
            m->laps = 5;
            m->difficulty = 1;
            return m;
        },
        Wire().i32(2).i32(5).i32(1));
    add("join request: kind 1, 0, 3, 2",
        [] {
            auto* m = new MP_RequestJoin("PILOT");
            m->pilot_skin = "ps";
            m->speeder_skin = "ss";
            m->models = {"m0", "m1", "m2", "m3"};
            return m;
        },
        Wire().str("PILOT").str("ps").str("ss").str("m1").str("m0").str("m3").str("m2").str(""));
    // A refusal writes result 0 and an empty text, which makes 5 bytes.
    add("join refused", [] { return new MP_RequestJoinResult(); }, Wire().i32(0).str(""));
    add("join accepted", [] { return new MP_RequestJoinResult(1, "WELCOME"); }, Wire().i32(1).str("WELCOME"));
    add("request info",
        [] {
            auto* m = new MP_RequestInfo();
            m->what = MP_RequestInfo::RACE_SETUP;
            return m;
        },
        Wire().i32(1));
    add("session info, new",
        [] { return new MP_SessionInfo(); },
        [] {
            Wire w;
            // A new session info writes eight slots of "OPEN" plus a ready byte: 8 × (5 + 1) = 48
            // bytes.
            for (int slot = 0; slot < 8; ++slot)
                w.str("OPEN").u8(0);
            return w;
        }());
    add("session info, filled",
        [] {
            auto* m = new MP_SessionInfo();
            m->slot_text[0] = "HOST";
            m->ready[0] = 1;
            // A slot set to the empty string writes just its NUL and its ready byte.
            m->slot_text[7] = "";
            return m;
        },
        [] {
            Wire w;
            w.str("HOST").u8(1);
            for (int slot = 1; slot < 7; ++slot)
                w.str("OPEN").u8(0);
            w.str("").u8(0);
            return w;
        }());
    add("client disconnect",
        [] {
            auto* m = new MP_ClientDisconnect();
            m->player_id = 5;
            return m;
        },
        Wire().i32(5));
    // A new StartRace has count 0 and grid 0, while clear_racers sets the grid to -1. No racer
    // entries are written in either case.
    add("start race, none", [] { return new MP_StartRace(); }, Wire().i32(0).i32(0));
    add("start race, cleared",
        [] {
            auto* m = new MP_StartRace();
            m->clear_racers();
            return m;
        },
        Wire().i32(0).i32(-1));
    // Only count entries are written. Each entry is the name, four models, pilot skin, speeder
    // skin, player_id, ai_index, grid_position and a flag byte. status_text never reaches the
    // wire.
    add("start race, two racers",
        [] {
            auto* m = new MP_StartRace();
            m->clear_racers();
            m->count = 2;
            m->grid_position = 3;
            SessionPlayer& a = m->racers[0];
            a.pilot_name = "ANN";
            a.models = {"k0", "k1", "k2", "k3"};
            a.pilot_skin = "pa";
            a.speeder_skin = "sa";
            a.status_text = "never sent";
            a.player_id = -1;
            a.ai_index = 0;
            a.grid_position = 1;
            SessionPlayer& b = m->racers[1];
            b.pilot_name = "BOT";
            b.player_id = -1;
            b.ai_index = 2;
            b.grid_position = 7;
            b.ai_flag = true;
            return m;
        },
        Wire()
            .i32(2)
            .i32(3)
            .str("ANN").str("k0").str("k1").str("k2").str("k3").str("pa").str("sa").i32(-1).i32(0).i32(1).u8(0)
            .str("BOT").str("").str("").str("").str("").str("").str("").i32(-1).i32(2).i32(7).u8(1));
    // Player ready and start playing have empty payloads, so these cases get no "one byte short"
    // variant.
    add("player ready", [] { return new MP_PlayerReady(); }, Wire());
    add("start playing", [] { return new MP_StartPlaying(); }, Wire());
    // A default SetName writes the name QUIB and a 0.
    add("set name", [] { return new MP_SetName(); }, Wire().str("QUIB").i32(0));
    add("track info",
        [] {
            auto* m = new MP_TrackInfo();
            m->track = 3;
            return m;
        },
        Wire().i32(3));
    add("time sync",
        [] {
            auto* m = new MP_TimeSync();
            m->value = -1;
            return m;
        },
        Wire().i32(-1));
    add("client message, kind 2 without data",
        [] {
            auto* m = new MP_ClientMessage();
            m->kind = 2;
            // Even without data, a client message writes length 1 and a zero byte: 4 + 4 + 1 = 9
            // bytes.
            return m;
        },
        Wire().i32(2).i32(1).u8(0));
    add("client message, finished",
        [] {
            auto* m = new MP_ClientMessage();
            m->kind = 1;
            const std::uint8_t data[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
            m->set_data(data, 20);
            return m;
        },
        [] {
            Wire w;
            w.i32(1).i32(20);
            for (std::uint8_t i = 1; i <= 20; ++i)
                w.u8(i);
            return w;
        }());
    add("server message, racer out",
        [] {
            auto* m = new MP_ServerMessage();
            m->kind = 4;
            const std::int32_t ids[2] = {7, 0};
            // The length 8 covers the two 32-bit ids, which follow it as they are.
            m->set_data(ids, 8);
            return m;
        },
        Wire().i32(4).i32(8).i32(7).i32(0));
    add("possible host", [] { return new MP_PossibleHostInfo("host-1"); }, Wire().str("host-1"));
    return cases;
}

// Records what arrives, as the bytes the received object writes again.
struct Capture : IoObjectHandler {
    void handle(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object) override
    {
        // The received object is written again with payload_of, so an arrival compares directly
        // with a case's expected bytes.
        received.push_back({sender, addressee, object->class_id(), payload_of(*object)});
    }
    struct Arrival {
        std::int32_t sender;
        std::int32_t addressee;
        std::uint32_t class_id;
        Bytes payload;
    };
    std::vector<Arrival> received;
};

class TestIo : public IoInterface {
public:
    // The send methods do nothing. Only the incoming queue and poll of the base class are used.
    void send_object(std::int32_t, const vlx::PersistentObject*, IoCompletionHandler*) override {}
    void send_block(DataBlock*) override {}
};

// All eighteen classes, in the same order as the expected ids checked in the factory test.
const std::uint32_t ALL_CLASSES[] = {
    MP_SpeederState::CLASS_ID,   MP_Ping::CLASS_ID,           MP_RaceSetupInfo::CLASS_ID,
    MP_RequestJoin::CLASS_ID,    MP_RequestJoinResult::CLASS_ID, MP_TextMessage::CLASS_ID,
    MP_SessionInfo::CLASS_ID,    MP_RequestInfo::CLASS_ID,    MP_ClientDisconnect::CLASS_ID,
    MP_StartRace::CLASS_ID,      MP_PlayerReady::CLASS_ID,    MP_StartPlaying::CLASS_ID,
    MP_TimeSync::CLASS_ID,       MP_ServerMessage::CLASS_ID,  MP_ClientMessage::CLASS_ID,
    MP_SetName::CLASS_ID,        MP_TrackInfo::CLASS_ID,      MP_PossibleHostInfo::CLASS_ID,
};

// An interface listening to all eighteen classes with one capture each.
class MessagesThroughPoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration lets poll create an object from the class id found in an envelope.
        register_network_messages();
        for (std::uint32_t id : ALL_CLASSES) {
            captures.push_back(new Capture());
            io.add_handler(id, captures.back());
        }
    }

    void deliver(std::int32_t sender, std::uint32_t class_id, std::int32_t addressee, const Bytes& payload)
    {
        Wire envelope;
        // The header matches build_envelope: class id, addressee, then the payload.
        envelope.u32(class_id).i32(addressee).raw(payload.data(), payload.size());
        // The view and the bytes under it end with this call, so enqueue_incoming has to keep what
        // poll will later read.
        FixedDataBlock view(static_cast<const void*>(envelope.bytes.data()), std::uint32_t(envelope.bytes.size()));
        io.enqueue_incoming(&view, sender);
    }

    std::vector<Capture::Arrival> arrivals() const
    {
        // Arrivals are gathered capture by capture, not in delivery order, so callers search
        // rather than index.
        std::vector<Capture::Arrival> all;
        for (const Capture* capture : captures)
            all.insert(all.end(), capture->received.begin(), capture->received.end());
        return all;
    }

    TestIo io;
    std::vector<Capture*> captures;   // owned by io
};

TEST(NetworkMessages, EachClassWritesItsExactPayloadBehindAnEightByteEnvelope)
{
    for (const PayloadCase& c : payload_cases()) {
        std::unique_ptr<vlx::PersistentObject> object = c.make();
        // An addressee of -1 makes the header's second word distinguishable from zero-filled
        // bytes.
        IoEnvelope envelope = IoInterface::build_envelope(-1, *object);
        Wire header;
        header.u32(object->class_id()).i32(-1);
        Bytes expected = header.bytes;
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(Bytes(envelope.data(), envelope.data() + envelope.size()), expected) << c.name;
    }
}

TEST(NetworkMessages, PayloadSizesOfTheFixedShapes)
{
    struct Case {
        const char* name;
        std::size_t size;
    };
    // Worked sizes: 73 and 129 for speeder state, 48 for session info, 9 for the empty client
    // message, 8 for cleared start race, 5 for refusal, 0 for the two signal messages, and 1 and 4
    // for the texts.
    const Case sizes[] = {
        {"speeder state, current only", 73}, {"speeder state with previous", 129}, {"session info, new", 48},
        {"client message, kind 2 without data", 9}, {"start race, cleared", 8}, {"join refused", 5},
        {"player ready", 0}, {"start playing", 0}, {"text empty", 1}, {"text abc", 4},
    };
    std::vector<PayloadCase> cases = payload_cases();
    for (const Case& size : sizes) {
        auto found = std::find_if(cases.begin(), cases.end(),
                                  [&](const PayloadCase& c) { return std::string(c.name) == size.name; });
        ASSERT_NE(found, cases.end()) << size.name;
        EXPECT_EQ(payload_of(*found->make()).size(), size.size) << size.name;
    }
}

TEST(NetworkMessages, TheFactoryMakesEveryClassUnderItsId)
{
    register_network_messages();
    // Registering twice must neither fail nor change what the factory creates.
    register_network_messages();   // again: nothing changes
    const std::uint32_t expected[] = {0x3F060CC0, 0x10160CCF, 0x607A110A, 0x3BE06488, 0x57145FBC, 0x7B4378C7,
                                      0x3B515BEB, 0x4D1970DC, 0x63E86580, 0x7CD04738, 0x140C6B22, 0x272C7BB7,
                                      0x7FBC4D63, 0x75C64E0E, 0x15533E32, 0x416C0743, 0x107A265C, 0x107A265D};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // This pins the order of ALL_CLASSES too, which the other tests rely on for their handler
        // set.
        EXPECT_EQ(ALL_CLASSES[i], expected[i]);
        std::unique_ptr<vlx::PersistentObject> object(vlx::ObjectFactory::instance().create(expected[i]));
        ASSERT_NE(object, nullptr) << std::hex << expected[i];
        EXPECT_EQ(object->class_id(), expected[i]);
        // Each class reports the same value as both class id and type id.
        EXPECT_EQ(object->type_id(), expected[i]);
    }
}

TEST_F(MessagesThroughPoll, EveryPayloadRoundTrips)
{
    std::vector<PayloadCase> cases = payload_cases();
    for (const PayloadCase& c : cases) {
        std::unique_ptr<vlx::PersistentObject> object = c.make();
        // Every case is queued before a single poll, which must dispatch all of them.
        deliver(9, object->class_id(), 4, c.payload);
    }
    io.poll();
    std::vector<Capture::Arrival> received = arrivals();
    // Equal counts mean no payload was dropped or delivered twice.
    ASSERT_EQ(received.size(), cases.size());
    for (const PayloadCase& c : cases) {
        std::unique_ptr<vlx::PersistentObject> object = c.make();
        // The received object, saved again, writes the same bytes.
        const Bytes& expected = c.payload;
        auto found = std::find_if(received.begin(), received.end(), [&](const Capture::Arrival& a) {
            // Several cases share a class, so an arrival is matched by both class id and exact
            // bytes.
            return a.class_id == object->class_id() && a.payload == expected;
        });
        EXPECT_NE(found, received.end()) << c.name;
        if (found != received.end()) {
            EXPECT_EQ(found->sender, 9);
            EXPECT_EQ(found->addressee, 4);
        }
    }
}

// Loads a payload through an archive bounded to it, as poll does.
template <class T>
T load_payload(const Bytes& payload)
{
    T object;
    auto* block = new BlobDataBlock();
    block->write(0, payload.data(), std::int32_t(payload.size()));
    // The archive covers exactly the payload. remaining() being 0 afterwards shows that load
    // consumed every byte and no more.
    vlx::Archive archive("io_archive", block, 0, std::uint32_t(payload.size()), false);
    vlx::ReferenceMap map;
    object.load(archive, map);
    EXPECT_EQ(archive.remaining(), 0u);
    return object;
}

TEST(NetworkMessages, LoadedFieldsMatchWhatWasSent)
{
    // Kind 2, length 1, and one zero byte load as one data byte of value 0.
    auto client = load_payload<MP_ClientMessage>(Wire().i32(2).i32(1).u8(0).bytes);
    EXPECT_EQ(client.kind, 2);
    ASSERT_EQ(client.length(), 1);
    EXPECT_EQ(client.data()[0], 0);

    MP_SpeederState sent;
    sent.current = sample_state(3.0f);
    sent.player_id = 4;
    sent.ai_index = 1;
    sent.time_step = 0.025f;
    sent.time_stamp = 2.0f;
    auto state = load_payload<MP_SpeederState>(payload_of(sent));
    EXPECT_EQ(state.has_previous, 0);
    // Without has_previous, the previous state of the fresh object stays at its default of 0.
    EXPECT_EQ(state.previous.position[0], 0.0f) << "without has_previous the previous state stays as it is";
    // The sample's reserved value never left the sender, so the loaded word is the 0 from the
    // wire.
    EXPECT_EQ(state.current.reserved, 0u);
    EXPECT_EQ(state.current.events, 0x80000001u);
    // With base 3: position[2] is 5, orientation[3] is 1.5, and velocity[1] is -4.
    EXPECT_EQ(state.current.position[2], 5.0f);
    EXPECT_EQ(state.current.orientation[3], 1.5f);
    EXPECT_EQ(state.current.velocity[1], -4.0f);
    EXPECT_EQ(state.current.turn_count, -2);
    EXPECT_EQ(state.current.curve_parameter, 0.75f);
    EXPECT_EQ(state.player_id, 4);
    EXPECT_EQ(state.ai_index, 1);
    EXPECT_EQ(state.time_step, 0.025f);
    EXPECT_EQ(state.time_stamp, 2.0f);

    MP_RequestJoin join("P");
    join.models = {"a", "b", "c", "d"};
    auto joined = load_payload<MP_RequestJoin>(payload_of(join));
    EXPECT_EQ(joined.pilot_name, "P");
    EXPECT_EQ(joined.models, join.models);

    // Entries after count keep what they hold.
    MP_StartRace race;
    race.count = 1;
    race.grid_position = 2;
    race.racers[0].pilot_name = "ONE";
    race.racers[0].ai_flag = true;
    race.racers[0].player_id = 6;
    MP_StartRace received;
    // racers[1] is filled in before loading. With count 1 only racers[0] is read, so "KEPT" must
    // survive.
    received.racers[1].pilot_name = "KEPT";
    {
        auto* block = new BlobDataBlock();
        Bytes bytes = payload_of(race);
        block->write(0, bytes.data(), std::int32_t(bytes.size()));
        vlx::Archive archive("io_archive", block, 0, std::uint32_t(bytes.size()), false);
        vlx::ReferenceMap map;
        received.load(archive, map);
    }
    EXPECT_EQ(received.count, 1);
    EXPECT_EQ(received.grid_position, 2);
    EXPECT_EQ(received.racers[0].pilot_name, "ONE");
    EXPECT_TRUE(received.racers[0].ai_flag);
    EXPECT_EQ(received.racers[0].player_id, 6);
    EXPECT_EQ(received.racers[1].pilot_name, "KEPT");
}

TEST(NetworkMessages, ClearRacersEmptiesNamesAndGridButKeepsIdentities)
{
    MP_StartRace race;
    race.count = 3;
    race.grid_position = 4;
    for (SessionPlayer& racer : race.racers) {
        racer.pilot_name = "N";
        racer.pilot_skin = "P";
        racer.speeder_skin = "S";
        racer.models = {"0", "1", "2", "3"};
        racer.grid_position = 5;
        racer.player_id = 8;
        racer.ai_index = 2;
        racer.ai_flag = true;
        racer.status_text = "st";
    }
    // clear_racers resets count to 0, grid to -1, and each racer's strings and grid position.
    // Player id, AI index, flag and status text are left as they were.
    race.clear_racers();
    EXPECT_EQ(race.count, 0);
    EXPECT_EQ(race.grid_position, -1);
    for (const SessionPlayer& racer : race.racers) {
        EXPECT_EQ(racer.pilot_name + racer.pilot_skin + racer.speeder_skin + racer.models[0] + racer.models[1] +
                      racer.models[2] + racer.models[3],
                  "");
        EXPECT_EQ(racer.grid_position, 0);
        EXPECT_EQ(racer.player_id, 8);
        EXPECT_EQ(racer.ai_index, 2);
        EXPECT_TRUE(racer.ai_flag);
        EXPECT_EQ(racer.status_text, "st");
    }
}

TEST(NetworkMessages, SetDataCopiesAndReplaces)
{
    MP_ServerMessage message;
    std::uint8_t bytes[3] = {1, 2, 3};
    message.set_data(bytes, 3);
    // Changing the source after set_data shows that the data was copied.
    bytes[0] = 9;
    ASSERT_EQ(message.length(), 3);
    EXPECT_EQ(message.data()[0], 1);
    message.set_data(nullptr, 0);
    EXPECT_EQ(message.length(), 0);
    // A negative length leaves the message with no data, just like a null and zero call.
    message.set_data(bytes, -4);
    EXPECT_EQ(message.length(), 0);
}

TEST_F(MessagesThroughPoll, EachHostilePayloadIsDroppedAndTheNextDelivered)
{
    struct Hostile {
        std::string name;
        std::uint32_t class_id;
        Bytes bad;
        Bytes good;
    };
    std::vector<Hostile> cases;

    // Every class: one byte short, and one byte left over.
    for (const PayloadCase& c : payload_cases()) {
        const std::uint32_t id = c.make()->class_id();
        // Empty payloads cannot be shortened, so only the "left over" variant is made for them.
        if (!c.payload.empty()) {
            Bytes shorter(c.payload.begin(), c.payload.end() - 1);
            cases.push_back({std::string(c.name) + ", one byte short", id, shorter, c.payload});
        }
        Bytes longer = c.payload;
        longer.push_back(0);
        cases.push_back({std::string(c.name) + ", a byte left over", id, longer, c.payload});
    }

    const Bytes good_text = Wire().str("ok").bytes;
    // good_race is count 0 with grid 1. good_client is kind 1 with length 2 and the bytes 5 and 6.
    const Bytes good_race = Wire().i32(0).i32(1).bytes;
    const Bytes good_client = Wire().i32(1).i32(2).u8(5).u8(6).bytes;
    Wire eight_racers;
    // Count 8 is refused even though eight complete entries follow it.
    eight_racers.i32(8).i32(0);
    for (int i = 0; i < 8; ++i)
        eight_racers.str("n").str("").str("").str("").str("").str("").str("").i32(i).i32(0).i32(i).u8(0);
    Wire long_slot;
    for (int slot = 0; slot < 8; ++slot)
        long_slot.str(slot == 3 ? std::string(256, 'z') : "OPEN").u8(0);
    const Hostile specific[] = {
        {"text without NUL", MP_TextMessage::CLASS_ID, Wire().raw("abc", 3).bytes, good_text},
        {"text of 256 bytes", MP_TextMessage::CLASS_ID, Wire().str(std::string(256, 'x')).bytes, good_text},
        {"host name without NUL", MP_PossibleHostInfo::CLASS_ID, Wire().raw("h", 1).bytes, good_text},
        {"slot text of 256 bytes", MP_SessionInfo::CLASS_ID, long_slot.bytes, payload_of(MP_SessionInfo())},
        {"join request missing its last string", MP_RequestJoin::CLASS_ID,
         Wire().str("a").str("").str("").str("").str("").str("").str("").bytes, payload_of(MP_RequestJoin("a"))},
        {"start race count 8", MP_StartRace::CLASS_ID, eight_racers.bytes, good_race},
        {"start race count -1", MP_StartRace::CLASS_ID, Wire().i32(-1).i32(0).bytes, good_race},
        {"start race count 1 without its entry", MP_StartRace::CLASS_ID, Wire().i32(1).i32(0).bytes, good_race},
        {"start race count 0x7FFFFFFF", MP_StartRace::CLASS_ID, Wire().i32(0x7FFFFFFF).i32(0).bytes, good_race},
        {"client length above the bytes that follow", MP_ClientMessage::CLASS_ID,
         Wire().i32(1).i32(3).u8(1).u8(2).bytes, good_client},
        {"client length below the bytes that follow", MP_ClientMessage::CLASS_ID,
         Wire().i32(1).i32(1).u8(1).u8(2).bytes, good_client},
        {"client length negative", MP_ClientMessage::CLASS_ID, Wire().i32(1).i32(-1).u8(1).bytes, good_client},
        {"server length huge", MP_ServerMessage::CLASS_ID, Wire().i32(3).i32(0x7FFFFFFF).u8(1).bytes, good_client},
        {"server length missing", MP_ServerMessage::CLASS_ID, Wire().i32(3).bytes, good_client},
        {"speeder state cut in its previous block", MP_SpeederState::CLASS_ID, Bytes(60, 1),
         payload_of(MP_SpeederState())},
    };
    cases.insert(cases.end(), std::begin(specific), std::end(specific));

    for (const Hostile& c : cases) {
        // Captures are cleared for each case, so that only this pair's arrivals are counted.
        for (Capture* capture : captures)
            capture->received.clear();
        deliver(2, c.class_id, 0, c.bad);
        deliver(3, c.class_id, 0, c.good);
        // A malformed payload must be dropped inside poll without throwing.
        ASSERT_NO_THROW(io.poll()) << c.name;
        std::vector<Capture::Arrival> received = arrivals();
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0].sender, 3) << c.name;
        EXPECT_EQ(received[0].payload, c.good) << c.name;
    }
}

TEST(NetworkMessages, ReservedWordIsZeroOnTheWire)
{
    MP_SpeederState message;
    message.has_previous = 1;
    message.previous.reserved = 0xFFFFFFFF;
    message.current.reserved = 0x12345678;
    Bytes payload = payload_of(message);
    ASSERT_EQ(payload.size(), 129u);
    // The reserved words sit right after the has_previous byte, at offset 1, and at the start of
    // the current block, at 1 + 56.
    for (std::size_t at : {std::size_t(1), std::size_t(1 + 56)}) {
        std::uint32_t word = 1;
        std::memcpy(&word, payload.data() + at, 4);
        EXPECT_EQ(word, 0u) << "word 0 at " << at;
    }
}

}  // namespace
