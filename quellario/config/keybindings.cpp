/*
 * Reads the bindings file into the input system's binding list and writes that list back.
 * load_bindings hands read to load_settings_file, which supplies a loaded database. read takes
 * every action's values into a table before it touches the input system. It then appends bindings:
 * as read where a device matched, as read for the steering rows, and from the defaults otherwise.
 * Last it picks the steering device and calls apply_steering_device, which rewrites yaw and pitch
 * bindings in place. write goes the other way, naming each binding's action through action_for and
 * setting that action's members in the database.
 */
#include "quellario/config/keybindings.h"

#include "quellario/config/configdatabase.h"
#include "quellario/config/settingsfile.h"
#include "quellario/input/inputsystem.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The error text passed with it in load_bindings also spells out this name, so a rename must
// change both.
const char BINDINGS_FILE[] = "Bindings.txt";

// SDL 1.2 key symbols of the default and steering keys.
constexpr std::int32_t KEY_BACKSPACE = 8;
constexpr std::int32_t KEY_ESCAPE = 27;
constexpr std::int32_t KEY_SPACE = 32;
constexpr std::int32_t KEY_UP = 273;
constexpr std::int32_t KEY_DOWN = 274;
constexpr std::int32_t KEY_RIGHT = 275;
constexpr std::int32_t KEY_LEFT = 276;
constexpr std::int32_t KEY_F5 = 286;
constexpr std::int32_t KEY_F8 = 289;
constexpr std::int32_t KEY_F9 = 290;
constexpr std::int32_t KEY_F10 = 291;
constexpr std::int32_t KEY_F11 = 292;
constexpr std::int32_t KEY_F12 = 293;

// These are button indices on a mouse device, not key symbols; first_device_of decides which mouse
// they refer to.
constexpr std::int32_t MOUSE_LEFT = 0;
constexpr std::int32_t MOUSE_MIDDLE = 1;

enum class DefaultDevice { NONE, KEYBOARD, MOUSE };

// The default of a button action, by target. The wireframe switch takes F8:
// "w" already strafes right.
struct ButtonDefault {
    DefaultDevice device;
    std::int32_t object;
};
constexpr std::array<ButtonDefault, 16> button_defaults = {{
    {DefaultDevice::KEYBOARD, KEY_SPACE},   // 0 booster
    {DefaultDevice::MOUSE, MOUSE_MIDDLE},   // 1 attach
    {DefaultDevice::KEYBOARD, 's'},         // 2 cooler
    {DefaultDevice::KEYBOARD, KEY_ESCAPE},  // 3 escape
    {DefaultDevice::KEYBOARD, '1'},         // 4 camera 1
    {DefaultDevice::KEYBOARD, '2'},         // 5 camera 2
    {DefaultDevice::KEYBOARD, '3'},         // 6 camera 3
    {DefaultDevice::KEYBOARD, '4'},         // 7 camera 4
    {DefaultDevice::KEYBOARD, KEY_BACKSPACE},  // 8 next speeder
    {DefaultDevice::KEYBOARD, KEY_F12},     // 9 hue up
    {DefaultDevice::KEYBOARD, KEY_F11},     // 10 hue down
    {DefaultDevice::KEYBOARD, KEY_F10},     // 11 opacity up
    {DefaultDevice::KEYBOARD, KEY_F9},      // 12 opacity down
    {DefaultDevice::KEYBOARD, KEY_F5},      // 13 screenshot
    {DefaultDevice::KEYBOARD, '5'},         // 14 nose cone
    {DefaultDevice::KEYBOARD, KEY_F8},      // 15 wireframe
}};

// Returns -1 when no device has the type; add_binding then appends nothing, and read falls back to
// device 0.
int first_device_of(const InputSystem& input, std::int32_t type_id)
{
    for (int i = 0; i < input.device_count(); ++i)
        if (input.device(i).is_a(type_id))
            return i;
    return -1;
}

// Action names end in a full stop, so "yaw left." and "type" join into the dotted path "yaw
// left.type".
std::string path(const char* action, const char* member) { return std::string(action) + member; }

