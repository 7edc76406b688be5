/*
 * Implements the wire payloads of the protocol's message classes and registers their creators with
 * the object factory. Each save writes its fields in a fixed order, and the matching load reads
 * them back in exactly that order, so a change to one must be mirrored in the other and on every
 * peer. Strings pass through write_string and read_string, which put one NUL after the bytes and
 * enforce MAX_STRING_LENGTH on the way in. Loads check counts and lengths read off the wire before
 * using them to index arrays or size reads.
 */
#include "quellario/net/networkmessages.h"

#include "vexlor/archive.h"
#include "vexlor/objectfactory.h"

#include <stdexcept>

namespace {

// Writes size()+1 bytes from c_str(), so the terminating NUL goes on the wire as the string's only
// delimiter: "AB" becomes the 3 bytes 'A', 'B', 0.
void write_string(vlx::Archive& archive, const std::string& text)
{
    archive.checked_write(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
}

// Reads into a local first, so a string that fails (longer than 255 bytes, or one the archive
// rejects) throws and leaves text holding its old value.
void read_string(vlx::Archive& archive, std::string& text)
{
    std::string found;
    archive.read_string(found);
    if (found.size() > MAX_STRING_LENGTH)
        throw std::runtime_error("network message string longer than 255 bytes in '" + archive.name() + "'");
    text = std::move(found);
}

// Wire order of MP_RequestJoin's model names, by component kind.
constexpr std::array<std::size_t, 4> JOIN_MODEL_ORDER = {1, 0, 3, 2};

}  // namespace

// Each registration pairs a class id with a creator, so a factory lookup by id yields an empty
// object of that class for load to fill.
void register_network_messages()
{
    vlx::ObjectFactory& factory = vlx::ObjectFactory::instance();
    factory.register_class(MP_SpeederState::CLASS_ID, vlx::create_object<MP_SpeederState>);
    factory.register_class(MP_Ping::CLASS_ID, vlx::create_object<MP_Ping>);
    factory.register_class(MP_RaceSetupInfo::CLASS_ID, vlx::create_object<MP_RaceSetupInfo>);
    factory.register_class(MP_RequestJoin::CLASS_ID, vlx::create_object<MP_RequestJoin>);
    factory.register_class(MP_RequestJoinResult::CLASS_ID, vlx::create_object<MP_RequestJoinResult>);
    factory.register_class(MP_TextMessage::CLASS_ID, vlx::create_object<MP_TextMessage>);
    factory.register_class(MP_SessionInfo::CLASS_ID, vlx::create_object<MP_SessionInfo>);
    factory.register_class(MP_RequestInfo::CLASS_ID, vlx::create_object<MP_RequestInfo>);
    factory.register_class(MP_ClientDisconnect::CLASS_ID, vlx::create_object<MP_ClientDisconnect>);
    factory.register_class(MP_StartRace::CLASS_ID, vlx::create_object<MP_StartRace>);
    factory.register_class(MP_PlayerReady::CLASS_ID, vlx::create_object<MP_PlayerReady>);
    factory.register_class(MP_StartPlaying::CLASS_ID, vlx::create_object<MP_StartPlaying>);
    factory.register_class(MP_TimeSync::CLASS_ID, vlx::create_object<MP_TimeSync>);
    factory.register_class(MP_ServerMessage::CLASS_ID, vlx::create_object<MP_ServerMessage>);
    factory.register_class(MP_ClientMessage::CLASS_ID, vlx::create_object<MP_ClientMessage>);
    factory.register_class(MP_SetName::CLASS_ID, vlx::create_object<MP_SetName>);
    factory.register_class(MP_TrackInfo::CLASS_ID, vlx::create_object<MP_TrackInfo>);
    factory.register_class(MP_PossibleHostInfo::CLASS_ID, vlx::create_object<MP_PossibleHostInfo>);
}

// ---------------------------------------------------------------------------

void MP_TextMessage::load(vlx::Archive& archive, vlx::ReferenceMap&) { read_string(archive, text); }
void MP_TextMessage::save(vlx::Archive& archive, vlx::ReferenceMap&) const { write_string(archive, text); }

void MP_SpeederState::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    // has_previous comes first because it decides whether previous's bytes are present at all;
    // save writes it in the same position so both ends agree.
    archive.read_plain(has_previous);
    if (has_previous != 0)
        previous.load(archive);
    current.load(archive);
    archive.read_plain(player_id);
    archive.read_plain(ai_index);
    archive.read_plain(time_step);
    archive.read_plain(time_stamp);
}

void MP_SpeederState::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    archive.write_plain(has_previous);
    if (has_previous != 0)
        previous.save(archive);
    current.save(archive);
    archive.write_plain(player_id);
    archive.write_plain(ai_index);
    archive.write_plain(time_step);
    archive.write_plain(time_stamp);
}

