// The input system over scripted devices: device list, binding evaluation,
// the button-driven accumulators, thresholds and the checks on bad records.

#include "quellario/input/fakeinput.h"
#include "quellario/input/inputsystem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Drives InputSystem against a scripted FakeInputBackend: each test sets keys, stick axes, hats or
// mouse state on the backend, adds Binding records built by make, calls update with a FrameTime
// from frame, and reads the axis and button outputs. The fixture builds a 5-axis, 16-button system
// over one joystick, while some tests build their own backend and system to check the device list
// and the order of calls on the backend. Button-to-axis bindings keep an accumulator across
// frames, while axis-driven contributions and button bits are worked out again on every update.
// The ramp and threshold tables trace this frame by frame. Records naming a wrong type, device,
// object or target fail is_valid and must leave every output at zero.
constexpr int key_a = 97;
constexpr int key_d = 100;
// Device indices in the fixture's list: the keyboard is always 0 and the one joystick 1, so the
// mouse sits at 2, as the validity table uses it.
constexpr int keyboard = 0;
constexpr int joystick = 1;

// Only delta is set; each test passes the frame length in seconds that its expected numbers are
// worked out from.
vlx::FrameTime frame(double delta)
{
    vlx::FrameTime time;
    time.delta = delta;
    return time;
}

// decrease defaults to 0, so axis-to-axis and button-to-button cases can leave it out.
Binding make(std::int32_t type, int device, int object, int target, float increase, float decrease = 0.0f)
{
    Binding b;
    b.type = type;
    b.device = device;
    b.object = object;
    b.target = target;
    b.increase = increase;
    b.decrease = decrease;
    return b;
}

// A game-sized system (5 axes, 16 buttons) with one joystick: 3 axes, 4 buttons, 1 hat.
struct InputSystemTest : testing::Test {
    // The pad is pushed before the system is made, because the system builds its device list and
    // opens the joysticks in its constructor.
    InputSystemTest()
    {
        test::FakeJoystick pad;
        pad.axis_count = 3;
        pad.button_count = 4;
        pad.hat_count = 1;
        backend.joysticks.push_back(pad);
        system = std::make_unique<InputSystem>(5, 16, backend);
    }
    // The key table is indexed directly by key code and takes 1 or 0.
    void hold(int key, bool down) { backend.keys[static_cast<std::size_t>(key)] = down ? 1 : 0; }
    // Raw signed 16-bit value on joystick 0; 32767 and -32768 are the two ends.
    void stick(int axis, std::int16_t raw) { backend.joysticks[0].axes[static_cast<std::size_t>(axis)] = raw; }

    // Declared before system, so it is built first and destroyed last; the system's destructor
    // then closes joysticks and quits on a live backend.
    test::FakeInputBackend backend;
    std::unique_ptr<InputSystem> system;
};

TEST(InputSystemDevices, KeyboardJoysticksInSdlOrderThenMouseAllDisabled)
{
    test::FakeInputBackend backend;
    backend.joysticks.resize(2);
    backend.joysticks[0].name = "Pad A";
    backend.joysticks[1].name = "Pad B";
    {
        InputSystem system(5, 16, backend);
        ASSERT_EQ(system.device_count(), 4);
        EXPECT_TRUE(system.device(0).is_a(KeyboardInputDevice::type_id));
        EXPECT_EQ(system.device(1).name(), "Pad A");
        EXPECT_EQ(system.device(2).name(), "Pad B");
        EXPECT_TRUE(system.device(3).is_a(MouseInputDevice::type_id));
        for (int i = 0; i < system.device_count(); ++i)
            EXPECT_FALSE(system.device(i).is_enabled()) << i;
        EXPECT_EQ(system.axis_count(), 5);
        EXPECT_EQ(system.button_count(), 16);
        EXPECT_EQ(system.binding_count(), 0);

        system.enable_devices();
        for (int i = 0; i < system.device_count(); ++i)
            EXPECT_TRUE(system.device(i).is_enabled()) << i;
        system.disable_devices();
        // disable_devices is checked on the last device only, the mouse.
        EXPECT_FALSE(system.device(3).is_enabled());
    }
    // The joystick subsystem starts before the joysticks open and stops after they close.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"init", "open 0", "open 1", "close 0", "close 1", "quit"}));
}

TEST(InputSystemDevices, WithoutJoysticksOnlyKeyboardAndMouse)
{
    test::FakeInputBackend backend;
    InputSystem system(5, 16, backend);
    ASSERT_EQ(system.device_count(), 2);
    EXPECT_EQ(system.device(0).name(), "Keyboard");
    EXPECT_EQ(system.device(1).name(), "Mouse");
    // With two devices, index 2 is already out of range and throws rather than returning anything.
    EXPECT_THROW(system.device(2), std::out_of_range);
}

