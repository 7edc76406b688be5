// The championship race results: the verdict, cash line, button and picture
// of every kind of result, the saves of a championship that ended, and the
// button's way on: the next race while the championship goes on, else the
// main menu with every championship set back to its saved copy in memory,
// without the save file being read.

#include "resultmenufixture.h"

#include "quellario/menus/leagueraceresultsmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/records/savefile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test {
namespace {

// The picture indexes end_picture() reports; each case below expects one of them.
enum Picture : int {
    gold = 0,
    silver = 1,
    bronze = 2,
    loose = 3,
    game_complete = 4,
    daredevil = 5,
    shame = 6,
    crash = 7,
};

// Cash line of a result without a place: race(3, 0) still shows "CASH REWARD: 0$", while eighth
// place or a crash shows this instead.
constexpr const char* no_reward = "LOSERS GET NO $$$";

struct LeagueCase {
    const char* name;
    LastRace race;
    bool won;  // the live championship is marked won
    const char* verdict;
    const char* cash;
    const char* button;
    int picture;
    // Whether the names and values lists are filled (15 and 14 items) or left empty.
    bool table;
};

// A plain finish at a place, with 2500 as the reward unless another is given.
LastRace race(std::int32_t position, std::int32_t reward = 2500)
{
    LastRace r;
    r.position = position;
    r.cash_reward = reward;
    return r;
}

// Copies a finish and sets its crash, end-of-tries and daredevil flags.
LastRace with(LastRace r, bool crashed, bool out_of_tries, bool daredevil = false)
{
    r.crashed = crashed;
    r.out_of_tries = out_of_tries;
    r.daredevil = daredevil;
    return r;
}

// Eighth place with no reward and negative race and lap times; unlike a plain eighth place, it
// shows no table.
LastRace aborted()
{
    LastRace r = race(8, 0);
    r.race_time = -1.0f;
    r.best_lap = -1.0f;
    return r;
}

// The rows give a precedence. Out of tries beats a crash: both give "NO TRIES LEFT!", EXIT and
// shame. A crash beats a place. A won championship gives EXIT and game_complete. OK follows a miss
// or a crash, and CONTINUE follows a place.
const LeagueCase league_cases[] = {
    {"first", race(1), false, "YOU CAME IN FIRST PLACE!!", "CASH REWARD: 2500$", "CONTINUE", gold, true},
    {"second", race(2), false, "YOU CAME IN SECOND PLACE!", "CASH REWARD: 2500$", "CONTINUE", silver, true},
    {"third", race(3), false, "YOU CAME IN THIRD PLACE.", "CASH REWARD: 2500$", "CONTINUE", bronze, true},
    {"qualified for nothing", race(3, 0), false, "YOU CAME IN THIRD PLACE.", "CASH REWARD: 0$", "CONTINUE", bronze,
     true},
    {"not qualified", race(8, 0), false, "YOU FAILED TO QUALIFY!", no_reward, "OK", loose, true},
    {"aborted", aborted(), false, "YOU FAILED TO QUALIFY!", no_reward, "OK", loose, false},
    {"crash", with(race(8, 0), true, false), false, "YOU CRASHED!", no_reward, "OK", crash, false},
    {"crash out of tries", with(race(8, 0), true, true), false, "NO TRIES LEFT!", no_reward, "EXIT", shame, false},
    {"finished out of tries", with(race(8, 0), false, true), false, "NO TRIES LEFT!", no_reward, "EXIT", shame,
     false},
    {"won", race(1, 68000), true, "YOU WON THE CHAMPIONSHIP!", "CASH REWARD: 68000$", "EXIT", game_complete, true},
    // The daredevil picture replaces the place's, never a crash's, the end
    // of the tries' or the championship's.
    {"daredevil second", with(race(2, 7500), false, false, true), false, "YOU CAME IN SECOND PLACE!",
     "CASH REWARD: 7500$", "CONTINUE", daredevil, true},
    {"daredevil not qualified", with(race(8, 0), false, false, true), false, "YOU FAILED TO QUALIFY!", no_reward,
     "OK", daredevil, true},
    {"daredevil crash", with(race(8, 0), true, false, true), false, "YOU CRASHED!", no_reward, "OK", crash, false},
    {"daredevil out of tries", with(race(8, 0), false, true, true), false, "NO TRIES LEFT!", no_reward, "EXIT",
     shame, false},
    {"daredevil won", with(race(1, 75000), false, false, true), true, "YOU WON THE CHAMPIONSHIP!",
     "CASH REWARD: 75000$", "EXIT", game_complete, true},
};

class LeagueRaceResultsTest : public ResultMenuTest {
protected:
    LeagueRaceResultsMenu& results() { return screen<LeagueRaceResultsMenu>(); }

    // A ROOKIE championship at race index race, as the class choice starts one.
    static LeagueRecord championship(std::int32_t race_index)
    {
        LeagueRecord league;
        league.in_progress = 1;
        league.all_first = 1;
        league.tries_left = 3;
        league.race_index = race_index;
        league.last_race_index = 6;
        league.qualifying_place = 3;
        league.difficulty_class = 0;
        return league;
    }

