#pragma once
// "display_settings.txt": a small INI file in the per-user directory, shared
// with quellarios-config. There is no lasting object: every read loads the
// whole file and looks one value up, every write loads, changes one value and
// replaces the whole file. Main thread only (the returned texts live in static
// buffers that the next call overwrites). A null section means "Default".

#include <cstdint>

namespace DisplaySettings {

inline constexpr const char* file_name = "display_settings.txt";

// The value copied into a shared 1024-byte buffer, or the default when the
// file, the section or the key is missing.
const char* get_string(const char* section, const char* key, const char* fallback);

// The value converted with strtol in base 10, or the default when missing.
int32_t get_int(const char* section, const char* key, int32_t fallback);

// Sets one value (null removes the key) and rewrites the file. Returns false
// when the file could not be written; the old file then stays as it was.
bool set_string(const char* section, const char* key, const char* value);

// The value written with "%u".
bool set_int(const char* section, const char* key, int32_t value);

}  // namespace DisplaySettings
