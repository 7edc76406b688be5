// The control mapper over the real input system with a scripted keyboard,
// one scripted joystick and the mouse: the values it shows (a binding whose
// device or object does not exist reads "- NOT BOUND -" and is left alone;
// an action without one gets device 0, object 0), the three setting rows
// (the sensitivity and the device wrap to their first value from anywhere
// outside their range), and the capture, which waits until every button is
// up before it takes the next button pressed on any device.

#include "menufixture.h"

#include "quellario/config/keybindings.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/menus/keymappermenu.h"
#include "quellario/menus/optionsmenu.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

constexpr int keyboard = 0;
constexpr int pad = 1;
constexpr int mouse = 2;
constexpr int pad_buttons = 4;  // then the eight directions of its one hat

// List rows.
constexpr std::uint32_t device_row = 0;
constexpr std::uint32_t inverse_row = 1;
constexpr std::uint32_t sensitivity_row = 2;
constexpr std::uint32_t empty_row = 3;
constexpr std::uint32_t thrust_row = 8;
constexpr std::uint32_t booster_row = 9;

constexpr std::int32_t thrust_axis = 4;
constexpr std::int32_t booster_button = 0;

class KeyMapperMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        FakeJoystick joystick;
        joystick.name = "Fake Pad";
        joystick.button_count = pad_buttons;
        joystick.hat_count = 1;
        input.joysticks.push_back(joystick);
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        // With the focus, attaching the input system switches the mouse on,
        // so a held mouse button is seen as SDL reports it.
        front().gui().set_window_focus(true);
        switch_to(OptionsMenu::id);
        switch_to(KeyMapperMenu::id);
        ASSERT_EQ(system().device_count(), 3);
    }

    KeyMapperMenu& menu() { return screen<KeyMapperMenu>(); }
    InputSystem& system() { return *context()._input_system; }
    KeyBindings& steering() { return context()._bindings; }
    const std::string& value(std::uint32_t row) { return menu().value_list().item(row); }
    static void press_row(GUIListBox& list, std::uint32_t row) { list.item_button(row)->activate(); }

    Binding& thrust() { return system().binding(system().find_binding(thrust_axis, Binding::button_to_axis, true)); }
    Binding& booster()
    {
        return system().binding(system().find_binding(booster_button, Binding::button_to_button, true));
    }
    bool attached() { return context()._window->input_system() == &system(); }

    // The first binding that steers yaw (0) or pitch (1), or -1.
    int first_steering_binding(std::int32_t target)
    {
        for (int i = 0; i < system().binding_count(); ++i)
            if (system().binding(i).target == target && Binding::drives_axis(system().binding(i).type))
                return i;
        return -1;
    }

    std::vector<float> pitch_increases()
    {
        std::vector<float> increases;
        for (int i = 0; i < system().binding_count(); ++i)
            if (system().binding(i).target == 1 && Binding::drives_axis(system().binding(i).type))
                increases.push_back(system().binding(i).increase);
        return increases;
    }

    void release_everything()
    {
        input.keys.fill(0);
        input.mouse_mask = 0;
        input.joysticks[0].buttons.fill(false);
        input.joysticks[0].hats.fill(0);
    }
};

