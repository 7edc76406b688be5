#pragma once
// The devices the game reads its controls from: keyboard, joysticks and mouse
// over SDL 1.2. Each presents named axes (values within -1 to 1) and named
// buttons (down or up), sampled once per frame by InputDevice::poll. The
// input system owns them. Main thread only.
//
// The SDL calls go through InputBackend so that tests and benchmarks can
// script keys, mouse motion and joysticks on machines that have none.

#include "vexlor/rtti.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The kind of an axis or button; callers compare values (the context finds a
// steering device's X and Y axes this way).
enum class InputObjectKind : std::int32_t {
    unknown = 0,
    key = 1,
    x_axis = 2,
    y_axis = 3,
    z_axis = 4,
    button = 5,
    hat_direction = 6,
};

// One opened SDL joystick. Destroying it closes the joystick.
class JoystickAdapter {
public:
    virtual ~JoystickAdapter() = default;
    virtual int axis_count() const = 0;
    virtual int button_count() const = 0;
    virtual int hat_count() const = 0;
    virtual std::int16_t axis(int index) const = 0;     // raw SDL position
    virtual bool button(int index) const = 0;
    virtual std::uint8_t hat(int index) const = 0;      // SDL hat bits: 1 up, 2 right, 4 down, 8 left
};

// The SDL 1.2 input calls the devices make. The default instance calls SDL.
class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Keyboard.
    virtual void pump_events() = 0;
    // SDL's key-state array, one byte per key symbol (1 down); `count` gets its length.
    virtual const std::uint8_t* key_state(int& count) = 0;
    virtual std::string key_name(int key) = 0;

    // Mouse: the button mask and the motion since the previous call.
    virtual std::uint8_t relative_mouse_state(int& x, int& y) = 0;

    // Joysticks.
    virtual void init_joysticks() = 0;  // SDL_InitSubSystem
    virtual void quit_joysticks() = 0;  // SDL_QuitSubSystem
    virtual int joystick_count() = 0;
    virtual std::string joystick_name(int index) = 0;
    virtual std::unique_ptr<JoystickAdapter> open_joystick(int index) = 0;  // null when SDL gives no handle
    virtual void update_joysticks() = 0;  // SDL_JoystickUpdate
};

// The backend over SDL itself; lives for the whole process.
InputBackend& sdl_input_backend();

class InputDevice : public vlx::RTTI {
public:
    ~InputDevice() override = default;

    // Samples the device; the sample before becomes the previous state.
    virtual void poll() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool is_present() const = 0;

    virtual int axis_count() const = 0;
    virtual std::string axis_name(int axis) const = 0;
    virtual InputObjectKind axis_type(int axis) const = 0;
    virtual float axis_value(int axis) const = 0;  // the last poll's position, within -1 to 1

    virtual int button_count() const = 0;
    virtual std::string button_name(int button) const = 0;
    virtual InputObjectKind button_type(int button) const = 0;
    virtual bool is_down(int button) const = 0;
    virtual bool was_released(int button) const = 0;  // down at the poll before, up now

    virtual std::string name() const = 0;
    virtual bool is_enabled() const = 0;
};

// 323 buttons, one per SDL 1.2 key symbol; no axes. Reports its keys whether
// enabled or not. Num Lock (300) never reads down.
class KeyboardInputDevice : public InputDevice {
public:
    static constexpr std::int32_t type_id = 0x680F1812;
    static constexpr int key_count = 323;
    static constexpr int num_lock_key = 300;

    explicit KeyboardInputDevice(InputBackend& backend = sdl_input_backend());

