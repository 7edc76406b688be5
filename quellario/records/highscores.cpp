/*
 * Keeps the high-score tables in memory behind one heap-held Tables block, enters checked race
 * results into them, and mirrors them to a fixed-layout binary file. The constructor resets the
 * tables and then loads. load reads into a copy and swaps it in only when every record passes, so
 * a bad file leaves the reset tables in place. submit validates a result, offers it to three
 * per-track lists and the all-tracks list through insert, and saves only if any list took it. save
 * first sets a damaged file aside, then writes the records in the order read_tables expects.
 */
#include "quellario/records/highscores.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/textformat.h"
#include "quellario/records/recordfile.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

// Results outside these limits are not races worth a table (1 km/h and
// 7000 km/h in cm/s, as single-precision constants).
namespace {

constexpr float shortest_race_time = 15.0f;
constexpr float shortest_lap = 2.0f;
constexpr float lowest_top_speed = 27.777779f;
constexpr float highest_top_speed = 194444.453125f;

// NaN compares false both ways, so a NaN value never counts as better.
bool better(int category, float value, float than)
{
    return category == HighScores::top_speed ? value > than : value < than;
}

// Offers x to a list ordered worst (slot 0) to best (slot 9); equal values go
// below the entries already there. True when x was stored.
template <class List>
bool insert(List& list, int category, float x, const std::string& name, std::int32_t track)
{
    // Scans from the worst slot up. At each slot that x beats, the entry there moves down one slot
    // (the first move drops slot 0's old entry), and x stops at the first slot whose upper
    // neighbour it does not beat. Example with times 60, 50, 40 in slots 0 to 2 and x = 45: slot 1
    // is beaten, so 50 moves to slot 0; slot 2 is not beaten, so 45 lands in slot 1.
    for (int i = 0; i < HighScores::slot_count; ++i) {
        if (!better(category, x, list[i].value))
            continue;
        if (i > 0)
            list[i - 1] = list[i];
        // Testing best_slot first keeps list[i + 1] from reading past slot 9.
        if (i == HighScores::best_slot || !better(category, x, list[i + 1].value)) {
            list[i] = HighScoreEntry{x, name, track};
            return true;
        }
    }
    return false;
}

// The name's bytes up to a NUL, at most the table's 14.
std::string table_name(const std::string& name)
{
    // strlen stops at an embedded NUL, so "AB\0CD" keeps "AB", and a 17-byte name keeps its first
    // 14 bytes.
    std::size_t length = std::min(std::strlen(name.c_str()), HighScores::max_name_length);
    return name.substr(0, length);
}

void put_name(vlx::Archive& archive, const std::string& name)
{
    // The zeroed 15-byte field holds at most 14 name bytes, so every written name ends with at
    // least one NUL.
    char field[HighScores::name_field_size] = {};
    std::string cut = table_name(name);
    std::memcpy(field, cut.data(), cut.size());
    archive.checked_write(field, sizeof field);
}

std::string get_name(vlx::Archive& archive)
{
    char field[HighScores::name_field_size];
    archive.checked_read(field, sizeof field);
    // strnlen is bounded by the field, so a field with no NUL still yields at most 15 bytes.
    return std::string(field, strnlen(field, sizeof field));
}

float get_value(vlx::Archive& archive)
{
    // The offset is taken before the read so the error names where the bad value starts;
    // infinities fail isfinite as well as NaN.
    std::uint32_t offset = archive.position();
    float value;
    archive.checked_read(&value, sizeof value);
    if (!std::isfinite(value))
        throw std::runtime_error("HighScores::load() value is not a number at offset " + std::to_string(offset) +
                                 " of '" + archive.name() + "'");
    return value;
}

}  // namespace

struct HighScores::Tables {
    // The index order (mode, track, class, category, slot) is the order in which the file stores
    // records; only the first _track_count tracks are read or written.
    List track[mode_count][max_track_count][class_count][category_count];
    List all_tracks[mode_count][class_count];
};