TEST_F(InputSystemTest, NoBindingsLeavesEverythingZeroWhateverIsPressed)
{
    hold(key_a, true);
    stick(0, 32767);
    backend.joysticks[0].buttons[0] = true;
    system->enable_devices();
    // The mouse moves only after enable_devices, so the mouse is live and the outputs are still
    // all zero.
    backend.move_mouse(50, 50);
    system->update(frame(0.02));
    for (int axis = 0; axis < 5; ++axis)
        EXPECT_EQ(system->axis(axis), 0.0f) << axis;
    for (int button = 0; button < 16; ++button)
        EXPECT_FALSE(system->button(button)) << button;
}

TEST_F(InputSystemTest, UpdatePollsEveryDeviceAndSetsActive)
{
    system->add_binding(make(Binding::button_to_button, keyboard, key_a, 0, 1.0f));
    system->update(frame(0.02));
    // A single update pumps events once and refreshes the joysticks once, whatever the number of
    // devices.
    EXPECT_EQ(backend.pumps, 1);
    EXPECT_EQ(backend.joystick_updates, 1);
    EXPECT_TRUE(system->binding(0).active);
}

// A held or released key on a button-to-axis binding, frame by frame.
struct RampStep {
    double dt;
    bool down;
    // Held key with increase 2: 0.25 s gives 2 × 0.25 = 0.5, and the next 0.25 s reaches 1.0.
    float accumulator;  // the axis value after the frame (no other bindings)
};

struct RampCase {
    const char* name;
    float increase;
    float decrease;
    // For start -0.5 the binding gets increase -0.5 × 4 = -2 and is held for 0.25 s, giving -2 ×
    // 0.25 = -0.5.
    float start;  // built first by holding a negative-increase binding on the same axis
    std::vector<RampStep> steps;
};

TEST_F(InputSystemTest, ButtonToAxisRampClampAndRelease)
{
    // Cases worked out from the rates: a release winds back at decrease × dt only while the axis
    // is on the increase's side, so "overshooting" goes 0.3 then 0.3 − 0.5, which lands on exactly
    // 0. In "same-sign decrease", the held frame clamps to 1, the releases add 2 × 0.5 and 2 × 1.0
    // to reach 4, and holding again gives 4 + 0.2, which clamps back to 1.
    const std::vector<RampCase> cases = {
        {"ramps up at its rate", 2.0f, -2.0f, 0.0f, {{0.25, true, 0.5f}, {0.25, true, 1.0f}}},
        {"clamps at exactly 1", 2.0f, -2.0f, 0.0f, {{1.0, true, 1.0f}, {0.3, true, 1.0f}}},
        {"winds back and stops at 0", 2.0f, -2.0f, 0.0f,
         {{1.0, true, 1.0f}, {0.25, false, 0.5f}, {0.25, false, 0.0f}, {0.25, false, 0.0f}}},
        {"an overshooting step gives exactly 0", 2.0f, -2.0f, 0.0f,
         {{0.15, true, 0.3f}, {0.25, false, 0.0f}}},
        {"negative side ramps and clamps", -2.0f, 2.0f, 0.0f,
         {{0.25, true, -0.5f}, {1.0, true, -1.0f}, {0.25, false, -0.5f}, {1.0, false, 0.0f}}},
        {"released positive leaves a negative axis alone", 2.0f, -2.0f, -0.5f,
         {{0.25, false, -0.5f}, {1.0, false, -0.5f}}},
        {"held positive pulls a negative axis back", 2.0f, -2.0f, -0.5f, {{0.25, true, 0.0f}, {0.25, true, 0.5f}}},
        {"increase 0 never moves", 0.0f, -2.0f, 0.0f, {{1.0, true, 0.0f}, {1.0, false, 0.0f}}},
        {"same-sign decrease runs away without limit", 2.0f, 2.0f, 0.0f,
         {{1.0, true, 1.0f}, {0.5, false, 2.0f}, {1.0, false, 4.0f}, {0.1, true, 1.0f}}},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeInputBackend fresh;
        InputSystem input(5, 16, fresh);
        // The start value is built through a real binding, because the accumulator is only
        // reachable through updates.
        if (c.start != 0.0f) {
            // "yaw left." held: key d drives axis 0 negative.
            input.add_binding(make(Binding::button_to_axis, keyboard, key_d, 0, c.start * 4.0f, 2.0f));
            fresh.keys[key_d] = 1;
            input.update(frame(0.25));
            // The key is released before the bindings are cleared, and clear_bindings keeps the
            // accumulated -0.5 on axis 0, which the start assertion and later steps rely on.
            fresh.keys[key_d] = 0;
            ASSERT_FLOAT_EQ(input.axis(0), c.start);
            input.clear_bindings();
        }
        input.add_binding(make(Binding::button_to_axis, keyboard, key_a, 0, c.increase, c.decrease));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const RampStep& step = c.steps[i];
            fresh.keys[key_a] = step.down ? 1 : 0;
            input.update(frame(step.dt));
            EXPECT_FLOAT_EQ(input.axis(0), step.accumulator) << "step " << i;
            // Clamped and stopped values must hit 0 and ±1 bit for bit, not only within the float
            // tolerance of EXPECT_FLOAT_EQ.
            if (step.accumulator == 0.0f || step.accumulator == 1.0f || step.accumulator == -1.0f) {
                EXPECT_EQ(input.axis(0), step.accumulator) << "exact at step " << i;
            }
        }
    }
}