TEST_F(KeyMapperMenuTest, ValuesNameTheSettingsAndEachActionsButtonUpperCased)
{
    steering()._steering_device = pad;
    steering()._inverse = true;
    steering()._sensitivity = 7;
    menu().refresh();
    EXPECT_EQ(value(device_row), "FAKE PAD");
    EXPECT_EQ(value(inverse_row), "ON");
    EXPECT_EQ(value(sensitivity_row), "7");
    EXPECT_EQ(value(empty_row), "");

    steering()._steering_device = 3;
    menu().refresh();
    EXPECT_EQ(value(device_row), "- NOT BOUND -") << "a device index past the list is not named";

    const struct {
        std::int32_t device;
        std::int32_t object;
        const char* text;
    } cases[] = {
        {keyboard, 'q', "Q"},
        {keyboard, ' ', "SPACE"},
        {keyboard, 0, "UNKNOWN KEY"},
        {pad, 2, "BUTTON 2"},
        {pad, pad_buttons + 3, "HAT 0 LEFT"},
        {mouse, 7, "BUTTON 7"},
        // Indices that name nothing are shown as unbound and stay as they are.
        {3, 0, "- NOT BOUND -"},
        {-1, 'q', "- NOT BOUND -"},
        {keyboard, KeyboardInputDevice::key_count, "- NOT BOUND -"},
        {keyboard, -1, "- NOT BOUND -"},
        {pad, pad_buttons + 8, "- NOT BOUND -"},
        {mouse, MouseInputDevice::mouse_button_count, "- NOT BOUND -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        thrust().device = c.device;
        thrust().object = c.object;
        const int bindings = system().binding_count();
        menu().refresh();
        EXPECT_EQ(value(thrust_row), c.text);
        EXPECT_EQ(system().binding_count(), bindings);
        EXPECT_EQ(thrust().device, c.device);
        EXPECT_EQ(thrust().object, c.object);
    }
}

// The shipped bindings as a player first meets them: every action shows its
// key, none is taken for unbound, and OK writes a file that the next start
// reads back into the same bindings.
TEST_F(KeyMapperMenuTest, TheShippedBindingsShowEveryActionsKeyAndOkKeepsThem)
{
    // SetUp entered the screen over what the sample "Bindings.txt" gave.
    EXPECT_EQ(system().binding_count(), KeyBindings::ACTION_COUNT) << "a binding was added for an unbound action";
    const char* const keys[KeyMapperMenu::action_count] = {"D", "F", "E", "W", "BUTTON 0", "SPACE", "BUTTON 1", "S"};
    for (int row = 0; row < KeyMapperMenu::action_count; ++row) {
        const std::uint32_t list_row = KeyMapperMenu::first_action_row + std::uint32_t(row);
        EXPECT_EQ(value(list_row), keys[row]) << menu().name_list().item(list_row);
    }

    std::vector<Binding> shown;
    for (int i = 0; i < system().binding_count(); ++i)
        shown.push_back(system().binding(i));
    const std::string file = user("Common/Bindings.txt");
    std::filesystem::remove(file);
    menu().ok_button().activate();
    ASSERT_TRUE(step_until_idle());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(system().binding_count(), int(shown.size()));

    InputSystem next_start(5, 16, input);
    KeyBindings read_back;
    read_back.load_bindings(next_start, "Common\\");
    ASSERT_EQ(next_start.binding_count(), int(shown.size()));
    for (int i = 0; i < next_start.binding_count(); ++i) {
        SCOPED_TRACE(KeyBindings::actions[std::size_t(i)].name);
        const Binding& b = next_start.binding(i);
        const Binding& a = shown[std::size_t(i)];
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.device, a.device);
        // The scripted keyboard names only the printable keys and space (SDL
        // names every key the sample file uses): a key it calls "unknown key"
        // comes back as the first key of that name, key 0.
        const bool nameless = a.object != 0 && Binding::reads_button(a.type) &&
                              next_start.device(a.device).button_name(a.object) == "unknown key";
        if (!nameless) {
            EXPECT_EQ(b.object, a.object);
        }
        EXPECT_EQ(b.target, a.target);
        EXPECT_EQ(b.increase, a.increase);
        EXPECT_EQ(b.decrease, a.decrease);
    }
    EXPECT_EQ(read_back._steering_device, steering()._steering_device);
    EXPECT_EQ(read_back._sensitivity, steering()._sensitivity);
    EXPECT_EQ(read_back._inverse, steering()._inverse);
}

