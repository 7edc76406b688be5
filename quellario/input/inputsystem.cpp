/*
 * Keeps the game's axis values and button bits. The constructor creates the devices, and update,
 * once per frame, polls them all, clears the outputs and applies the bindings in list order.
 * Axis-to-axis and button-to-button bindings write the outputs directly. Button-to-axis bindings
 * move a per-axis accumulator that survives between frames and is added to its axis at the end.
 * Axis-to-button bindings switch a button at two thresholds.
 */
#include "quellario/input/inputsystem.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Example: an axis reading 0.5 through a binding with increase 2 adds 0.5 × 2 × 0.2 = 0.2 to its
// target axis.
constexpr float axis_scale = 0.2f;  // an axis-to-axis binding adds value × increase × 0.2

// Half-open check: a negative index, or any index when the count is 0, gives false.
bool system_in_range(int index, int count)
{
    return index >= 0 && index < count;
}

}  // namespace

// Negative counts are taken as 0, which leaves empty lists that every index check then rejects.
InputSystem::InputSystem(int axis_count, int button_count, InputBackend& backend)
    : _backend(backend),
      _axes(static_cast<std::size_t>(std::max(0, axis_count)), 0.0f),
      _accumulators(static_cast<std::size_t>(std::max(0, axis_count)), 0.0f),
      _buttons(static_cast<std::size_t>(std::max(0, button_count)), false)
{
    // If a device constructor or backend call throws, the devices already in the list are deleted
    // and the same exception is rethrown.
    try {
        _devices.push_back(new KeyboardInputDevice(_backend));
        _backend.init_joysticks();
        const int joysticks = _backend.joystick_count();
        for (int index = 0; index < joysticks; ++index)
            _devices.push_back(new JoystickInputDevice(index, _backend));
        _devices.push_back(new MouseInputDevice(_backend));
    } catch (...) {
        for (InputDevice* device : _devices)
            delete device;
        throw;
    }
}

InputSystem::~InputSystem()
{
    // Devices are deleted before the subsystem is stopped, so each joystick adapter is destroyed
    // while SDL's joystick subsystem still runs.
    for (InputDevice* device : _devices)
        delete device;
    _backend.quit_joysticks();
}

void InputSystem::update(const vlx::FrameTime& time)
{
    // Polling comes first, so every binding below reads this frame's sample and each device's
    // previous state is one frame old.
    for (InputDevice* device : _devices)
        device->poll();
    // Axes and buttons are rebuilt from nothing each frame, but _accumulators are not cleared,
    // which lets button-driven axes ramp over several frames.
    std::fill(_axes.begin(), _axes.end(), 0.0f);
    std::fill(_buttons.begin(), _buttons.end(), false);
    for (Binding& binding : _bindings)
        binding.active = true;
    // Order matters: a later axis-to-button binding sees, and may switch off, a button that an
    // earlier binding set in this update.
    for (Binding& binding : _bindings)
        if (binding.active)
            apply_binding(time, binding);
    // Not clamped: several bindings on one axis add up.
    for (std::size_t axis = 0; axis < _axes.size(); ++axis)
        _axes[axis] += _accumulators[axis];
}

bool InputSystem::is_valid(const Binding& binding) const
{
    if (!system_in_range(binding.device, device_count()))
        return false;
    const InputDevice& source = *_devices[static_cast<std::size_t>(binding.device)];
    if (Binding::reads_axis(binding.type)) {
        if (!system_in_range(binding.object, source.axis_count()))
            return false;
    } else if (Binding::reads_button(binding.type)) {
        if (!system_in_range(binding.object, source.button_count()))
            return false;
    } else {
        // A type outside 0–3 is rejected here, before its target is looked at.
        return false;
    }
    return Binding::drives_axis(binding.type) ? system_in_range(binding.target, axis_count())
                                              : system_in_range(binding.target, button_count());
}

void InputSystem::apply_binding(const vlx::FrameTime& time, Binding& binding)
{
    if (!is_valid(binding))
        return;
    const InputDevice& source = *_devices[static_cast<std::size_t>(binding.device)];
    const std::size_t target = static_cast<std::size_t>(binding.target);
    switch (binding.type) {
    case Binding::axis_to_axis:
        _axes[target] += source.axis_value(binding.object) * binding.increase * axis_scale;
        break;
    case Binding::button_to_axis:
        apply_button_to_axis(time.delta, binding, source.is_down(binding.object));
        break;
    case Binding::button_to_button:
        // This binding only ever sets its button; within an update, only an axis-to-button binding
        // can switch it off again.
        if (source.is_down(binding.object))
            _buttons[target] = true;
        break;
    case Binding::axis_to_button:
        apply_axis_to_button(binding, source.axis_value(binding.object));
        break;
    default:
        break;
    }
}