// The object of the device with this name among the kind the binding's type
// reads: a type read from a file may name a button as an axis, and its index
// must never be taken for the other kind's.
bool find_object(const InputDevice& device, const std::string& name, std::int32_t type, std::int32_t& object)
{
    // A type that reads neither axes nor buttons finds nothing, so read leaves the action to its
    // default or to the steering rebuild.
    if (Binding::reads_axis(type)) {
        for (int axis = 0; axis < device.axis_count(); ++axis)
            if (device.axis_name(axis) == name) {
                object = axis;
                return true;
            }
    } else if (Binding::reads_button(type)) {
        for (int button = 0; button < device.button_count(); ++button)
            if (device.button_name(button) == name) {
                object = button;
                return true;
            }
    }
    return false;
}

}  // namespace

// The order fixes each action's index: the first AXIS_ACTIONS entries are axis actions and the
// first STEERING_ACTIONS are steering, ranges that read relies on. Paired actions such as yaw left
// and right share one target and differ only in the sign of their speeds.
const std::array<KeyBindings::Action, KeyBindings::ACTION_COUNT> KeyBindings::actions = {{
    {"yaw left.", true, 0},          {"yaw right.", true, 0},      {"pitch up.", true, 1},
    {"pitch down.", true, 1},        {"roll left.", true, 2},      {"roll right.", true, 2},
    {"strafe left.", true, 3},       {"strafe right.", true, 3},   {"thrust.", true, 4},
    {"booster.", false, 0},          {"attach.", false, 1},        {"cooler.", false, 2},
    {"escape.", false, 3},           {"cam1.", false, 4},          {"cam2.", false, 5},
    {"cam3.", false, 6},             {"cam4.", false, 7},          {"nosecone.", false, 14},
    {"next speeder.", false, 8},     {"hud hue up.", false, 9},    {"hud hue down.", false, 10},
    {"hud opacity up.", false, 11},  {"hud opacity down.", false, 12}, {"screenshot.", false, 13},
    {"wireframe.", false, 15},
}};

void KeyBindings::load_bindings(InputSystem& input, const std::string& directory)
{
    load_settings_file(directory, BINDINGS_FILE, "Cannot open Bindings.txt",
                       [this, &input](const ConfigDatabase& database) { read(database, input); });
}

void KeyBindings::read(const ConfigDatabase& database, InputSystem& input)
{
    // Every value first: a file that fails half-way must leave the input
    // system without half its bindings, so that the shipped file can follow.
    struct Read {
        Binding binding;
        bool found = false;
    };
    std::array<Read, ACTION_COUNT> rows;
    for (int index = 0; index < ACTION_COUNT; ++index) {
        const Action& action = actions[static_cast<std::size_t>(index)];
        Read& row = rows[static_cast<std::size_t>(index)];
        std::string device_name;
        database.get_string(path(action.name, "Device Name"), device_name);
        database.get_integer(path(action.name, "type"), row.binding.type);
        std::string object_name;
        bool object_read = false;
        // A second device of the same name (two pads of one model) may supply the object.
        for (int device = 0; device < input.device_count() && !row.found; ++device) {
            if (input.device(device).name() != device_name)
                continue;
            if (!object_read) {
                database.get_string(path(action.name, "Object Name"), object_name);
                object_read = true;
            }
            row.found = find_object(input.device(device), object_name, row.binding.type, row.binding.object);
            if (row.found)
                row.binding.device = device;
        }
        // Speeds and target are kept even when no device matched, because add_binding picks the
        // roll and strafe keys from the sign of increase.
        database.get_float(path(action.name, "increase speed"), row.binding.increase);
        database.get_float(path(action.name, "decrease speed"), row.binding.decrease);
        row.binding.target = action.target;
    }
    std::string steering;
    database.get_string("device name", steering);
    std::int32_t sensitivity = 0;
    std::int32_t inverse = 0;
    database.get_integer("sensitivity", sensitivity);
    database.get_integer("inverse", inverse);

    for (int index = 0; index < ACTION_COUNT; ++index) {
        const Read& row = rows[static_cast<std::size_t>(index)];
        // Steering rows go in whether found or not, so the rebuild below can give them the
        // steering device. add_binding has no default for axis targets 0 and 1 in any case.
        if (row.found || index < STEERING_ACTIONS)
            input.add_binding(row.binding);  // steering is bound by the rebuild below
        else
            add_binding(input, index < AXIS_ACTIONS, actions[static_cast<std::size_t>(index)].target, row.binding);
    }
    // The device is matched by name first, then the first mouse. With no mouse, first_device_of
    // gives -1 and max turns it into 0.
    _steering_device = -1;
    for (int device = 0; device < input.device_count() && _steering_device < 0; ++device)
        if (input.device(device).name() == steering)
            _steering_device = device;
    if (_steering_device < 0)
        _steering_device = std::max(0, first_device_of(input, MouseInputDevice::type_id));
    // The members change only here, after every database read has returned, so an exception thrown
    // by a read leaves them as they were.
    _sensitivity = sensitivity;
    _inverse = inverse != 0;
    apply_steering_device(input);
}