TEST_F(InputSystemTest, AxisValueIsFrameContributionsPlusKeptAccumulator)
{
    stick(0, -32768);  // X reads -1.0
    system->add_binding(make(Binding::axis_to_axis, joystick, 0, 0, 1.0f));
    system->update(frame(0.02));
    // The expected values fit a contribution of value × increase × 0.2 that does not depend on the
    // frame time: -1 × 1 × 0.2 = -0.2 here and again at 0.25 s below.
    EXPECT_FLOAT_EQ(system->axis(0), -0.2f);

    // Several bindings on one axis add up, unclamped.
    stick(1, -32768);
    system->add_binding(make(Binding::axis_to_axis, joystick, 1, 0, 5.0f));
    system->add_binding(make(Binding::axis_to_axis, joystick, 1, 0, 5.0f));
    system->add_binding(make(Binding::button_to_axis, keyboard, key_a, 0, 2.0f, -2.0f));
    hold(key_a, true);
    system->update(frame(0.25));
    // Each increase-5 binding on axis 1 adds -1 × 5 × 0.2 = -1, and the key adds 2 × 0.25 = 0.5 to
    // the accumulator, so -1.7 comes out with no clamp on the sum.
    EXPECT_FLOAT_EQ(system->axis(0), -0.2f - 1.0f - 1.0f + 0.5f);

    // The accumulator stays when the key is no longer read as held and the stick is centred.
    hold(key_a, false);
    stick(0, 0);
    stick(1, 0);
    // A zero-length frame makes the release wind-back 0, so only the kept accumulator of 0.5
    // remains once the stick terms are zero.
    system->update(frame(0.0));
    EXPECT_FLOAT_EQ(system->axis(0), 0.5f);
    system->update(frame(0.0));
    EXPECT_FLOAT_EQ(system->axis(0), 0.5f);
}

TEST_F(InputSystemTest, AxisToButtonThresholds)
{
    struct Case {
        float increase;
        float decrease;
        std::int16_t raw;
        bool on;
    };
    // value = raw / 32768; 16384 is exactly 0.5.
    const std::vector<Case> cases = {
        {0.5f, 0.25f, 19661, true},     // 0.6
        {0.5f, 0.25f, 16384, false},    // exactly 0.5: equality never switches
        {0.5f, 0.25f, 13107, false},    // 0.4
        {-0.5f, -0.25f, -19661, true},  // -0.6
        {-0.5f, -0.25f, -16384, false},
        {-0.5f, -0.25f, 19661, false},
        {0.0f, 0.0f, 1000, false},      // inside the dead zone: reads 0
        {0.0f, 0.0f, 2000, true},
    };
    // With a positive increase the button turns on only when the value is strictly above it, with
    // a negative one only when strictly below it; increase 0 therefore needs any reading past the
    // dead zone.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.increase << " raw " << c.raw);
        // Clearing before each case leaves exactly one binding on button 3.
        system->clear_bindings();
        system->add_binding(make(Binding::axis_to_button, joystick, 0, 3, c.increase, c.decrease));
        stick(0, c.raw);
        system->update(frame(0.02));
        EXPECT_EQ(system->button(3), c.on);
        // Step 2 clears the bits: the next frame with the stick centred is off.
        stick(0, 0);
        system->update(frame(0.02));
        EXPECT_FALSE(system->button(3));
    }
}

