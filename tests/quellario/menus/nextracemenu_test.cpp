// The screen before a championship race: what an entry shows and writes
// into the race set-up, SAVE paid only for a save that was written, GO!
// ending the front end's run with the race, and values that name no entry
// of their tables showing nothing.

#include "leaguemenufixture.h"

#include "quellario/gui/loadingindicator.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/speederconfigmenu.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test {
namespace {

// Entering through enter_menu makes the screen rebuild its labels and the race set-up from the
// pilot's league, so each test sets the league, cash or set-up first and enters after.
class NextRaceMenuTest : public LeagueMenuTest {
protected:
    NextRaceMenu& menu() { return screen<NextRaceMenu>(); }

    // Enters the screen afresh (from the main menu), so it refreshes.
    void enter_menu()
    {
        // Every call ends with a switch from MainMenu to this screen, so the screen is entered
        // even when it was already current; the check only skips a needless switch when MainMenu
        // is already showing.
        if (front().current_id() != MainMenu::id)
            switch_to(MainMenu::id);
        switch_to(NextRaceMenu::id);
    }

    // Entering the screen points the loading indicator's background at the coming race's track
    // picture, so tests compare this pointer with front().track_picture(race).
    static vlx::Texture* loading_picture()
    {
        return LoadingIndicatorManager::instance().indicator().background_texture();
    }
};

TEST_F(NextRaceMenuTest, EntryShowsTheComingRaceAndSetsItUp)
{
    // The price depends only on the class: 2800$, 9500$ and 40000$ for difficulties 0, 1 and 2,
    // the same figures SAVE charges in the tests below.
    struct Case {
        std::int32_t difficulty, race, tries, cash;
        bool saved;
        const char *track, *price, *cash_text, *tries_text, *save;
    };
    const Case cases[] = {
        {0, 0, 3, 20000, false, "SKY TOWN", "2800$", "20000$", "3", "SAVE"},
        {1, 4, 2, 0, true, "THE HOUSTON SEWERS", "9500$", "0$", "2", "SAVED"},
        {2, 6, 1, -50, false, "SHARP REEF", "40000$", "-50$", "1", "SAVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        pilot().league() = league_at(c.difficulty, c.race, c.tries, c.saved);
        pilot()._cash = c.cash;
        // A single-race set-up is written first, so the checks below show which fields entering
        // overwrites; the 5 lands in grid_slot and must still be there afterwards.
        front().race_setup() = RaceSetup{RaceSetup::single_race, 2, 1, 1, 5, 9, 0};
        enter_menu();

        EXPECT_EQ(text_of(menu().track_label()), c.track);
        EXPECT_EQ(text_of(menu().price_label()), c.price);
        // Cash is shown as a signed number followed by "$", so zero shows as "0$" and a debt of 50
        // as "-50$".
        EXPECT_EQ(text_of(menu().cash_label()), c.cash_text);
        EXPECT_EQ(text_of(menu().tries_label()), c.tries_text);
        EXPECT_EQ(text_of(menu().save_button()), c.save);
        // "SAVED" cannot be pressed, so one state is never paid for twice.
        EXPECT_EQ(menu().save_button().is_selectable(), !c.saved);
        // A league already saved also makes the button ignore the pointer, not only keyboard
        // selection.
        EXPECT_EQ(answers_pointer(menu().save_button()), !c.saved);
        EXPECT_EQ(loading_picture(), &front().track_picture(c.race));

        const RaceSetup& setup = front().race_setup();
        EXPECT_EQ(setup.mode, RaceSetup::championship);
        EXPECT_EQ(setup.track, c.race);
        // Laps and opponents come out as 3 and 7 in every case, whatever the class or race.
        EXPECT_EQ(setup.laps, 3);
        EXPECT_EQ(setup.opponents, 7);
        EXPECT_EQ(setup.difficulty, c.difficulty);
        EXPECT_EQ(setup.grid_slot, 5) << "left as it was";
    }
}

TEST_F(NextRaceMenuTest, SaveChargesOnlyForASaveThatWasWritten)
{
    struct Case {
        std::int32_t difficulty;
        std::int32_t cash;
        bool writable;
        bool paid;
    };
    // Each class is probed at its cost and one below it; the 40000 unwritable case has enough cash
    // and still pays nothing because the file write fails.
    const Case cases[] = {
        {0, 2800, true, true},     // cash equal to the cost
        {1, 9499, true, false},    // one short
        {1, 9500, true, true},
        {2, 39999, true, false},
        {2, 40000, false, false},  // the file could not be written
        {2, 90000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.cash << (c.writable ? "" : " unwritable"));
        make_dirs(user("Savegames"));
        std::filesystem::remove(save_path());
        // The saved league is an older record (race 1), and the live one is at race 3 and unsaved,
        // so after a paid save both must equal the live record with saved set to 1.
        pilot()._saved_league = league_at(c.difficulty, 1, 3, true);
        pilot().league() = league_at(c.difficulty, 3, 2, false);
        pilot()._cash = c.cash;
        const LeagueRecord live = pilot().league();
        const LeagueRecord saved = pilot()._saved_league;
        enter_menu();
        if (!c.writable)
            make_saves_fail();

        press(menu().save_button());

        // For example, class 1 with 9500 cash pays 9500 and is left with 0$.
        const std::int32_t cost = NextRaceMenu::save_cost(c.difficulty);
        if (c.paid) {
            LeagueRecord expected = live;
            expected.saved = 1;
            EXPECT_EQ(pilot()._cash, c.cash - cost);
            EXPECT_EQ(pilot().league(), expected);
            EXPECT_EQ(pilot()._saved_league, expected);
            // The file is read back as the game reads it: one pilot whose cash and saved league
            // match memory.
            const std::vector<PilotRecord> roster = saved_roster();
            ASSERT_EQ(roster.size(), 1u);
            EXPECT_EQ(roster[0]._cash, c.cash - cost);
            EXPECT_EQ(roster[0]._saved_league, expected);
            EXPECT_EQ(text_of(menu().cash_label()), std::to_string(c.cash - cost) + "$");
            EXPECT_EQ(text_of(menu().save_button()), "SAVED");
            EXPECT_FALSE(menu().save_button().is_selectable());
        } else {
            EXPECT_EQ(pilot()._cash, c.cash);
            EXPECT_EQ(pilot().league(), live);
            EXPECT_EQ(pilot()._saved_league, saved);
            EXPECT_FALSE(std::filesystem::exists(save_path()));
            EXPECT_EQ(text_of(menu().cash_label()), std::to_string(c.cash) + "$");
            EXPECT_EQ(text_of(menu().save_button()), "SAVE");
            EXPECT_TRUE(menu().save_button().is_selectable());
        }
        // SAVE never leaves the screen, whether it charged or not.
        EXPECT_EQ(front().current_id(), NextRaceMenu::id);
    }
}

// The price the screen shows is what SAVE takes, in every class.
TEST_F(NextRaceMenuTest, ThePriceShownIsThePriceSaveCharges)
{
    struct Case {
        std::int32_t difficulty;
        const char* price;
    };
    const Case cases[] = {
        {0, "2800$"},
        {1, "9500$"},
        {2, "40000$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        make_dirs(user("Savegames"));
        pilot().league() = league_at(c.difficulty, 2, 3, false);
        // 100000 covers the price of every class, so every save here is written and the cash lost
        // is exactly the charge.
        const std::int32_t cash = 100000;
        pilot()._cash = cash;
        enter_menu();
        const std::string shown = text_of(menu().price_label());
        EXPECT_EQ(shown, c.price);

        press(menu().save_button());

        ASSERT_EQ(text_of(menu().save_button()), "SAVED");
        // For example, class 2 goes from 100000 to 60000; the 40000 difference prints as "40000$",
        // the text the price label showed.
        EXPECT_EQ(std::to_string(cash - pilot()._cash) + "$", shown);
    }
}

TEST_F(NextRaceMenuTest, GoStartsTheRaceTheEntryWrote)
{
    pilot().league() = league_at(2, 5, 1, false);
    front().race_setup() = RaceSetup{RaceSetup::single_race, 2, 1, 1, 4, 9, 0};
    enter_menu();
    // sounds_after(mark) then yields only the sounds played by pressing GO.
    const std::size_t mark = menu_sounds.size();

    press(menu().go_button());
    EXPECT_EQ(sounds_after(mark), std::vector<std::string>{"get_ready_to_race.wav"});
    EXPECT_EQ(front().current_id(), GoMenu::id);
    // The next run of the front end ends with run_race while GoMenu stays the current screen.
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_menu()->class_id(), GoMenu::id);

    const RaceSetup& setup = front().race_setup();
    EXPECT_EQ(setup.mode, RaceSetup::championship);
    EXPECT_EQ(setup.track, 5);
    EXPECT_EQ(setup.laps, 3);
    EXPECT_EQ(setup.opponents, 7);
    EXPECT_EQ(setup.difficulty, 2);
    // grid_slot and spare keep the 4 and 9 written before entry; only the championship fields were
    // replaced.
    EXPECT_EQ(setup.grid_slot, 4);
    EXPECT_EQ(setup.spare, 9);
}

TEST_F(NextRaceMenuTest, EachOtherButtonAsksForItsScreen)
{
    const struct {
        const char* name;
        // A pointer to member lets one loop press each button of the same screen.
        GUIPlainTextButton& (NextRaceMenu::*button)();
        MenuId target;
    } buttons[] = {
        {"EXIT", &NextRaceMenu::exit_button, MainMenu::id},
        {"QUIT", &NextRaceMenu::quit_button, QuitMenu::id},
        {"HIGHSCORE", &NextRaceMenu::high_score_button, HighScoresMenu::id},
        {"SHOP", &NextRaceMenu::shop_button, SpeederConfigMenu::id},
        {"OPTIONS", &NextRaceMenu::options_button, OptionsMenu::id},
    };
    pilot().league() = league_at(0, 2, 3, false);
    enter_menu();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        const std::size_t mark = menu_sounds.size();
        press((menu().*b.button)());
        EXPECT_EQ(front().current_id(), b.target);
        // Each target records this screen as the one to go back to, and none of these switches
        // plays a menu sound.
        EXPECT_EQ(front().find_menu(b.target)->return_id(), NextRaceMenu::id);
        EXPECT_TRUE(sounds_after(mark).empty());
    }
}

// Coming back from another screen shows what changed there.
TEST_F(NextRaceMenuTest, ComingBackShowsTheCashLeftElsewhere)
{
    pilot().league() = league_at(0, 2, 3, false);
    enter_menu();
    switch_to(OptionsMenu::id);
    // The cash changes while another screen is showing, so the label can only read 7500$ if coming
    // back refreshes it.
    pilot()._cash = 7500;
    front().go_back();
    // The switch back finishes over several frames; only when they settle is this screen current
    // again.
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);
    EXPECT_EQ(text_of(menu().cash_label()), "7500$");
}