// _track_count reads _track_names, which is declared before it and so already holds the moved
// names; reordering those members would break this.
HighScores::HighScores(std::vector<std::string> track_names, std::string common_dir, std::function<bool()> use_mph)
    : _common_dir(std::move(common_dir)),
      _track_names(std::move(track_names)),
      _use_mph(std::move(use_mph)),
      _track_count(std::int32_t(std::min<std::size_t>(_track_names.size(), max_track_count))),
      _tables(std::make_unique<Tables>())
{
    // reset runs first because load fills a copy of the current tables, so when load fails _tables
    // stays as reset.
    reset();
    if (!load()) {
        vlx::log_stream << "Quellarios: Couldn't load high scores!" << std::endl;
        reset();
    }
}

HighScores::~HighScores() = default;

namespace {

// Set by set_setup_source and null until something registers a source.
HighScores::Setup (*high_scores_setup_source)() = nullptr;

HighScores::Setup installation_setup()
{
    if (!high_scores_setup_source) {
        std::fprintf(stderr, "HighScores::instance(): no setup source; the game's context registers it\n");
        std::abort();
    }
    return high_scores_setup_source();
}

}  // namespace

void HighScores::set_setup_source(Setup (*source)()) { high_scores_setup_source = source; }

HighScores& HighScores::instance()
{
    // A function-local static, built once on the first call. HighScores has no usable copy or move
    // constructor, so this relies on C++17's guaranteed elision of the returned prvalue.
    static HighScores tables = [] {
        Setup setup = installation_setup();
        return HighScores(std::move(setup.track_names), std::move(setup.common_dir), std::move(setup.use_mph));
    }();
    return tables;
}

void HighScores::reset()
{
    for (int m = 0; m < mode_count; ++m)
        for (int c = 0; c < class_count; ++c) {
            for (int t = 0; t < max_track_count; ++t)
                for (int k = 0; k < category_count; ++k)
                    _tables->track[m][t][c][k].fill(HighScoreEntry{k == top_speed ? 0.0f : empty_time, "NONE", 0});
            // Empty all-tracks entries point at track 0.
            _tables->all_tracks[m][c].fill(HighScoreEntry{0.0f, "NONE", 0});
        }
}

int HighScores::track_index(const std::string& track) const
{
    // Only the first _track_count names are searched, so the name of an eighth track gives -1.
    for (int t = 0; t < _track_count; ++t)
        if (_track_names[t] == track)
            return t;
    return -1;
}

std::string HighScores::track_name(std::int32_t index) const
{
    // Indices outside the loaded tracks give an empty name rather than an exception.
    return index >= 0 && index < _track_count ? _track_names[index] : std::string();
}

std::string HighScores::speed_text(float speed) const
{
    // An empty _use_mph is tested before it is called, and in that case speeds are shown in km/h.
    return format_speed(speed, true, _use_mph && _use_mph());
}

void HighScores::highscore(int mode, int class_index, const std::string& track, int category,
                           std::vector<std::string>& names, std::vector<std::string>& values) const
{
    if (category < 0 || category >= category_count || mode < 0 || mode >= mode_count || class_index < 0 ||
        class_index >= class_count)
        throw std::runtime_error("HighScores::highscore()");
    // The outputs are cleared only after the range check, so a throw leaves the caller's vectors
    // untouched, while an unknown track leaves them empty.
    names.clear();
    values.clear();
    int t = track_index(track);
    if (t < 0)
        return;
    const List& list = _tables->track[mode][t][class_index][category];
    // Slots run from 9 down to 0, so index 0 of each output is the best entry.
    for (int slot = best_slot; slot >= 0; --slot) {
        names.push_back(list[slot].name);
        values.push_back(category == top_speed ? speed_text(list[slot].value)
                                               : format_time(list[slot].value, ':', true));
    }
}

