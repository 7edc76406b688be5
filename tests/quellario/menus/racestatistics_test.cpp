// The statistics table of the race-result screens: the rows and their
// values, the laps each screen counts, the speed unit, the "HIGHSCORE!" and
// "DAREDEVIL" marks, the highlighted record rows, and the tables' record
// indications shown by one table only.

#include "resultmenufixture.h"

#include "quellario/base/racesetup.h"
#include "quellario/headlessgame.h"

#include "quellario/menus/leagueraceresultsmenu.h"
#include "quellario/menus/singleraceresultsmenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {
namespace {

using Rows = std::vector<std::uint32_t>;

struct ValueCase {
    const char* name;
    bool league;      // the championship screen, else the single race's
    std::int32_t laps;  // the set-up's
    bool mph;
    LastRace race;
    // Values rows 1, 4, 7, 10 and 13.
    const char* race_time;
    const char* best_lap;
    const char* average_speed;
    const char* top_speed;
    const char* mach;
};

LastRace race(float race_time, float best_lap, float top_speed, float lap_length = 1130000.0f)
{
    LastRace r;
    r.race_time = race_time;
    r.best_lap = best_lap;
    r.top_speed = top_speed;
    r.lap_length = lap_length;
    return r;
}

const ValueCase value_cases[] = {
    {"three laps of sky town", false, 3, false, race(150.0f, 48.0f, 5000.0f), "02:30:00", "00:48:00", "814KPH",
     "180KPH", "0.152"},
    {"in miles", false, 3, true, race(150.0f, 48.0f, 5000.0f), "02:30:00", "00:48:00", "506MPH", "112MPH", "0.152"},
    {"times truncated", false, 3, false, race(83.456f, 27.5f, 40000.0f), "01:23:45", "00:27:50", "1462KPH",
     "1440KPH", "1.21"},
    {"mach one", false, 3, false, race(150.0f, 48.0f, 33000.0f), "02:30:00", "00:48:00", "814KPH", "1188KPH", "1"},
    {"mach half", false, 3, false, race(150.0f, 48.0f, 16500.0f), "02:30:00", "00:48:00", "814KPH", "594KPH", "0.5"},
    {"ten laps", false, 10, false, race(150.0f, 14.0f, 5000.0f), "02:30:00", "00:14:00", "2712KPH", "180KPH",
     "0.152"},
    {"a longer lap", false, 3, false, race(250.0f, 80.0f, 5000.0f, 2300000.0f), "04:10:00", "01:20:00", "994KPH",
     "180KPH", "0.152"},
    {"a sample lap of 1.5 km", false, 3, false, race(60.0f, 19.0f, 9000.0f, 150000.0f), "01:00:00", "00:19:00",
     "270KPH", "324KPH", "0.273"},
    {"championship counts three", true, 10, false, race(150.0f, 48.0f, 5000.0f), "02:30:00", "00:48:00", "814KPH",
     "180KPH", "0.152"},
    // No average speed without a lap length or from a time that is not above 0.
    {"no lap length", false, 3, false, race(150.0f, 48.0f, 5000.0f, 0.0f), "02:30:00", "00:48:00", "", "180KPH",
     "0.152"},
    {"lap length not a number", true, 3, false, race(150.0f, 48.0f, 5000.0f, std::nanf("")), "02:30:00", "00:48:00",
     "", "180KPH", "0.152"},
    {"race time 0", false, 3, false, race(0.0f, 0.0f, 5000.0f), "00:00:00", "00:00:00", "", "180KPH", "0.152"},
    {"negative race time", true, 3, false, race(-5.0f, 48.0f, 5000.0f), "00:-5:00", "00:48:00", "", "180KPH",
     "0.152"},
};

const std::vector<std::string> row_names{"TRACK TIME:", "", "", "BEST LAP:", "", "", "AVG SPEED:", "", "",
                                         "TOP SPEED:",  "", "", "MACH:",     "", ""};

class RaceStatisticsTest : public ResultMenuTest {
protected:
    // Fills the table of one screen as its entry does; the names and the
    // values list of that screen.
    std::pair<GUIListBox*, GUIListBox*> enter(bool league)
    {
        if (league) {
            LeagueRaceResultsMenu& menu = screen<LeagueRaceResultsMenu>();
            menu.enter();
            return {&menu.names_list(), &menu.values_list()};
        }
        SingleRaceResultsMenu& menu = screen<SingleRaceResultsMenu>();
        menu.enter();
        return {&menu.names_list(), &menu.values_list()};
    }

