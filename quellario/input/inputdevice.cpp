/*
 * Implements the keyboard, joystick and mouse input devices over an InputBackend, with an SDL 1.2
 * backend behind sdl_input_backend(). Each device's poll saves the state of the previous poll
 * before reading the new one, so was_released is true for a key or button that was down at the
 * previous poll and is up now. The joystick and the mouse list their axes and buttons as named
 * entries that ListedInputDevice looks up by index. After a joystick's plain buttons come eight
 * hat-direction entries per hat.
 */
#include "quellario/input/inputdevice.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The bounds-tested entry access of the joystick and the mouse.
const InputObjectEntry& entry_at(const std::vector<InputObjectEntry>& entries, int index)
{
    // Tested before the cast, so a negative index throws too instead of being turned into a huge
    // unsigned position.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        throw std::out_of_range("vector [] access out of range");
    return entries[static_cast<std::size_t>(index)];
}

// The quiet counterpart of entry_at: out-of-range indices give false, so callers report an unknown
// kind or a button that is up.
bool in_range(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Owns one opened SDL joystick and closes it on destruction; copying is deleted so the handle is
// closed only once.
class SdlJoystick : public JoystickAdapter {
public:
    explicit SdlJoystick(SDL_Joystick* joystick) : _joystick(joystick) {}
    ~SdlJoystick() override { SDL_JoystickClose(_joystick); }
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    int axis_count() const override { return SDL_JoystickNumAxes(_joystick); }
    int button_count() const override { return SDL_JoystickNumButtons(_joystick); }
    int hat_count() const override { return SDL_JoystickNumHats(_joystick); }
    std::int16_t axis(int index) const override { return SDL_JoystickGetAxis(_joystick, index); }
    bool button(int index) const override { return SDL_JoystickGetButton(_joystick, index) != 0; }
    std::uint8_t hat(int index) const override { return SDL_JoystickGetHat(_joystick, index); }

private:
    SDL_Joystick* _joystick;
};

class SdlInputBackend : public InputBackend {
public:
    void pump_events() override { SDL_PumpEvents(); }

    const std::uint8_t* key_state(int& count) override
    {
        count = 0;
        // Returns SDL's own key array, which later pumps refresh; count receives its length.
        return SDL_GetKeyState(&count);
    }

    std::string key_name(int key) override
    {
        const char* name = SDL_GetKeyName(static_cast<SDLKey>(key));
        // A null name becomes an empty string, since a std::string cannot be built from a null
        // pointer.
        return name ? name : "";
    }

    std::uint8_t relative_mouse_state(int& x, int& y) override
    {
        return SDL_GetRelativeMouseState(&x, &y);
    }

    void init_joysticks() override { SDL_InitSubSystem(SDL_INIT_JOYSTICK); }
    void quit_joysticks() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
    int joystick_count() override { return SDL_NumJoysticks(); }

    std::string joystick_name(int index) override
    {
        const char* name = SDL_JoystickName(index);
        return name ? name : "";
    }

    std::unique_ptr<JoystickAdapter> open_joystick(int index) override
    {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        // A joystick that cannot be opened gives no adapter; the device's constructor then lists
        // no axes or buttons.
        if (!joystick)
            return nullptr;
        return std::make_unique<SdlJoystick>(joystick);
    }

    void update_joysticks() override { SDL_JoystickUpdate(); }
};

// Key names that are a single punctuation character, spelt out so that the
// bindings file and the control mapper show a word.
struct KeyWord {
    const char* sdl;
    const char* word;
};

constexpr std::array<KeyWord, 11> key_words = {{
    {";",  "semicolon"},
    {"'",  "quote"},
    {"`",  "back quote"},
    {"\\", "back slash"},
    {"/",  "slash"},
    {"-",  "minus"},
    {"=",  "equals"},
    {",",  "comma"},
    {".",  "period"},
    {"[",  "left bracket"},
    {"]",  "right bracket"},
}};

// Hat-direction entries in their order; each reads bit d of the hat state for
// its place d. SDL 1.2 reports a diagonal as its two neighbouring bits, so the
// four diagonal entries (bits 4 to 7) never read down.
constexpr std::array<const char*, 8> hat_directions = {
    "Up", "Right", "Down", "Left", "Up-Right", "Down-Right", "Up-Left", "Down-Left",
};

constexpr float joystick_axis_scale = 3.0517578125e-05f;  // 1/32768
constexpr float mouse_curve_scale = 0.04f;                // 25 pixels read 1.0

}  // namespace

