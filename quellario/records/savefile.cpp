/*
 * Stores the pilot roster in the save file and loads it back, with range checks and handling for
 * damaged files. write and read share one field order: NUL-terminated name, six int32 counters,
 * top speed, flags, the track and prize tables, the saved championship, then per kind the owned
 * model names with their count and the fitted model, then two skin names and two reserved int32s.
 * read fills a copy and assigns it only at the end, so a throw part way leaves the pilot
 * unchanged; read_roster likewise swaps its new roster in only after every pilot is read.
 * load_roster sets aside a file it cannot read or parse and copies aside one that names unknown
 * entries, and save_roster writes through replace_record_file.
 */
#include "quellario/records/savefile.h"

#include "quellario/records/recordfile.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/platform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// What the file stores for a missing component or skin.
const char* const no_entry = "N/A";

// The component kinds as a message names them.
const char* const saved_kind_names[component_kind_count] = {"body", "engine", "cooler", "seat"};

// Stores the value's raw bytes, so the file takes the host's size and byte order for each type.
template <class T>
void put(vlx::Archive& archive, const T& value)
{
    archive.checked_write(&value, sizeof value);
}

template <class T>
T get(vlx::Archive& archive)
{
    T value;
    archive.checked_read(&value, sizeof value);
    return value;
}

// The text up to its first NUL, then a NUL: an embedded NUL must not shift
// the fields after it.
void put_text(vlx::Archive& archive, const std::string& text)
{
    // strlen stops at the first NUL, so "a\0b" is stored as the two bytes "a\0" and read back as
    // "a".
    archive.checked_write(text.c_str(), std::uint32_t(std::strlen(text.c_str()) + 1));
}

// The message carries the offset where the bad field starts and the archive's name, so a damaged
// save can be located.
[[noreturn]] void damaged(const vlx::Archive& archive, std::uint32_t offset, const std::string& what)
{
    throw std::runtime_error("PilotRecord::read() " + what + " at offset " + std::to_string(offset) + " of '" +
                             archive.name() + "'");
}

std::string get_text(vlx::Archive& archive, std::size_t max_length, const char* what)
{
    // Taken before the read so the message points at the start of the string, not its end.
    std::uint32_t offset = archive.position();
    std::string text;
    archive.read_string(text);
    if (text.size() > max_length)
        damaged(archive, offset, std::string(what) + " longer than " + std::to_string(max_length) + " bytes");
    return text;
}

void save_check_range(const vlx::Archive& archive, std::uint32_t offset, const char* field, std::int32_t value,
                 std::int32_t lowest, std::int32_t highest)
{
    // Both bounds are inclusive.
    if (value < lowest || value > highest)
        damaged(archive, offset,
                std::string("championship ") + field + " " + std::to_string(value) + " outside " +
                    std::to_string(lowest) + " to " + std::to_string(highest));
}

// The stored championship is the saved one; everything the race results
// index with must stay inside the record's tables.
LeagueRecord read_league(vlx::Archive& archive)
{
    // Offsets below follow the layout: four uint8 flags, then tries at +4, race index at +8, last
    // race at +12, qualifying place at +16 and class at +20.
    std::uint32_t at = archive.position();
    LeagueRecord league;
    league.in_progress = get<std::uint8_t>(archive);
    league.completed = get<std::uint8_t>(archive);
    league.all_first = get<std::uint8_t>(archive);
    league.saved = get<std::uint8_t>(archive);
    league.tries_left = get<std::int32_t>(archive);
    league.race_index = get<std::int32_t>(archive);
    league.last_race_index = get<std::int32_t>(archive);
    league.qualifying_place = get<std::int32_t>(archive);
    league.difficulty_class = get<std::int32_t>(archive);

    // 0 to 3 matches tries_per_race; 0 is accepted, and use_try ends such a championship at its
    // next start.
    save_check_range(archive, at + 4, "tries", league.tries_left, 0, 3);
    save_check_range(archive, at + 12, "last race", league.last_race_index, 0, championship_track_count - 1);
    // A won championship stands one past its final race; a running one at a race.
    std::int32_t furthest = league.last_race_index + (league.in_progress ? 0 : 1);
    save_check_range(archive, at + 8, "race index", league.race_index, 0, furthest);
    // 0 to 3 keeps a qualifying position within the prize places.
    save_check_range(archive, at + 16, "qualifying place", league.qualifying_place, 0, prize_place_count);
    save_check_range(archive, at + 20, "class", league.difficulty_class, 0, difficulty_class_count - 1);
    return league;
}

