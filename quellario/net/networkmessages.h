#pragma once
// The eighteen message classes of the multiplayer protocol. Each is a
// persistent object with a fixed class id; its save writes the payload that
// follows the 8-byte envelope header (IoInterface), and load reads it back.
// The object's name is never sent.
//
// Encodings: i32, u32 and f32 are 4 bytes little-endian; a byte flag is one
// byte (0 false, 1 true); a string is its bytes and one NUL, no length prefix.
//
// Loads expect an archive bounded to the payload (IoInterface::poll makes
// one). A payload that ends early, a string without NUL or longer than
// MAX_STRING_LENGTH, an MP_StartRace count outside 0 to 7, or an
// MP_ClientMessage / MP_ServerMessage length other than the bytes that follow
// throws std::runtime_error (std::range_error from the archive); poll drops
// such a message. Bytes left over after a load are poll's to reject.

#include "quellario/net/gamesession.h"
#include "quellario/speeder/speedernetstate.h"
#include "vexlor/persistentobject.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlx {
class Archive;
class ReferenceMap;
}

// Strings on the wire hold at most this many bytes before their NUL.
constexpr std::uint32_t MAX_STRING_LENGTH = 255;

// Registers the creators of the eighteen classes with the ObjectFactory, in
// the protocol's order. Called at start-up before the front end runs;
// registering again changes nothing.
void register_network_messages();

class MP_TextMessage : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x7B4378C7;
    MP_TextMessage() = default;
    explicit MP_TextMessage(std::string text) : text(std::move(text)) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::string text;
};

// A speeder driver's state (the fields of SpeederStateReport), sent to 0 at
// most every 0.025 s of race time.
class MP_SpeederState : public vlx::PersistentObject, public SpeederStateReport {
public:
    static constexpr std::uint32_t CLASS_ID = 0x3F060CC0;
    std::uint32_t class_id() const override { return CLASS_ID; }
    // previous is on the wire only when has_previous is not 0; without it,
    // load leaves previous as it is.
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;
};

class MP_Ping : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x10160CCF;
    static constexpr std::int32_t REQUEST = 0;
    static constexpr std::int32_t ECHO = 1;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t kind = REQUEST;
    std::int32_t time = 0;             // ms
};

class MP_RaceSetupInfo : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x607A110A;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t track = 0;            // index into the context's track names
    std::int32_t laps = 0;
    std::int32_t difficulty = 0;       // difficulty class
};

// On the wire: pilot name, pilot skin, speeder skin, the models of kinds 1,
// 0, 3, 2, then reserved (sent empty).
class MP_RequestJoin : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x3BE06488;
    MP_RequestJoin() = default;
    explicit MP_RequestJoin(std::string pilot_name) : pilot_name(std::move(pilot_name)) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::string pilot_name;
    std::string pilot_skin;
    std::string speeder_skin;
    std::array<std::string, 4> models;   // by component kind 0 to 3
    std::string reserved;
};

class MP_RequestJoinResult : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x57145FBC;
    MP_RequestJoinResult() = default;
    MP_RequestJoinResult(std::int32_t accepted, std::string text) : accepted(accepted), text(std::move(text)) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t accepted = 0;         // 1 accepted, 0 refused
    std::string text;
};

class MP_RequestInfo : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x4D1970DC;
    static constexpr std::int32_t SESSION_INFO = 0;
    static constexpr std::int32_t RACE_SETUP = 1;
    static constexpr std::int32_t NOTHING = 2;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t what = SESSION_INFO;
};

// Per lobby slot: the text its row shows and its ready mark.
class MP_SessionInfo : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x3B515BEB;
    static constexpr std::size_t SLOTS = 8;
    MP_SessionInfo();
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::array<std::string, SLOTS> slot_text;   // "OPEN" by default
    std::array<std::uint8_t, SLOTS> ready{};
};

class MP_ClientDisconnect : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x63E86580;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t player_id = 0;
};

// The other racers of a race and the recipient's grid position. On the wire
// per racer: pilot name, models 0 to 3, pilot skin, speeder skin, player id,
// ai index, grid position, AI flag (the other record fields stay home).
class MP_StartRace : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x7CD04738;
    static constexpr std::int32_t MAX_RACERS = 7;
    std::uint32_t class_id() const override { return CLASS_ID; }
    // Reads count entries into racers[0 .. count - 1]; later entries keep
    // what they hold.
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    // Empties the names, skins and models of all seven entries and sets their
    // grid positions to 0 (ids, AI flags and status texts stay); count := 0,
    // grid_position := -1.
    void clear_racers();
    // The session record a client keeps for racer entry j: what the entry
    // carries, ready when it is a computer racer, all else as new.
    SessionPlayer session_record(std::int32_t j) const;

    std::int32_t count = 0;                     // 0 to MAX_RACERS
    std::int32_t grid_position = 0;             // the recipient's
    std::array<SessionPlayer, MAX_RACERS> racers;
};

class MP_PlayerReady : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x140C6B22;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;
};

class MP_StartPlaying : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x272C7BB7;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;
};

class MP_SetName : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x416C0743;
    MP_SetName() = default;
    MP_SetName(std::string name, std::int32_t pilot_number) : name(std::move(name)), pilot_number(pilot_number) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::string name = "QUIB";
    std::int32_t pilot_number = 0;     // index into the pilot roster
};

class MP_TrackInfo : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x107A265C;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t track = 0;
};

class MP_TimeSync : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x7FBC4D63;
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::int32_t value = 0;
};

// A kind and an opaque data block, shared by the race messages of both ends.
// save sends empty data as length 1 and one 0 byte, so it arrives as {0}.
class MP_KindDataMessage : public vlx::PersistentObject {
public:
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    // Replaces the data with a copy of length bytes (a length of 0 or below
    // leaves it empty).
    void set_data(const void* bytes, std::int32_t length);
    const std::uint8_t* data() const { return _data.data(); }
    std::int32_t length() const { return static_cast<std::int32_t>(_data.size()); }

    std::int32_t kind = 0;

protected:
    MP_KindDataMessage() = default;

private:
    std::vector<std::uint8_t> _data;
};

// The race on a client to the host: kind 1 finished (20 bytes), 2 out (none).
class MP_ClientMessage : public MP_KindDataMessage {
public:
    static constexpr std::uint32_t CLASS_ID = 0x15533E32;
    std::uint32_t class_id() const override { return CLASS_ID; }
};

// The race on the host to the clients: 1 restart, 2 abort, 3 a racer
// finished (20 bytes), 4 a racer is out (8 bytes).
class MP_ServerMessage : public MP_KindDataMessage {
public:
    static constexpr std::uint32_t CLASS_ID = 0x75C64E0E;
    std::uint32_t class_id() const override { return CLASS_ID; }
};

class MP_PossibleHostInfo : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x107A265D;
    MP_PossibleHostInfo() = default;
    explicit MP_PossibleHostInfo(std::string host_name) : host_name(std::move(host_name)) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap& map) override;
    void save(vlx::Archive& archive, vlx::ReferenceMap& map) const override;

    std::string host_name;
};
