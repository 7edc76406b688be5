/*
 * Maps each option field to a dotted path in the configuration store through a table of member
 * pointers, so reading and writing walk one list in one order. read fills a copy of the object
 * from a loaded ConfigDatabase, clamps gamma, difficulty and level of detail, and only then
 * assigns the copy back. write sets every key except the gamma. load_options and save_options hand
 * these two methods to the settings-file helpers, which choose between the player's copy and the
 * shipped file.
 */
#include "quellario/config/options.h"

#include "quellario/config/configdatabase.h"
#include "quellario/config/settingsfile.h"
#include "quellario/config/textformat.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Only the bare name: the settings-file helpers join it to the directory they are given.
const char OPTIONS_FILE[] = "Options.txt";

// The keys in the order they are read and written.
enum class Kind { INTEGER, SWITCH, FLOAT, GAMMA };

// One row of the table. Kind decides which of the three member pointers is set; the factories
// below leave the other two null.
struct Key {
    const char* path;
    Kind kind;
    std::int32_t Options::*integer;
    bool Options::*flag;
    float Options::*real;
};

constexpr Key integer_key(const char* path, std::int32_t Options::*field)
{
    return {path, Kind::INTEGER, field, nullptr, nullptr};
}
constexpr Key switch_key(const char* path, bool Options::*field) { return {path, Kind::SWITCH, nullptr, field, nullptr}; }
// Gamma is stored as a float but gets its own kind, so that read treats it like any float while
// write can skip it.
constexpr Key float_key(const char* path, float Options::*field, Kind kind = Kind::FLOAT)
{
    return {path, kind, nullptr, nullptr, field};
}

const Key keys[] = {
    integer_key("Audio Options.Quality", &Options::_audio_quality),
    integer_key("Audio Options.Music Volume", &Options::_music_volume),
    integer_key("Audio Options.Effects Volume", &Options::_effects_volume),
    integer_key("Audio Options.Environmental Audio", &Options::_environmental_audio),
    integer_key("Audio Options.Engine Sound", &Options::_engine_sound),
    integer_key("Audio Options.Race Events", &Options::_race_events),
    switch_key("Audio Options.Silence", &Options::_silence),
    integer_key("Video Options.Level of Detail", &Options::_level_of_detail),
    switch_key("Video Options.Chrome", &Options::_chrome),
    switch_key("Video Options.Particles", &Options::_particles),
    switch_key("Video Options.Scenes", &Options::_scenes),
    switch_key("Video Options.Animated Textures", &Options::_animated_textures),
    switch_key("Video Options.MIP Mapping", &Options::_mip_mapping),
    integer_key("Video Options.Texture Detail", &Options::_texture_detail),
    integer_key("Video Options.Speeder Detail", &Options::_speeder_detail),
    integer_key("Video Options.View Depth", &Options::_view_depth),
    float_key("Video Options.HUD Hue", &Options::_hud_hue),
    float_key("Video Options.HUD Opacity", &Options::_hud_opacity),
    float_key("Video Options.Gamma", &Options::_gamma, Kind::GAMMA),
    integer_key("Game Options.Difficulty", &Options::_difficulty),
    switch_key("Game Options.Use MPH", &Options::_use_mph),
    switch_key("Game Options.Force Skins", &Options::_force_skins),
    switch_key("Game Options.Shake Camera", &Options::_shake_camera),
};
// Adding or removing a row without changing this count stops the build.
static_assert(sizeof keys / sizeof keys[0] == 23, "Options.txt holds 23 options");

}  // namespace

void Options::read(const ConfigDatabase& database)
{
    Options read_values = *this;  // every key first: a failure changes nothing
    for (const Key& key : keys) {
        // Declared inside the loop, so each switch key starts from 0.
        std::int32_t integer = 0;
        switch (key.kind) {
        case Kind::INTEGER:
            database.get_integer(key.path, read_values.*key.integer);
            break;
        case Kind::SWITCH:
            database.get_integer(key.path, integer);
            // Any nonzero stored value reads as true, so 2 becomes true; write then stores it back
            // as 1.
            read_values.*key.flag = integer != 0;
            break;
        case Kind::FLOAT:
        case Kind::GAMMA:
            database.get_float(key.path, read_values.*key.real);
            break;
        }
    }
    float& gamma = read_values._gamma;
    // A file value of 0.2 becomes 0.5 here, and 7.0 becomes 6.0 on the next check.
    if (!(gamma >= 0.5f))  // NaN too
        gamma = 0.5f;
    if (gamma > 6.0f)
        gamma = 6.0f;
    // These index tables: a hand-edited file must not reach past them.
    read_values._difficulty = std::clamp(read_values._difficulty, 0, DIFFICULTY_COUNT - 1);
    // With three entries in each table, a difficulty of 5 becomes 2 and a level of detail of -3
    // becomes 0.
    read_values._level_of_detail = std::clamp(read_values._level_of_detail, 0, DETAIL_LEVEL_COUNT - 1);
    *this = read_values;
}

void Options::write(ConfigDatabase& database) const
{
    for (const Key& key : keys) {
        switch (key.kind) {
        case Kind::INTEGER:
            database.set_integer(key.path, this->*key.integer);
            break;
        case Kind::SWITCH:
            // Switches are stored as the integers 1 and 0, the same form read accepts.
            database.set_integer(key.path, this->*key.flag ? 1 : 0);
            break;
        case Kind::FLOAT:
            database.set_float(key.path, this->*key.real);
            break;
        case Kind::GAMMA:  // nothing in the game changes it: the file keeps its own
            break;
        }
    }
}

void Options::load_options(const std::string& directory)
{
    // The lambda captures this, so read fills these fields. If any key throws, the helper may
    // retry with the shipped file. Because read assigns only at its end, the first attempt leaves
    // nothing half-changed.
    load_settings_file(directory, OPTIONS_FILE, "Context::load_options() - Could not find Options.txt",
                       [this](const ConfigDatabase& database) { read(database); });
}

bool Options::save_options(const std::string& directory) const
{
    // "the options" names what failed in the helper's log line. The helper's bool is returned as
    // is.
    return save_settings_file(directory, OPTIONS_FILE, "the options",
                              [this](ConfigDatabase& database) { write(database); });
}
