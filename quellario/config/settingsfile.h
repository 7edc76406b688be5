#pragma once
// Reading one of the game's settings files ("Options.txt", "Bindings.txt"):
// the player's copy in the per-user directory when there is one, else the
// shipped file. A player's copy that cannot be read whole (a damaged text,
// a key missing, a file that can't be opened, a directory or a device in its
// place) must neither keep the game from starting nor be lost to the next
// save, which starts from whatever was read: it is renamed to
// "<file>.damaged", the reason goes to the log and the standard error
// stream, and the shipped file is read instead. When it can't be renamed,
// the shipped file is read all the same and the name is not written again
// in this run (the log says so). Saving reads the file again the same way:
// a copy damaged while the game runs is set aside then, not fatal. Main
// thread only.

#include <cstdint>
#include <functional>
#include <string>

class ConfigDatabase;

// A larger file is damaged: the game's settings files are a few kilobytes.
constexpr std::uint32_t max_settings_file_size = 1024 * 1024;

// directory as the game names its folders, with the trailing backslash
// ("Common\"). read must take every value before it changes anything, so
// that a failed read leaves its object as it was for the second attempt.
// Throws std::runtime_error(missing_message) when no copy exists, and the
// shipped file's own error when that fails too.
void load_settings_file(const std::string& directory, const char* file, const char* missing_message,
                        const std::function<void(const ConfigDatabase&)>& read);

// Writes the per-user "<directory><file>" through a temporary file: read as
// load_settings_file reads it (a player's copy that fails is set aside and
// the shipped file read instead), then write sets the game's values into
// that database (throwing, for a key the file lacks, counts as the file's
// damage). False when nothing was written (no file to start from, a
// player's copy kept from writing, a failed write); what failed, naming
// what ("the options") and the file, then goes to the log and the standard
// error stream. Throws nothing the store throws.
bool save_settings_file(const std::string& directory, const char* file, const char* what,
                        const std::function<void(ConfigDatabase&)>& write);
