// The high-score browser: which list each choice of the roll boxes shows,
// best first and without the empty entries, the all-tracks table's short
// track names (a name without one shown in full), the track kept between the
// per-track tables, the speed unit, and EXIT.

#include "setupmenufixture.h"

#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/singleracemenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {
namespace {

using Texts = std::vector<std::string>;

constexpr int single_race_mode = 0;
constexpr int championship_mode = 1;
constexpr int rookie = 0;

class HighScoresMenuTest : public SetupMenuTest {
protected:
    HighScoresMenu& menu() { return screen<HighScoresMenu>(); }

    // A result worth every list (race time, best lap in s; top speed in cm/s).
    static void submit(const char* name, const char* track, int mode, int class_index, float race_time,
                       float best_lap, float top_speed)
    {
        ASSERT_TRUE(HighScores::instance().submit(name, track, mode, class_index, race_time, best_lap, top_speed))
            << name;
    }

    // Three championship results on SKY TOWN in ROOKIE, each best in one list.
    static void submit_three()
    {
        submit("ANNA", "SKY TOWN", championship_mode, rookie, 100.0f, 30.0f, 5000.0f);
        submit("BEN", "SKY TOWN", championship_mode, rookie, 90.0f, 31.0f, 6000.0f);
        submit("CARL", "SKY TOWN", championship_mode, rookie, 110.0f, 29.0f, 4000.0f);
    }

