#pragma once
// Writing and keeping the player's record files (the save file, the
// high-score tables) in the per-user directory. Names are relative to the
// game's directories with backslash separators ("Savegames\quellarios.sav").
// Main thread only.

#include <functional>
#include <string>

namespace vlx {
class Archive;
}

// Writes the per-user file whole or not at all: fill writes the content into
// a growable archive over memory, then the bytes go to a temporary file in
// the same directory (mode 0600), which is synced and renamed over the old
// file. False, with the old file untouched, when fill throws a
// std::exception or the file can't be written (also when it was kept from
// writing, see set_aside_record_file); failure, when given, then says why.
bool replace_record_file(const std::string& name, const std::function<void(vlx::Archive&)>& fill,
                         std::string* failure = nullptr);

// Sets aside a per-user file that could not be read (damaged, or
// unreadable as vlx::check_user_file tells), before a later save could
// write over it: renamed to its name + ".damaged" (or ".damaged.1", ...,
// where an older copy has that name: vlx::set_aside_user_file), or, when
// that fails, kept from being written for the rest of the run
// (nxq_keep_user_file). Answers what became of it, for the log: "kept as
// quellarios.sav.damaged" (the name it got), "not moved aside (<reason>) and not
// written in this run", or "left where it is" when there is no per-user
// file of that name.
std::string set_aside_record_file(const std::string& name);

// Copies a per-user file the game read but could not take whole (a name it
// no longer knows, which its next save would write as none) to the first
// free name of those damage is kept under (name + ".damaged", then
// ".damaged.1" and on), never over an earlier copy; the file itself stays
// for the game. When no copy can be made the file is kept from being
// written for the rest of the run (nxq_keep_user_file). Answers what became
// of it, for the log: "copied to quellarios.sav.damaged" or "could not
// be copied aside (<reason>) and is not written in this run".
constexpr int max_record_copies = 100;
std::string copy_aside_record_file(const std::string& name);

// A record file's trouble the player must hear of (a roster or tables lost
// at start, a save that failed): the line goes to the log and, as the
// game's other start-up errors do, to the standard error stream.
void report_record_file(const std::string& line);
