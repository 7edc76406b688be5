#pragma once
// The game's one context: what nearly every part of the game needs and nobody
// else owns. The data folders and track names, the speeder catalogue and the
// pilot figure (owned), the options and the steering settings, the devices
// the game object opens (not owned), the pilot roster and the screenshot
// counter. It also serves as the SpeederContext, the narrow view the speeder,
// track and HUD code read.
//
// A member of the game object: built while the game object is built, so the
// options, the catalogue, the figure and the roster exist from then on; the
// device pointers are filled by the game object's start-up and stay valid
// until the context dies, which happens before the devices go. Everyone
// reaches it through Context::instance(). Fields are public data: other
// subsystems read and write them directly. Main thread only.

#include "quellario/base/datafolders.h"
#include "quellario/config/keybindings.h"
#include "quellario/config/options.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/singleton.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameWindow;
class InputSystem;
class Pilot;
class Skin;
class SpeederComponent;
class SpeederResourceDatabase;
struct Binding;

namespace vlx {
class RenderDevice;
class SoundDevice;
struct FrameTime;
}  // namespace vlx

class Context : public vlx::Singleton<Context>, public SpeederContext {
public:
    // Both bases are singletons: the context's own accessor is the one meant.
    using vlx::Singleton<Context>::instance;
    using vlx::Singleton<Context>::get;
    using vlx::Singleton<Context>::exists;
    using vlx::Singleton<Context>::hide;
    using vlx::Singleton<Context>::show;

    static constexpr std::size_t track_count = 7;
    static constexpr std::array<const char*, track_count> track_name_table{{
        "SKY TOWN",
        "ZENSOKU",
        "NOVOSIBIRSK SIBERIA",
        "THE BELIZE BRILLIANCE",
        "THE HOUSTON SEWERS",
        "GRAND CANYON",
        "SHARP REEF",
    }};

    // Registers, reads "Common\Options.txt", builds the catalogue and the
    // pilot figure, then reads the save file. Any step's error propagates
    // ("Context::load_options() - Could not find Options.txt", the store's,
    // the catalogue's); what was built is released and the instance
    // unregistered. A missing save file leaves the roster empty.
    Context();
    ~Context() override;

    // The first skin of the category (0 speeder, 1 pilot) named exactly so;
    // the category's first skin when none is; null for an empty category.
    Skin* find_skin(const std::string& name, std::int32_t category) const;
    // The first component of the kind (0 to 3) whose "model" property equals
    // the name; null when none does.
    SpeederComponent* find_component(std::int32_t kind, const std::string& model) const;

    // "Common\Options.txt": see Options. Saving does nothing when the file
    // cannot be opened.
    void load_options();
    void save_options();

    // "Common\Bindings.txt" into and from _input_system, which must be set
    // and hold its devices: see KeyBindings. load_bindings returns true or
    // throws.
    bool load_bindings();
    void save_bindings();
    void apply_steering_device();
    void add_binding(bool axis_action, std::int32_t target, const Binding& binding);

    // Texts and table lookups with the context's options filled in (see
    // textformat.h). The forms that write into out allocate nothing once out
    // has grown: the HUD calls them every frame.
    std::string format_speed(float speed, bool unit) const;
    void format_speed(std::string& out, float speed, bool unit) const;
    std::string format_time(double time, char separator, bool hundredths) const;
    void format_time(std::string& out, double time, char separator, bool hundredths) const;
    std::string format_time_compact(double time) const;
    std::string format_position(std::int32_t position) const;
    const char* detail_file() const;
    float difficulty_heat_factor() const;
    float difficulty_speed_factor() const;

    // "Savegames\quellarios.sav": the whole roster. A missing file loads
    // nothing; a damaged one changes nothing (logged, kept aside). The
    // current pilot index is kept naming a pilot (0 when there is none).
    // save_game is true only when the file was replaced: what a save
    // charges for is charged on true alone.
    void load_game();
    bool save_game();

    // Publishes the device to the context and to every sound clip; null
    // before the device goes.
    void set_sound_device(vlx::SoundDevice* device);

    // SpeederContext
    const Options& options() const override { return _options; }
    vlx::RenderDevice* render_device() const override { return _render_device; }
    const Pilot& pilot() const override { return *_pilot_model; }

    std::string _root;                                   // "" : the folders are relative
    std::array<std::string, data_folder_count> _directories;  // _root + data_folders[i]
    std::vector<std::string> _track_names;               // a track's index everywhere is its place here
    Options _options;                                    // the 23 options of "Options.txt"
    KeyBindings _bindings;                               // _steering_device, _sensitivity, _inverse
    vlx::RenderDevice* _render_device = nullptr;         // not owned
    InputSystem* _input_system = nullptr;                // not owned
    GameWindow* _window = nullptr;                       // not owned
    vlx::SoundDevice* _sound_device = nullptr;           // not owned; set through set_sound_device
    std::unique_ptr<SpeederResourceDatabase> _resource_database;  // the PilotCatalogue
    std::unique_ptr<Pilot> _pilot_model;                 // the figure every speeder copies
    std::vector<PilotRecord> _pilots;                    // the roster in save-file order
    std::int32_t _current_pilot = 0;                     // index into _pilots
    std::int32_t _screenshot_number = 0;                 // next "shot%.4d.tga"
    // The running race's frame time; set by the race while it runs and
    // cleared when it returns, null otherwise.
    vlx::FrameTime* _frame_time = nullptr;
};