// A race or class that names no entry of its table shows nothing there and
// pays for nothing, instead of reading past the table.
TEST_F(NextRaceMenuTest, ValuesOutsideTheTablesShowNothing)
{
    struct Case {
        std::int32_t race, difficulty;
        std::size_t track_names;
        bool track_shown, price_shown;
    };
    // Races 7 and -1 fall outside seven names; race 4 falls outside a table cut to two names;
    // classes 3 and -1 have no price.
    const Case cases[] = {
        {7, 0, 7, false, true},  {-1, 1, 7, false, true}, {4, 0, 2, false, true},
        {2, 3, 7, true, false},  {2, -1, 7, true, false},
    };
    // The full table is kept to index the expected name and is put back at the end for later
    // tests.
    const std::vector<std::string> names = context()._track_names;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.race << " " << c.difficulty << " " << c.track_names);
        context()._track_names.assign(names.begin(), names.begin() + std::ptrdiff_t(c.track_names));
        pilot().league() = league_at(c.difficulty, c.race, 3, false);
        pilot()._cash = 100000;
        std::filesystem::remove(save_path());
        // Clearing the background first means a null pointer afterwards shows that this entry set
        // no picture, not one left from the last case.
        LoadingIndicatorManager::instance().indicator().set_background_texture(nullptr);
        enter_menu();

        EXPECT_EQ(text_of(menu().track_label()), c.track_shown ? names[std::size_t(c.race)] : "");
        EXPECT_EQ(text_of(menu().price_label()).empty(), !c.price_shown);
        // The picture depends on Interface::track_picture_count, not on the name table, so race 4
        // with two names still gets its picture.
        const bool has_picture = c.race >= 0 && c.race < Interface::track_picture_count;
        EXPECT_EQ(loading_picture(), has_picture ? &front().track_picture(c.race) : nullptr);

        press(menu().save_button());
        const bool paid = pilot()._cash != 100000;
        EXPECT_EQ(paid, c.price_shown) << "a class without a price is not charged";
        // The file was removed before entry, so it exists only if this SAVE wrote it, which
        // happens only when the class has a price.
        EXPECT_EQ(std::filesystem::exists(save_path()), c.price_shown);
    }
    context()._track_names = names;
}