InputBackend& sdl_input_backend()
{
    // A function-local static: one backend for the whole program, made on the first call.
    static SdlInputBackend backend;
    return backend;
}

// --- keyboard ---

KeyboardInputDevice::KeyboardInputDevice(InputBackend& backend) : _backend(backend) {}

void KeyboardInputDevice::poll()
{
    // Saved before pumping, so was_released compares against the state of the previous poll.
    _previous = _current;
    _backend.pump_events();
    int count = 0;
    const std::uint8_t* keys = _backend.key_state(count);
    // Keys beyond the length SDL reports read as up; a null array leaves every key up.
    const int known = keys ? std::min(count, key_count) : 0;
    for (int key = 0; key < key_count; ++key) {
        if (key == num_lock_key)
            continue;  // a lock state, not a key held down
        // Stored as 128 or 0 so that is_down can test bit 0x80; only an exact 1 from SDL counts as
        // held.
        _current[static_cast<std::size_t>(key)] = (key < known && keys[key] == 1) ? 128 : 0;
    }
}

std::string KeyboardInputDevice::button_name(int key) const
{
    std::string name = _backend.key_name(key);
    for (const KeyWord& row : key_words)
        if (name == row.sdl)
            return row.word;
    // A name not in the table is returned as the backend gives it, including the empty string.
    return name;
}

bool KeyboardInputDevice::is_down(int key) const
{
    return in_range(key, _current.size()) && (_current[static_cast<std::size_t>(key)] & 0x80) != 0;
}

bool KeyboardInputDevice::was_released(int key) const
{
    return in_range(key, _previous.size()) && (_previous[static_cast<std::size_t>(key)] & 0x80) != 0 &&
           !is_down(key);
}

// --- devices with listed objects ---

std::string ListedInputDevice::axis_name(int axis) const
{
    return entry_at(_axes, axis).name;
}

InputObjectKind ListedInputDevice::axis_type(int axis) const
{
    return in_range(axis, _axes.size()) ? _axes[static_cast<std::size_t>(axis)].kind : InputObjectKind::unknown;
}

std::string ListedInputDevice::button_name(int button) const
{
    return entry_at(_buttons, button).name;
}

InputObjectKind ListedInputDevice::button_type(int button) const
{
    return in_range(button, _buttons.size()) ? _buttons[static_cast<std::size_t>(button)].kind
                                             : InputObjectKind::unknown;
}

// --- joystick ---

JoystickInputDevice::JoystickInputDevice(int sdl_index, InputBackend& backend)
    : _backend(backend), _sdl_index(sdl_index), _joystick(backend.open_joystick(sdl_index))
{
    if (!_joystick)
        return;

    // A negative count from the backend is taken as zero.
    const int axes = std::max(0, _joystick->axis_count());
    for (int axis = 0; axis < axes; ++axis) {
        // Only SDL axes 0 to 2 get a kind; later axes are listed as Unknown, and axis_value
        // returns 0 for them.
        switch (axis) {
        case 0: _axes.push_back({0, "X Axis", InputObjectKind::x_axis}); break;
        case 1: _axes.push_back({0, "Y Axis", InputObjectKind::y_axis}); break;
        case 2: _axes.push_back({0, "Z Axis", InputObjectKind::z_axis}); break;
        default: _axes.push_back({0, "Unknown", InputObjectKind::unknown}); break;
        }
    }

    char name[128];
    const int buttons = std::max(0, _joystick->button_count());
    for (int button = 0; button < buttons; ++button) {
        std::snprintf(name, sizeof name, "Button %d", button);
        _buttons.push_back({0, name, InputObjectKind::button});
    }
    // Hat entries follow the buttons, so is_down subtracts this index to find a direction's place.
    // With 12 buttons, entry 21 is (21 - 12) % 8 = 1, "Right", on hat 1.
    _first_hat = buttons;

    const int hats = std::max(0, _joystick->hat_count());
    for (int hat = 0; hat < hats; ++hat) {
        for (const char* direction : hat_directions) {
            std::snprintf(name, sizeof name, "Hat %d %s", hat, direction);
            _buttons.push_back({hat, name, InputObjectKind::hat_direction});
        }
    }
    // One saved state per entry, buttons and hat directions alike, all up at the start.
    _previous.assign(_buttons.size(), 0);
}