    Texts column(GUIListBox& list) { return items(list); }
    std::string header(GUILabel& label) { return label.text().text; }
};

// On entry the boxes show CHAMPIONSHIP, ROOKIE and ALL TIME TOP SPEED. The loops then visit every
// mode, class and table with no scores submitted, checking the headers and the track box size each
// time.
TEST_F(HighScoresMenuTest, FirstVisitAndEveryChoiceOfEmptyTablesShowHeadersAndNoRows)
{
    switch_to(HighScoresMenu::id);
    EXPECT_EQ(shown(menu().mode_box()), "CHAMPIONSHIP");
    EXPECT_EQ(shown(menu().class_box()), "ROOKIE");
    EXPECT_EQ(shown(menu().table_box()), "ALL TIME TOP SPEED");
    EXPECT_EQ(items(menu().track_box()), Texts{"ALL TRACKS"});
    EXPECT_EQ(header(menu().name_label()), "NAME");
    EXPECT_EQ(header(menu().track_label()), "TRACK");
    EXPECT_EQ(header(menu().value_label()), "SPEED");

    const char* value_headers[] = {"SPEED", "SPEED", "TIME", "TIME"};
    for (int mode = 0; mode < 2; ++mode) {
        for (int class_step = 0; class_step < 3; ++class_step) {
            for (int table = 0; table < 4; ++table) {
                SCOPED_TRACE(shown(menu().mode_box()) + " " + shown(menu().class_box()) + " " +
                             shown(menu().table_box()));
                // The table box's first visible item is its index, so this checks the stepping.
                // The fourth step forward stops at LAP RECORD (3), so the step of -3 at the end of
                // the loop lands back on 0.
                EXPECT_EQ(menu().table_box().first_visible(), std::uint32_t(table));
                EXPECT_EQ(menu().name_list().item_count(), 0u);
                EXPECT_EQ(menu().track_list().item_count(), 0u);
                EXPECT_EQ(menu().value_list().item_count(), 0u);
                EXPECT_EQ(header(menu().value_label()), value_headers[table]);
                EXPECT_EQ(header(menu().track_label()), table == 0 ? "TRACK" : "");
                // The all-tracks table offers only ALL TRACKS. Each per-track table offers all
                // seven tracks.
                EXPECT_EQ(menu().track_box().item_count(), table == 0 ? 1u : 7u);
                step(menu().table_box(), 1);
            }
            step(menu().table_box(), -3);
            step(menu().class_box(), -1);
        }
        step(menu().class_box(), 2);
        step(menu().mode_box(), 1);
    }
}

// Expected speeds come from cm/s, shown in km/h. 6000 cm/s is 60 m/s, which is 216 km/h, and 4000
// becomes 144. Race times of 90 s and 100 s read 01:30:00 and 01:40:00.
TEST_F(HighScoresMenuTest, EachTableListsItsEntriesBestFirstWithoutTheEmptyOnes)
{
    submit_three();
    const struct {
        const char* table;
        Texts names, tracks, values;
        const char* value_header;
    } cases[] = {
        {"ALL TIME TOP SPEED", {"BEN", "ANNA", "CARL"}, {"SKY TOWN", "SKY TOWN", "SKY TOWN"},
         {"216KPH", "180KPH", "144KPH"}, "SPEED"},
        {"TOP SPEED", {"BEN", "ANNA", "CARL"}, {}, {"216KPH", "180KPH", "144KPH"}, "SPEED"},
        {"TRACK RECORD", {"BEN", "ANNA", "CARL"}, {}, {"01:30:00", "01:40:00", "01:50:00"}, "TIME"},
        {"LAP RECORD", {"CARL", "ANNA", "BEN"}, {}, {"00:29:00", "00:30:00", "00:31:00"}, "TIME"},
    };
    switch_to(HighScoresMenu::id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(shown(menu().table_box()), c.table);
        // A per-track table opens on SKY TOWN, the first track, which is where all three entries
        // are. Only the first table has a track column.
        EXPECT_EQ(shown(menu().track_box()), c.tracks.empty() ? "SKY TOWN" : "ALL TRACKS");
        EXPECT_EQ(column(menu().name_list()), c.names);
        EXPECT_EQ(column(menu().track_list()), c.tracks);
        EXPECT_EQ(column(menu().value_list()), c.values);
        EXPECT_EQ(header(menu().value_label()), c.value_header);
        step(menu().table_box(), 1);
    }
    // Another track's lists are empty.
    step(menu().track_box(), 1);
    EXPECT_EQ(shown(menu().track_box()), "ZENSOKU");
    EXPECT_TRUE(column(menu().name_list()).empty());
}

// Each of the six entries differs only in mode and class, so a list showing exactly one name
// proves which mode and class list the boxes picked. Every step is undone in reverse order at the
// end of each case, returning to CHAMPIONSHIP, ROOKIE and the all-tracks table.
TEST_F(HighScoresMenuTest, ModeAndClassBoxesChooseTheirLists)
{
    // One entry per mode and class, named after them (names keep 14 bytes).
    const char* modes[] = {"S", "C"};
    const char* classes[] = {"ROOKIE", "PRO", "QUELLARIO"};
    for (int mode = 0; mode < 2; ++mode)
        for (int c = 0; c < 3; ++c)
            submit((std::string(modes[mode]) + " " + classes[c]).c_str(), "ZENSOKU", mode, c, 100.0f, 30.0f,
                   5000.0f);
    const struct {
        int mode_steps, class_steps;
        const char* name;
    } cases[] = {
        {0, 0, "C ROOKIE"}, {0, -1, "C PRO"}, {0, -2, "C QUELLARIO"},
        {1, 0, "S ROOKIE"}, {1, -1, "S PRO"}, {-1, -2, "S QUELLARIO"},
    };
    switch_to(HighScoresMenu::id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        step(menu().mode_box(), c.mode_steps);
        step(menu().class_box(), c.class_steps);
        EXPECT_EQ(column(menu().name_list()), Texts{c.name});
        EXPECT_EQ(column(menu().track_list()), Texts{"ZENSOKU"});
        // The entries are on ZENSOKU, but per-track tables start on SKY TOWN, so the track box
        // needs one step forward.
        step(menu().table_box(), 1);  // and the track's own top speeds
        EXPECT_EQ(shown(menu().track_box()), "SKY TOWN");
        step(menu().track_box(), 1);
        EXPECT_EQ(column(menu().name_list()), Texts{c.name});
        step(menu().table_box(), -1);
        step(menu().class_box(), -c.class_steps);
        step(menu().mode_box(), -c.mode_steps);
    }
}

TEST_F(HighScoresMenuTest, AllTracksShowsShortTrackNames)
{
    // Speeds of 7000 and 3000 cm/s give 252 and 108 km/h, so IVAN is listed before OLGA.
    submit("IVAN", "NOVOSIBIRSK SIBERIA", championship_mode, rookie, 100.0f, 30.0f, 7000.0f);
    submit("OLGA", "THE HOUSTON SEWERS", championship_mode, rookie, 100.0f, 30.0f, 3000.0f);
    switch_to(HighScoresMenu::id);
    EXPECT_EQ(column(menu().name_list()), (Texts{"IVAN", "OLGA"}));
    EXPECT_EQ(column(menu().track_list()), (Texts{"SIBERIA", "HOUSTON"}));
    EXPECT_EQ(column(menu().value_list()), (Texts{"252KPH", "108KPH"}));
}

// short_track_name is static, so this runs without the menu fixture. Only the exact upper-case
// full names are shortened. A lower-case name or a short name given on its own stays as it is.
TEST(HighScoresShortNames, EveryTrackHasItsShortNameAndAnUnknownNameShowsInFull)
{
    const struct {
        const char* full;
        const char* shown;
    } cases[] = {
        {"SKY TOWN", "SKY TOWN"},
        {"NOVOSIBIRSK SIBERIA", "SIBERIA"},
        {"ZENSOKU", "ZENSOKU"},
        {"THE BELIZE BRILLIANCE", "BELIZE"},
        {"THE HOUSTON SEWERS", "HOUSTON"},
        {"GRAND CANYON", "CANYON"},
        {"SHARP REEF", "SHARP REEF"},
        // Not in the table: shown as it is instead of ending the game.
        {"MOON BASE", "MOON BASE"},
        {"SIBERIA", "SIBERIA"},
        {"sky town", "sky town"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HighScoresMenu::short_track_name(c.full), c.shown) << c.full;
}

TEST_F(HighScoresMenuTest, TheTrackIsKeptBetweenPerTrackTablesAndFallsBackAfterAllTracks)
{
    submit("DORA", "NOVOSIBIRSK SIBERIA", championship_mode, rookie, 100.0f, 30.0f, 5000.0f);
    switch_to(HighScoresMenu::id);
    step(menu().table_box(), 1);  // TOP SPEED
    // Every track is offered in a fixed order, whether or not it has any entries.
    EXPECT_EQ(items(menu().track_box()),
              (Texts{"SKY TOWN", "ZENSOKU", "NOVOSIBIRSK SIBERIA", "THE BELIZE BRILLIANCE", "THE HOUSTON SEWERS",
                     "GRAND CANYON", "SHARP REEF"}));
    EXPECT_EQ(shown(menu().track_box()), "SKY TOWN");
    EXPECT_TRUE(column(menu().name_list()).empty());

    // Two steps from SKY TOWN (index 0) reach index 2. DORA's 5000 cm/s then reads 180KPH.
    step(menu().track_box(), 2);
    EXPECT_EQ(shown(menu().track_box()), "NOVOSIBIRSK SIBERIA");
    EXPECT_TRUE(menu().track_box().is_selected(2));
    EXPECT_EQ(column(menu().value_list()), Texts{"180KPH"});

    step(menu().table_box(), 2);  // LAP RECORD
    EXPECT_EQ(shown(menu().track_box()), "NOVOSIBIRSK SIBERIA");
    EXPECT_EQ(header(menu().value_label()), "TIME");
    EXPECT_EQ(column(menu().value_list()), Texts{"00:30:00"});

    // Nine steps from index 2 would pass the end, so the box stops at index 6.
    step(menu().track_box(), 9);  // stops at the last track
    EXPECT_EQ(shown(menu().track_box()), "SHARP REEF");

    step(menu().table_box(), -3);  // ALL TIME TOP SPEED, then back
    EXPECT_EQ(items(menu().track_box()), Texts{"ALL TRACKS"});
    // Returning from the all-tracks table drops the kept track: SHARP REEF is replaced by the
    // first track.
    step(menu().table_box(), 1);
    EXPECT_EQ(shown(menu().track_box()), "SKY TOWN");
}

TEST_F(HighScoresMenuTest, SpeedsFollowTheSpeedUnitAndEmptyMphEntriesAreLeftOut)
{
    submit_three();
    // The option is set before entering the screen, because entry is when the lists are built. 60
    // m/s is about 134.2 mph, 50 m/s about 111.8 mph and 40 m/s about 89.5 mph. These are shown as
    // 134, 112 and 89.
    context()._options._use_mph = true;
    switch_to(HighScoresMenu::id);
    EXPECT_EQ(column(menu().value_list()), (Texts{"134MPH", "112MPH", "89MPH"}));
    step(menu().table_box(), 1);
    EXPECT_EQ(column(menu().value_list()), (Texts{"134MPH", "112MPH", "89MPH"}));
}

TEST_F(HighScoresMenuTest, ClicksWhereTheScreenIsLaidOutStepTheTableAndExit)
{
    submit_three();
    switch_to(HighScoresMenu::id);
    // The table box is reversed: its upper arrow steps forward.
    const GUIPoint arrow = menu().table_box().up_arrow().absolute_position();
    // The click is moved slightly inside the arrow's top-left corner so it lands on the arrow
    // itself. frame() then lets the front end process it.
    click_at(arrow.x + 0.01f, arrow.y + 0.01f);
    frame();
    EXPECT_EQ(shown(menu().table_box()), "TOP SPEED");
    EXPECT_EQ(column(menu().name_list()), (Texts{"BEN", "ANNA", "CARL"}));
    click("HS", "BACK");
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MainMenu::id);
}

TEST_F(HighScoresMenuTest, EveryEntryReadsTheTablesAfreshAndExitGoesBackKeepingTheChoice)
{
    // Entering from the single-race screen shows that the exit returns to whichever screen came
    // before, not always to the main menu.
    switch_to(SingleRaceMenu::id);
    switch_to(HighScoresMenu::id);
    EXPECT_TRUE(column(menu().name_list()).empty());
    step(menu().table_box(), 3);  // LAP RECORD
    step(menu().class_box(), -1);  // PRO

    // A widget that is not a button passed to on_button is ignored, so the screen stays.
    menu().on_button(&menu().name_label());  // not a button: nothing
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_id(), HighScoresMenu::id);

    menu().on_button(&menu().exit_button());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), SingleRaceMenu::id);

    // This entry is submitted while the screen is closed, with class 1, which is PRO. It only
    // appears if re-entry reads the scores again. The table and class choices are kept.
    submit("EVA", "SKY TOWN", championship_mode, 1, 100.0f, 30.0f, 5000.0f);
    switch_to(HighScoresMenu::id);
    EXPECT_EQ(shown(menu().table_box()), "LAP RECORD");
    EXPECT_EQ(shown(menu().class_box()), "PRO");
    EXPECT_EQ(shown(menu().mode_box()), "CHAMPIONSHIP");
    EXPECT_EQ(column(menu().name_list()), Texts{"EVA"});
    EXPECT_EQ(column(menu().value_list()), Texts{"00:30:00"});
}

}  // namespace
}  // namespace test