TEST_F(NextRaceMenuTest, EmptyRosterShowsNothingAndStartsNothing)
{
    pilot().league() = league_at(1, 3, 2, false);
    enter_menu();
    // The track name is checked while a pilot exists, so the empty labels later come from the
    // refresh on return and not from the first entry.
    ASSERT_EQ(text_of(menu().track_label()), "THE BELIZE BRILLIANCE");
    switch_to(OptionsMenu::id);
    context()._pilots.clear();
    // The set-up is reset to its default, so a mode of none afterwards shows the return wrote no
    // championship set-up.
    front().race_setup() = RaceSetup{};
    front().go_back();
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), NextRaceMenu::id);

    for (GUILabel* label : {&menu().track_label(), &menu().price_label(), &menu().cash_label(), &menu().tries_label()})
        EXPECT_EQ(text_of(*label), "");
    EXPECT_EQ(front().race_setup().mode, RaceSetup::none);
    const std::size_t mark = menu_sounds.size();
    press(menu().save_button());
    press(menu().go_button());
    // With no pilot, neither SAVE nor GO plays a sound, and GO does not switch.
    EXPECT_TRUE(sounds_after(mark).empty());
    EXPECT_EQ(front().current_id(), NextRaceMenu::id);
    EXPECT_FALSE(std::filesystem::exists(save_path()));
}

}  // namespace
}  // namespace test