    bool is_a(std::int32_t id) const override { return id == type_id; }
    void poll() override;
    void enable() override { _enabled = true; }
    void disable() override { _enabled = false; }
    bool is_present() const override { return true; }
    int axis_count() const override { return 0; }
    std::string axis_name(int) const override { return std::string(); }
    InputObjectKind axis_type(int) const override { return InputObjectKind::unknown; }
    float axis_value(int) const override { return 0.0f; }
    int button_count() const override { return key_count; }
    // SDL's key name, with single punctuation characters spelt as words ("semicolon").
    std::string button_name(int key) const override;
    InputObjectKind button_type(int) const override { return InputObjectKind::key; }
    bool is_down(int key) const override;
    bool was_released(int key) const override;
    std::string name() const override { return "Keyboard"; }
    bool is_enabled() const override { return _enabled; }

private:
    InputBackend& _backend;
    std::array<std::uint8_t, key_count> _current{};   // 128 down, 0 up
    std::array<std::uint8_t, key_count> _previous{};
    bool _enabled = false;
};

// An axis or button entry of a joystick or the mouse; its index is its place in its list.
struct InputObjectEntry {
    int hat = 0;  // hat-direction entries: the hat they belong to
    std::string name;
    InputObjectKind kind = InputObjectKind::unknown;
};

// A device whose axes and buttons are lists of entries, filled by its
// constructor: the joystick and the mouse.
class ListedInputDevice : public InputDevice {
public:
    void enable() override { _enabled = true; }
    void disable() override { _enabled = false; }
    bool is_present() const override { return true; }
    int axis_count() const override { return static_cast<int>(_axes.size()); }
    std::string axis_name(int axis) const override;        // std::out_of_range past the list
    InputObjectKind axis_type(int axis) const override;    // unknown past the list
    int button_count() const override { return static_cast<int>(_buttons.size()); }
    std::string button_name(int button) const override;    // std::out_of_range past the list
    InputObjectKind button_type(int button) const override;
    bool is_enabled() const override { return _enabled; }

protected:
    std::vector<InputObjectEntry> _axes;
    std::vector<InputObjectEntry> _buttons;
    bool _enabled = false;
};

// One SDL joystick: its axes (X, Y, Z, then "Unknown"), its buttons, then
// eight hat-direction buttons per hat. A joystick that cannot be opened keeps
// its index and name but has no objects. Reports whether enabled or not.
class JoystickInputDevice : public ListedInputDevice {
public:
    static constexpr std::int32_t type_id = 0x15A1389F;
    static constexpr float dead_zone = 0.05f;  // smaller magnitudes read 0

    explicit JoystickInputDevice(int sdl_index, InputBackend& backend = sdl_input_backend());

    bool is_a(std::int32_t id) const override { return id == type_id; }
    void poll() override;
    float axis_value(int axis) const override;
    bool is_down(int button) const override;
    bool was_released(int button) const override;
    std::string name() const override;

private:
    InputBackend& _backend;
    int _sdl_index;
    std::unique_ptr<JoystickAdapter> _joystick;
    int _first_hat = 0;  // index of the first hat-direction entry
    std::vector<std::uint8_t> _previous;  // one per button entry
};

// The mouse: X and Y axes from the relative motion between two polls, on a
// signed square-root curve (25 pixels read 1.0), and eight buttons, bit i of
// SDL's button mask. A disabled mouse reads no motion and no buttons.
class MouseInputDevice : public ListedInputDevice {
public:
    static constexpr std::int32_t type_id = 0x57151604;
    static constexpr int mouse_button_count = 8;

    explicit MouseInputDevice(InputBackend& backend = sdl_input_backend());

    bool is_a(std::int32_t id) const override { return id == type_id; }
    void poll() override;
    float axis_value(int axis) const override;
    bool is_down(int button) const override;
    bool was_released(int button) const override;
    std::string name() const override { return "Mouse"; }

private:
    InputBackend& _backend;
    int _x = 0;  // motion of the last poll, pixels (y positive downwards)
    int _y = 0;
    std::uint8_t _mask = 0;
    int _previous_x = 0;
    int _previous_y = 0;
    std::uint8_t _previous_mask = 0;
};
