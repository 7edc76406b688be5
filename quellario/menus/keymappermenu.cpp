#include "quellario/menus/keymappermenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"

#include <string>

namespace {

constexpr float list_size = 0.065f;
constexpr std::uint32_t visible_rows = 12;

// The setting rows above the actions.
constexpr std::uint32_t device_row = 0;
constexpr std::uint32_t inverse_row = 1;
constexpr std::uint32_t sensitivity_row = 2;

constexpr std::int32_t min_sensitivity = 1;
constexpr std::int32_t max_sensitivity = 10;

constexpr const char* not_bound = "- NOT BOUND -";
constexpr const char* capture_prompt = " - PRESS A BUTTON - ";

// The input system's axes and buttons the actions drive.
constexpr std::int32_t roll_axis = 2;
constexpr std::int32_t strafe_axis = 3;
constexpr std::int32_t thrust_axis = 4;
constexpr std::int32_t booster_button = 0;
constexpr std::int32_t attach_button = 1;
constexpr std::int32_t cooler_button = 2;

// A row finds the binding whose increase has the row's sign, so the signs
// must mean what the rest of the game means by them. A rising roll axis
// takes an attached speeder to its left round the tube; the bindings file
// saves such a binding as "roll left.". A rising strafe axis pushes the
// speeder towards its right (+x), and the file saves it as "strafe right.".
constexpr std::array<KeyMapperMenu::Action, KeyMapperMenu::action_count> actions{{
    {"ROLL LEFT",    roll_axis,      Binding::button_to_axis,   true},
    {"ROLL RIGHT",   roll_axis,      Binding::button_to_axis,   false},
    {"STRAFE LEFT",  strafe_axis,    Binding::button_to_axis,   false},
    {"STRAFE RIGHT", strafe_axis,    Binding::button_to_axis,   true},
    {"THRUST",       thrust_axis,    Binding::button_to_axis,   true},
    {"BOOSTER",      booster_button, Binding::button_to_button, true},
    {"ATTACH",       attach_button,  Binding::button_to_button, true},
    {"COOLER",       cooler_button,  Binding::button_to_button, true},
}};
static_assert(actions.size() + KeyMapperMenu::first_action_row == visible_rows, "one row per setting and action");

constexpr std::array<const char*, visible_rows> row_names{{
    "DEVICE", "INVERSE", "SENSITIVITY", "", "ROLL LEFT", "ROLL RIGHT", "STRAFE LEFT", "STRAFE RIGHT", "THRUST",
    "BOOSTER", "ATTACH", "COOLER",
}};

// Never seen: the first entry overwrites all but the empty row 3.
constexpr std::array<const char*, visible_rows> placeholder_values{{
    "DEVICE", "ROLL LEFT", "ROLL RIGHT", "", "STRAFE RIGHT", "THRUST", "BOOSTER", "ATTACH", "COOLER", "CAMERA 1",
    "CAMERA 2", "NEXT SPEEDER",
}};

// Only a to z: every other byte, Latin-1 letters included, stays.
void upper_case(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// The name of the binding's object on its device, when both exist.
bool name_object(const InputSystem& input, const Binding& binding, std::string& name)
{
    if (binding.device < 0 || binding.device >= input.device_count())
        return false;
    const InputDevice& device = input.device(binding.device);
    const bool axis = binding.type == Binding::axis_to_axis;
    if (binding.object < 0 || binding.object >= (axis ? device.axis_count() : device.button_count()))
        return false;
    name = axis ? device.axis_name(binding.object) : device.button_name(binding.object);
    return true;
}

// Polls the present devices in list order up to the first with a button
// down, and tells which button that is.
bool find_button_down(const InputSystem& input, std::int32_t& device_index, std::int32_t& button)
{
    for (int d = 0; d < input.device_count(); ++d) {
        InputDevice& device = input.device(d);
        if (!device.is_present())
            continue;
        device.poll();
        for (int j = 0; j < device.button_count(); ++j) {
            if (device.is_down(j)) {
                device_index = d;
                button = j;
                return true;
            }
        }
    }
    return false;
}

// While an input system is the window's, its devices read input and the
// front end's pointer is hidden.
void attach_input(bool attach)
{
    Context& context = Context::instance();
    if (context._window)
        context._window->set_input_system(attach ? context._input_system : nullptr);
}

}  // namespace

const KeyMapperMenu::Action& KeyMapperMenu::action(int row)
{
    return actions.at(static_cast<std::size_t>(row));
}

KeyMapperMenu::KeyMapperMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "CONTROLS"),
      _name_list(this, font, list_size, visible_rows, anchor_point(AnchorTable::INFOLIST), kAlignRight),
      _value_list(this, font, list_size, visible_rows, anchor_point(AnchorTable::KEYSLIST), kAlignLeft)
{
    _row_bindings.fill(-1);
    make_menu_button(_ok_button, font, button_size, AnchorTable::OK, "OK");

    _ok_button.set_alignment(kAlignLeft, kAlignBottom);
    _name_list.set_alignment(kAlignRight, kAlignBottom);
    _value_list.set_alignment(kAlignLeft, kAlignBottom);

    for (const char* name : row_names)
        _name_list.add_item(name);
    for (const char* value : placeholder_values)
        _value_list.add_item(value);

    add_widget(&_name_list);
    add_widget(&_value_list);
    add_widget(&_ok_button);
}