    // The pilots in the save file, read through the game's own reader.
    std::vector<PilotRecord> saved_roster()
    {
        std::vector<PilotRecord> roster;
        std::int32_t current = 0;
        EXPECT_EQ(load_roster(roster, current), RosterLoad::loaded);
        return roster;
    }

    std::string save_path() const { return user("Savegames/quellarios.sav"); }
};

TEST_F(LeagueRaceResultsTest, EveryKindOfResultHasItsVerdictCashButtonAndPicture)
{
    LeagueRaceResultsMenu& menu = results();
    // One menu is entered over and over, each case through enter() alone, without a screen switch.
    for (const LeagueCase& c : league_cases) {
        SCOPED_TRACE(c.name);
        pilot().league() = championship(2);
        pilot().league().completed = c.won;
        // A championship that is won or out of tries is not in progress, as in the other tests.
        pilot().league().in_progress = !c.won && !c.race.out_of_tries;
        set_last_race(c.race);
        // Starts each case from the gold picture, which enter() must replace for every other kind
        // of result.
        front().set_end_picture(gold);
        menu.enter();
        EXPECT_EQ(menu.verdict_label().text().text, c.verdict);
        EXPECT_EQ(menu.cash_label().text().text, c.cash);
        EXPECT_EQ(menu.button().text().text, c.button);
        EXPECT_EQ(end_picture(), c.picture);
        EXPECT_EQ(menu.names_list().item_count(), c.table ? 15u : 0u);
        EXPECT_EQ(menu.values_list().item_count(), c.table ? 14u : 0u);
        EXPECT_TRUE(result_animation_pending());
    }
}

TEST_F(LeagueRaceResultsTest, TheButtonLeadsToTheNextRaceWhileTheChampionshipGoesOn)
{
    struct Way {
        const char* name;
        LastRace race;
        MenuId target;
    };
    const Way ways[] = {
        {"continue", race(2), NextRaceMenu::id},
        {"ok after a crash", with(race(8, 0), true, false), NextRaceMenu::id},
        {"exit when out of tries", with(race(8, 0), false, true), MainMenu::id},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        pilot().league() = championship(2);
        pilot().league().in_progress = !way.race.out_of_tries;
        set_last_race(way.race);
        switch_to(LeagueRaceResultsMenu::id);
        LeagueRaceResultsMenu& menu = results();
        // Handing on_button another widget, the names list, leaves the screen where it is.
        menu.on_button(&menu.names_list());
        EXPECT_EQ(front().current_id(), LeagueRaceResultsMenu::id) << "only the button leads on";
        click_widget(menu.button(), 0.075f);
        // current_id changes at the click; the new screen is only built once the transition has
        // run.
        EXPECT_EQ(front().current_id(), way.target);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), way.target);
    }
}

TEST_F(LeagueRaceResultsTest, AWonChampionshipPaysItsBonusIsSavedAndExitsToTheMainMenu)
{
    PilotRecord& record = pilot();
    record.league() = championship(6);
    // The saved copy is the championship before the final race.
    record.save_league();
    const std::int32_t cash = record._cash;
    // First place in the final ROOKIE race: 10000 + 5000 + 3000 in prizes and
    // the 50000 bonus.
    record.record_race_result(6, 1, 30000.0f, 48.0f, 150.0f, false, 0, true);
    // record_race_result marks the championship completed at once, before the results screen is
    // shown.
    ASSERT_TRUE(record.league().completed);

    switch_to(LeagueRaceResultsMenu::id);
    LeagueRaceResultsMenu& menu = results();
    EXPECT_EQ(menu.verdict_label().text().text, "YOU WON THE CHAMPIONSHIP!");
    EXPECT_EQ(menu.cash_label().text().text, "CASH REWARD: 68000$");
    EXPECT_EQ(menu.button().text().text, "EXIT");
    EXPECT_EQ(end_picture(), game_complete);
    // The cash line's 68000 is exactly what the pilot's cash gained.
    EXPECT_EQ(record._cash, cash + 68000);

    // The won championship is the saved one now, in memory and in the file.
    EXPECT_EQ(record._saved_league, record.league());
    EXPECT_TRUE(record._saved_league.completed);
    // Read back through load_roster: one pilot, with the new cash and the completed championship.
    std::vector<PilotRecord> saved = saved_roster();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]._cash, cash + 68000);
    EXPECT_TRUE(saved[0].league().completed);

    click_widget(menu.button(), 0.075f);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);
    // Setting the live championship back to the saved one on exit keeps the win, since both copies
    // match.
    EXPECT_TRUE(record.league().completed);
    EXPECT_EQ(record._cash, cash + 68000);
}

