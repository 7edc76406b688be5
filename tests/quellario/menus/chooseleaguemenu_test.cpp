// The class choice: which classes the pilot may start, what a choice writes
// into both championship records, the race set-up and the save file, and
// where BACK leads depending on how the screen was reached.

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

class ChooseLeagueMenuTest : public LeagueMenuTest {
protected:
    ChooseLeagueMenu& menu() { return screen<ChooseLeagueMenu>(); }
    GUIPlainTextButton& class_button(int difficulty)
    {
        GUIPlainTextButton* buttons[] = {&menu().rookie_button(), &menu().pro_button(), &menu().quellario_button()};
        return *buttons[difficulty];
    }
};

TEST_F(ChooseLeagueMenuTest, ClassButtonsFollowTheCurrentPilotsFlags)
{
    struct Case {
        std::uint8_t flags;
        bool open[3];
    };
    const Case cases[] = {
        {1, {true, false, false}},  // a new pilot
        {3, {true, true, false}},   // after a ROOKIE championship
        {7, {true, true, true}},    // after a PRO one
        {6, {false, true, true}},   // ROOKIE follows its bit like the others
        {0, {false, false, false}},
    };
    ASSERT_EQ(pilot()._flags, 1) << "a new pilot opens ROOKIE alone";
    // A second pilot whose flags differ: entering again follows whoever is current.
    context()._pilots.push_back(PilotRecord());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        context()._current_pilot = 1 - context()._current_pilot;
        context()._pilots.at(std::size_t(context()._current_pilot))._flags = c.flags;
        switch_to(ChooseLeagueMenu::id);
        for (int difficulty = 0; difficulty < 3; ++difficulty) {
            EXPECT_EQ(class_button(difficulty).is_selectable(), c.open[difficulty]) << difficulty;
            EXPECT_EQ(answers_pointer(class_button(difficulty)), c.open[difficulty]) << difficulty;
        }
        switch_to(MainMenu::id);
    }
}

// With the pointer, where the layout shows the buttons: a new pilot's
// clicks on the closed classes do nothing, ROOKIE starts a championship.
TEST_F(ChooseLeagueMenuTest, NewPilotCanChooseOnlyRookie)
{
    goto_menu(front(), LeagueRaceMenu::id);
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), ChooseLeagueMenu::id);
    const std::size_t mark = menu_sounds.size();
    for (const char* closed : {"PRO", "QUELLARIO"}) {
        SCOPED_TRACE(closed);
        click("DC", closed);
        EXPECT_EQ(front().gui().focus(), nullptr);
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_EQ(front().current_id(), ChooseLeagueMenu::id);
    }
    EXPECT_TRUE(sounds_after(mark).empty());
    EXPECT_EQ(pilot().league(), LeagueRecord{});

    click("DC", "ROOKIE");
    note_sounds();
    EXPECT_EQ(sounds_after(mark), std::vector<std::string>{"rookie.wav"});
    EXPECT_EQ(pilot().league().difficulty_class, 0);
    EXPECT_EQ(pilot().league().in_progress, 1);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);
}

TEST_F(ChooseLeagueMenuTest, ChoiceStartsTheChampionshipSetsUpTheRaceAndSaves)
{
    struct Case {
        int difficulty;
        std::int32_t qualifying_place;
        const char* sound;
    };
    const Case cases[] = {{0, 3, "rookie.wav"}, {1, 2, "pro.wav"}, {2, 1, "quellario.wav"}};
    pilot()._flags = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        // Whatever ran or was saved before is replaced; the rest of the pilot stays.
        pilot().league() = league_at(2, 4, 1, false);
        pilot()._saved_league = league_at(1, 2, 3, true);
        pilot()._cash = 12345;
        pilot()._track_open[4] = 1;
        std::filesystem::remove(save_path());
        front().race_setup() = RaceSetup{RaceSetup::single_race, 5, 1, 2, 4, 9, 0};
        switch_to(ChooseLeagueMenu::id);
        const std::size_t mark = menu_sounds.size();

        press(class_button(c.difficulty));

        EXPECT_EQ(sounds_after(mark), std::vector<std::string>{c.sound});
        LeagueRecord expected;
        expected.in_progress = 1;
        expected.completed = 0;
        expected.all_first = 1;
        expected.saved = 1;
        expected.tries_left = 3;
        expected.race_index = 0;
        expected.last_race_index = ChooseLeagueMenu::final_race;
        expected.qualifying_place = c.qualifying_place;
        expected.difficulty_class = c.difficulty;
        EXPECT_EQ(pilot().league(), expected);
        EXPECT_EQ(pilot()._saved_league, expected);
        EXPECT_EQ(pilot()._cash, 12345);
        EXPECT_EQ(pilot()._track_open[4], 1);

        const RaceSetup& setup = front().race_setup();
        EXPECT_EQ(setup.mode, RaceSetup::championship);
        EXPECT_EQ(setup.track, 0);
        EXPECT_EQ(setup.laps, 3);
        EXPECT_EQ(setup.opponents, 7);
        EXPECT_EQ(setup.difficulty, c.difficulty);
        EXPECT_EQ(setup.grid_slot, 4) << "left as it was";
        EXPECT_EQ(setup.spare, 9) << "left as it was";

        // Written before the next race menu shows.
        const std::vector<PilotRecord> saved = saved_roster();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]._saved_league, expected);
        EXPECT_EQ(front().current_id(), NextRaceMenu::id);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);
    }
    EXPECT_EQ(ChooseLeagueMenu::final_race, 6) << "seven races, on tracks 0 to 6";
}