TEST_F(KeyMapperMenuTest, AnActionWithoutABindingGetsDeviceZeroObjectZeroOnce)
{
    // The eight actions as the input system's targets and binding types:
    // roll left rises the roll axis, strafe left lowers the strafe axis.
    const struct {
        std::int32_t target;
        std::int32_t type;
        float increase;
    } actions[] = {
        {2, Binding::button_to_axis, 1.0f},   {2, Binding::button_to_axis, -1.0f},
        {3, Binding::button_to_axis, -1.0f},  {3, Binding::button_to_axis, 1.0f},
        {4, Binding::button_to_axis, 1.0f},   {0, Binding::button_to_button, 1.0f},
        {1, Binding::button_to_button, 1.0f}, {2, Binding::button_to_button, 1.0f},
    };
    system().clear_bindings();
    menu().refresh();
    ASSERT_EQ(system().binding_count(), 8);
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(value(4 + std::uint32_t(row)), "- NOT BOUND -");
        const Binding& added = system().binding(row);
        EXPECT_EQ(added.type, actions[row].type);
        EXPECT_EQ(added.target, actions[row].target);
        EXPECT_EQ(added.device, 0);
        EXPECT_EQ(added.object, 0);
        EXPECT_EQ(added.increase, actions[row].increase);
        EXPECT_EQ(added.decrease, -actions[row].increase);
    }
    menu().refresh();
    EXPECT_EQ(system().binding_count(), 8) << "found like any other from then on";
    for (std::uint32_t row = 4; row < 12; ++row)
        EXPECT_EQ(value(row), "UNKNOWN KEY");
}

TEST_F(KeyMapperMenuTest, SettingRowsStepTheirSettingAndRebuildSteering)
{
    struct Case {
        const char* what;
        std::uint32_t row;
        std::function<void(KeyBindings&)> before;
        std::function<std::int32_t(const KeyBindings&)> setting;
        std::int32_t after;
        const char* text;
    };
    const auto sensitivity = [](const KeyBindings& b) { return b._sensitivity; };
    const auto device = [](const KeyBindings& b) { return b._steering_device; };
    const auto inverse = [](const KeyBindings& b) { return std::int32_t(b._inverse); };
    const Case cases[] = {
        {"sensitivity 10", sensitivity_row, [](KeyBindings& b) { b._sensitivity = 10; }, sensitivity, 1, "1"},
        {"sensitivity 9", sensitivity_row, [](KeyBindings& b) { b._sensitivity = 9; }, sensitivity, 10, "10"},
        {"sensitivity 1", sensitivity_row, [](KeyBindings& b) { b._sensitivity = 1; }, sensitivity, 2, "2"},
        {"sensitivity 0", sensitivity_row, [](KeyBindings& b) { b._sensitivity = 0; }, sensitivity, 1, "1"},
        {"sensitivity 11", sensitivity_row, [](KeyBindings& b) { b._sensitivity = 11; }, sensitivity, 1, "1"},
        {"sensitivity -4", sensitivity_row, [](KeyBindings& b) { b._sensitivity = -4; }, sensitivity, 1, "1"},
        {"sensitivity max", sensitivity_row, [](KeyBindings& b) { b._sensitivity = INT_MAX; }, sensitivity, 1, "1"},
        {"keyboard to pad", device_row, [](KeyBindings& b) { b._steering_device = keyboard; }, device, pad,
         "FAKE PAD"},
        {"pad to mouse", device_row, [](KeyBindings& b) { b._steering_device = pad; }, device, mouse, "MOUSE"},
        {"mouse wraps", device_row, [](KeyBindings& b) { b._steering_device = mouse; }, device, keyboard,
         "KEYBOARD"},
        {"device 7", device_row, [](KeyBindings& b) { b._steering_device = 7; }, device, keyboard, "KEYBOARD"},
        {"device -3", device_row, [](KeyBindings& b) { b._steering_device = -3; }, device, keyboard, "KEYBOARD"},
        {"inverse on", inverse_row, [](KeyBindings& b) { b._inverse = false; }, inverse, 1, "ON"},
        {"inverse off", inverse_row, [](KeyBindings& b) { b._inverse = true; }, inverse, 0, "OFF"},
        {"the empty row", empty_row, [](KeyBindings& b) { b._sensitivity = 5; }, sensitivity, 5, ""},
    };
    bool from_names = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steering() = KeyBindings{};
        steering()._sensitivity = 5;
        c.before(steering());
        // Steering knocked off its device: the press puts it back.
        const int yaw = first_steering_binding(0);
        ASSERT_GE(yaw, 0);
        system().binding(yaw).device = 5;
        // Either list's row does the same.
        GUIListBox& list = from_names ? menu().name_list() : menu().value_list();
        from_names = !from_names;
        press_row(list, c.row);
        EXPECT_EQ(c.setting(steering()), c.after);
        EXPECT_EQ(value(c.row), c.text);
        EXPECT_FALSE(list.is_selected(c.row)) << "no row stays marked";
        const int steering_device = steering()._steering_device;
        EXPECT_EQ(system().binding(yaw).device, steering_device);
    }
}