// Two i32 fields make an 8-byte payload: kind, then the sender's clock in ms.
void MP_Ping::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    archive.read_plain(kind);
    archive.read_plain(time);
}

void MP_Ping::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    archive.write_plain(kind);
    archive.write_plain(time);
}

void MP_RaceSetupInfo::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    archive.read_plain(track);
    archive.read_plain(laps);
    archive.read_plain(difficulty);
}

void MP_RaceSetupInfo::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    archive.write_plain(track);
    archive.write_plain(laps);
    archive.write_plain(difficulty);
}

void MP_RequestJoin::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    // Strings are read in wire order; the loop below fills models[1], models[0], models[3],
    // models[2] through JOIN_MODEL_ORDER, and save walks the same table, so the array stays
    // indexed by component kind.
    read_string(archive, pilot_name);
    read_string(archive, pilot_skin);
    read_string(archive, speeder_skin);
    for (std::size_t kind : JOIN_MODEL_ORDER)
        read_string(archive, models[kind]);
    read_string(archive, reserved);
}

void MP_RequestJoin::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    write_string(archive, pilot_name);
    write_string(archive, pilot_skin);
    write_string(archive, speeder_skin);
    for (std::size_t kind : JOIN_MODEL_ORDER)
        write_string(archive, models[kind]);
    write_string(archive, reserved);
}

void MP_RequestJoinResult::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    archive.read_plain(accepted);
    read_string(archive, text);
}

void MP_RequestJoinResult::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    archive.write_plain(accepted);
    write_string(archive, text);
}

void MP_RequestInfo::load(vlx::Archive& archive, vlx::ReferenceMap&) { archive.read_plain(what); }
void MP_RequestInfo::save(vlx::Archive& archive, vlx::ReferenceMap&) const { archive.write_plain(what); }

// Every slot starts as "OPEN", so a freshly made info shows all eight slots open until the host
// fills them.
MP_SessionInfo::MP_SessionInfo() { slot_text.fill("OPEN"); }

void MP_SessionInfo::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    // Slots are interleaved on the wire, text then ready byte, for all SLOTS = 8 slots in index
    // order.
    for (std::size_t slot = 0; slot < SLOTS; ++slot) {
        read_string(archive, slot_text[slot]);
        archive.read_plain(ready[slot]);
    }
}

void MP_SessionInfo::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    for (std::size_t slot = 0; slot < SLOTS; ++slot) {
        write_string(archive, slot_text[slot]);
        archive.write_plain(ready[slot]);
    }
}

void MP_ClientDisconnect::load(vlx::Archive& archive, vlx::ReferenceMap&) { archive.read_plain(player_id); }
void MP_ClientDisconnect::save(vlx::Archive& archive, vlx::ReferenceMap&) const { archive.write_plain(player_id); }

void MP_StartRace::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    // The count is read into a local and checked before count is set, so a bad count such as 9
    // throws without changing the object; the loop below then never indexes past racers[6].
    std::int32_t wire_count = 0;
    archive.read_plain(wire_count);
    if (wire_count < 0 || wire_count > MAX_RACERS)
        throw std::runtime_error("MP_StartRace count " + std::to_string(wire_count) + " outside 0 to 7");
    count = wire_count;
    archive.read_plain(grid_position);
    for (std::int32_t index = 0; index < count; ++index) {
        SessionPlayer& racer = racers[std::size_t(index)];
        read_string(archive, racer.pilot_name);
        // Unlike MP_RequestJoin, the models go out in plain order 0 to 3 here.
        for (std::string& model : racer.models)
            read_string(archive, model);
        read_string(archive, racer.pilot_skin);
        read_string(archive, racer.speeder_skin);
        archive.read_plain(racer.player_id);
        archive.read_plain(racer.ai_index);
        archive.read_plain(racer.grid_position);
        // Any nonzero flag byte reads as true; save only ever writes 0 or 1.
        std::uint8_t ai = 0;
        archive.read_plain(ai);
        racer.ai_flag = ai != 0;
    }
}

// Save checks the count as load does, so it never produces a payload the receiving load would
// reject.
void MP_StartRace::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    if (count < 0 || count > MAX_RACERS)
        throw std::logic_error("MP_StartRace::save() count outside 0 to 7");
    archive.write_plain(count);
    archive.write_plain(grid_position);
    for (std::int32_t index = 0; index < count; ++index) {
        const SessionPlayer& racer = racers[std::size_t(index)];
        write_string(archive, racer.pilot_name);
        for (const std::string& model : racer.models)
            write_string(archive, model);
        write_string(archive, racer.pilot_skin);
        write_string(archive, racer.speeder_skin);
        archive.write_plain(racer.player_id);
        archive.write_plain(racer.ai_index);
        archive.write_plain(racer.grid_position);
        archive.write_plain(std::uint8_t(racer.ai_flag ? 1 : 0));
    }
}

