// Keyboard, joystick and mouse over a scripted SDL: key names, the dead
// zone, hat directions, the mouse curve and what each poll keeps.

#include "quellario/input/fakeinput.h"
#include "quellario/input/inputdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keyboard starts disabled and still copies the backend's key array at each poll; queries read
// that copy, never the live array.
TEST(KeyboardInputDevice, ReportsKeysAtEachPollWhetherEnabledOrNot)
{
    test::FakeInputBackend backend;
    KeyboardInputDevice keyboard(backend);
    EXPECT_FALSE(keyboard.is_enabled());
    EXPECT_EQ(keyboard.button_count(), 323);
    EXPECT_EQ(keyboard.axis_count(), 0);
    EXPECT_EQ(keyboard.button_type(97), InputObjectKind::key);

    backend.keys[97] = 1;
    EXPECT_FALSE(keyboard.is_down(97)) << "nothing is seen before the poll";
    keyboard.poll();
    EXPECT_EQ(backend.pumps, 1);
    EXPECT_TRUE(keyboard.is_down(97));
    EXPECT_FALSE(keyboard.was_released(97));

    // Pressed and released between two polls: never seen.
    backend.keys[98] = 1;
    backend.keys[98] = 0;
    backend.keys[97] = 0;
    keyboard.poll();
    EXPECT_FALSE(keyboard.is_down(98));
    EXPECT_FALSE(keyboard.is_down(97));
    EXPECT_TRUE(keyboard.was_released(97));
    keyboard.poll();
    EXPECT_FALSE(keyboard.was_released(97));
}

TEST(KeyboardInputDevice, NumLockNeverDownAndShortOrOutOfRangeStatesAreSafe)
{
    test::FakeInputBackend backend;
    KeyboardInputDevice keyboard(backend);
    // Every entry reports down, yet key 300 reads up while 299 and 322, on either side of it, read
    // down.
    backend.keys.fill(1);
    keyboard.poll();
    EXPECT_FALSE(keyboard.is_down(300));
    EXPECT_TRUE(keyboard.is_down(299));
    EXPECT_TRUE(keyboard.is_down(322));

    // SDL reporting a shorter array: the keys beyond it read up.
    backend.key_count = 100;
    keyboard.poll();
    EXPECT_TRUE(keyboard.is_down(99));
    EXPECT_FALSE(keyboard.is_down(100));
    EXPECT_TRUE(keyboard.was_released(100));

    // Indices below 0 or at 323 and beyond read false for both queries rather than failing.
    for (int key : {-1, 323, 100000}) {
        EXPECT_FALSE(keyboard.is_down(key)) << key;
        EXPECT_FALSE(keyboard.was_released(key)) << key;
    }
}

TEST(KeyboardInputDevice, PunctuationNamesAreSpeltOut)
{
    test::FakeInputBackend backend;
    KeyboardInputDevice keyboard(backend);
    const struct {
        int key;
        const char* name;
    } cases[] = {
        {';', "semicolon"}, {'\'', "quote"},  {'`', "back quote"}, {'\\', "back slash"},
        {'/', "slash"},     {'-', "minus"},   {'=', "equals"},     {',', "comma"},
        {'.', "period"},    {'[', "left bracket"}, {']', "right bracket"},
        {'a', "a"},         {'1', "1"},       {32, "space"},       {'*', "*"},
    };
    // Punctuation gets spelt-out names, while the backend itself would return the bare character.
    // Letters, digits, '*' and space keep the backend's own names.
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.button_name(c.key), c.name) << c.key;
    // With no axes, axis queries on the keyboard return empty, unknown and 0 instead of throwing,
    // even for index 0.
    EXPECT_EQ(keyboard.axis_name(0), "");
    EXPECT_EQ(keyboard.axis_type(0), InputObjectKind::unknown);
    EXPECT_EQ(keyboard.axis_value(0), 0.0f);
}

// Sets only the object counts. Name, openable flag and all positions keep the FakeJoystick
// defaults.
test::FakeJoystick pad(int axes, int buttons, int hats)
{
    test::FakeJoystick p;
    p.axis_count = axes;
    p.button_count = buttons;
    p.hat_count = hats;
    return p;
}