TEST_F(LeagueRaceResultsTest, ExitRestoresEveryChampionshipInMemoryWithoutReadingTheFile)
{
    // Three pilots, the third current; each has a live championship that
    // differs from its saved copy.
    context()._pilots.resize(3);
    context()._pilots[1]._name = "SECOND";
    context()._pilots[2]._name = "THIRD";
    context()._current_pilot = 2;
    // Each pilot saves at race 1 and then moves on to race 4 live, so the restore must move every
    // one back.
    for (PilotRecord& each : context()._pilots) {
        each.league() = championship(1);
        each.save_league();
        each.league().race_index = 4;
    }
    // A save file that holds something else entirely: one pilot, no cash.
    std::vector<PilotRecord> stale(1);
    stale[0]._name = "STALE";
    stale[0]._cash = 0;
    // If exit read this file, the roster would shrink to one pilot named STALE with no cash.
    ASSERT_TRUE(save_roster(stale));

    PilotRecord& current = context()._pilots[2];
    // Spends a try, drops the rest to zero and records eighth place at race 4, which leaves the
    // current pilot out of tries.
    current.use_try();
    current.league().tries_left = 0;
    current.record_race_result(4, 8, 9000.0f, 60.0f, 200.0f, false, 6000, true);
    ASSERT_TRUE(current._last_out_of_tries);
    // Cash after the race, which the exit must keep rather than take from the file.
    const std::int32_t cash = current._cash;

    switch_to(LeagueRaceResultsMenu::id);
    LeagueRaceResultsMenu& menu = results();
    ASSERT_EQ(menu.button().text().text, "EXIT");
    // The save on entry keeps the saved championship as it was.
    EXPECT_EQ(saved_roster().size(), 3u);
    // Apart from the saved flag set by save_league, the saved copy is still the race-1
    // championship, not the failed race 4.
    EXPECT_EQ(current._saved_league, [] {
        LeagueRecord saved = championship(1);
        saved.saved = 1;
        return saved;
    }());

    // The entry save wrote all three pilots; putting the stale file back means a read on exit
    // would show.
    ASSERT_TRUE(save_roster(stale));
    click_widget(menu.button(), 0.075f);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);

    ASSERT_EQ(context()._pilots.size(), 3u);
    EXPECT_EQ(context()._current_pilot, 2);
    EXPECT_EQ(context()._pilots[2]._name, "THIRD");
    EXPECT_EQ(context()._pilots[2]._cash, cash) << "not the file's";
    // Every pilot, the current one that ran out of tries included, is back at its saved race 1 and
    // in progress.
    for (const PilotRecord& each : context()._pilots) {
        SCOPED_TRACE(each._name);
        EXPECT_EQ(each._live_league, each._saved_league);
        EXPECT_EQ(each._live_league.race_index, 1);
        EXPECT_TRUE(each._live_league.in_progress);
    }
}

TEST_F(LeagueRaceResultsTest, AFailedSaveLosesNothingInMemory)
{
    PilotRecord& record = pilot();
    record.league() = championship(6);
    record.save_league();
    const std::int32_t cash = record._cash;
    record.record_race_result(6, 2, 30000.0f, 48.0f, 150.0f, false, 0, true);
    ASSERT_TRUE(record.league().completed);

    // With the folder gone, the save made on entering the results fails.
    std::filesystem::remove_all(user("Savegames"));
    switch_to(LeagueRaceResultsMenu::id);
    LeagueRaceResultsMenu& menu = results();
    EXPECT_FALSE(file_exists(save_path()));
    click_widget(menu.button(), 0.075f);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);

    // Second place: 5000 + 3000 in prizes, then the bonus.
    EXPECT_EQ(record._cash, cash + 58000);
    EXPECT_TRUE(record.league().completed);
    // The saved copy in memory still takes the completed championship, though the file was not
    // written.
    EXPECT_EQ(record._saved_league, record.league());
}

class LeagueRaceResultsWithoutPilotTest : public LeagueRaceResultsTest {
protected:
    void SetUp() override
    {
        // Cleared before the base SetUp, so that the setup it drives starts without a pilot, as
        // the test asserts.
        with_pilot = false;
        LeagueRaceResultsTest::SetUp();
    }
};

TEST_F(LeagueRaceResultsWithoutPilotTest, AnEmptyRosterShowsNoRaceAndExitsToTheMainMenu)
{
    ASSERT_TRUE(context()._pilots.empty());
    LeagueRaceResultsMenu& menu = results();
    // With no pilot there is no race to show: an empty verdict, no table, and EXIT.
    menu.enter();
    EXPECT_EQ(menu.verdict_label().text().text, "");
    EXPECT_EQ(menu.names_list().item_count(), 0u);
    EXPECT_EQ(menu.button().text().text, "EXIT");
    EXPECT_TRUE(result_animation_pending());
    // The button's handler is called directly and switches to the main menu at once.
    menu.on_button(&menu.button());
    EXPECT_EQ(front().current_id(), MainMenu::id);
}

}  // namespace
}  // namespace test
