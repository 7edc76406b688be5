// The new-pilot screen over the real front end: the first start with no
// pilot, names typed into the box as the box takes them (the caret never
// stored), the empty name ignored, Return as OK, and CANCEL, which is dead
// on an empty roster and keeps the typed text otherwise.

#include "pilotmenufixture.h"

#include "quellario/menus/mainmenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/selectpilotmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {
namespace {

using Names = std::vector<std::string>;

const std::string erase_all(10, '\b');

class NewPilotMenuTest : public PilotMenuTest {
protected:
    NewPilotMenu& menu() { return screen<NewPilotMenu>(); }

    // Points at the box (it takes keys while it has the focus) and types.
    void type_into_box(const std::string& keys)
    {
        click_widget(menu().name_box(), menu().name_box().size().y);
        ASSERT_EQ(front().gui().focus(), &menu().name_box());
        type(keys);
    }

    // Frames until the box shows its caret, so a name read now must leave
    // the caret out.
    void wait_for_caret()
    {
        for (int i = 0; i < 100 && !menu().name_box().caret_shown(); ++i)
            frame();
        ASSERT_TRUE(menu().name_box().caret_shown());
    }
};

class FirstStartTest : public NewPilotMenuTest {
protected:
    FirstStartTest() { with_pilot = false; }
};

TEST_F(FirstStartTest, JohnDoeBecomesTheFirstPilotAndCancelIsDead)
{
    ASSERT_EQ(front().current_menu()->class_id(), NewPilotMenu::id);
    EXPECT_EQ(last_animation(), "NP");
    EXPECT_EQ(menu().name_box().text(), "JOHN DOE");

    GUIPlainTextButton& cancel = menu().cancel_button();
    EXPECT_FALSE(cancel.is_selectable());
    const GUIPoint at = cancel.absolute_position();
    EXPECT_EQ(cancel.hit_test(GUIPoint{at.x + 0.01f, at.y + 0.03f}), nullptr);
    click("NP", "NO");
    menu().on_button(&cancel);
    EXPECT_EQ(front().current_id(), NewPilotMenu::id) << "nothing to go back to";
    EXPECT_TRUE(context()._pilots.empty());

    wait_for_caret();
    click("NP", "YES");
    EXPECT_EQ(roster_names(), (Names{"JOHN DOE"}));
    EXPECT_EQ(context()._current_pilot, 0);
    EXPECT_EQ(settle(), SelectPilotMenu::id);
    EXPECT_EQ(items(screen<SelectPilotMenu>().roster_list()), (Names{"JOHN DOE"}));
    EXPECT_FALSE(save_file_exists()) << "a new pilot waits for the next save";

    // Back on the screen with a pilot, CANCEL works again.
    switch_to(NewPilotMenu::id);
    EXPECT_TRUE(menu().cancel_button().is_selectable());
}

TEST_F(NewPilotMenuTest, TypedNamesAreStoredAsTheBoxTookThem)
{
    const struct {
        std::string keys;
        std::string name;
    } cases[] = {
        {"\b\b\b\b", "JOHN"},
        {erase_all + "ace", "ACE"},                  // upper case
        {erase_all + "abcdefghijk", "ABCDEFGH"},     // eight at most
        {erase_all + "x@y,z", "XYZ"},                // what the box refuses is gone
        {erase_all + "b", "B"},                      // a name already in the roster
        {erase_all + " 1-a", " 1-A"},                // stored as typed, spaces kept
    };
    set_roster({"A", "B", "C"}, 1);
    Names expected = roster_names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch_to(NewPilotMenu::id);
        menu().name_box().set_text("JOHN DOE");
        type_into_box(c.keys);
        wait_for_caret();
        menu().on_button(&menu().ok_button());
        expected.push_back(c.name);
        EXPECT_EQ(roster_names(), expected);
        EXPECT_EQ(context()._current_pilot, std::int32_t(expected.size() - 1));
        EXPECT_EQ(settle(), SelectPilotMenu::id);
    }
    EXPECT_EQ(roster_names()[1], roster_names()[7]) << "two pilots named B";
}

TEST_F(NewPilotMenuTest, AnEmptyNameIsIgnoredByOkAndReturn)
{
    set_roster({"A"}, 0);
    switch_to(NewPilotMenu::id);
    for (const char* press : {"OK", "Return"}) {
        SCOPED_TRACE(press);
        type_into_box(erase_all);
        ASSERT_EQ(menu().name_box().text(), "");
        if (std::string(press) == "OK")
            menu().on_button(&menu().ok_button());
        else
            key(SDLK_RETURN);
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_EQ(roster_names(), (Names{"A"}));
        EXPECT_EQ(context()._current_pilot, 0);
        EXPECT_EQ(front().current_id(), NewPilotMenu::id);
        EXPECT_TRUE(front().transition_idle()) << "no switch asked for";
    }
}

TEST_F(NewPilotMenuTest, ReturnInTheBoxActsAsOk)
{
    set_roster({"A", "B"}, 0);
    switch_to(NewPilotMenu::id);
    type_into_box(erase_all + "ria");
    key(SDLK_RETURN);
    EXPECT_EQ(roster_names(), (Names{"A", "B", "RIA"})) << "the box takes no carriage return";
    EXPECT_EQ(context()._current_pilot, 2);
    EXPECT_EQ(front().current_id(), SelectPilotMenu::id);
    EXPECT_EQ(settle(), SelectPilotMenu::id);
    EXPECT_TRUE(screen<SelectPilotMenu>().roster_list().is_selected(2));

    // Return reported by another widget is not the box's.
    switch_to(NewPilotMenu::id);
    menu().on_edit(&menu().ok_button(), '\r');
    EXPECT_EQ(roster_names().size(), 3u);
}

TEST_F(NewPilotMenuTest, CancelChangesNothingAndTheTypedTextStays)
{
    set_roster({"A", "B"}, 1);
    switch_to(NewPilotMenu::id);
    ASSERT_TRUE(menu().cancel_button().is_selectable());
    type_into_box(erase_all + "zed");
    click("NP", "NO");
    EXPECT_EQ(settle(), SelectPilotMenu::id);
    EXPECT_EQ(roster_names(), (Names{"A", "B"}));
    EXPECT_EQ(context()._current_pilot, 1);

    switch_to(NewPilotMenu::id);
    EXPECT_EQ(menu().name_box().text(), "ZED");
}

}  // namespace
}  // namespace test
