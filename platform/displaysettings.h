#pragma once
// "display_settings.txt": a small INI file in the per-user directory, shared
// with quellarios-config. There is no lasting object: every read loads the
// file and looks one value up, every write loads, changes one value and
// replaces the whole file. Main thread only (the returned texts live in static
// buffers that the next call overwrites). A null section means "Default".
//
// A load is bounded: the file is a few lines, so one that is larger than
// max_file_bytes, holds a NUL byte, is no regular file (a directory, a device,
// a pipe) or exists but can't be opened or read is damaged. A damaged file
// reads as missing and is never written over.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DisplaySettings {

inline constexpr const char* file_name = "display_settings.txt";
inline constexpr const char* damaged_suffix = ".damaged";
inline constexpr std::size_t max_file_bytes = 16384;

// The sizes a stored display size must lie within: the menus are laid out
// for no less than 640 by 480, and no display offers a side longer than
// 16384 pixels (nor can OpenGL draw one).
inline constexpr int32_t smallest_width = 640;
inline constexpr int32_t smallest_height = 480;
inline constexpr int32_t largest_side = 16384;

enum class FileState { loaded, missing, damaged };

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;  // key, value in file order
};

// The file as one bounded read found it. The per-user copy is read when it
// exists; only when it does not is the data directory's (and the rest of the
// redirection's list) read, so a player's copy that can't be read never
// hides behind the shipped one.
class Snapshot {
public:
    static Snapshot read();

    FileState state() const { return _state; }
    // The damaged file is the per-user copy (not the shipped one).
    bool players_copy() const { return _players_copy; }
    // The file read or found damaged; empty when missing.
    const std::string& path() const { return _path; }
    // Why the file is damaged, as a phrase after its path ("is a directory").
    const std::string& reason() const { return _reason; }
    // Sections in file order, names that repeat kept apart; empty unless loaded.
    const std::vector<Section>& sections() const { return _sections; }

    // The first value of the key in the sections of that name, in file order.
    std::optional<std::string> value(const char* section, const char* key) const;
    // The value as get_int converts it, or the default when missing.
    int32_t get_int(const char* section, const char* key, int32_t fallback) const;

private:
    FileState _state = FileState::missing;
    bool _players_copy = false;
    std::string _path;
    std::string _reason;
    std::vector<Section> _sections;
};

// Why a display size can't be used, as a phrase ("is narrower than the 640
// pixels the menus need"); empty when it lies within the limits above.
std::string size_problem(int32_t width, int32_t height);

// Renames the per-user file to file_name + damaged_suffix, or, where an
// older copy has that name, to the first free one of ".damaged.1", ... (see
// nxq_set_aside_file). Returns true with the file name it got in kept
// ("display_settings.txt.damaged.1"), or false with the reason in error.
bool set_aside(std::string& kept, std::string& error);

// The value copied into a shared 1024-byte buffer, or the default when the
// file, the section or the key is missing (or the file damaged).
const char* get_string(const char* section, const char* key, const char* fallback);

// The value converted with strtol in base 10, or the default when missing.
int32_t get_int(const char* section, const char* key, int32_t fallback);

// Sets one value (null removes the key) and rewrites the file. Returns false
// when the file could not be written, and without writing when the per-user
// file is damaged; the old file then stays as it was.
bool set_string(const char* section, const char* key, const char* value);

// The value written with "%u".
bool set_int(const char* section, const char* key, int32_t value);

}  // namespace DisplaySettings
