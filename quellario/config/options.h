#pragma once
// The 23 game options of "Options.txt", held by the game context for the
// length of a run. The file declares them as variables of the configuration
// language in the namespaces "Audio Options", "Video Options" and
// "Game Options"; every key must be present (the shipped file supplies the
// values a new installation starts with).
//
// A save loads the file again, sets the options the game owns and writes the
// whole file back into the per-user directory, so declarations the game does
// not know keep their text. "Video Options.Gamma" is read but never written.

#include <cstdint>
#include <string>

class ConfigDatabase;

class Options {
public:
    // Reads "<directory>Options.txt" (directory with its trailing backslash,
    // "Common\"): the per-user copy when there is one, else the shipped file;
    // a per-user copy that fails is kept aside as "Options.txt.damaged" and
    // the shipped file read instead (see settingsfile.h).
    // Throws std::runtime_error "Context::load_options() - Could not find
    // Options.txt", or the configuration store's error for a missing key or a
    // bad file; the fields are then unchanged.
    void load_options(const std::string& directory);

    // Writes the current values into the per-user "<directory>Options.txt"
    // through a temporary file, starting from the file as load_options reads
    // it: a player's copy damaged since the start (or a key missing) is kept
    // aside and the shipped file used. Returns false when nothing was
    // written (no file to start from, a player's copy that could be neither
    // read nor moved aside, or the write failed); the log and the standard
    // error stream then say why. Throws nothing of the store's.
    bool save_options(const std::string& directory) const;

    // The keys in their order, from and into a loaded database. read takes
    // every value before it changes a field, clamps the gamma to 0.5..6.0 and
    // the table indices (difficulty, level of detail) to their tables.
    void read(const ConfigDatabase& database);
    void write(ConfigDatabase& database) const;

    std::int32_t _audio_quality = 0;
    std::int32_t _music_volume = 1;  // nonzero: music on
    std::int32_t _effects_volume = 0;
    std::int32_t _environmental_audio = 0;
    std::int32_t _engine_sound = 0;  // 0 none, 1 the player's speeder, 2 every speeder
    std::int32_t _race_events = 0;
    bool _silence = false;
    std::int32_t _level_of_detail = 0;  // 0 to 2, higher is more detail
    bool _chrome = false;
    bool _particles = false;
    bool _scenes = false;
    bool _animated_textures = false;
    bool _mip_mapping = false;
    std::int32_t _texture_detail = 0;  // 0 highest to 4 lowest
    std::int32_t _speeder_detail = 0;
    std::int32_t _view_depth = 0;
    float _hud_hue = 0.0f;      // degrees, 0 to below 360
    float _hud_opacity = 0.0f;  // 0 to 1
    float _gamma = 0.0f;        // 0.5 to 6.0
    std::int32_t _difficulty = 0;  // 0 rookie, 1 pro, 2 the top class
    bool _use_mph = false;
    bool _force_skins = false;
    bool _shake_camera = false;
};