// Held, the button ramps its accumulator towards ±1. Released, it winds back
// only its own side of the axis and stops at exactly 0, so the opposite
// action on the same axis is not disturbed.
void InputSystem::apply_button_to_axis(double dt, const Binding& binding, bool down)
{
    // Example: increase 2 and dt 0.1 give a step of 0.2, so an accumulator at 0.9 clamps to 1.0.
    // Released, with decrease -3, an accumulator at 0.2 would reach -0.1; that crosses 0, so it is
    // set to exactly 0.
    float& accumulator = _accumulators[static_cast<std::size_t>(binding.target)];
    if (down) {
        const float step = static_cast<float>(dt * binding.increase);
        accumulator = std::clamp(accumulator + step, -1.0f, 1.0f);
        return;
    }
    // An accumulator at 0, or on the other side of 0, belongs to an opposite binding and is left
    // alone.
    const bool own_side = (binding.increase > 0.0f && accumulator > 0.0f) ||
                          (binding.increase < 0.0f && accumulator < 0.0f);
    if (!own_side)
        return;
    const float step = static_cast<float>(dt * binding.decrease);
    const float next = accumulator + step;
    const bool crossed = binding.increase > 0.0f ? next <= 0.0f : next >= 0.0f;
    accumulator = crossed ? 0.0f : next;
}

// Switching on and off at different thresholds gives the button hysteresis
// when several bindings drive it in one update; equality never switches.
void InputSystem::apply_axis_to_button(const Binding& binding, float value)
{
    const std::size_t target = static_cast<std::size_t>(binding.target);
    // The buttons are cleared before the bindings run, so a button is already on here only if an
    // earlier binding in this update turned it on.
    if (_buttons[target]) {
        const bool off = binding.decrease >= 0.0f ? value < binding.decrease : value > binding.decrease;
        if (off)
            _buttons[target] = false;
    } else {
        // Example: increase 0.5 turns the button on above 0.5, and decrease 0.3 turns it off below
        // 0.3. With negative thresholds the comparisons flip, so increase -0.5 turns it on below
        // -0.5.
        const bool on = binding.increase >= 0.0f ? value > binding.increase : value < binding.increase;
        if (on)
            _buttons[target] = true;
    }
}

int InputSystem::find_binding(int target, int type, bool positive) const
{
    for (std::size_t index = 0; index < _bindings.size(); ++index) {
        const Binding& binding = _bindings[index];
        if (binding.type != type || binding.target != target)
            continue;
        if (positive ? binding.increase > 0.0f : binding.increase < 0.0f)
            return static_cast<int>(index);
    }
    return -1;
}

void InputSystem::enable_devices()
{
    for (InputDevice* device : _devices)
        device->enable();
}

void InputSystem::disable_devices()
{
    for (InputDevice* device : _devices)
        device->disable();
}

InputDevice& InputSystem::device(int index) const
{
    if (!system_in_range(index, device_count()))
        throw std::out_of_range("InputSystem::device() index out of range");
    return *_devices[static_cast<std::size_t>(index)];
}

float InputSystem::axis(int index) const
{
    if (!system_in_range(index, axis_count()))
        throw std::out_of_range("InputSystem::axis() index out of range");
    return _axes[static_cast<std::size_t>(index)];
}

bool InputSystem::button(int index) const
{
    if (!system_in_range(index, button_count()))
        throw std::out_of_range("InputSystem::button() index out of range");
    return _buttons[static_cast<std::size_t>(index)];
}

const Binding& InputSystem::binding(int index) const
{
    if (!system_in_range(index, binding_count()))
        throw std::out_of_range("InputSystem::binding() index out of range");
    return _bindings[static_cast<std::size_t>(index)];
}

Binding& InputSystem::binding(int index)
{
    // The const overload does the range check and throws, so both overloads share one check.
    const InputSystem& self = *this;
    return const_cast<Binding&>(self.binding(index));
}