    void SetUp() override
    {
        ResultMenuTest::SetUp();
        front().race_setup().laps = 3;
        front().race_setup().difficulty = 0;
        pilot().league().in_progress = 1;
    }
};

TEST_F(RaceStatisticsTest, ValuesStandOneRowBelowTheirNames)
{
    for (const ValueCase& c : value_cases) {
        SCOPED_TRACE(c.name);
        set_last_race(c.race);
        front().race_setup().laps = c.laps;
        context()._options._use_mph = c.mph;
        auto [names, values] = enter(c.league);
        EXPECT_EQ(items(*names), row_names);
        EXPECT_EQ(items(*values), (std::vector<std::string>{"", c.race_time, "", "", c.best_lap, "", "",
                                                            c.average_speed, "", "", c.top_speed, "", "", c.mach}));
        // Nothing entered the tables: the rows show their items, none highlighted.
        EXPECT_EQ(shown(*names, 12), "MACH:");
        EXPECT_EQ(shown(*values, 13), c.mach);
        EXPECT_EQ(highlighted_rows(*names), Rows{});
        EXPECT_EQ(highlighted_rows(*values), Rows{});
    }
}

TEST_F(RaceStatisticsTest, RecordRowsAreHighlightedByWhatTheResultEntered)
{
    const struct {
        const char* name;
        std::int32_t mask;
        Rows names;
        Rows values;
    } cases[] = {
        {"race time", HighScores::entered_race_time, {0, 12}, {1}},
        {"best lap alone", HighScores::entered_best_lap, {3, 12}, {4}},
        {"track top speed", HighScores::entered_top_speed, {6, 9, 12}, {7, 10}},
        {"all-tracks top speed alone", HighScores::entered_all_tracks, {6, 9, 12}, {7, 10}},
        {"everything", 15, {0, 3, 6, 9, 12}, {1, 4, 7, 10}},
    };
    set_last_race(race(150.0f, 48.0f, 40000.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scores()._new_record = true;
        scores()._record_mask = c.mask;
        auto [names, values] = enter(false);
        EXPECT_EQ(highlighted_rows(*names), c.names);
        EXPECT_EQ(highlighted_rows(*values), c.values);
    }
}

TEST_F(RaceStatisticsTest, HighscoreIsShownByOneTableOnly)
{
    set_last_race(race(150.0f, 48.0f, 40000.0f));
    scores()._new_record = true;
    scores()._record_mask = HighScores::entered_best_lap;

    auto [names, values] = enter(true);
    EXPECT_EQ(shown(*names, 12), "HIGHSCORE!");
    EXPECT_EQ(shown(*values, 13), "");
    EXPECT_EQ(names->item(12), "MACH:") << "the mark is shown, not stored";
    EXPECT_EQ(values->item(13), "1.21");
    EXPECT_EQ(highlighted_rows(*names), (Rows{3, 12}));
    EXPECT_EQ(highlighted_rows(*values), Rows{4});
    EXPECT_FALSE(scores()._new_record);
    EXPECT_EQ(scores()._record_mask, 0);

    // The single race screen after it, with no new submission in between.
    std::tie(names, values) = enter(false);
    EXPECT_EQ(shown(*names, 12), "MACH:");
    EXPECT_EQ(shown(*values, 13), "1.21");
    EXPECT_EQ(highlighted_rows(*names), Rows{});
    EXPECT_EQ(highlighted_rows(*values), Rows{});
}

TEST_F(RaceStatisticsTest, ASubmissionThatEntersTheTablesShowsOnTheNextTable)
{
    // A result better than anything the tables can hold yet.
    ASSERT_TRUE(scores().submit(pilot()._name, "SKY TOWN", 0, 0, 15.0f, 2.0f, 190000.0f));
    ASSERT_TRUE(scores()._new_record);
    set_last_race(race(15.0f, 2.0f, 190000.0f));
    auto [names, values] = enter(false);
    EXPECT_EQ(shown(*names, 12), "HIGHSCORE!");
    EXPECT_EQ(highlighted_rows(*names), (Rows{0, 3, 6, 9, 12}));
    EXPECT_EQ(highlighted_rows(*values), (Rows{1, 4, 7, 10}));
}

TEST_F(RaceStatisticsTest, DaredevilTakesMoreThan5000AndJoinsHighscore)
{
    const struct {
        std::int32_t stunt_money;
        bool new_record;
        const char* row_14;
        Rows names;
    } cases[] = {
        {5000, false, "", {}},
        {5001, false, "DAREDEVIL", {14}},
        {9000, true, "DAREDEVIL", {12, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stunt_money);
        pilot().record_race_result(0, 2, 5000.0f, 48.0f, 150.0f, false, c.stunt_money, false);
        scores()._new_record = c.new_record;
        auto [names, values] = enter(false);
        EXPECT_EQ(names->item(14), "");
        EXPECT_EQ(shown(*names, 14), c.row_14);
        EXPECT_EQ(highlighted_rows(*names), c.names);
    }
}

// Races run through the game to their end, then both result screens over
// the record they leave: a single race of one lap on GRAND CANYON, with its
// high hills and long lap, and a championship race (three laps, as the
// championship screen counts) on the flat SKY TOWN, both at full thrust
// without opponents. The average speed is taken over the laps and the lap
// of the race run, so it lies above 0 and can never pass the top speed.
TEST_F(RaceStatisticsTest, AfterRealRacesTheAverageSpeedIsAtMostTheTopSpeed)
{
    const struct {
        const char* name;
        std::int32_t mode;
        std::int32_t track;
        std::int32_t laps;
        bool league;
    } cases[] = {
        {"single race on GRAND CANYON", RaceSetup::single_race, 5, 1, false},
        {"championship race on SKY TOWN", RaceSetup::championship, 0, 3, true},
    };
    const auto speed = [](const std::string& text) { return std::strtof(text.c_str(), nullptr); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PilotRecord& record = pilot();
        record.league().in_progress = 1;
        record.league().tries_left = 3;
        record.league().race_index = 0;
        record.league().difficulty_class = 0;
        QuietFrontEnd racing;
        racing.setup.mode = c.mode;
        racing.setup.track = c.track;
        racing.setup.laps = c.laps;
        racing.setup.opponents = 0;
        racing.setup.difficulty = 0;
        context()._window->set_gui(&racing);
        device().max_presents = device().presents + 50L * 60 * 4;
        device().on_present = [this] { input.mouse_mask = 1; };   // full thrust
        game->play_race(racing.setup, racing);
        device().on_present = nullptr;
        context()._window->set_gui(&front().gui());
        ASSERT_GT(record._last_race_time, 0.0f) << "finished";
        ASSERT_EQ(record._last_crashed, 0);

        front().race_setup() = racing.setup;
        auto [names, values] = enter(c.league);
        ASSERT_EQ(names->item(6), "AVG SPEED:");
        const std::string average = values->item(7), top = values->item(10);
        EXPECT_GT(speed(average), 0.0f) << average;
        EXPECT_LE(speed(average), speed(top)) << average << " over " << top;
    }
}

}  // namespace
}  // namespace test
