// The championship menu: shown only while a championship is in progress,
// LOAD making the saved championship the live one again, and where each
// button leads.

#include "leaguemenufixture.h"

#include "quellario/menus/chooseleaguemenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/leagueracemenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/speederconfigmenu.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test {
namespace {

class LeagueRaceMenuTest : public LeagueMenuTest {
protected:
    LeagueRaceMenu& menu() { return screen<LeagueRaceMenu>(); }
    bool playing(const char* animation) { return front().running_animation() == &front().find_animation(animation); }
};

// Only a live championship in progress keeps this screen, where "CS" plays. A finished or lost
// one, or a new pilot's empty record, is sent on to the class choice, which plays "DC". Every case
// keeps the main menu as its return.
TEST_F(LeagueRaceMenuTest, ShownOnlyWhileTheLiveChampionshipIsInProgress)
{
    struct Case {
        const char* what;
        LeagueRecord live;
        MenuId shown;
    };
    // Race 7 lies past last_race_index 6: a finished championship, marked completed and no longer
    // in progress.
    LeagueRecord won = league_at(0, 7, 3, false);
    won.in_progress = 0;
    won.completed = 1;
    // Zero tries at race 2 and not in progress: a championship that ended by running out of tries.
    LeagueRecord lost = league_at(0, 2, 0, false);
    lost.in_progress = 0;
    const Case cases[] = {
        {"new pilot", LeagueRecord{}, ChooseLeagueMenu::id},
        {"won", won, ChooseLeagueMenu::id},
        {"out of tries", lost, ChooseLeagueMenu::id},
        {"in progress", league_at(1, 3, 2, false), LeagueRaceMenu::id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The saved copy is in progress: LOAD cannot be reached all the same.
        pilot()._saved_league = league_at(2, 1, 3, true);
        pilot().league() = c.live;
        // goto_menu only asks for the screen; step_until_idle lets any redirect to the class
        // choice finish before the shown screen is read.
        goto_menu(front(), LeagueRaceMenu::id);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), c.shown);
        EXPECT_EQ(front().current_menu()->return_id(), MainMenu::id);
        EXPECT_TRUE(playing(c.shown == LeagueRaceMenu::id ? "CS" : "DC"));
        // Being turned away leaves the live championship untouched.
        EXPECT_EQ(pilot().league(), c.live);
        switch_to(MainMenu::id);
    }
}

// LOAD undoes the races and tries since the last save, keeps what they
// earned, and writes nothing.
TEST_F(LeagueRaceMenuTest, LoadRestoresTheSavedRace)
{
    // Saved at race 1 with 3 tries; the live copy below is two races on, with one try left and
    // all_first lost.
    const LeagueRecord saved = league_at(1, 1, 3, true);
    pilot()._saved_league = saved;
    pilot().league() = league_at(1, 3, 1, false);
    pilot().league().all_first = 0;
    // Cash and an opened track stand for what the later races earned, and LOAD must leave both.
    pilot()._cash = 31000;
    pilot()._track_open[3] = 1;
    switch_to(LeagueRaceMenu::id);

    press(menu().load_button());
    EXPECT_EQ(pilot().league(), saved);
    EXPECT_EQ(pilot()._saved_league, saved);
    EXPECT_EQ(pilot()._cash, 31000);
    EXPECT_EQ(pilot()._track_open[3], 1);
    // LOAD only copies the saved championship into the live one, so no save file appears.
    EXPECT_FALSE(std::filesystem::exists(save_path()));

    // The next-race screen shows the restored race: race index 1 gives the track label and a
    // race_setup().track of 1, and tries show the saved 3. SAVE is greyed as SAVED because the
    // restored copy has saved set.
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);
    NextRaceMenu& next = screen<NextRaceMenu>();
    EXPECT_EQ(text_of(next.track_label()), "ZENSOKU");
    EXPECT_EQ(text_of(next.tries_label()), "3");
    EXPECT_EQ(text_of(next.save_button()), "SAVED");
    EXPECT_FALSE(next.save_button().is_selectable());
    EXPECT_EQ(front().race_setup().track, 1);
}

TEST_F(LeagueRaceMenuTest, EachButtonAsksForItsScreen)
{
    const struct {
        const char* name;
        GUIPlainTextButton& (LeagueRaceMenu::*button)();
        MenuId target;
    } buttons[] = {
        {"NEW", &LeagueRaceMenu::new_button, ChooseLeagueMenu::id},
        {"BACK", &LeagueRaceMenu::back_button, MainMenu::id},
        {"QUIT", &LeagueRaceMenu::quit_button, QuitMenu::id},
        {"HIGHSCORE", &LeagueRaceMenu::high_score_button, HighScoresMenu::id},
        {"SHOP", &LeagueRaceMenu::shop_button, SpeederConfigMenu::id},
        {"OPTIONS", &LeagueRaceMenu::options_button, OptionsMenu::id},
    };
    pilot().league() = league_at(0, 2, 3, false);
    switch_to(LeagueRaceMenu::id);
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // Sound count before the press, so only the sounds this press made are checked.
        const std::size_t mark = menu_sounds.size();
        press((menu().*b.button)());
        EXPECT_EQ(front().current_id(), b.target);
        EXPECT_EQ(front().find_menu(b.target)->return_id(), LeagueRaceMenu::id);
        EXPECT_TRUE(sounds_after(mark).empty()) << "no button has a sound of its own";
    }
    // No button, NEW included, changes the championship by itself.
    EXPECT_EQ(pilot().league(), league_at(0, 2, 3, false));
}

// BACK is a switch to the main menu, not a return: also after the screen
// was last reached by coming back from another one, which plays "CS" again.
TEST_F(LeagueRaceMenuTest, ComingBackPlaysTheAnimationAndBackStillLeadsToTheMainMenu)
{
    pilot().league() = league_at(0, 2, 3, false);
    switch_to(LeagueRaceMenu::id);
    switch_to(OptionsMenu::id);
    // go_back reaches the screen as a return, yet its own return id stays the main menu.
    front().go_back();
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), LeagueRaceMenu::id);
    EXPECT_TRUE(playing("CS"));
    EXPECT_EQ(menu().return_id(), MainMenu::id);

    // A return would lead elsewhere.
    menu().set_return_id(OptionsMenu::id);
    // BACK ignores the return id just set and still switches to the main menu.
    press(menu().back_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);
}

TEST_F(LeagueRaceMenuTest, EmptyRosterShowsTheMenuAndLoadDoesNothing)
{
    // An empty roster does not send the screen on: "CS" plays as for a championship in progress.
    context()._pilots.clear();
    switch_to(LeagueRaceMenu::id);
    EXPECT_TRUE(playing("CS"));
    press(menu().load_button());
    EXPECT_EQ(front().current_id(), LeagueRaceMenu::id);
    // LOAD finds no pilot: the screen stays and no transition starts.
    EXPECT_TRUE(front().transition_idle());
}

}  // namespace
}  // namespace test
