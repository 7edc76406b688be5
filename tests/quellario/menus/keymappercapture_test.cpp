// The control mapper's capture where it meets the rest of the controls:
// Escape is a button like any other (it neither leaves the screen nor
// cancels the capture), one button may drive two actions, and of two
// bindings for the same action only the first is shown and rebound.

#include "menufixture.h"

#include "quellario/input/inputsystem.h"
#include "quellario/menus/keymappermenu.h"
#include "quellario/menus/optionsmenu.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace test {
namespace {

constexpr int keyboard = 0;

// List rows of the actions used here.
constexpr std::uint32_t booster_row = 9;
constexpr std::uint32_t cooler_row = 11;

constexpr std::int32_t booster_button = 0;
constexpr std::int32_t cooler_button = 2;

class KeyMapperCaptureTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        front().gui().set_window_focus(true);
        switch_to(OptionsMenu::id);
        switch_to(KeyMapperMenu::id);
        release_everything();
    }

    KeyMapperMenu& menu() { return screen<KeyMapperMenu>(); }
    InputSystem& system() { return *context()._input_system; }
    const std::string& value(std::uint32_t row) { return menu().value_list().item(row); }
    static void press_row(GUIListBox& list, std::uint32_t row) { list.item_button(row)->activate(); }

    Binding& button_binding(std::int32_t button)
    {
        return system().binding(system().find_binding(button, Binding::button_to_button, true));
    }

    void release_everything()
    {
        input.keys.fill(0);
        input.mouse_mask = 0;
    }

    // Presses the action's row, lets the capture arm, holds the key for one
    // update and lets go of it again.
    void capture(std::uint32_t row, int key)
    {
        press_row(menu().value_list(), row);
        ASSERT_TRUE(menu().capturing());
        menu().update();  // armed: nothing is down
        input.keys[std::size_t(key)] = 1;
        menu().update();
        ASSERT_FALSE(menu().capturing());
        release_everything();
        menu().update();
        ASSERT_FALSE(menu().waiting_for_release());
    }
};

TEST_F(KeyMapperCaptureTest, EscapeIsBoundAndLeavesNeitherTheCaptureNorTheScreen)
{
    press_row(menu().value_list(), booster_row);
    menu().update();

    // The key's event reaches the front end as it does in the game's loop
    // (character 0 to the focus), and its state the capture.
    input.keys[SDLK_ESCAPE] = 1;
    key(SDLK_ESCAPE);
    frame();
    ASSERT_EQ(front().current_menu()->class_id(), KeyMapperMenu::id) << "Escape does not go back";
    menu().update();

    EXPECT_FALSE(menu().capturing());
    EXPECT_EQ(button_binding(booster_button).device, keyboard);
    EXPECT_EQ(button_binding(booster_button).object, SDLK_ESCAPE);
    EXPECT_NE(value(booster_row), " - PRESS A BUTTON - ");
    EXPECT_EQ(front().current_menu()->class_id(), KeyMapperMenu::id);
}

TEST_F(KeyMapperCaptureTest, OneButtonMayDriveTwoActions)
{
    const int bindings = system().binding_count();
    capture(booster_row, 'k');
    capture(cooler_row, 'k');

    EXPECT_EQ(system().binding_count(), bindings) << "nothing appended, nothing taken away";
    for (std::int32_t button : {booster_button, cooler_button}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(button_binding(button).device, keyboard);
        EXPECT_EQ(button_binding(button).object, 'k');
    }
    EXPECT_EQ(value(booster_row), "K");
    EXPECT_EQ(value(cooler_row), "K");
}

TEST_F(KeyMapperCaptureTest, OfTwoBindingsForOneActionTheFirstIsShownAndRebound)
{
    const int first = system().find_binding(booster_button, Binding::button_to_button, true);
    ASSERT_GE(first, 0);
    system().binding(first).device = keyboard;
    system().binding(first).object = 'b';
    Binding second = system().binding(first);
    second.object = 'z';
    system().add_binding(second);
    const int last = system().binding_count() - 1;

    switch_to(OptionsMenu::id);
    switch_to(KeyMapperMenu::id);  // entering refreshes the rows
    EXPECT_EQ(value(booster_row), "B");

    capture(booster_row, 'q');
    EXPECT_EQ(system().binding(first).object, 'q');
    EXPECT_EQ(system().binding(last).object, 'z') << "the later binding is left as it was";
    EXPECT_EQ(value(booster_row), "Q");
    EXPECT_EQ(system().binding_count(), last + 1);
}

}  // namespace
}  // namespace test