TEST_F(KeyMapperMenuTest, InverseTwiceRestoresThePitchBindings)
{
    steering()._steering_device = keyboard;
    steering()._sensitivity = 4;
    steering()._inverse = false;
    context().apply_steering_device();
    const std::vector<float> pitch = pitch_increases();
    ASSERT_FALSE(pitch.empty());
    press_row(menu().name_list(), inverse_row);
    std::vector<float> inverted = pitch_increases();
    for (float& increase : inverted)
        increase = -increase;
    EXPECT_EQ(inverted, pitch);
    press_row(menu().name_list(), inverse_row);
    EXPECT_EQ(pitch_increases(), pitch);
}

TEST_F(KeyMapperMenuTest, ACaptureWaitsForReleaseThenWritesOnlyDeviceAndObject)
{
    struct Case {
        const char* what;
        std::function<void(FakeInputBackend&)> press;
        std::int32_t device;
        std::int32_t object;
        const char* text;
    };
    const Case cases[] = {
        {"a key", [](FakeInputBackend& in) { in.keys['x'] = 1; }, keyboard, 'x', "X"},
        {"a pad button", [](FakeInputBackend& in) { in.joysticks[0].buttons[3] = true; }, pad, 3, "BUTTON 3"},
        {"a hat direction", [](FakeInputBackend& in) { in.joysticks[0].hats[0] = 8; }, pad, pad_buttons + 3,
         "HAT 0 LEFT"},
        {"a mouse button", [](FakeInputBackend& in) { in.mouse_mask = 4; }, mouse, 2, "BUTTON 2"},
        {"the keyboard before the mouse",
         [](FakeInputBackend& in) {
             in.mouse_mask = 1;
             in.keys[' '] = 1;
         },
         keyboard, ' ', "SPACE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        release_everything();
        booster().device = keyboard;
        booster().object = 'b';
        const Binding before = booster();
        const int bindings = system().binding_count();

        // The click that chose the row is still held.
        input.mouse_mask = 1;
        press_row(menu().value_list(), booster_row);
        EXPECT_TRUE(menu().capturing());
        EXPECT_EQ(value(booster_row), " - PRESS A BUTTON - ");
        EXPECT_TRUE(attached());
        EXPECT_TRUE(system().device(mouse).is_enabled());
        for (int i = 0; i < 3; ++i)
            menu().update();
        EXPECT_EQ(booster().device, before.device) << "the choosing click is no binding";
        EXPECT_EQ(booster().object, before.object);
        EXPECT_TRUE(menu().capturing());

        input.mouse_mask = 0;
        menu().update();
        menu().update();
        EXPECT_TRUE(menu().capturing()) << "nothing pressed yet";

        c.press(input);
        menu().update();
        EXPECT_FALSE(menu().capturing());
        EXPECT_TRUE(menu().waiting_for_release());
        EXPECT_EQ(booster().device, c.device);
        EXPECT_EQ(booster().object, c.object);
        EXPECT_EQ(booster().type, before.type);
        EXPECT_EQ(booster().target, before.target);
        EXPECT_EQ(booster().increase, before.increase);
        EXPECT_EQ(booster().decrease, before.decrease);
        EXPECT_EQ(system().binding_count(), bindings);
        EXPECT_EQ(value(booster_row), c.text);

        menu().update();
        EXPECT_TRUE(menu().waiting_for_release()) << "still held";
        EXPECT_TRUE(attached());
        release_everything();
        menu().update();
        EXPECT_FALSE(menu().waiting_for_release());
        EXPECT_FALSE(attached());
        EXPECT_EQ(booster().device, c.device) << "the release binds nothing";
    }
}

TEST_F(KeyMapperMenuTest, APressOnAnotherRowMovesTheCapture)
{
    release_everything();
    thrust().device = keyboard;
    thrust().object = 't';
    press_row(menu().name_list(), thrust_row);
    EXPECT_EQ(value(thrust_row), " - PRESS A BUTTON - ");
    menu().update();
    press_row(menu().name_list(), booster_row);
    EXPECT_EQ(value(thrust_row), "T");
    EXPECT_EQ(value(booster_row), " - PRESS A BUTTON - ");
    menu().update();  // armed: nothing was down
    input.keys['k'] = 1;
    menu().update();
    EXPECT_EQ(booster().object, 'k');
    EXPECT_EQ(thrust().object, 't');
}

TEST_F(KeyMapperMenuTest, LayoutAndAWaitingCaptureAllocateNothing)
{
    release_everything();
    input.mouse_mask = 1;
    press_row(menu().name_list(), thrust_row);
    const long before = heap_allocations();
    for (int i = 0; i < 10; ++i) {
        menu().layout();
        menu().update();  // waits for the held button, then for any button
        input.mouse_mask = 0;
    }
    EXPECT_EQ(heap_allocations(), before);
    EXPECT_TRUE(menu().capturing());
}

TEST_F(KeyMapperMenuTest, OkWritesTheBindingsAndGoesBack)
{
    const std::string file = user("Common/Bindings.txt");
    std::filesystem::remove(file);
    press_row(menu().name_list(), sensitivity_row);
    menu().ok_button().activate();
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), OptionsMenu::id);
}

