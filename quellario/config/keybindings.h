#pragma once
// The key-bindings file "Bindings.txt" and the default bindings: which object
// of which input device drives each of the game's 25 actions, and which
// device steers (yaw and pitch), how sensitively and whether pitch is
// inverted. The game context holds the steering settings for the run and
// turns the file into the input system's binding list when the input system
// is created; the controls menu changes the settings and rebuilds steering.
//
// The file is a configuration-language file: one variable of a record type
// per action, named by the action without its full stop ("yaw left"), with
// the members "Device Name", "Object Name" (strings), "type" (integer),
// "increase speed" and "decrease speed" (floats); and the plain variables
// "device name", "sensitivity" and "inverse".

#include <array>
#include <cstdint>
#include <string>

class ConfigDatabase;
class InputSystem;
struct Binding;

class KeyBindings {
public:
    // One action: its name as the file's paths begin with it, and its target.
    struct Action {
        const char* name;
        bool axis;           // target is an axis (else a button) of the input system
        std::int32_t target;
    };
    static constexpr int ACTION_COUNT = 25;
    static constexpr int AXIS_ACTIONS = 9;      // indices 0 to 8; 9 to 24 are buttons
    static constexpr int STEERING_ACTIONS = 4;  // yaw left, yaw right, pitch up, pitch down
    static const std::array<Action, ACTION_COUNT> actions;

    // Reads "<directory>Bindings.txt" (per-user copy first) and appends one
    // binding per action found on a present device, a default binding for
    // the others (or none when the default's device is missing too), sets the
    // steering settings and rebuilds steering. A per-user copy that fails is
    // kept aside as "Bindings.txt.damaged" and the shipped file read instead
    // (see settingsfile.h). Throws std::runtime_error "Cannot open
    // Bindings.txt" or the configuration store's error.
    void load_bindings(InputSystem& input, const std::string& directory);
    // Writes the input system's bindings and the steering settings into the
    // per-user "<directory>Bindings.txt", starting from the existing file so
    // that its declarations stay (a player's copy damaged since the start is
    // kept aside and the shipped file used, see settingsfile.h). Bindings no
    // action stands for (an axis driving a button, which only a file can
    // give) are left out. Returns false when nothing was written (also when
    // the player's copy could not be read nor moved aside at load); the log
    // and the standard error stream then say why.
    bool save_bindings(const InputSystem& input, const std::string& directory) const;

    // The same from and into a loaded database. read takes every value
    // before it changes anything: on an error the input system and the
    // steering settings are as they were.
    void read(const ConfigDatabase& database, InputSystem& input);
    void write(ConfigDatabase& database, const InputSystem& input) const;

    // Rewrites every yaw and pitch binding (types 0 and 1, targets 0 and 1)
    // for the steering device: arrow keys for a keyboard, its X and Y axes
    // otherwise, scaled by the sensitivity; inversion flips pitch only.
    void apply_steering_device(InputSystem& input) const;

    // Gives the binding (which holds its target, increase and decrease) the
    // default device, object and type for that target and appends it; appends
    // nothing when there is no default or its device is missing.
    static void add_binding(InputSystem& input, bool axis_action, std::int32_t target, Binding binding);

    std::int32_t _steering_device = 0;  // index in the input system's device list
    std::int32_t _sensitivity = 0;      // magnitude of the yaw and pitch speeds
    bool _inverse = false;              // pitch inverted

private:
    // The action a binding is saved under, or null when none stands for it.
    const char* action_for(const Binding& binding) const;
};