void HighScores::highscore_all_tracks(int mode, int class_index, std::vector<std::string>& names,
                                      std::vector<std::string>& tracks, std::vector<std::string>& values) const
{
    // Cleared before the range check, so bad arguments return empty vectors.
    names.clear();
    tracks.clear();
    values.clear();
    if (mode < 0 || mode >= mode_count || class_index < 0 || class_index >= class_count)
        return;
    const List& list = _tables->all_tracks[mode][class_index];
    for (int slot = best_slot; slot >= 0; --slot) {
        names.push_back(list[slot].name);
        tracks.push_back(track_name(list[slot].track));
        values.push_back(speed_text(list[slot].value));
    }
}

void HighScores::overall_top_speed(std::string& name, std::string& speed, std::string& track, int mode,
                                   int& class_index) const
{
    if (mode < 0 || mode >= mode_count)
        return;
    // Starts below zero, so even an empty class's value of 0 is taken by the first class examined.
    // Classes run from the highest down with a strict comparison, which lets the higher class keep
    // a tie.
    float best = -4711.0f;
    for (int c = class_count - 1; c >= 0; --c) {
        const HighScoreEntry& entry = _tables->all_tracks[mode][c][best_slot];
        if (entry.value > best) {
            best = entry.value;
            speed = speed_text(entry.value);
            name = entry.name;
            class_index = c;
            track = track_name(entry.track);
        }
    }
}

std::string HighScores::file_path() const
{
    std::string name = _file_name;
    vlx::to_file_name(name);
    return _common_dir + name;
}

std::uint32_t HighScores::file_size() const
{
    // Each track holds 3 categories × 3 classes × 2 modes × 10 slots = 180 records of 19 bytes
    // (3420); the all-tracks part is 2 × 3 × 10 = 60 records of 23 bytes (1380).
    return std::uint32_t(_track_count) * category_count * class_count * mode_count * slot_count * track_record_size +
           mode_count * class_count * slot_count * all_tracks_record_size;
}

const HighScoreEntry& HighScores::entry(int mode, int track, int class_index, int category, int slot) const
{
    // at() checks only the slot and throws std::out_of_range for it; mode, track, class and
    // category are not checked.
    return _tables->track[mode][track][class_index][category].at(slot);
}

const HighScoreEntry& HighScores::all_tracks_entry(int mode, int class_index, int slot) const
{
    return _tables->all_tracks[mode][class_index].at(slot);
}

bool HighScores::submit(const std::string& name, const std::string& track, int mode, int class_index,
                        float race_time, float best_lap, float top_speed)
{
    // Cleared first, so a rejected result reports no record.
    _new_record = false;
    _record_mask = 0;
    // Written so that a NaN fails every test.
    bool accepted = race_time >= shortest_race_time && best_lap >= shortest_lap && top_speed >= lowest_top_speed &&
                    top_speed <= highest_top_speed;
    if (!accepted || mode < 0 || mode >= mode_count || class_index < 0 || class_index >= class_count)
        return false;
    int t = track_index(track);
    if (t < 0)
        return false;

    // The name is cut once and the same text goes into every list.
    std::string entry_name = table_name(name);
    auto& lists = _tables->track[mode][t][class_index];
    // Each list is offered the result independently, so a result can enter the best-lap list and
    // miss the race-time one. Per-track lists store track 0; only the all-tracks list records the
    // track index t.
    if (insert(lists[HighScores::best_lap], HighScores::best_lap, best_lap, entry_name, 0))
        _record_mask |= entered_best_lap;
    if (insert(lists[HighScores::race_time], HighScores::race_time, race_time, entry_name, 0))
        _record_mask |= entered_race_time;
    if (insert(lists[HighScores::top_speed], HighScores::top_speed, top_speed, entry_name, 0))
        _record_mask |= entered_top_speed;
    if (insert(_tables->all_tracks[mode][class_index], HighScores::top_speed, top_speed, entry_name, t))
        _record_mask |= entered_all_tracks;
    _new_record = _record_mask != 0;
    // If nothing was entered there is nothing to write, and that counts as success.
    return _new_record ? save() : true;
}

