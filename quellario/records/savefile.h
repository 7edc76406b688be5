#pragma once
// The save file "quellarios.sav": the whole pilot roster, written whole and
// read whole. Little-endian, no header: a uint32 count, then the records of
// PilotRecord::write back to back. Bytes after the last record are ignored.
//
// Saving replaces the file through a temporary file, so a crash or a full
// disk never leaves half a roster behind. Loading reads through an archive
// bounded by the file's size and checks every count, name length and
// championship field; a damaged file changes nothing in memory and is kept
// aside as "quellarios.sav.damaged" before a later save could overwrite it.
// So is an empty file (the game writes at least the count) and one that
// can't be read at all (no permission, a directory or a device in its
// place); one that can't be moved aside is not written in this run. A file
// naming a fitted part or a skin the catalogue doesn't know loads, those
// read as none (the first skin), and is copied aside first, as the next
// save writes them so. Main thread only; needs the PilotCatalogue.

#include "quellario/records/pilotrecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vlx {
class Archive;
}

constexpr const char* save_file_directory = "Savegames\\";
constexpr const char* save_file_name = "quellarios.sav";

// Named maxima a record read from a file must respect.
constexpr std::size_t max_pilot_name_length = 63;  // the game's names have at most 8
constexpr std::size_t max_model_name_length = 255; // component and skin names
constexpr std::uint32_t max_owned_models = 256;    // per component kind
// The fewest bytes a stored record can take: empty names, no owned models.
constexpr std::uint32_t min_record_size = 1 + 249 + component_kind_count * 5 + 2 + 8;

// The count and every record, at the archive's position.
void write_roster(vlx::Archive& archive, const std::vector<PilotRecord>& pilots);

// Reads a count and that many records. Records kept from pilots keep their
// last race results; missing ones start as copies of a new PilotRecord and
// surplus ones go. An empty archive is an empty roster. On a damaged roster
// throws std::runtime_error or std::range_error and pilots is unchanged.
// Fitted parts and skins the catalogue doesn't know are added to unknown,
// when given, each as "pilot NOVA: engine \"OX IJ\"".
void read_roster(vlx::Archive& archive, std::vector<PilotRecord>& pilots,
                 std::vector<std::string>* unknown = nullptr);

// Writes the roster to the save file; true only when the file was replaced.
// A caller that charges for a save charges nothing on false. A failure is
// reported to the log and the standard error stream, with its reason.
bool save_roster(const std::vector<PilotRecord>& pilots);

enum class RosterLoad {
    loaded,   // pilots holds the file's roster
    missing,  // no save file: pilots unchanged
    damaged,  // pilots unchanged; the reason went to the log and the standard
              // error stream, and the file was kept aside (or kept from writing)
};
// A load that found names the catalogue doesn't know is loaded; the log
// and the standard error stream name them and the copy.

// Reads the save file into pilots, then makes current_pilot name a pilot
// (checked_pilot_index) whatever the outcome.
RosterLoad load_roster(std::vector<PilotRecord>& pilots, std::int32_t& current_pilot);

// index when it names one of count pilots, otherwise 0.
std::int32_t checked_pilot_index(std::int32_t index, std::size_t count);

// Removes the current pilot (nothing when the index names none), then makes
// the pilot before it current, or the first one when the first was erased;
// with no pilot left the index stays 0.
void erase_current_pilot(std::vector<PilotRecord>& pilots, std::int32_t& current_pilot);
