// The pause screen as the race drives it: each choice's code after its
// fade, the championship tries label, its place and its plate, RESTART selectable
// without a network client.

#include "menufixture.h"

#include "quellario/menus/pausemenu.h"

#include <gtest/gtest.h>

namespace test {
namespace {

class PauseMenuTest : public MenuTest {
protected:
    // What the race does when the player pauses.
    void pause_race()
    {
        front().prepare_run();
        front().goto_menu(FrontEnd::pause_menu_low, FrontEnd::pause_menu_high);
        for (int frame = 0; frame < 500 && !settled(); ++frame)
            ASSERT_EQ(frame_result(true), 0);
        ASSERT_EQ(front().current_menu()->class_id(), PauseMenu::id);
    }
};

TEST_F(PauseMenuTest, EachChoiceHandsItsCodeToTheRaceAfterTheFade)
{
    const struct {
        const char* anchor;
        int code;
    } choices[] = {{"RESUME", Interface::resume_race}, {"RESTART", Interface::restart_race},
                   {"ABORT", Interface::abort_race}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.anchor);
        pause_race();
        ASSERT_FALSE(HasFatalFailure());
        click("PS", choice.anchor);
        EXPECT_EQ(frame_result(true), 0);
        EXPECT_EQ(step_until_result(true), choice.code);
        front().finish_run();
    }
}

TEST_F(PauseMenuTest, OfflineTheThirdButtonAbortsAndRestartCanBeChosen)
{
    pause_race();
    PauseMenu& menu = screen<PauseMenu>();
    EXPECT_EQ(menu.abort_button().text().text, "ABORT");
    EXPECT_TRUE(menu.restart_button().visible);
    EXPECT_TRUE(menu.restart_button().is_selectable());
}

TEST_F(PauseMenuTest, TriesShowOnlyInAChampionshipRace)
{
    pilot().league().tries_left = 3;
    front().race_setup().mode = RaceSetup::championship;
    pause_race();
    GUILabel& tries = screen<PauseMenu>().tries_label();
    EXPECT_TRUE(tries.visible);
    EXPECT_EQ(tries.text().text, "TRIES LEFT: 3");
    EXPECT_TRUE(plate_shown("PS-PLATE-tries"));
    EXPECT_TRUE(plate_shown("PS-PLATE-RESUME"));
    // As far above RESUME as RESTART stands below it.
    const AnchorPosition resume = AnchorTable::position(AnchorTable::RESUME);
    const AnchorPosition restart = AnchorTable::position(AnchorTable::RESTART);
    EXPECT_FLOAT_EQ(tries.position().x, restart.x);
    EXPECT_FLOAT_EQ(tries.position().y, 2.0f * resume.y - restart.y);

    click("PS", "RESUME");
    ASSERT_EQ(step_until_result(true), Interface::resume_race);
    front().finish_run();

    front().race_setup().mode = RaceSetup::single_race;
    pause_race();
    EXPECT_FALSE(tries.visible);
    // No empty plate above RESUME where the label is hidden.
    EXPECT_FALSE(plate_shown("PS-PLATE-tries"));
    EXPECT_TRUE(plate_shown("PS-PLATE-RESUME"));
}

TEST_F(PauseMenuTest, TheTriesLabelIsNeverPressed)
{
    front().race_setup().mode = RaceSetup::championship;
    pause_race();
    GUILabel& tries = screen<PauseMenu>().tries_label();
    click_widget(tries, tries.text().extent().height);
    EXPECT_EQ(frame_result(true), 0);
    EXPECT_TRUE(front().transition_idle());
}

}  // namespace
}  // namespace test