TEST_F(ChooseLeagueMenuTest, UnwritableSaveFileDoesNotStopTheChampionship)
{
    switch_to(ChooseLeagueMenu::id);
    make_saves_fail();
    press(menu().rookie_button());
    EXPECT_FALSE(std::filesystem::exists(save_path()));
    EXPECT_EQ(pilot().league().in_progress, 1);
    EXPECT_EQ(pilot()._saved_league, pilot().league());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);
}

// A new pilot asking for the championship passes straight through to the
// class choice, whose BACK then leads to the main menu; reached by NEW from
// a running championship, BACK returns to the championship untouched.
TEST_F(ChooseLeagueMenuTest, BackReturnsToTheScreenThatLedHere)
{
    goto_menu(front(), LeagueRaceMenu::id);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), ChooseLeagueMenu::id);
    EXPECT_EQ(menu().return_id(), MainMenu::id);
    const auto championship = front().animations().find("CS");
    EXPECT_TRUE(championship == front().animations().end() || championship->second->time() == 0.0)
        << "the championship menu never shows";
    press(menu().back_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);

    pilot().league() = league_at(1, 3, 2, false);
    pilot()._saved_league = league_at(1, 2, 3, true);
    const LeagueRecord live = pilot().league();
    const LeagueRecord saved = pilot()._saved_league;
    switch_to(LeagueRaceMenu::id);
    press(screen<LeagueRaceMenu>().new_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), ChooseLeagueMenu::id);
    press(menu().back_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), LeagueRaceMenu::id);
    EXPECT_EQ(pilot().league(), live);
    EXPECT_EQ(pilot()._saved_league, saved);
    EXPECT_FALSE(std::filesystem::exists(save_path()));
}

// The four small buttons leave for their screens, which come back here;
// none of them starts a championship.
TEST_F(ChooseLeagueMenuTest, CornerButtonsAskForTheirScreens)
{
    const struct {
        const char* name;
        GUIPlainTextButton& (ChooseLeagueMenu::*button)();
        MenuId target;
    } buttons[] = {
        {"QUIT", &ChooseLeagueMenu::quit_button, QuitMenu::id},
        {"HIGHSCORE", &ChooseLeagueMenu::high_score_button, HighScoresMenu::id},
        {"SHOP", &ChooseLeagueMenu::shop_button, SpeederConfigMenu::id},
        {"OPTIONS", &ChooseLeagueMenu::options_button, OptionsMenu::id},
    };
    const LeagueRecord before = pilot().league();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        switch_to(ChooseLeagueMenu::id);
        press((menu().*b.button)());
        EXPECT_EQ(front().current_id(), b.target);
        EXPECT_EQ(front().find_menu(b.target)->return_id(), ChooseLeagueMenu::id);
    }
    EXPECT_EQ(pilot().league(), before);
    EXPECT_FALSE(std::filesystem::exists(save_path()));
}

TEST_F(ChooseLeagueMenuTest, EmptyRosterOpensNoClassAndChangesNothing)
{
    context()._pilots.clear();
    front().race_setup() = RaceSetup{};
    switch_to(ChooseLeagueMenu::id);
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        SCOPED_TRACE(difficulty);
        EXPECT_FALSE(class_button(difficulty).is_selectable());
        // Even a press that bypasses the pointer finds nobody to start for.
        const std::size_t mark = menu_sounds.size();
        press(class_button(difficulty));
        EXPECT_TRUE(sounds_after(mark).empty());
    }
    EXPECT_EQ(front().current_id(), ChooseLeagueMenu::id);
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none);
    EXPECT_FALSE(std::filesystem::exists(save_path()));
}

}  // namespace
}  // namespace test