// Bindings run in the order they were added, so binding 2's switch-off comes after binding 1's
// switch-on and wins.
TEST_F(InputSystemTest, AxisToButtonSwitchesOffWhenAnEarlierBindingSwitchedItOn)
{
    // Binding 1 turns button 5 on when X is beyond 0.1; binding 2 on the same
    // button then switches it off when Y is below its decrease.
    system->add_binding(make(Binding::axis_to_button, joystick, 0, 5, 0.1f, 0.0f));
    system->add_binding(make(Binding::axis_to_button, joystick, 1, 5, 0.9f, 0.3f));
    const struct {
        std::int16_t x, y;
        bool on;
    } cases[] = {
        {16384, 16384, true},    // y 0.5 is not below 0.3
        {16384, 6554, false},    // y 0.2 switches it off
        {16384, -16384, false},
        {0, 32767, true},        // binding 1 off, binding 2 on by itself
    };
    // A y between the decrease and the increase (0.5 here) leaves binding 1's result as it is;
    // 32767 reads just under 1.0, above 0.9.
    for (const auto& c : cases) {
        stick(0, c.x);
        stick(1, c.y);
        system->update(frame(0.02));
        EXPECT_EQ(system->button(5), c.on) << c.x << "," << c.y;
    }
    // Negative decrease: off when the value is above it.
    system->clear_bindings();
    system->add_binding(make(Binding::axis_to_button, joystick, 0, 5, -0.1f, 0.0f));
    system->add_binding(make(Binding::axis_to_button, joystick, 1, 5, -0.9f, -0.3f));
    // x -0.5 is below -0.1, so binding 1 sets the button, then y -0.2 is above -0.3 and binding 2
    // clears it.
    stick(0, -16384);
    stick(1, -6554);
    system->update(frame(0.02));
    EXPECT_FALSE(system->button(5));
    // y -0.5 is neither above -0.3 nor below -0.9, so binding 1's on stands.
    stick(1, -16384);
    system->update(frame(0.02));
    EXPECT_TRUE(system->button(5));
}

TEST_F(InputSystemTest, TwoButtonBindingsOnOneTargetOr)
{
    system->add_binding(make(Binding::button_to_button, keyboard, key_a, 7, 1.0f));
    // Object 4 is the first joystick object past its four buttons; hat value 1 reads as this entry
    // held, value 2 does not.
    system->add_binding(make(Binding::button_to_button, joystick, 4, 7, 1.0f));  // hat 0 up
    const struct {
        bool key;
        std::uint8_t hat;
        bool on;
    } cases[] = {{false, 0, false}, {true, 0, true}, {false, 1, true}, {true, 1, true}, {false, 2, false}};
    for (const auto& c : cases) {
        hold(key_a, c.key);
        backend.joysticks[0].hats[0] = c.hat;
        system->update(frame(0.02));
        EXPECT_EQ(system->button(7), c.on) << c.key << " hat " << int(c.hat);
    }
}