// OK in the middle of a capture ends it: the pointer comes back at once, the
// row keeps the binding it had, and nothing pressed while the screen fades
// out is taken for a binding the file no longer holds.
TEST_F(KeyMapperMenuTest, OkEndsARunningCaptureAndShowsThePointer)
{
    struct Case {
        const char* what;
        std::function<void(KeyMapperMenu&, FakeInputBackend&)> reach;
        std::int32_t object;   // the booster's key once the screen is left
    };
    const Case cases[] = {
        {"the choosing click still held",
         [](KeyMapperMenu&, FakeInputBackend& in) { in.mouse_mask = 1; }, 'b'},
        {"armed, nothing pressed yet", [](KeyMapperMenu& m, FakeInputBackend&) { m.update(); }, 'b'},
        {"a key captured and still held",
         [](KeyMapperMenu& m, FakeInputBackend& in) {
             m.update();
             in.keys['x'] = 1;
             m.update();
         },
         'x'},
    };
    const std::string file = user("Common/Bindings.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        release_everything();
        booster().device = keyboard;
        booster().object = 'b';
        press_row(menu().value_list(), booster_row);
        c.reach(menu(), input);
        ASSERT_TRUE(attached());
        ASSERT_FALSE(front().gui().pointer()->visible);

        menu().ok_button().activate();
        EXPECT_FALSE(menu().capturing());
        EXPECT_FALSE(menu().waiting_for_release());
        EXPECT_FALSE(attached());
        EXPECT_TRUE(front().gui().pointer()->visible) << "the pointer is back with the OK";

        // A key pressed while the screen fades out binds nothing.
        release_everything();
        input.keys['k'] = 1;
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_id(), OptionsMenu::id);
        EXPECT_TRUE(front().gui().pointer()->visible);
        EXPECT_EQ(booster().object, c.object);
        const std::string written = test::read_file(file);
        context().save_bindings();
        EXPECT_EQ(test::read_file(file), written) << "OK wrote the bindings as they stand";

        // Back on the screen, the row shows its binding, not the prompt.
        release_everything();
        switch_to(KeyMapperMenu::id);
        EXPECT_EQ(value(booster_row), std::string(1, char(std::toupper(c.object))));
        EXPECT_FALSE(attached());
    }
}

}  // namespace
}  // namespace test
