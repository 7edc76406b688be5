// The single race results: the verdict by crash, finish and the set-up's
// class, with its picture, the table (and its plates) only for a finished
// race, the cash line after every race, and OK back to the set-up whatever
// the result.

#include "resultmenufixture.h"

#include "quellario/menus/singleracemenu.h"
#include "quellario/menus/singleraceresultsmenu.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Class indices as the set-up's difficulty field holds them.
constexpr int rookie = 0;
constexpr int pro = 1;
constexpr int quellario = 2;

// The end picture indices end_picture() reports for a loss, a crash and a win.
constexpr int picture_loose = 3;
constexpr int picture_crash = 7;
constexpr int picture_winner = 8;

// Only the place is set; every other field keeps LastRace's defaults.
LastRace finished(std::int32_t position)
{
    LastRace race;
    race.position = position;
    return race;
}

LastRace crashed()
{
    LastRace race;
    race.crashed = true;  // with real times: the crash still wins
    return race;
}

// Place 8 with the given times; per the cases, −1 in either time alone makes the race unfinished.
LastRace unfinished(float race_time, float best_lap)
{
    LastRace race;
    race.position = 8;
    race.race_time = race_time;
    race.best_lap = best_lap;
    return race;
}

struct VerdictCase {
    const char* name;
    LastRace race;
    int difficulty;
    const char* verdict;
    int picture;
    bool table;
};

// A crash decides first, even in the lead. Then a −1 time gives DID NOT FINISH. Otherwise the
// place meets the class: ROOKIE wins in places 1 to 3, PRO in 1 to 2 and QUELLARIO only in 1, and
// any other place, 0 included, loses. A win shows the winner picture, and only finished races get
// the table.
const VerdictCase verdict_cases[] = {
    {"crash before all", crashed(), rookie, "YOU CRASHED", picture_crash, false},
    {"crash in the lead", [] { LastRace r = crashed(); r.position = 1; return r; }(), quellario, "YOU CRASHED",
     picture_crash, false},
    {"aborted", unfinished(-1.0f, -1.0f), rookie, "DID NOT FINISH", picture_loose, false},
    {"race time alone -1", unfinished(-1.0f, 48.0f), rookie, "DID NOT FINISH", picture_loose, false},
    {"best lap alone -1", unfinished(150.0f, -1.0f), pro, "DID NOT FINISH", picture_loose, false},
    {"rookie first", finished(1), rookie, "YOU CAME IN FIRST PLACE!!", picture_winner, true},
    {"rookie second", finished(2), rookie, "YOU CAME IN SECOND PLACE!", picture_winner, true},
    {"rookie third", finished(3), rookie, "YOU CAME IN THIRD PLACE.", picture_winner, true},
    {"rookie fourth", finished(4), rookie, "YOU LOST!", picture_loose, true},
    {"pro second", finished(2), pro, "YOU CAME IN SECOND PLACE!", picture_winner, true},
    {"pro third", finished(3), pro, "YOU LOST!", picture_loose, true},
    {"quellario first", finished(1), quellario, "YOU CAME IN FIRST PLACE!!", picture_winner, true},
    {"quellario second", finished(2), quellario, "YOU LOST!", picture_loose, true},
    // No race gives place 0; the picture must still agree with the verdict.
    {"place 0", finished(0), rookie, "YOU LOST!", picture_loose, true},
};

class SingleRaceResultsTest : public ResultMenuTest {
protected:
    SingleRaceResultsMenu& results() { return screen<SingleRaceResultsMenu>(); }
};