// find_binding returns the index of the first binding whose target, type and sign of increase all
// match, or -1; the increase-0 binding at index 1 is skipped for positive, so index 3 is found
// before index 4.
TEST_F(InputSystemTest, FindBindingBySignOfIncrease)
{
    system->add_binding(make(Binding::button_to_axis, keyboard, key_a, 0, -1.0f));
    system->add_binding(make(Binding::button_to_axis, keyboard, key_a, 0, 0.0f));
    system->add_binding(make(Binding::axis_to_axis, joystick, 0, 0, 1.0f));
    system->add_binding(make(Binding::button_to_axis, keyboard, key_d, 0, 1.0f));
    system->add_binding(make(Binding::button_to_axis, keyboard, key_a, 0, 2.0f));
    system->add_binding(make(Binding::button_to_button, keyboard, key_a, 3, -1.0f));
    const struct {
        int target, type;
        bool positive;
        int index;
    } cases[] = {
        {0, Binding::button_to_axis, true, 3},   {0, Binding::button_to_axis, false, 0},
        {0, Binding::axis_to_axis, true, 2},     {0, Binding::axis_to_axis, false, -1},
        {1, Binding::button_to_axis, true, -1},  {3, Binding::button_to_button, false, 5},
        {3, Binding::button_to_button, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(system->find_binding(c.target, c.type, c.positive), c.index)
            << c.target << " " << c.type << " " << c.positive;
}

// Every input is driven (stick axes 0 and 2, key a held, mouse mask set), so an invalid record
// that still got applied would show up as a nonzero axis or a set button.
TEST_F(InputSystemTest, BindingsThatNameAWrongKindOrIndexAreNotApplied)
{
    // Keyboard: 0 axes, 323 buttons. Joystick: 3 axes, 4 + 8 buttons. Mouse: 2 axes, 8 buttons.
    const struct {
        const char* name;
        Binding binding;
        bool valid;
    } cases[] = {
        {"key to button", make(Binding::button_to_button, keyboard, key_a, 15, 1.0f), true},
        {"stick axis to axis", make(Binding::axis_to_axis, joystick, 2, 4, 1.0f), true},
        {"hat entry to axis", make(Binding::button_to_axis, joystick, 11, 4, 1.0f), true},
        {"mouse Y to button", make(Binding::axis_to_button, 2, 1, 0, 0.5f), true},
        {"axis type on a key", make(Binding::axis_to_axis, keyboard, key_a, 0, 1.0f), false},
        {"axis-to-button on a key", make(Binding::axis_to_button, keyboard, 0, 0, 1.0f), false},
        {"button index past the pad", make(Binding::button_to_axis, joystick, 12, 0, 1.0f), false},
        {"axis index past the pad", make(Binding::axis_to_axis, joystick, 3, 0, 1.0f), false},
        {"mouse button index as an axis", make(Binding::axis_to_axis, 2, 7, 0, 1.0f), false},
        {"key past SDL's symbols", make(Binding::button_to_button, keyboard, 323, 0, 1.0f), false},
        {"negative object", make(Binding::button_to_button, keyboard, -1, 0, 1.0f), false},
        {"no such device", make(Binding::button_to_button, 3, 0, 0, 1.0f), false},
        {"negative device", make(Binding::button_to_button, -1, 0, 0, 1.0f), false},
        {"axis target past 5", make(Binding::button_to_axis, keyboard, key_a, 5, 1.0f), false},
        {"button target past 16", make(Binding::button_to_button, keyboard, key_a, 16, 1.0f), false},
        {"button target on an axis type", make(Binding::axis_to_axis, joystick, 0, 15, 1.0f), false},
        {"unknown type", make(4, keyboard, key_a, 0, 1.0f), false},
        {"negative type", make(-1, keyboard, key_a, 0, 1.0f), false},
    };
    stick(0, 32767);
    stick(2, 32767);
    hold(key_a, true);
    system->enable_devices();
    backend.mouse_mask = 0xFF;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(system->is_valid(c.binding), c.valid);
        // Clearing first makes each case run as the only binding.
        system->clear_bindings();
        system->add_binding(c.binding);
        system->update(frame(0.1));  // must not read past any list (ASan build)
        if (!c.valid) {
            for (int axis = 0; axis < 5; ++axis)
                EXPECT_EQ(system->axis(axis), 0.0f);
            for (int button = 0; button < 16; ++button)
                EXPECT_FALSE(system->button(button));
        }
    }
}

TEST(BindingKinds, TypeTellsWhichObjectItReadsAndDrives)
{
    const struct {
        std::int32_t type;
        bool reads_axis, reads_button, drives_axis, drives_button;
    } cases[] = {
        {0, true, false, true, false},  {1, false, true, true, false},  {2, false, true, false, true},
        {3, true, false, false, true},  {4, false, false, false, false}, {-1, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The table maps the types: 0 axis to axis, 1 button to axis, 2 button to button, 3 axis
        // to button; any other value reads and drives nothing.
        EXPECT_EQ(Binding::reads_axis(c.type), c.reads_axis) << c.type;
        EXPECT_EQ(Binding::reads_button(c.type), c.reads_button) << c.type;
        EXPECT_EQ(Binding::drives_axis(c.type), c.drives_axis) << c.type;
        EXPECT_EQ(Binding::drives_button(c.type), c.drives_button) << c.type;
    }
    static_assert(sizeof(Binding) == 7 * 4, "seven 32-bit words");
}

TEST_F(InputSystemTest, AccessorsCheckTheirIndex)
{
    // Axis indices run 0 to 4 and button indices 0 to 15; both ends are checked, as is a negative
    // index.
    EXPECT_THROW(system->axis(5), std::out_of_range);
    EXPECT_THROW(system->axis(-1), std::out_of_range);
    EXPECT_THROW(system->button(16), std::out_of_range);
    EXPECT_THROW(system->binding(0), std::out_of_range);
    system->add_binding(make(Binding::button_to_button, keyboard, key_a, 2, 1.0f));
    // binding returns a reference, so a record can be edited in place after it is added.
    system->binding(0).target = 9;
    EXPECT_EQ(system->binding(0).target, 9);
}

}  // namespace