void HighScores::read_tables(vlx::Archive& archive, Tables& tables) const
{
    // The nesting order here must match write_tables: per-track records are name then value, and
    // all-tracks records are name, track, then value.
    for (auto& mode : tables.track)
        for (int t = 0; t < _track_count; ++t)
            for (auto& list_of_class : mode[t])
                for (List& list : list_of_class)
                    for (HighScoreEntry& entry : list) {
                        entry.name = get_name(archive);
                        entry.value = get_value(archive);
                    }
    for (auto& mode : tables.all_tracks)
        for (List& list : mode)
            for (HighScoreEntry& entry : list) {
                entry.name = get_name(archive);
                std::uint32_t offset = archive.position();
                archive.checked_read(&entry.track, sizeof entry.track);
                // Rejected here so that every loaded all-tracks index names a loaded track.
                if (entry.track < 0 || entry.track >= _track_count)
                    throw std::runtime_error("HighScores::load() track index " + std::to_string(entry.track) +
                                             " at offset " + std::to_string(offset) + " of '" + archive.name() +
                                             "'");
                entry.value = get_value(archive);
            }
}

bool HighScores::load()
{
    const vlx::UserFileCheck copy = vlx::check_user_file(file_path().c_str());
    if (copy.state == vlx::UserFileCheck::unreadable) {
        // Opened it would read as empty tables, which the next save would write over it.
        report_record_file("Quellarios: high-score file " + copy.path.substr(copy.path.rfind('/') + 1) +
                           " can't be read (" + copy.reason + "), to be kept aside before the tables are saved");
        _damaged_file = true;
        return false;
    }
    vlx::FileArchiveLocator locator(_common_dir);
    std::unique_ptr<vlx::Archive> archive = locator.find(_file_name);
    // A missing file is not marked damaged; the next save simply creates it.
    if (!archive)
        return false;
    try {
        // Reading into a copy means a failure midway leaves _tables untouched, and tracks beyond
        // _track_count keep the copy's values.
        auto tables = std::make_unique<Tables>(*_tables);
        read_tables(*archive, *tables);
        _tables = std::move(tables);
        return true;
    } catch (const std::runtime_error& error) {
        // The error goes to standard output as well as through report_record_file.
        std::cout << error.what() << std::endl;
        report_record_file(std::string("Quellarios: high-score file damaged, to be kept aside before the tables are "
                                       "saved: ") +
                           error.what());
        _damaged_file = true;
        return false;
    }
}

void HighScores::write_tables(vlx::Archive& archive) const
{
    // Writes _tables in the same order read_tables reads, sending the float values and int32 track
    // indices out as their raw bytes.
    for (const auto& mode : _tables->track)
        for (int t = 0; t < _track_count; ++t)
            for (const auto& list_of_class : mode[t])
                for (const List& list : list_of_class)
                    for (const HighScoreEntry& entry : list) {
                        put_name(archive, entry.name);
                        archive.checked_write(&entry.value, sizeof entry.value);
                    }
    for (const auto& mode : _tables->all_tracks)
        for (const List& list : mode)
            for (const HighScoreEntry& entry : list) {
                put_name(archive, entry.name);
                archive.checked_write(&entry.track, sizeof entry.track);
                archive.checked_write(&entry.value, sizeof entry.value);
            }
}

bool HighScores::save()
{
    std::string path = file_path();
    if (_damaged_file) {
        // One that can't be moved aside is kept from every write of this run.
        // The terminal heard of it at start: it hears the name it got.
        report_record_file("Quellarios: damaged high-score file " + set_aside_record_file(path));
        // Cleared so that later saves in this run do not set the file aside again.
        _damaged_file = false;
    }
    std::string failure;
    // replace_record_file gets write_tables as its writer and fills in failure when it cannot
    // finish.
    if (replace_record_file(
            path, [this](vlx::Archive& archive) { write_tables(archive); }, &failure))
        return true;
    report_record_file("Quellarios: the high scores could not be saved to " + _file_name + ": " + failure);
    return false;
}