SessionPlayer MP_StartRace::session_record(std::int32_t j) const
{
    // at() throws std::out_of_range for j outside 0 to 6, rather than reading past the array.
    const SessionPlayer& entry = racers.at(static_cast<std::size_t>(j));
    SessionPlayer record;
    record.pilot_name = entry.pilot_name;
    record.pilot_skin = entry.pilot_skin;
    record.speeder_skin = entry.speeder_skin;
    record.models = entry.models;
    record.player_id = entry.player_id;
    record.ai_index = entry.ai_index;
    record.grid_position = entry.grid_position;
    record.ai_flag = entry.ai_flag;
    // The ready flag copies the AI flag: a computer racer's record starts ready, a human's starts
    // not ready.
    record.ready_flag = entry.ai_flag;
    return record;
}

void MP_StartRace::clear_racers()
{
    for (SessionPlayer& racer : racers) {
        racer.pilot_name.clear();
        racer.pilot_skin.clear();
        racer.speeder_skin.clear();
        for (std::string& model : racer.models)
            model.clear();
        racer.grid_position = 0;
    }
    count = 0;
    grid_position = -1;
}

// Both classes carry an empty payload, so the class id in the envelope is the whole message.
void MP_PlayerReady::load(vlx::Archive&, vlx::ReferenceMap&) {}
void MP_PlayerReady::save(vlx::Archive&, vlx::ReferenceMap&) const {}

void MP_StartPlaying::load(vlx::Archive&, vlx::ReferenceMap&) {}
void MP_StartPlaying::save(vlx::Archive&, vlx::ReferenceMap&) const {}

void MP_SetName::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    read_string(archive, name);
    archive.read_plain(pilot_number);
}

void MP_SetName::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    write_string(archive, name);
    archive.write_plain(pilot_number);
}

void MP_TrackInfo::load(vlx::Archive& archive, vlx::ReferenceMap&) { archive.read_plain(track); }
void MP_TrackInfo::save(vlx::Archive& archive, vlx::ReferenceMap&) const { archive.write_plain(track); }

void MP_TimeSync::load(vlx::Archive& archive, vlx::ReferenceMap&) { archive.read_plain(value); }
void MP_TimeSync::save(vlx::Archive& archive, vlx::ReferenceMap&) const { archive.write_plain(value); }

// Copies the bytes into the vector, so the caller's buffer may go away afterwards. Example:
// set_data(p, 20) stores p[0..19]; set_data(p, 0) or set_data(nullptr, 20) leaves the data empty.
void MP_KindDataMessage::set_data(const void* bytes, std::int32_t length)
{
    if (length <= 0 || !bytes) {
        _data.clear();
        return;
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    _data.assign(first, first + length);
}

void MP_KindDataMessage::load(vlx::Archive& archive, vlx::ReferenceMap&)
{
    // The data is cleared first, so a load that throws leaves it empty rather than holding a
    // previous message's bytes.
    _data.clear();
    archive.read_plain(kind);
    std::int32_t length = 0;
    archive.read_plain(length);
    // The length must name exactly the bytes that follow: no more (a read
    // past the payload) and no fewer (trailing bytes nobody sent on purpose).
    if (length < 0 || std::uint32_t(length) != archive.remaining())
        throw std::runtime_error("network message data length " + std::to_string(length) + " differs from the " +
                                 std::to_string(archive.remaining()) + " bytes that follow");
    // Example: a 28-byte payload holds kind (4) and length (4), which leaves 20 remaining; a
    // length of 20 passes, and exactly those 20 bytes are copied.
    _data.resize(std::size_t(length));
    archive.checked_read(_data.data(), std::uint32_t(length));
}

void MP_KindDataMessage::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    archive.write_plain(kind);
    // Empty data goes out as length 1 followed by one 0 byte, so the receiving load's check still
    // holds, since 1 equals the single byte that follows.
    if (_data.empty()) {
        archive.write_plain(std::int32_t(1));
        archive.write_plain(std::uint8_t(0));
        return;
    }
    archive.write_plain(length());
    archive.checked_write(_data.data(), static_cast<std::uint32_t>(_data.size()));
}

// Carries only the host name, with the same NUL ending and 255-byte limit as every other string.
void MP_PossibleHostInfo::load(vlx::Archive& archive, vlx::ReferenceMap&) { read_string(archive, host_name); }
void MP_PossibleHostInfo::save(vlx::Archive& archive, vlx::ReferenceMap&) const
{
    write_string(archive, host_name);
}
