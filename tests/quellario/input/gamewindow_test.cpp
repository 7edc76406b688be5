// Which input system reads the player's input, and when the front end's
// pointer is shown.

#include "quellario/input/fakeinput.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the front end: has_focus returns whatever the test last set, and
// set_pointer_visible counts every call but only changes pointer_visible when the object was built
// with a pointer.
class FakeGui : public WindowGui {
public:
    explicit FakeGui(bool has_pointer) : _has_pointer(has_pointer) {}
    bool has_focus() const override { return focus; }
    void set_pointer_visible(bool visible) override
    {
        // Without a pointer the request is dropped, so pointer_visible keeps its starting true.
        if (_has_pointer)
            pointer_visible = visible;
        ++pointer_calls;
    }

    bool focus = false;
    // Starts true, so a false reading can only come from the window asking to hide the pointer.
    bool pointer_visible = true;
    int pointer_calls = 0;

private:
    bool _has_pointer;
};

// Compares each device's enabled flag with the wanted value and stops at the first mismatch; a
// system with no devices passes for either value.
bool all_enabled(const InputSystem& system, bool enabled)
{
    for (int i = 0; i < system.device_count(); ++i)
        if (system.device(i).is_enabled() != enabled)
            return false;
    return true;
}

TEST(GameWindow, KeepsTheSizeAndStartsEmpty)
{
    GameWindow window("Quellarios", 640, 480);
    EXPECT_EQ(window.width(), 640);
    EXPECT_EQ(window.height(), 480);
    EXPECT_EQ(window.handle(), 0);
    EXPECT_EQ(window.gui(), nullptr);
    EXPECT_EQ(window.input_system(), nullptr);
    window.iconify(true);  // does nothing, needs no video
}

TEST(GameWindow, ActivationFollowsTheFocusAndHidesThePointer)
{
    // The same checks run twice, once with the front end reporting focus and once without, since
    // only the enabled state should differ between them.
    for (bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focused" : "not focused");
        test::FakeInputBackend backend;
        InputSystem system(5, 16, backend);
        FakeGui gui(true);
        gui.focus = focus;
        GameWindow window("Quellarios", 640, 480);
        window.set_gui(&gui);

        window.set_input_system(&system);
        EXPECT_EQ(window.input_system(), &system);
        // The pointer is hidden whether or not the window has focus.
        EXPECT_FALSE(gui.pointer_visible);
        EXPECT_TRUE(all_enabled(system, focus));

        // A mouse of an unfocused window reads no motion.
        backend.move_mouse(25, 0);
        system.update(vlx::FrameTime{});
        // The last device is read as the mouse. A motion of 25 maps to 1.0 on its curve (square
        // root 5, divided by 5). Unfocused, the mouse is disabled, so it reads no motion and stays
        // at 0.
        EXPECT_EQ(system.device(system.device_count() - 1).axis_value(0), focus ? 1.0f : 0.0f);

        // The focus is read only when a system is made active.
        gui.focus = !focus;
        // Changing the focus alone leaves the devices as they were until a system is made active
        // again.
        EXPECT_TRUE(all_enabled(system, focus));
        window.set_input_system(&system);
        EXPECT_TRUE(all_enabled(system, !focus));

        // Back to none: the pointer shows, the devices are off.
        window.set_input_system(nullptr);
        EXPECT_TRUE(gui.pointer_visible);
        EXPECT_TRUE(all_enabled(system, false));
        EXPECT_EQ(window.input_system(), nullptr);
    }
}

TEST(GameWindow, SwitchingSystemsDisablesTheOldOne)
{
    test::FakeInputBackend backend;
    InputSystem a(5, 16, backend);
    InputSystem b(5, 16, backend);
    FakeGui gui(true);
    gui.focus = true;
    GameWindow window("Quellarios", 640, 480);
    window.set_gui(&gui);

    window.set_input_system(&a);
    EXPECT_TRUE(all_enabled(a, true));
    window.set_input_system(&b);
    EXPECT_TRUE(all_enabled(a, false));
    EXPECT_TRUE(all_enabled(b, true));

    gui.focus = false;
    // Activating a system while unfocused leaves it off, and the previous system is switched off
    // all the same.
    window.set_input_system(&a);
    EXPECT_TRUE(all_enabled(a, false));
    EXPECT_TRUE(all_enabled(b, false));
}

TEST(GameWindow, WithoutPointerWidgetOrWithoutFrontEndOnlyDevicesSwitch)
{
    test::FakeInputBackend backend;
    InputSystem system(5, 16, backend);
    FakeGui gui(false);
    gui.focus = true;
    GameWindow window("Quellarios", 640, 480);
    window.set_gui(&gui);
    window.set_input_system(&system);
    EXPECT_TRUE(all_enabled(system, true));
    EXPECT_TRUE(gui.pointer_visible);  // nothing to hide
    window.set_input_system(nullptr);
    EXPECT_TRUE(all_enabled(system, false));

    // No front end at all: nothing reports the focus, so the devices stay off.
    window.set_gui(nullptr);
    window.set_input_system(&system);
    EXPECT_TRUE(all_enabled(system, false));
    window.set_input_system(nullptr);
}

}  // namespace
