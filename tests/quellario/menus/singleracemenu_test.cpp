// The single-race set-up: what each choice writes into the race set-up, GO's
// hand-over to the loading screen and the end of the front end's run, the
// track box refilled for the current pilot on every entry, the ways on, and
// nothing done without a pilot. Then the loading screen: the set-up's track
// name and picture, and nothing shown for an index outside them.

#include "setupmenufixture.h"

#include "quellario/gui/loadingindicator.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/menus/speederconfigmenu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace test {
namespace {

// Adds the single-race screen and its entry with marked set-up fields to the set-up fixture.
class SingleRaceMenuTest : public SetupMenuTest {
protected:
    SingleRaceMenu& menu() { return screen<SingleRaceMenu>(); }

    // Enters the screen and marks the set-up's fields that GO must leave.
    void open()
    {
        // The marks are written after entry, so anything entry itself writes is already past; the
        // GO test then checks these two fields still read 5 and 77.
        switch_to(SingleRaceMenu::id);
        RaceSetup& setup = front().race_setup();
        setup.grid_slot = 5;
        setup.spare = 77;
    }
};

// Arrow presses from the screen's first state ("3 LAPS", 3 opponents,
// "ROOKIE", the first track) and the race GO asks for.
struct ChoiceCase {
    const char* name;
    int track_steps, laps_steps, opponents_steps, class_steps;
    std::int32_t track, laps, opponents, difficulty;
};

// Laps wrap over 1..10: from 3 LAPS, +2 gives 1 and +3 goes 2, 1, 10. Opponents wrap over 1..7: −5
// from 3 passes 7 and lands on 1. The class box does not wrap, so −5 stops at 2 (QUELLARIO) and +3
// stops at 0. The track box stops too: four steps end at track 1 and −2 at track 0.
const ChoiceCase choice_cases[] = {
    {"first visit", 0, 0, 0, 0, 0, 3, 3, 0},
    {"10 LAPS", 0, -7, 0, 0, 0, 10, 3, 0},
    {"1 LAP", 0, 2, 0, 0, 0, 1, 3, 0},
    {"1 LAP wraps on to 10 LAPS", 0, 3, 0, 0, 0, 10, 3, 0},
    {"10 LAPS wraps back to 1 LAP", 0, -8, 0, 0, 0, 1, 3, 0},
    {"7 opponents", 0, 0, -4, 0, 0, 3, 7, 0},
    {"1 opponent", 0, 0, 2, 0, 0, 3, 1, 0},
    {"7 opponents wraps back to 1", 0, 0, -5, 0, 0, 3, 1, 0},
    {"QUELLARIO", 0, 0, 0, -2, 0, 3, 3, 2},
    {"PRO", 0, 0, 0, -1, 0, 3, 3, 1},
    {"QUELLARIO stops at its end", 0, 0, 0, -5, 0, 3, 3, 2},
    {"ROOKIE stops at its end", 0, 0, 0, 3, 0, 3, 3, 0},
    {"second track", 1, 0, 0, 0, 1, 3, 3, 0},
    {"the last open track stops the box", 4, 0, 0, 0, 1, 3, 3, 0},
    {"the first track stops the box", -2, 0, 0, 0, 0, 3, 3, 0},
    {"all four", 1, 2, -4, -2, 1, 1, 7, 2},
};

class SingleRaceChoiceTest : public SingleRaceMenuTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SingleRaceChoiceTest, GoWritesTheChoiceSwitchesToLoadingAndEndsTheRunWithZero)
{
    const ChoiceCase& c = GetParam();
    open();
    // The boxes are stepped in this order, and the track box first, so the picture checked next
    // reflects the final track step.
    step(menu().track_box(), c.track_steps);
    step(menu().laps_box(), c.laps_steps);
    step(menu().opponents_box(), c.opponents_steps);
    step(menu().difficulty_box(), c.class_steps);
    EXPECT_EQ(shown_track_picture(), c.track) << "every step of the track box shows its picture";

    // Only sounds collected after this count are compared, so entry and stepping sounds do not
    // count against GO.
    const std::size_t mark = menu_sounds.size();
    menu().on_button(&menu().go_button());
    note_sounds();
    EXPECT_EQ(sounds_after(mark), std::vector<std::string>{"get_ready_to_race.wav"});

    const RaceSetup& setup = front().race_setup();
    EXPECT_EQ(setup.mode, RaceSetup::single_race);
    EXPECT_EQ(setup.track, c.track);
    EXPECT_EQ(setup.laps, c.laps);
    EXPECT_EQ(setup.opponents, c.opponents);
    EXPECT_EQ(setup.difficulty, c.difficulty);
    EXPECT_EQ(setup.grid_slot, 5) << "left as the last writer left it";
    EXPECT_EQ(setup.spare, 77);