// Bindings and settings stay as they are; a running capture ends with the screen.
KeyMapperMenu::~KeyMapperMenu() = default;

void KeyMapperMenu::enter()
{
    refresh();
    _interface->play_animation("CO");
}

void KeyMapperMenu::refresh()
{
    Context& context = Context::instance();
    InputSystem* input = context._input_system;
    if (!input)
        return;

    std::string text;
    for (int row = 0; row < action_count; ++row) {
        const KeyMapperMenu::Action& action = actions[std::size_t(row)];
        std::int32_t& bound = _row_bindings[std::size_t(row)];
        if (_capturing && row == _capture_row) {
            text = capture_prompt;  // the row keeps the binding it captures into
        } else if (const int k = input->find_binding(action.target, action.type, action.positive); k < 0) {
            text = not_bound;
            Binding binding;
            binding.type = action.type;
            binding.target = action.target;
            binding.device = 0;
            binding.object = 0;
            binding.increase = action.positive ? 1.0f : -1.0f;
            binding.decrease = -binding.increase;
            bound = input->binding_count();
            input->add_binding(binding);
        } else {
            bound = k;
            if (!name_object(*input, input->binding(k), text))
                text = not_bound;
        }
        upper_case(text);
        _value_list.set_item(first_action_row + std::uint32_t(row), text);
    }

    const KeyBindings& steering = context._bindings;
    if (steering._steering_device >= 0 && steering._steering_device < input->device_count())
        text = input->device(steering._steering_device).name();
    else
        text = not_bound;
    upper_case(text);
    _value_list.set_item(device_row, text);
    _value_list.set_item(inverse_row, steering._inverse ? "ON" : "OFF");
    _value_list.set_item(sensitivity_row, std::to_string(steering._sensitivity));
}

void KeyMapperMenu::on_list(GUIListBox* list, std::uint32_t index)
{
    Context& context = Context::instance();
    KeyBindings& steering = context._bindings;
    if (index >= first_action_row) {
        if (index - first_action_row < std::uint32_t(action_count)) {
            // A capture already running gives way to this one. It arms once
            // every button is up: the press that chose the row is no binding.
            attach_input(true);
            _capturing = true;
            _waiting_for_release = true;
            _capture_row = std::int32_t(index - first_action_row);
        }
    } else {
        if (index == device_row) {
            const int devices = context._input_system ? context._input_system->device_count() : 0;
            const std::int32_t device = steering._steering_device;
            steering._steering_device = (device >= 0 && device < devices - 1) ? device + 1 : 0;
        } else if (index == inverse_row) {
            steering._inverse = !steering._inverse;
        } else if (index == sensitivity_row) {
            const std::int32_t sensitivity = steering._sensitivity;
            steering._sensitivity =
                (sensitivity >= min_sensitivity && sensitivity < max_sensitivity) ? sensitivity + 1 : min_sensitivity;
        }
        // The empty row too: yaw and pitch are rebuilt from the settings.
        context.apply_steering_device();
    }
    refresh();
    clear_list_selection(list);
}

void KeyMapperMenu::update()
{
    if (!_capturing && !_waiting_for_release)
        return;
    InputSystem* input = Context::instance()._input_system;
    if (!input)
        return;

    std::int32_t device = 0;
    std::int32_t button = 0;
    const bool down = find_button_down(*input, device, button);
    if (_waiting_for_release) {
        if (down)
            return;
        _waiting_for_release = false;
        if (!_capturing)
            attach_input(false);
        return;  // a capture waiting for this arms at the next update
    }
    if (!_capturing || !down)
        return;

    _capturing = false;
    const std::int32_t k = _row_bindings[std::size_t(_capture_row)];
    if (k >= 0 && k < input->binding_count()) {
        Binding& binding = input->binding(k);
        binding.device = device;
        binding.object = button;
    }
    refresh();
    _waiting_for_release = true;
}

void KeyMapperMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok_button)) {
        // Ended first, so that nothing pressed while the screen fades out
        // changes a binding after the file was written.
        end_capture();
        Context::instance().save_bindings();
        _interface->go_back();
    }
}

void KeyMapperMenu::leave()
{
    end_capture();
}

void KeyMapperMenu::end_capture()
{
    if (!_capturing && !_waiting_for_release)
        return;
    const bool captured_into_row = _capturing;
    _capturing = false;
    _waiting_for_release = false;
    // Only update reads the devices, and it runs only while this screen is
    // current: the input system let go here, or the pointer stays hidden.
    attach_input(false);
    if (captured_into_row)
        refresh();  // the prompt gives way to the row's binding
}

void KeyMapperMenu::layout()
{
    place_on_anchor(_name_list, AnchorTable::INFOLIST);
    place_on_anchor(_value_list, AnchorTable::KEYSLIST);
    place_on_anchor(_ok_button, AnchorTable::OK);
    Menu::layout();
}