TEST(JoystickInputDevice, ObjectNamesAndKinds)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(5, 2, 2));
    backend.joysticks[0].name = "Stick Pro";
    JoystickInputDevice joystick(0, backend);
    EXPECT_EQ(joystick.name(), "Stick Pro");
    EXPECT_TRUE(joystick.is_present());

    // Only the first three axes get a named kind; any further axes are Unknown.
    const std::vector<std::pair<std::string, InputObjectKind>> axes = {
        {"X Axis", InputObjectKind::x_axis}, {"Y Axis", InputObjectKind::y_axis},
        {"Z Axis", InputObjectKind::z_axis}, {"Unknown", InputObjectKind::unknown},
        {"Unknown", InputObjectKind::unknown},
    };
    ASSERT_EQ(joystick.axis_count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(joystick.axis_name(i), axes[i].first) << i;
        EXPECT_EQ(joystick.axis_type(i), axes[i].second) << i;
    }

    // Each hat adds eight entries after the plain buttons, so 2 buttons and 2 hats give 2 + 2 * 8
    // = 18.
    const std::vector<std::string> buttons = {
        "Button 0", "Button 1",
        "Hat 0 Up", "Hat 0 Right", "Hat 0 Down", "Hat 0 Left",
        "Hat 0 Up-Right", "Hat 0 Down-Right", "Hat 0 Up-Left", "Hat 0 Down-Left",
        "Hat 1 Up", "Hat 1 Right", "Hat 1 Down", "Hat 1 Left",
        "Hat 1 Up-Right", "Hat 1 Down-Right", "Hat 1 Up-Left", "Hat 1 Down-Left",
    };
    ASSERT_EQ(joystick.button_count(), static_cast<int>(buttons.size()));
    for (int i = 0; i < joystick.button_count(); ++i) {
        EXPECT_EQ(joystick.button_name(i), buttons[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(joystick.button_type(i), i < 2 ? InputObjectKind::button : InputObjectKind::hat_direction) << i;
    }

    // -1 and 18 fall just outside 0..17. The test checks both the exception type and its message
    // text.
    for (int bad : {-1, 18}) {
        try {
            joystick.button_name(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "vector [] access out of range");
        }
    }
    EXPECT_THROW(joystick.axis_name(5), std::out_of_range);
}

TEST(JoystickInputDevice, AxisDeadZoneAndScale)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(4, 0, 0));
    JoystickInputDevice joystick(0, backend);
    // 1600 still reads 0 and 1639 passes, so the dead zone ends somewhere between them. Values
    // past it are not shifted, only divided by 32768, which gives exactly -1 for -32768, 0.5 for
    // 16384 and just under 1 for 32767.
    const struct {
        std::int16_t raw;
        float value;
    } cases[] = {
        {0, 0.0f},         {1600, 0.0f},        {-1600, 0.0f},
        {1639, 1639.0f / 32768.0f},             {-1639, -1639.0f / 32768.0f},
        {-32768, -1.0f},   {32767, 32767.0f / 32768.0f},  {16384, 0.5f},
    };
    for (const auto& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            // Clearing all axes first means only the axis under test is off zero.
            backend.joysticks[0].axes = {};
            backend.joysticks[0].axes[static_cast<std::size_t>(axis)] = c.raw;
            joystick.poll();
            EXPECT_EQ(joystick.axis_value(axis), c.value) << "axis " << axis << " raw " << c.raw;
        }
    }
    // An axis of unknown kind always reads 0.
    backend.joysticks[0].axes[3] = 32767;
    joystick.poll();
    EXPECT_EQ(joystick.axis_value(3), 0.0f);
}