    // Frames run until the front end reports a result; by then the loading screen is current and
    // names the chosen track.
    EXPECT_EQ(step_until_result(), FrontEnd::run_race) << "the run did not end with 0";
    EXPECT_EQ(front().current_id(), GoMenu::id);
    EXPECT_EQ(screen<GoMenu>().track_name_label().text().text, context()._track_names.at(std::size_t(c.track)));
    EXPECT_EQ(shown_track_picture(), c.track);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "1 LAP" becomes "1_LAP". The cast to unsigned char keeps isalnum's argument in its defined
// range.
INSTANTIATE_TEST_SUITE_P(Choices, SingleRaceChoiceTest, ::testing::ValuesIn(choice_cases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Only flagged tracks are listed, in index order. Leaving through the shop and coming back refills
// the track box and puts it on the first track. The laps, opponents and class boxes keep their
// steps: one step from 3 LAPS gives 2 LAPS, one from 3 opponents gives 2, and −1 from ROOKIE gives
// PRO, class 1.
TEST_F(SingleRaceMenuTest, EntryListsTheOpenTracksAndShowsTheFirstWhileTheOtherChoicesStay)
{
    // One open flag per track, seven in all.
    pilot()._track_open = {1, 1, 1, 0, 0, 0, 0};
    open();
    EXPECT_EQ(items(menu().track_box()),
              (std::vector<std::string>{"SKY TOWN", "ZENSOKU", "NOVOSIBIRSK SIBERIA"}));
    EXPECT_EQ(shown(menu().track_box()), "SKY TOWN");
    EXPECT_TRUE(menu().track_box().is_selected(0));
    EXPECT_EQ(shown_track_picture(), 0);

    step(menu().track_box(), 2);
    step(menu().laps_box(), 1);
    step(menu().opponents_box(), 1);
    step(menu().difficulty_box(), -1);
    EXPECT_EQ(shown_track_picture(), 2);

    // A track opened meanwhile shows on the next visit; the track is the first again.
    pilot()._track_open[3] = 1;
    // The shop and go_back make a fresh entry, which is what rebuilds the track list.
    menu().on_button(&menu().shop_button());
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_id(), SpeederConfigMenu::id);
    front().go_back();
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_id(), SingleRaceMenu::id);
    EXPECT_EQ(menu().track_box().item_count(), 4u);
    EXPECT_EQ(shown(menu().track_box()), "SKY TOWN");
    EXPECT_EQ(shown_track_picture(), 0);
    EXPECT_EQ(shown(menu().laps_box()), "2 LAPS");
    EXPECT_EQ(shown(menu().opponents_box()), "2");
    EXPECT_EQ(shown(menu().difficulty_box()), "PRO");
    EXPECT_EQ(menu().difficulty_class(), 1);
}

TEST_F(SingleRaceMenuTest, ClicksWhereTheScreenIsLaidOutChooseAndStartTheRace)
{
    open();
    // The laps box is not reversed: its lower arrow steps forward.
    const GUIPoint arrow = menu().laps_box().down_arrow().absolute_position();
    // A point just off the arrow's position, taken by the next frame as a click on it.
    click_at(arrow.x + 0.01f, arrow.y + 0.01f);
    frame();
    EXPECT_EQ(shown(menu().laps_box()), "2 LAPS");
    // Clicking OK on the "SR" layout acts as GO: the set-up records the 2 laps just chosen.
    click("SR", "OK");
    EXPECT_EQ(step_until_result(), FrontEnd::run_race);
    EXPECT_EQ(front().race_setup().mode, RaceSetup::single_race);
    EXPECT_EQ(front().race_setup().laps, 2);
    EXPECT_EQ(front().current_id(), GoMenu::id);
}

// The set-up stores the track's own index, not its place in the box. The second item here is GRAND
// CANYON, track 5.
TEST_F(SingleRaceMenuTest, TracksOpenOutOfTurnRaceTheTrackTheBoxShows)
{
    // A save file may open a track without the ones before it.
    pilot()._track_open = {1, 0, 0, 0, 0, 1, 0};
    open();
    EXPECT_EQ(items(menu().track_box()), (std::vector<std::string>{"SKY TOWN", "GRAND CANYON"}));
    step(menu().track_box(), 1);
    EXPECT_EQ(shown_track_picture(), 5);
    menu().on_button(&menu().go_button());
    EXPECT_EQ(front().race_setup().track, 5);
}

// Each target screen must record this screen as its return, so go_back lands here again before the
// next way is tried. BACK alone goes to the main menu, and no way writes a race mode.
TEST_F(SingleRaceMenuTest, EachWayOnSwitchesAndComesBackHere)
{
    open();
    const struct {
        const char* name;
        // A reference, so each entry names the menu's own button and on_button receives the widget
        // the menu compares against.
        GUIPlainTextButton& button;
        MenuId target;
    } ways[] = {
        {"QUIT", menu().quit_button(), QuitMenu::id},
        {"HIGHSCORE", menu().highscore_button(), HighScoresMenu::id},
        {"SHOP", menu().shop_button(), SpeederConfigMenu::id},
        {"OPTIONS", menu().options_button(), OptionsMenu::id},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        menu().on_button(&way.button);
        ASSERT_TRUE(step_until_idle());
        ASSERT_EQ(front().current_id(), way.target);
        EXPECT_EQ(front().current_menu()->return_id(), SingleRaceMenu::id);
        front().go_back();
        ASSERT_TRUE(step_until_idle());
        ASSERT_EQ(front().current_id(), SingleRaceMenu::id);
    }
    menu().on_button(&menu().back_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MainMenu::id);
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none) << "no way on starts a race";
}

