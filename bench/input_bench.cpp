// The input system's per-frame update with a full set of bindings over
// scripted devices (keyboard, one joystick with a hat, mouse): its time per
// frame, and the heap allocations it makes, which must be none. The counter
// "allocations_per_frame" comes from a replaced global operator new; a
// non-zero count fails the run.
#include "quellario/input/fakeinput.h"
#include "quellario/input/inputsystem.h"
#include "support/allocationcounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>


namespace {

constexpr int keyboard = 0;
constexpr int joystick = 1;
constexpr int mouse = 2;

void add(InputSystem& input, std::int32_t type, int device, int object, int target, float increase, float decrease)
{
    Binding b;
    b.type = type;
    b.device = device;
    b.object = object;
    b.target = target;
    b.increase = increase;
    b.decrease = decrease;
    input.add_binding(b);
}

// One binding per action of the bindings file, with the default keys and
// buttons, plus the stick on yaw and pitch and an axis-to-button on its throttle.
void bind_everything(InputSystem& input)
{
    add(input, Binding::button_to_axis, keyboard, 276, 0, -2.0f, 2.0f);  // yaw left: Left
    add(input, Binding::button_to_axis, keyboard, 275, 0, 2.0f, -2.0f);  // yaw right: Right
    add(input, Binding::button_to_axis, keyboard, 273, 1, -2.0f, 2.0f);
    add(input, Binding::button_to_axis, keyboard, 274, 1, 2.0f, -2.0f);
    add(input, Binding::button_to_axis, keyboard, 102, 2, -2.0f, 2.0f);
    add(input, Binding::button_to_axis, keyboard, 100, 2, 2.0f, -2.0f);
    add(input, Binding::button_to_axis, keyboard, 101, 3, -2.0f, 2.0f);
    add(input, Binding::button_to_axis, keyboard, 119, 3, 2.0f, -2.0f);
    add(input, Binding::button_to_axis, mouse, 0, 4, 1.0f, -1.0f);
    const int button_keys[] = {32, -1, 115, 27, 49, 50, 51, 52, 8, 293, 292, 291, 290, 286, 53, 119};
    for (int target = 0; target < 16; ++target) {
        if (button_keys[target] < 0)
            add(input, Binding::button_to_button, mouse, 1, target, 1.0f, 0.0f);
        else
            add(input, Binding::button_to_button, keyboard, button_keys[target], target, 1.0f, 0.0f);
    }
    add(input, Binding::axis_to_axis, joystick, 0, 0, 1.0f, -1.0f);
    add(input, Binding::axis_to_axis, joystick, 1, 1, 1.0f, -1.0f);
    add(input, Binding::axis_to_button, joystick, 2, 0, 0.5f, 0.25f);
    add(input, Binding::button_to_button, joystick, 4 + 2, 3, 1.0f, 0.0f);  // hat 0 down
}

void BM_InputUpdate(benchmark::State& state)
{
    test::FakeInputBackend backend;
    test::FakeJoystick pad;
    pad.axis_count = 3;
    pad.button_count = 4;
    pad.hat_count = 1;
    backend.joysticks.push_back(pad);
    InputSystem input(5, 16, backend);
    bind_everything(input);
    input.enable_devices();

    vlx::FrameTime time;
    time.delta = 1.0 / 60.0;
    long frames = 0;
    const long before = test::heap_allocations();
    if (before == 0) {
        state.SkipWithError("the replaced operator new is not in use");  // the set-up above allocates
        return;
    }
    for (auto _ : state) {
        // Vary the inputs so every branch of every binding runs.
        const bool odd = (frames & 1) != 0;
        backend.keys[275] = odd;
        backend.keys[32] = !odd;
        backend.mouse_mask = odd ? 1 : 2;
        backend.move_mouse(odd ? 3 : -3, 1);
        backend.joysticks[0].axes = {std::int16_t(odd ? 20000 : -20000), 12000, std::int16_t(odd ? 30000 : 0)};
        backend.joysticks[0].hats[0] = odd ? 4 : 0;
        input.update(time);
        benchmark::DoNotOptimize(input.axis(0));
        ++frames;
    }
    const long made = test::heap_allocations() - before;
    state.counters["allocations_per_frame"] = frames ? double(made) / double(frames) : 0.0;
    state.counters["bindings"] = input.binding_count();
    if (made != 0)
        state.SkipWithError("the per-frame update allocated");
}
BENCHMARK(BM_InputUpdate);

}  // namespace

BENCHMARK_MAIN();