TEST(JoystickInputDevice, HatDirectionsFollowSdlBits)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(0, 4, 2));
    JoystickInputDevice joystick(0, backend);
    ASSERT_EQ(joystick.button_count(), 4 + 16);
    // Entries 4..11 are hat 0, 12..19 hat 1, in the order Up Right Down Left and the diagonals.
    const struct {
        std::uint8_t hat0, hat1;
        std::vector<int> down;
    } cases[] = {
        {0x00, 0x00, {}},
        {0x01, 0x00, {4}},
        {0x02, 0x00, {5}},
        {0x04, 0x00, {6}},
        {0x08, 0x00, {7}},
        {0x03, 0x00, {4, 5}},   // SDL's up-right: both neighbours, never the diagonal entry
        {0x0C, 0x00, {6, 7}},
        {0x00, 0x01, {12}},
        {0x00, 0x08, {15}},
    };
    // Every down entry is collected, so an entry lit by mistake also fails the comparison.
    for (const auto& c : cases) {
        // The brace list sets hats 0 and 1 and zeroes the other two entries.
        backend.joysticks[0].hats = {c.hat0, c.hat1};
        joystick.poll();
        std::vector<int> down;
        for (int i = 0; i < joystick.button_count(); ++i)
            if (joystick.is_down(i))
                down.push_back(i);
        EXPECT_EQ(down, c.down) << "hats " << int(c.hat0) << "," << int(c.hat1);
    }
}

TEST(JoystickInputDevice, PollKeepsThePreviousStateForReleases)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(2, 2, 1));
    JoystickInputDevice joystick(0, backend);
    test::FakeJoystick& state = backend.joysticks[0];

    state.buttons[1] = true;
    state.hats[0] = 0x04;
    joystick.poll();
    // Each poll calls update_joysticks once, which is when the fake copies the scripted positions
    // the adapter returns.
    EXPECT_EQ(backend.joystick_updates, 1);
    EXPECT_FALSE(joystick.was_released(1));
    state.buttons[1] = false;
    state.hats[0] = 0;
    joystick.poll();
    EXPECT_TRUE(joystick.was_released(1));
    // Two buttons come first, then Down is third in the Up Right Down Left order, so 2 + 2.
    EXPECT_TRUE(joystick.was_released(2 + 2));  // Hat 0 Down
    EXPECT_FALSE(joystick.was_released(0));
    joystick.poll();
    // The button was already up at the previous poll, so no release is reported now.
    EXPECT_FALSE(joystick.was_released(1));

    // Disabled, it still reports.
    joystick.disable();
    state.buttons[0] = true;
    state.axes[0] = 32767;
    joystick.poll();
    EXPECT_TRUE(joystick.is_down(0));
    EXPECT_GT(joystick.axis_value(0), 0.99f);
    // Out-of-range indices such as 99 and -1 read false.
    EXPECT_FALSE(joystick.is_down(99));
    EXPECT_FALSE(joystick.was_released(-1));
}

TEST(JoystickInputDevice, UnopenableHasNameButNoObjects)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(3, 4, 1));
    // open_joystick returns null for this pad. The device keeps the name but reports no objects;
    // reads give 0 or false, while axis_name still throws.
    backend.joysticks[0].openable = false;
    backend.joysticks[0].name = "Broken";
    JoystickInputDevice joystick(0, backend);
    EXPECT_EQ(joystick.name(), "Broken");
    EXPECT_EQ(joystick.axis_count(), 0);
    EXPECT_EQ(joystick.button_count(), 0);
    joystick.poll();
    EXPECT_EQ(joystick.axis_value(0), 0.0f);
    EXPECT_FALSE(joystick.is_down(0));
    EXPECT_FALSE(joystick.was_released(0));
    EXPECT_THROW(joystick.axis_name(0), std::out_of_range);
}

// Each axis takes the signed square root of the motion, divided by 5 and clamped to ±1. So 1 gives
// 0.2, 4 gives 0.4, 9 gives 0.6 and 25 gives 1.0, while 100 would be 2 and is clamped to 1.
TEST(MouseInputDevice, SignedSquareRootCurve)
{
    test::FakeInputBackend backend;
    MouseInputDevice mouse(backend);
    mouse.enable();
    const struct {
        int dx, dy;
        float x, y;
    } cases[] = {
        {0, 0, 0.0f, 0.0f},      {1, 0, 0.2f, 0.0f},     {4, 0, 0.4f, 0.0f},
        {25, 0, 1.0f, 0.0f},     {100, 0, 1.0f, 0.0f},   {-1, 0, -0.2f, 0.0f},
        {-4, 9, -0.4f, 0.6f},    {0, -1000, 0.0f, -1.0f},
    };
    for (const auto& c : cases) {
        // The fake zeroes its motion at each read, so each case sees only its own movement.
        backend.move_mouse(c.dx, c.dy);
        mouse.poll();
        EXPECT_FLOAT_EQ(mouse.axis_value(0), c.x) << c.dx;
        EXPECT_FLOAT_EQ(mouse.axis_value(1), c.y) << c.dy;
        EXPECT_LE(mouse.axis_value(0), 1.0f);
        EXPECT_GE(mouse.axis_value(1), -1.0f);
    }
    EXPECT_EQ(mouse.axis_value(2), 0.0f);
}