// Neither a label, a list box passed as a button, a list report of index 0 nor a null list may
// play a sound, start a race, change the class or leave the screen within three frames.
TEST_F(SingleRaceMenuTest, OtherWidgetsChangeNothing)
{
    open();
    const std::size_t mark = menu_sounds.size();
    menu().on_button(&menu().track_label());
    menu().on_button(&menu().laps_box());
    menu().on_list(&menu().laps_box(), 0);
    menu().on_list(nullptr, 3);
    note_sounds();
    EXPECT_TRUE(sounds_after(mark).empty());
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none);
    EXPECT_EQ(menu().difficulty_class(), 0);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(front().current_id(), SingleRaceMenu::id);
}

// with_pilot must be set before the base SetUp reads it, so the roster is built empty.
class SingleRaceEmptyRosterTest : public SingleRaceMenuTest {
protected:
    void SetUp() override
    {
        with_pilot = false;
        SingleRaceMenuTest::SetUp();
    }
};

// With no pilot the track box has no items, stepping it has nothing to reach, and GO neither plays
// a sound nor writes a race mode.
TEST_F(SingleRaceEmptyRosterTest, NoTracksAndGoDoesNothing)
{
    ASSERT_TRUE(context()._pilots.empty());
    menu().enter();
    EXPECT_EQ(menu().track_box().item_count(), 0u);
    step(menu().track_box(), 1);
    // Entry and stepping sounds are collected before the mark, so the empty list after GO is GO's
    // alone.
    note_sounds();
    const std::size_t mark = menu_sounds.size();
    menu().on_button(&menu().go_button());
    note_sounds();
    EXPECT_EQ(sounds_after(mark), std::vector<std::string>{});
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none);
    EXPECT_EQ(step_until_result(false, 2.0), 0) << "no race without a pilot";
}

// ---- the loading screen ----------------------------------------------------

class GoMenuTest : public SetupMenuTest {
protected:
    GoMenu& menu() { return screen<GoMenu>(); }
};

// Indices 0 to 6 show the track's name and picture, and the loading indicator draws that picture
// as its background. Indices outside them leave the label empty and the picture unchanged. Every
// entry queues the "LS" animation.
TEST_F(GoMenuTest, EntryShowsTheSetUpsTrackOrNothingForAnIndexOutsideTheTracks)
{
    const struct {
        std::int32_t track;
        const char* name;  // null: nothing shown
    } cases[] = {
        {0, "SKY TOWN"},      {2, "NOVOSIBIRSK SIBERIA"}, {6, "SHARP REEF"}, {3, "THE BELIZE BRILLIANCE"},
        {-1, nullptr},        {7, nullptr},               {INT_MAX, nullptr}, {INT_MIN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        // Taken per case, so an index outside the tracks is compared with whatever the previous
        // case left shown.
        const int picture_before = shown_track_picture();
        front().race_setup().track = c.track;
        menu().enter();
        ASSERT_NE(front().pending_animation(), nullptr);
        EXPECT_EQ(front().pending_animation()->name(), "LS");
        if (c.name) {
            EXPECT_EQ(menu().track_name_label().text().text, c.name);
            EXPECT_EQ(shown_track_picture(), c.track);
            EXPECT_EQ(LoadingIndicatorManager::instance().indicator().background_texture(),
                      &front().track_picture(c.track));
        } else {
            EXPECT_EQ(menu().track_name_label().text().text, "");
            EXPECT_EQ(shown_track_picture(), picture_before);
        }
    }
}

// Only two widgets are shown, the second being the name label. Neither a click on it nor Return
// makes a frame report a result, and the screen stays for 25 frames.
TEST_F(GoMenuTest, TheLoadingScreenHasNothingToPress)
{
    front().race_setup().track = 1;
    switch_to(GoMenu::id);
    EXPECT_EQ(menu().track_name_label().text().text, "ZENSOKU");
    ASSERT_EQ(menu().widgets().size(), 2u);
    EXPECT_EQ(menu().widgets()[1], &menu().track_name_label());
    click_widget(menu().track_name_label(), 0.075f);
    key(SDLK_RETURN);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(frame_result(), 0);
    EXPECT_EQ(front().current_id(), GoMenu::id);
}

}  // namespace
}  // namespace test