void write_league(vlx::Archive& archive, const LeagueRecord& league)
{
    // Same order and widths as read_league; a change to one must be made to both.
    put(archive, league.in_progress);
    put(archive, league.completed);
    put(archive, league.all_first);
    put(archive, league.saved);
    put(archive, league.tries_left);
    put(archive, league.race_index);
    put(archive, league.last_race_index);
    put(archive, league.qualifying_place);
    put(archive, league.difficulty_class);
}

std::uint32_t get_count(vlx::Archive& archive, std::uint32_t most, std::uint32_t bytes_each, const char* what)
{
    std::uint32_t offset = archive.position();
    std::uint32_t count = get<std::uint32_t>(archive);
    // The product is taken in 64 bits so a huge count cannot wrap. Example: count 1000 with 1 byte
    // each and 500 bytes remaining is rejected before any resize allocates for it.
    if (count > most || std::uint64_t(count) * bytes_each > archive.remaining())
        damaged(archive, offset, std::string(what) + " count " + std::to_string(count) + " exceeds what the file holds");
    return count;
}

// A per-user name as the player finds it on disk ("Savegames/quellarios.sav").
std::string user_name(std::string name)
{
    // Only for messages; the archive calls keep the backslash form.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace

const SpeederComponent* PilotRecord::find_component(int kind, const std::string& name)
{
    return PilotCatalogue::instance().find_component(kind, name);
}

const Skin* PilotRecord::find_skin(const std::string& name, int list)
{
    const PilotCatalogue& catalogue = PilotCatalogue::instance();
    std::size_t count = catalogue.skin_count(list);
    for (std::size_t i = 0; i < count; ++i) {
        const Skin* skin = catalogue.skin(list, i);
        // Null skins are skipped. An unknown name falls back to the list's first entry below,
        // which read detects by comparing names.
        if (skin && catalogue.skin_name(*skin) == name)
            return skin;
    }
    return count > 0 ? catalogue.skin(list, 0) : nullptr;
}

void PilotRecord::write(vlx::Archive& archive) const
{
    put_text(archive, _name);
    for (std::int32_t value : {_cash, _crashes, _wins, _races, _placed_races, _position_sum})
        put(archive, value);
    put(archive, _top_speed);
    put(archive, _flags);
    // Raw bytes of the track and prize tables; read takes exactly the same sizes.
    archive.checked_write(_track_open.data(), _track_open.size());
    archive.checked_write(_prize_taken, sizeof _prize_taken);
    write_league(archive, _saved_league);

    for (int kind = 0; kind < component_kind_count; ++kind) {
        put(archive, std::uint32_t(_owned_models[kind].size()));
        for (const std::string& model : _owned_models[kind])
            put_text(archive, model);
        const SpeederComponent* part = _equipped_parts[kind];
        // An empty slot is stored as no_entry, which read accepts without listing it as unknown.
        put_text(archive, part ? PilotCatalogue::instance().component_model(*part) : no_entry);
    }
    for (const Skin* skin : {_speeder_skin_entry, _pilot_skin_entry})
        put_text(archive, skin ? PilotCatalogue::instance().skin_name(*skin) : no_entry);
    put(archive, _reserved1);
    put(archive, _reserved2);
}

void PilotRecord::read(vlx::Archive& archive, std::vector<std::string>* unknown)
{
    std::vector<std::string> lost;
    // Starting from a copy keeps the transient last-race fields, which the file does not carry,
    // and leaves *this untouched if a later read throws.
    PilotRecord record(*this);  // fields the file does not carry stay
    record._name = get_text(archive, max_pilot_name_length, "pilot name");
    for (std::int32_t* value : {&record._cash, &record._crashes, &record._wins, &record._races,
                                &record._placed_races, &record._position_sum})
        *value = get<std::int32_t>(archive);
    record._top_speed = get<float>(archive);
    record._flags = get<std::uint8_t>(archive);
    archive.checked_read(record._track_open.data(), record._track_open.size());
    archive.checked_read(record._prize_taken, sizeof record._prize_taken);
    record._saved_league = read_league(archive);
    // Loading always makes the live championship equal to the saved one, discarding any unsaved
    // progress.
    record._live_league = record._saved_league;

    for (int kind = 0; kind < component_kind_count; ++kind) {
        // Each name takes at least its NUL byte, hence 1 byte each in the size check.
        std::uint32_t count = get_count(archive, max_owned_models, 1, "owned model");
        std::vector<std::string>& owned = record._owned_models[kind];
        owned.resize(count);
        for (std::string& model : owned)
            model = get_text(archive, max_model_name_length, "model name");
        const std::string fitted = get_text(archive, max_model_name_length, "model name");
        record._equipped_parts[kind] = find_component(kind, fitted);
        // An unknown fitted model reads as an empty slot; it is listed unless the file stored
        // no_entry.
        if (!record._equipped_parts[kind] && fitted != no_entry)
            lost.push_back(std::string(saved_kind_names[kind]) + " \"" + fitted + "\"");
    }
    const PilotCatalogue& catalogue = PilotCatalogue::instance();
    for (auto [entry, list] : {std::pair{&record._speeder_skin_entry, speeder_skins},
                               std::pair{&record._pilot_skin_entry, pilot_skins}}) {
        const std::string name = get_text(archive, max_model_name_length, "skin name");
        *entry = find_skin(name, list);
        // Listed when no skin was found or find_skin fell back to a different name, unless the
        // file stored no_entry.
        if ((!*entry || catalogue.skin_name(**entry) != name) && name != no_entry)
            lost.push_back(std::string(list == speeder_skins ? "speeder skin" : "pilot skin") + " \"" + name + "\"");
    }
    record._reserved1 = get<std::int32_t>(archive);
    record._reserved2 = get<std::int32_t>(archive);
    *this = std::move(record);
    // Unknown names are appended only on success, after the names the caller already holds.
    if (unknown)
        unknown->insert(unknown->end(), lost.begin(), lost.end());
}

void write_roster(vlx::Archive& archive, const std::vector<PilotRecord>& pilots)
{
    put(archive, std::uint32_t(pilots.size()));
    for (const PilotRecord& pilot : pilots)
        pilot.write(archive);
}

void read_roster(vlx::Archive& archive, std::vector<PilotRecord>& pilots, std::vector<std::string>* unknown)
{
    std::vector<std::string> lost;
    std::uint32_t count = 0;
    // An archive already at its end reads as a count of 0, which empties the roster.
    if (archive.size() > archive.position())
        count = get_count(archive, UINT32_MAX, min_record_size, "pilot");
    // Existing pilots are reused in order as starting points so their transient fields survive;
    // any extra positions start as new pilots.
    std::vector<PilotRecord> roster(pilots.begin(), pilots.begin() + std::min<std::size_t>(pilots.size(), count));
    if (roster.size() < count)
        roster.resize(count, PilotRecord());
    for (PilotRecord& pilot : roster) {
        std::vector<std::string> names;
        pilot.read(archive, &names);
        for (const std::string& name : names)
            lost.push_back("pilot " + pilot._name + ": " + name);
    }
    // The caller's roster changes only after every pilot was read; a throw above leaves it as it
    // was.
    pilots.swap(roster);
    if (unknown)
        unknown->insert(unknown->end(), lost.begin(), lost.end());
}

bool save_roster(const std::vector<PilotRecord>& pilots)
{
    // Joined as given, with the backslash separators recordfile expects.
    const std::string name = std::string(save_file_directory) + save_file_name;
    std::string failure;
    if (replace_record_file(
            name, [&pilots](vlx::Archive& archive) { write_roster(archive, pilots); }, &failure))
        return true;
    // The failure is reported here, so callers only need the result.
    report_record_file("Quellarios: the pilots could not be saved to " + user_name(name) + ": " + failure);
    return false;
}

RosterLoad load_roster(std::vector<PilotRecord>& pilots, std::int32_t& current_pilot)
{
    const std::string name = std::string(save_file_directory) + save_file_name;
    RosterLoad outcome = RosterLoad::missing;
    const vlx::UserFileCheck copy = vlx::check_user_file(name.c_str());
    // An unreadable file is set aside without being opened, and the pilots stay as they were.
    if (copy.state == vlx::UserFileCheck::unreadable) {
        // Opened it would read as no pilots, and the next save would write over every one.
        report_record_file("Quellarios: save file " + user_name(name) + " can't be read (" + copy.reason +
                           "), pilots left as they were and the file " + set_aside_record_file(name));
        outcome = RosterLoad::damaged;
    } else {
        vlx::FileArchiveLocator locator(save_file_directory);
        // A file the locator does not find leaves the outcome missing and the pilots untouched.
        if (std::unique_ptr<vlx::Archive> archive = locator.find(save_file_name)) {
            std::vector<std::string> unknown;
            try {
                // The game never writes less than the count: an empty file
                // lost its roster, and read as none it would soon be
                // written over.
                if (archive->size() == 0)
                    throw std::runtime_error("'" + archive->name() + "' is empty");
                read_roster(*archive, pilots, &unknown);
                outcome = RosterLoad::loaded;
            } catch (const std::exception& error) {
                // Closed first so the rename in set_aside_record_file works on a file no longer
                // open.
                archive.reset();  // closes the file before it is moved aside
                const std::string kept = set_aside_record_file(name);
                report_record_file("Quellarios: save file damaged, pilots left as they were and the file " + kept +
                                   ": " + error.what());
                outcome = RosterLoad::damaged;
            }
            // A name read as none is written so by the next save: the file
            // as it was goes aside first, copied, as the game reads on from it.
            if (outcome == RosterLoad::loaded && !unknown.empty()) {
                // The archive is closed before the copy so the file is no longer held open.
                archive.reset();
                std::string names;
                for (const std::string& part : unknown)
                    names += (names.empty() ? "" : ", ") + part;
                report_record_file("Quellarios: save file " + user_name(name) + " names what the game doesn't know (" +
                                   names + "), read as none or the first skin; the original file " +
                                   copy_aside_record_file(name));
            }
        }
    }
    // Checked whatever the outcome, since a load can change the number of pilots.
    current_pilot = checked_pilot_index(current_pilot, pilots.size());
    return outcome;
}

std::int32_t checked_pilot_index(std::int32_t index, std::size_t count)
{
    // Any index outside 0 to count-1 becomes 0. Example: index 5 with 3 pilots gives 0; with no
    // pilots every index gives 0.
    return index >= 0 && std::size_t(index) < count ? index : 0;
}

void erase_current_pilot(std::vector<PilotRecord>& pilots, std::int32_t& current_pilot)
{
    // An out-of-range index erases nothing and is reset to 0.
    if (current_pilot < 0 || std::size_t(current_pilot) >= pilots.size()) {
        current_pilot = 0;
        return;
    }
    pilots.erase(pilots.begin() + current_pilot);
    if (!pilots.empty())
        current_pilot = std::max(current_pilot - 1, 0);
}
