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
// std::exception or the file can't be written.
bool replace_record_file(const std::string& name, const std::function<void(vlx::Archive&)>& fill);

// Renames a damaged per-user file to name + ".damaged" (replacing an older
// copy of that name) so that the next save does not destroy what the player
// might still recover. False when there is no such per-user file or the
// rename fails.
bool keep_damaged_record_file(const std::string& name);