// One menu object is entered for every case, so each entry must overwrite what the previous case
// showed.
TEST_F(SingleRaceResultsTest, VerdictPictureAndTableFollowCrashFinishAndClass)
{
    SingleRaceResultsMenu& menu = results();
    front().race_setup().laps = 3;
    for (const VerdictCase& c : verdict_cases) {
        SCOPED_TRACE(c.name);
        set_last_race(c.race);
        front().race_setup().difficulty = c.difficulty;
        menu.enter();
        EXPECT_EQ(menu.verdict_label().text().text, c.verdict);
        EXPECT_EQ(end_picture(), c.picture);
        EXPECT_EQ(menu.names_list().item_count(), c.table ? 15u : 0u);
        EXPECT_EQ(menu.values_list().item_count(), c.table ? 14u : 0u);
        EXPECT_EQ(menu.cash_label().text().text, "NO $ IN SINGLE RACE");
        EXPECT_EQ(menu.ok_button().text().text, "OK");
        EXPECT_TRUE(result_animation_pending());
    }
}

TEST_F(SingleRaceResultsTest, AClassOutsideTheTableKeepsWhatTheLastEntryShowed)
{
    SingleRaceResultsMenu& menu = results();
    set_last_race(finished(1));
    front().race_setup().difficulty = rookie;
    menu.enter();
    ASSERT_EQ(end_picture(), picture_winner);

    // Place 5 loses in every class, so a FIRST PLACE verdict can only be what the previous entry
    // left.
    set_last_race(finished(5));
    for (int difficulty : {-1, 3}) {
        SCOPED_TRACE(difficulty);
        front().race_setup().difficulty = difficulty;
        menu.enter();
        EXPECT_EQ(menu.verdict_label().text().text, "YOU CAME IN FIRST PLACE!!");
        EXPECT_EQ(end_picture(), picture_winner);
        EXPECT_EQ(menu.names_list().item_count(), 15u);
        EXPECT_EQ(menu.cash_label().text().text, "NO $ IN SINGLE RACE");
        EXPECT_TRUE(result_animation_pending());
    }
}

// Entered with switch_to after a crash. The screen changes as soon as OK is clicked, and once idle
// the set-up screen records the results screen as its return.
TEST_F(SingleRaceResultsTest, OkLeadsToTheSetUpAfterACrash)
{
    set_last_race(crashed());
    switch_to(SingleRaceResultsMenu::id);
    SingleRaceResultsMenu& menu = results();
    ASSERT_EQ(menu.verdict_label().text().text, "YOU CRASHED");
    // No table after a crash, and no bare plates where its lists stand.
    EXPECT_FALSE(plate_shown("ST-PLATE-STATS"));
    EXPECT_FALSE(plate_shown("ST-PLATE-values"));
    EXPECT_TRUE(plate_shown("ST-PLATE-WINMSG"));
    EXPECT_TRUE(plate_shown("ST-PLATE-OK"));

    menu.on_button(&menu.names_list());
    EXPECT_EQ(front().current_id(), SingleRaceResultsMenu::id) << "only OK leads on";

    click_widget(menu.ok_button(), 0.075f);
    EXPECT_EQ(front().current_id(), SingleRaceMenu::id);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), SingleRaceMenu::id);
    EXPECT_EQ(front().current_menu()->return_id(), SingleRaceResultsMenu::id);
}

// with_pilot is cleared before the base SetUp, so the roster stays empty.
class SingleRaceResultsWithoutPilotTest : public SingleRaceResultsTest {
protected:
    void SetUp() override
    {
        with_pilot = false;
        SingleRaceResultsTest::SetUp();
    }
};

TEST_F(SingleRaceResultsWithoutPilotTest, AnEmptyRosterShowsNoRace)
{
    ASSERT_TRUE(context()._pilots.empty());
    SingleRaceResultsMenu& menu = results();
    front().race_setup().difficulty = rookie;
    // Recorded before entry so it can be checked that an empty roster leaves the end picture as it
    // was.
    const int picture = end_picture();
    menu.enter();
    EXPECT_EQ(menu.verdict_label().text().text, "");
    EXPECT_EQ(end_picture(), picture);
    EXPECT_EQ(menu.names_list().item_count(), 0u);
    EXPECT_EQ(menu.values_list().item_count(), 0u);
    EXPECT_EQ(menu.cash_label().text().text, "NO $ IN SINGLE RACE");
    EXPECT_TRUE(result_animation_pending());
}

}  // namespace
}  // namespace test