void KeyBindings::add_binding(InputSystem& input, bool axis_action, std::int32_t target, Binding binding)
{
    DefaultDevice device = DefaultDevice::NONE;
    if (axis_action) {
        binding.type = Binding::button_to_axis;
        switch (target) {
        case 2:  // roll
            device = DefaultDevice::KEYBOARD;
            // For example, increase 2.0 gives 'd', while 0 or -2.0 gives 'f'. This lets the two
            // actions that share a target get different keys.
            binding.object = binding.increase > 0 ? 'd' : 'f';
            break;
        case 3:  // strafe
            device = DefaultDevice::KEYBOARD;
            binding.object = binding.increase > 0 ? 'w' : 'e';
            break;
        case 4:  // thrust
            device = DefaultDevice::MOUSE;
            binding.object = MOUSE_LEFT;
            break;
        // Yaw and pitch (targets 0 and 1) have no default here. The device stays NONE and nothing
        // is appended.
        default:
            break;
        }
    } else if (target >= 0 && target < static_cast<std::int32_t>(button_defaults.size())) {
        const ButtonDefault& row = button_defaults[static_cast<std::size_t>(target)];
        binding.type = Binding::button_to_button;
        device = row.device;
        binding.object = row.object;
    }
    if (device == DefaultDevice::NONE)
        return;
    // The default goes to the first device of its type, which need not be the device the file
    // named.
    int index = first_device_of(input, device == DefaultDevice::KEYBOARD ? KeyboardInputDevice::type_id
                                                                          : MouseInputDevice::type_id);
    if (index < 0)
        return;
    binding.device = index;
    input.add_binding(binding);
}

