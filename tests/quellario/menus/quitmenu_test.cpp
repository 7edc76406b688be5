// The quit question over the real front end: NO goes back to the screen
// that asked, YES saves the roster, clears the race set-up and ends the loop
// with the quit result once the fade has played out.

#include "menufixture.h"

#include "quellario/menus/mainmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/records/savefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace test {
namespace {

class QuitMenuTest : public MenuTest {};

TEST_F(QuitMenuTest, NoReturnsToTheScreenThatAsked)
{
    for (MenuId opener : {MainMenu::id, OptionsMenu::id}) {
        SCOPED_TRACE(opener);
        if (front().current_id() != opener)
            switch_to(opener);
        switch_to(QuitMenu::id);
        EXPECT_EQ(screen<QuitMenu>().return_id(), opener);
        click("QT", "NO");
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), opener);
    }
}

TEST_F(QuitMenuTest, YesSavesThePilotsThenEndsTheLoopWithQuit)
{
    const std::string save_file = user("Savegames/quellarios.sav");
    ASSERT_FALSE(std::filesystem::exists(save_file));
    switch_to(QuitMenu::id);
    front().race_setup().mode = RaceSetup::single_race;

    click("QT", "YES");
    ASSERT_TRUE(std::filesystem::exists(save_file)) << "written before the loop ends";
    std::vector<PilotRecord> saved;
    std::int32_t current = 0;
    ASSERT_EQ(load_roster(saved, current), RosterLoad::loaded);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]._name, pilot()._name);
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none);

    EXPECT_EQ(frame_result(), 0) << "the loop ends only after the fade";
    EXPECT_EQ(step_until_result(), FrontEnd::run_quit);
}

TEST_F(QuitMenuTest, TheQuestionCannotBeFocusedOrPressed)
{
    switch_to(QuitMenu::id);
    GUIListBox& question = screen<QuitMenu>().question();
    EXPECT_FALSE(question.is_selectable());
    click_at(0.0f, 0.0f);  // the middle of the question
    EXPECT_EQ(front().gui().focus(), nullptr);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_TRUE(front().transition_idle());
    EXPECT_EQ(front().current_id(), QuitMenu::id);
}

}  // namespace
}  // namespace test
