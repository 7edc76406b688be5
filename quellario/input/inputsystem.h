#pragma once
// The game's controls: a fixed number of axis values and button bits,
// recomputed once per frame from a list of bindings that tie device objects
// (an axis or a button of an InputDevice) to the system's own axes and
// buttons. The game builds one with 5 axes and 16 buttons. Main thread only.

#include "quellario/input/inputdevice.h"
#include "vexlor/frametime.h"

#include <cstdint>
#include <vector>

// One device object tied to one axis or button of the input system. Seven
// 32-bit words, in a fixed order. Records come from the bindings file and
// the control mapper; InputSystem::is_valid tells whether one can be applied.
struct Binding {
    // Values of `type`. Any other value is kept but never applied.
    static constexpr std::int32_t axis_to_axis = 0;
    static constexpr std::int32_t button_to_axis = 1;
    static constexpr std::int32_t button_to_button = 2;
    static constexpr std::int32_t axis_to_button = 3;

    // Whether a binding type reads an axis of its device (types 0 and 3) or a
    // button (types 1 and 2); both false for an unknown type. A loader checks
    // the kind of the object it found against these before storing `object`.
    static bool reads_axis(std::int32_t type) { return type == axis_to_axis || type == axis_to_button; }
    static bool reads_button(std::int32_t type) { return type == button_to_axis || type == button_to_button; }
    // Whether the type drives an axis of the input system (0, 1) or a button (2, 3).
    static bool drives_axis(std::int32_t type) { return type == axis_to_axis || type == button_to_axis; }
    static bool drives_button(std::int32_t type) { return type == button_to_button || type == axis_to_button; }

    bool active = false;        // set by every update; owned by InputSystem::update
    std::int32_t type = 0;
    std::int32_t device = 0;    // index into the input system's device list
    std::int32_t object = 0;    // axis index (types 0, 3) or button index (types 1, 2) on that device
    std::int32_t target = 0;    // axis index (types 0, 1) or button index (types 2, 3) of the input system
    float increase = 0.0f;      // type 0 scale; type 1 rate held (per s); type 3 switch-on threshold
    float decrease = 0.0f;      // type 1 rate released (per s); type 3 switch-off threshold
};

class InputSystem {
public:
    // Zeroed axes and accumulators, buttons off, no bindings. Creates the
    // devices, all disabled: the keyboard, one joystick per SDL joystick in
    // SDL's order (after starting the joystick subsystem), the mouse last.
    // The backend must outlive the system; the default is SDL itself.
    InputSystem(int axis_count, int button_count, InputBackend& backend = sdl_input_backend());
    // Deletes the devices in list order, then stops the joystick subsystem.
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // One evaluation per frame: polls every device, clears the axes and
    // buttons, applies every valid binding in list order, then adds each
    // axis's accumulator. Only time.delta (seconds) is used. Allocates nothing.
    void update(const vlx::FrameTime& time);

    // Index of the first binding with this type and target whose increase is
    // > 0 (positive) or < 0 (not positive); -1 when none. Increase 0 never matches.
    int find_binding(int target, int type, bool positive) const;

    // InputDevice::enable / disable on every device in list order.
    void enable_devices();
    void disable_devices();

    // True when the binding names an existing device, an object of the kind its
    // type reads (axis or button) within that device's counts, and a target of
    // the kind its type drives within this system's counts. The update skips
    // bindings that are not valid, so a bad record never indexes anything.
    bool is_valid(const Binding& binding) const;

    // Devices: index 0 the keyboard, the mouse last. Owned by the system.
    int device_count() const { return static_cast<int>(_devices.size()); }
    InputDevice& device(int index) const;  // index checked: std::out_of_range

    // The values of the last update. Indices are checked: std::out_of_range.
    int axis_count() const { return static_cast<int>(_axes.size()); }
    float axis(int index) const;
    int button_count() const { return static_cast<int>(_buttons.size()); }
    bool button(int index) const;

    // The binding list, evaluated in this order. Changing it between updates
    // is allowed; the `active` flags are the update's own.
    int binding_count() const { return static_cast<int>(_bindings.size()); }
    const Binding& binding(int index) const;  // index checked: std::out_of_range
    Binding& binding(int index);
    void add_binding(const Binding& binding) { _bindings.push_back(binding); }
    void clear_bindings() { _bindings.clear(); }

private:
    void apply_binding(const vlx::FrameTime& time, Binding& binding);
    void apply_button_to_axis(double dt, const Binding& binding, bool down);
    void apply_axis_to_button(const Binding& binding, float value);

    InputBackend& _backend;
    std::vector<InputDevice*> _devices;
    std::vector<float> _axes;
    std::vector<float> _accumulators;  // the button-driven part of each axis, kept between frames
    std::vector<bool> _buttons;
    std::vector<Binding> _bindings;
};
