/*
 * Builds the game's single context. The constructor registers a high-score setup source, derives
 * every data folder path, then loads the options, catalogue, pilot figure, track names and roster
 * in the order their dependencies need; the destructor releases them in reverse. Lookups search
 * the catalogue, and the text and table helpers forward to textformat with the context's own
 * options filled in. Binding calls go through _input_system: load_bindings asserts that it is set,
 * while the others do nothing without it.
 */
#include "quellario/context/context.h"

#include "quellario/base/soundclip.h"
#include "quellario/config/textformat.h"
#include "quellario/input/inputsystem.h"
#include "quellario/records/highscores.h"
#include "quellario/records/savefile.h"
#include "quellario/speeder/pilot.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "vexlor/assertion.h"

namespace {

// Read on the high-score tables' first use, by then from the live context.
HighScores::Setup context_high_scores_setup()
{
    Context& context = Context::instance();
    // The unit lambda checks exists() and reads the option on every call, so a later change of
    // unit shows up in the high-score tables, and a context that is gone reads as kilometres.
    return HighScores::Setup{context._track_names, context._directories[folder_common],
                             [] { return Context::exists() && Context::instance()._options._use_mph; }};
}

}  // namespace

Context::Context()
{
    HighScores::set_setup_source(context_high_scores_setup);
    // Each folder is the root followed by its folder name; with an empty _root the paths stay
    // relative.
    for (std::size_t i = 0; i < _directories.size(); ++i)
        _directories[i] = _root + data_folders[i];

    // The catalogue reads _mip_mapping, so the options come first; the
    // default pilot records of the save file take the catalogue's first
    // skins, so the roster comes last.
    load_options();
    _resource_database = std::make_unique<SpeederResourceDatabase>();
    _pilot_model = std::make_unique<Pilot>(_directories[folder_pilot], "pilot");
    // Copied from the fixed table, so a track's index here matches its place in track_name_table.
    _track_names.assign(track_name_table.begin(), track_name_table.end());
    load_game();
}

Context::~Context()
{
    // The records point into the catalogue and the speeders' figures were
    // copied from the model: roster, model, catalogue, in that order.
    _pilots.clear();
    _pilot_model.reset();
    _resource_database.reset();
}

Skin* Context::find_skin(const std::string& name, std::int32_t category) const
{
    // Only categories 0 and 1 exist; any other value gets null rather than reaching the catalogue.
    if (category != speeder_skins && category != pilot_skins)
        return nullptr;
    const std::vector<Skin*>& skins = _resource_database->skins(category);
    for (Skin* skin : skins)
        if (_resource_database->skin_name(*skin) == name)
            return skin;
    // A name the catalogue lacks still yields a skin, the category's first. Null comes back only
    // when the category has no skins.
    return skins.empty() ? nullptr : skins.front();
}

SpeederComponent* Context::find_component(std::int32_t kind, const std::string& model) const
{
    // Checked before the cast to ComponentKind, so an out-of-range kind never indexes the
    // catalogue.
    if (kind < 0 || kind >= component_kind_count)
        return nullptr;
    for (SpeederComponent* component : _resource_database->components(ComponentKind(kind)))
        if (_resource_database->component_model(*component) == model)
            return component;
    return nullptr;
}

void Context::load_options() { _options.load_options(_directories[folder_common]); }

// The bool from Options::save_options is not passed on. A failed save shows only in the helpers'
// log and error-stream report.
void Context::save_options() { _options.save_options(_directories[folder_common]); }

bool Context::load_bindings()
{
    // Unlike the other binding calls, loading treats a missing input system as a broken
    // precondition rather than a no-op.
    VLX_ASSERT(_input_system, "_input_system != 0");
    _bindings.load_bindings(*_input_system, _directories[folder_common]);
    return true;
}

void Context::save_bindings()
{
    if (_input_system)
        _bindings.save_bindings(*_input_system, _directories[folder_common]);
}

void Context::apply_steering_device()
{
    if (_input_system)
        _bindings.apply_steering_device(*_input_system);
}

void Context::add_binding(bool axis_action, std::int32_t target, const Binding& binding)
{
    if (_input_system)
        KeyBindings::add_binding(*_input_system, axis_action, target, binding);
}

std::string Context::format_speed(float speed, bool unit) const
{
    // The unit follows the option at the moment of the call, so a change in the options menu
    // applies to the next frame's text.
    return ::format_speed(speed, unit, _options._use_mph);
}

void Context::format_speed(std::string& out, float speed, bool unit) const
{
    ::format_speed(out, speed, unit, _options._use_mph);
}

std::string Context::format_time(double time, char separator, bool hundredths) const
{
    return ::format_time(time, separator, hundredths);
}

void Context::format_time(std::string& out, double time, char separator, bool hundredths) const
{
    ::format_time(out, time, separator, hundredths);
}

std::string Context::format_time_compact(double time) const { return ::format_time_compact(time); }

std::string Context::format_position(std::int32_t position) const { return ::format_position(position); }

// An out-of-range level of detail is clamped by the lookup, so a value of 7 gives the last file.
const char* Context::detail_file() const { return ::detail_file(_options._level_of_detail); }

float Context::difficulty_heat_factor() const { return ::difficulty_heat_factor(_options._difficulty); }

float Context::difficulty_speed_factor() const { return ::difficulty_speed_factor(_options._difficulty); }

// Fills both the roster and the current pilot index.
void Context::load_game() { load_roster(_pilots, _current_pilot); }

bool Context::save_game() { return save_roster(_pilots); }

void Context::set_sound_device(vlx::SoundDevice* device)
{
    _sound_device = device;
    // The context and every sound clip get the same pointer, so clearing it here before the device
    // goes clears both.
    SoundClip::set_sound_device(device);
}