void JoystickInputDevice::poll()
{
    // is_down still reads SDL's state of the last update here.
    for (std::size_t i = 0; i < _previous.size(); ++i)
        _previous[i] = is_down(static_cast<int>(i)) ? 1 : 0;
    // Runs after the snapshot, so _previous holds the state from before this update.
    _backend.update_joysticks();
}

float JoystickInputDevice::axis_value(int axis) const
{
    int sdl_axis;
    switch (axis_type(axis)) {
    case InputObjectKind::x_axis: sdl_axis = 0; break;
    case InputObjectKind::y_axis: sdl_axis = 1; break;
    case InputObjectKind::z_axis: sdl_axis = 2; break;
    default: return 0.0f;
    }
    // Not rescaled beyond the dead zone: the full range stays -1 to 32767/32768.
    const float value = static_cast<float>(_joystick->axis(sdl_axis)) * joystick_axis_scale;
    // Readings with a magnitude below dead_zone become 0. For example, a raw reading of 16384
    // gives 0.5.
    return std::fabs(value) < dead_zone ? 0.0f : value;
}

bool JoystickInputDevice::is_down(int button) const
{
    if (!in_range(button, _buttons.size()))
        return false;
    const InputObjectEntry& entry = _buttons[static_cast<std::size_t>(button)];
    // A plain button's entry index equals SDL's button number because the buttons are listed
    // first.
    if (entry.kind == InputObjectKind::button)
        return _joystick->button(button);
    if (entry.kind == InputObjectKind::hat_direction) {
        const int direction = (button - _first_hat) % 8;
        // Direction 2, "Down", tests bit value 4 of that hat's state.
        return (_joystick->hat(entry.hat) & (1u << direction)) != 0;
    }
    return false;
}

bool JoystickInputDevice::was_released(int button) const
{
    return in_range(button, _previous.size()) && _previous[static_cast<std::size_t>(button)] != 0 &&
           !is_down(button);
}

std::string JoystickInputDevice::name() const
{
    return _backend.joystick_name(_sdl_index);
}

// --- mouse ---

MouseInputDevice::MouseInputDevice(InputBackend& backend) : _backend(backend)
{
    // The mouse's list is fixed: two axes and mouse_button_count buttons.
    _axes.push_back({0, "X Axis", InputObjectKind::x_axis});
    _axes.push_back({0, "Y Axis", InputObjectKind::y_axis});
    char name[128];
    for (int button = 0; button < mouse_button_count; ++button) {
        std::snprintf(name, sizeof name, "Button %d", button);
        _buttons.push_back({0, name, InputObjectKind::button});
    }
}

void MouseInputDevice::poll()
{
    _previous_x = _x;
    _previous_y = _y;
    _previous_mask = _mask;
    // While disabled, motion and buttons read zero, but the previous values still shift: a button
    // held when the device is disabled reads as released at the next poll.
    if (_enabled) {
        _mask = _backend.relative_mouse_state(_x, _y);
    } else {
        _x = 0;
        _y = 0;
        _mask = 0;
    }
}

float MouseInputDevice::axis_value(int axis) const
{
    int motion;
    switch (axis_type(axis)) {
    case InputObjectKind::x_axis: motion = _x; break;
    case InputObjectKind::y_axis: motion = _y; break;
    default: return 0.0f;
    }
    // A signed square root: small motions count more than in proportion.
    const float v = static_cast<float>(motion) * mouse_curve_scale;
    const float value = v >= 0.0f ? std::sqrt(v) : -std::sqrt(-v);
    return std::clamp(value, -1.0f, 1.0f);
}

bool MouseInputDevice::is_down(int button) const
{
    // Button n reads bit n of the mask that the backend returned at the last poll.
    return button >= 0 && button < mouse_button_count && (_mask & (1u << button)) != 0;
}

bool MouseInputDevice::was_released(int button) const
{
    // Same test against the mask saved at the start of the last poll.
    return button >= 0 && button < mouse_button_count && (_previous_mask & (1u << button)) != 0 &&
           !is_down(button);
}