TEST(MouseInputDevice, ButtonsFromTheMaskAndReleases)
{
    test::FakeInputBackend backend;
    MouseInputDevice mouse(backend);
    ASSERT_EQ(mouse.button_count(), 8);
    EXPECT_EQ(mouse.button_name(7), "Button 7");
    EXPECT_EQ(mouse.axis_name(1), "Y Axis");
    EXPECT_EQ(mouse.axis_type(0), InputObjectKind::x_axis);
    EXPECT_THROW(mouse.button_name(8), std::out_of_range);

    mouse.enable();
    // Bit i of the mask is button i, so 0x05 sets buttons 0 and 2.
    backend.mouse_mask = 0x05;  // left and right
    mouse.poll();
    EXPECT_TRUE(mouse.is_down(0));
    EXPECT_FALSE(mouse.is_down(1));
    EXPECT_TRUE(mouse.is_down(2));
    // Keeping only bit 2 releases button 0, while button 2 stays down and is not reported as
    // released.
    backend.mouse_mask = 0x04;
    mouse.poll();
    EXPECT_TRUE(mouse.was_released(0));
    EXPECT_FALSE(mouse.was_released(2));
    for (int bad : {8, 9, -1, 1000}) {
        EXPECT_FALSE(mouse.is_down(bad)) << bad;
        EXPECT_FALSE(mouse.was_released(bad)) << bad;
    }
}

TEST(MouseInputDevice, DisabledReadsNoMotionAndNoButtons)
{
    test::FakeInputBackend backend;
    MouseInputDevice mouse(backend);
    backend.mouse_mask = 0x01;
    backend.move_mouse(25, 25);
    // A disabled mouse never calls the backend, so the motion and mask stay pending there. The
    // first enabled poll then reads 25, which maps to 1.0.
    mouse.poll();
    EXPECT_EQ(mouse.axis_value(0), 0.0f);
    EXPECT_EQ(mouse.axis_value(1), 0.0f);
    EXPECT_FALSE(mouse.is_down(0));
    EXPECT_EQ(backend.mouse_reads, 0);

    mouse.enable();
    mouse.poll();
    EXPECT_EQ(mouse.axis_value(0), 1.0f);
    EXPECT_TRUE(mouse.is_down(0));

    // Disabling clears the state at the next poll; the release is still seen.
    mouse.disable();
    backend.move_mouse(4, 4);
    // This poll does not read the 4,4 motion; it clears the state. Button 0 was down at the
    // previous poll, so the release is still seen.
    mouse.poll();
    EXPECT_EQ(mouse.axis_value(0), 0.0f);
    EXPECT_FALSE(mouse.is_down(0));
    EXPECT_TRUE(mouse.was_released(0));
}

TEST(InputDeviceTypes, EachAnswersOnlyItsOwnId)
{
    test::FakeInputBackend backend;
    backend.joysticks.push_back(pad(0, 0, 0));
    KeyboardInputDevice keyboard(backend);
    JoystickInputDevice joystick(0, backend);
    MouseInputDevice mouse(backend);
    const InputDevice* devices[] = {&keyboard, &joystick, &mouse};
    // The ids follow the order of the devices array, so is_a should be true only where d equals i.
    const std::int32_t ids[] = {0x680F1812, 0x15A1389F, 0x57151604};
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(devices[d]->is_a(ids[i]), d == i) << d << " " << i;
}

}  // namespace