void KeyBindings::apply_steering_device(InputSystem& input) const
{
    // This also covers an empty device list, where read's fallback of 0 is out of range.
    if (_steering_device < 0 || _steering_device >= input.device_count())
        return;  // no such device: the bindings stay as they are
    const InputDevice& device = input.device(_steering_device);
    const bool keyboard = device.is_a(KeyboardInputDevice::type_id);
    // 0 and 1 are used when the device reports no X or Y axis. If several axes share a type, the
    // last one wins.
    std::int32_t x_axis = 0;
    std::int32_t y_axis = 1;
    for (int axis = 0; axis < device.axis_count(); ++axis) {
        if (device.axis_type(axis) == InputObjectKind::x_axis)
            x_axis = axis;
        else if (device.axis_type(axis) == InputObjectKind::y_axis)
            y_axis = axis;
    }
    const float s = static_cast<float>(_sensitivity);
    // "First" means first in binding-list order for each of the two targets. Bindings appended
    // before read count too.
    bool first_yaw = true;
    bool first_pitch = true;
    for (int i = 0; i < input.binding_count(); ++i) {
        Binding& binding = input.binding(i);
        if (!Binding::drives_axis(binding.type) || (binding.target != 0 && binding.target != 1))
            continue;
        const bool yaw = binding.target == 0;
        bool& first = yaw ? first_yaw : first_pitch;
        binding.device = _steering_device;
        // The sign of s for the binding: first binding forward, later ones backward.
        float sign = first ? 1.0f : -1.0f;
        if (!yaw && _inverse)
            sign = -sign;
        if (keyboard) {
            binding.type = Binding::button_to_axis;
            // With sensitivity 3 and no inversion, the first yaw binding becomes KEY_RIGHT with
            // increase 3 and decrease -3, and the second becomes KEY_LEFT with -3 and 3. With
            // inversion, the first pitch binding becomes KEY_DOWN with increase -3.
            binding.object = yaw ? (first ? KEY_RIGHT : KEY_LEFT) : (first ? KEY_DOWN : KEY_UP);
            binding.increase = sign * s;
            binding.decrease = -sign * s;
        } else {
            binding.type = Binding::axis_to_axis;
            binding.object = yaw ? x_axis : y_axis;
            // On an axis device only the first binding of each target carries the speed, since one
            // axis covers both directions. Later bindings stay in the list with zero speeds.
            binding.increase = first ? sign * s : 0.0f;
            binding.decrease = first ? -sign * s : 0.0f;
        }
        first = false;
    }
}

const char* KeyBindings::action_for(const Binding& binding) const
{
    // The sign of increase picks the direction, following apply_steering_device's signs. For a
    // first pitch binding, increase is +s without inversion and -s with it; the flipped test below
    // names both "pitch up.".
    if (binding.type == Binding::axis_to_axis || binding.type == Binding::button_to_axis) {
        switch (binding.target) {
        case 0: return binding.increase >= 0 ? "yaw right." : "yaw left.";
        case 1:
            if (_inverse)
                return binding.increase < 0 ? "pitch up." : "pitch down.";
            return binding.increase > 0 ? "pitch up." : "pitch down.";
        case 2: return binding.increase >= 0 ? "roll left." : "roll right.";
        case 3: return binding.increase >= 0 ? "strafe right." : "strafe left.";
        case 4: return "thrust.";
        default: return nullptr;
        }
    }
    // A button binding takes the first button action with its target. A target no action has gives
    // null, and write skips that binding.
    if (binding.type == Binding::button_to_button)
        for (const Action& action : actions)
            if (!action.axis && action.target == binding.target)
                return action.name;
    return nullptr;
}

void KeyBindings::write(ConfigDatabase& database, const InputSystem& input) const
{
    for (int i = 0; i < input.binding_count(); ++i) {
        const Binding& binding = input.binding(i);
        const char* action = action_for(binding);
        if (!action || !input.is_valid(binding))
            continue;
        const InputDevice& device = input.device(binding.device);
        database.set_integer(path(action, "type"), binding.type);
        database.set_string(path(action, "Device Name"), device.name());
        // The object name is looked up among the kind the type reads, as find_object does, so the
        // saved name is found again among the same kind on load.
        database.set_string(path(action, "Object Name"), Binding::reads_axis(binding.type)
                                                             ? device.axis_name(binding.object)
                                                             : device.button_name(binding.object));
        database.set_float(path(action, "increase speed"), binding.increase);
        database.set_float(path(action, "decrease speed"), binding.decrease);
    }
    // When the steering index is out of range, "device name" is not set here, so the value already
    // in the database stays.
    if (_steering_device >= 0 && _steering_device < input.device_count())
        database.set_string("device name", input.device(_steering_device).name());
    database.set_integer("sensitivity", _sensitivity);
    database.set_integer("inverse", _inverse ? 1 : 0);
}

bool KeyBindings::save_bindings(const InputSystem& input, const std::string& directory) const
{
    return save_settings_file(directory, BINDINGS_FILE, "the key bindings",
                              [this, &input](ConfigDatabase& database) { write(database, input); });
}
