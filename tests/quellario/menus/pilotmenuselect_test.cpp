// The pilot selection screen over the real front end: the info panel's
// eight rows, where the roster stands for the current pilot, the mending of
// an index outside the roster, choosing by a click, the buttons' ways on and
// the way on to pilot creation with an empty roster.

#include "pilotmenufixture.h"

#include "quellario/menus/erasepilotmenu.h"
#include "quellario/menus/highscoresmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "quellario/menus/selectpilotmenu.h"
#include "quellario/menus/speederconfigmenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

using Rows = std::vector<std::string>;

// Fixture for the select-pilot screen; info() returns the value column as strings, so index 1 is
// the cash row ending in "$".
class SelectPilotMenuTest : public PilotMenuTest {
protected:
    SelectPilotMenu& menu() { return screen<SelectPilotMenu>(); }
    Rows info() { return items(menu().stat_value_list()); }

    // Names "P0" ... for count pilots, each with its index as its cash, so
    // the panel tells them apart.
    void numbered_roster(int count, std::int32_t current)
    {
        // The roster holds "P0", "P1", … in index order. Cash is written after set_roster, into
        // the records it placed: numbered_roster(3, 1) gives cash 0, 1 and 2, and the panel shows
        // "1$".
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("P" + std::to_string(i));
        set_roster(names, current);
        for (int i = 0; i < count; ++i)
            context()._pilots[std::size_t(i)]._cash = i;
    }
};

// With current pilot 1, only row 1 is selected, and a default record fills the panel with ROOKIE,
// 20000$ and zeros.
TEST_F(SelectPilotMenuTest, EnteringShowsTheRosterAndANewPilotsCareer)
{
    set_roster({"ANN", "BOB"}, 1);
    switch_to(SelectPilotMenu::id);
    EXPECT_EQ(last_animation(), "PR");
    EXPECT_EQ(items(menu().roster_list()), (Rows{"ANN", "BOB"}));
    EXPECT_FALSE(menu().roster_list().is_selected(0));
    EXPECT_TRUE(menu().roster_list().is_selected(1));
    EXPECT_EQ(items(menu().stat_name_list()),
              (Rows{"TITLE", "CASH", "RACES", "WINS", "CRASHES", "AVG. WINS", "AVG. POS", "TOP SPEED"}));
    EXPECT_EQ(info(), (Rows{"ROOKIE", "20000$", "0", "0", "0", "0%", "0", "0KPH"}));
}

// One screen entry serves all cases. Each case resets pilot 0, applies its career and unit, and
// calls show_info directly.
TEST_F(SelectPilotMenuTest, InfoRowsFollowTheCareer)
{
    struct InfoCase {
        const char* what;
        std::function<void(PilotRecord&)> career;
        bool use_mph;
        Rows rows;
    };
    const InfoCase cases[] = {
        {"a new pilot in miles", [](PilotRecord&) {}, true, {"ROOKIE", "20000$", "0", "0", "0", "0%", "0", "0MPH"}},
        {"a career",
         [](PilotRecord& p) {
             // The expected rows read this career as 2 wins over 3 races giving 66% (200 / 3,
             // truncated), a position sum of 5 over 2 placings giving 2, a top speed of 5000 shown
             // as 180, and flags 0x3 giving PRO.
             p._flags = 0x3;
             p._cash = -150;
             p._races = 3;
             p._wins = 2;
             p._crashes = 1;
             p._placed_races = 2;
             p._position_sum = 5;
             p._top_speed = 5000.0f;  // 180 km/h
         },
         false,
         {"PRO", "-150$", "3", "2", "1", "66%", "2", "180KPH"}},
        {"every class open", [](PilotRecord& p) { p._flags = 0x7; }, false,
         {"QUELLARIO", "20000$", "0", "0", "0", "0%", "0", "0KPH"}},
        {"the top class alone", [](PilotRecord& p) { p._flags = 0x5; }, false,
         {"ROOKIE", "20000$", "0", "0", "0", "0%", "0", "0KPH"}},
        {"wins without races, positions without placings",
         [](PilotRecord& p) {
             // Wins with no races and a position sum with no placings both show 0, so a zero
             // divisor yields 0.
             p._wins = 4;
             p._position_sum = 9;
         },
         false, {"ROOKIE", "20000$", "0", "4", "0", "0%", "0", "0KPH"}},
        // wins x 100 passes 2^31: a damaged file must not overflow the rate
        {"thirty million wins",
         [](PilotRecord& p) {
             // 30,000,000 × 100 = 3,000,000,000, above 2,147,483,647, yet the rate must show 100%.
             p._races = 30000000;
             p._wins = 30000000;
         },
         false, {"ROOKIE", "20000$", "30000000", "30000000", "0", "100%", "0", "0KPH"}},
    };
    set_roster({"ANN"}, 0);
    switch_to(SelectPilotMenu::id);
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset keeps one case's fields from reaching the next.
        context()._pilots[0] = PilotRecord();
        c.career(context()._pilots[0]);
        context()._options._use_mph = c.use_mph;
        menu().show_info();
        EXPECT_EQ(info(), c.rows);
    }
}

// Current indexes 9, 10 and 11 in a roster of 12: up to 9 the list stays at its top, and from 10
// the current row becomes the first visible one.
TEST_F(SelectPilotMenuTest, TheRosterScrollsOnlyForAPilotBelowTheTenthRow)
{
    const struct {
        std::int32_t current;
        std::uint32_t first_visible;
    } cases[] = {{9, 0}, {10, 10}, {11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        numbered_roster(12, c.current);
        switch_to(SelectPilotMenu::id);
        GUIListBox& roster = menu().roster_list();
        ASSERT_EQ(roster.item_count(), 12u);
        EXPECT_EQ(roster.first_visible(), c.first_visible);
        for (std::uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(roster.is_selected(i), i == std::uint32_t(c.current)) << i;
        EXPECT_EQ(context()._current_pilot, c.current);
        EXPECT_EQ(info().at(1), std::to_string(c.current) + "$");
        // Leaving between cases makes the next switch_to enter the screen afresh.
        switch_to(MainMenu::id);
    }
}

// 5 and 3 are both past the end of three pilots, and -1 lies before it. Each is mended to 0, and
// cash 777 on pilot 0 proves the panel shows that pilot.
TEST_F(SelectPilotMenuTest, AnIndexOutsideTheRosterIsMendedToTheFirstPilot)
{
    for (std::int32_t current : {5, 3, -1}) {
        SCOPED_TRACE(current);
        numbered_roster(3, current);
        context()._pilots[0]._cash = 777;
        switch_to(SelectPilotMenu::id);
        GUIListBox& roster = menu().roster_list();
        EXPECT_EQ(context()._current_pilot, 0);
        EXPECT_EQ(roster.first_visible(), 0u);
        EXPECT_TRUE(roster.is_selected(0));
        EXPECT_EQ(info().at(1), "777$");
        switch_to(MainMenu::id);
    }
}

// A click on a roster row chooses that pilot without OK. The two panel lists return no widget from
// hit_test, so clicks on them change neither the choice nor the screen, and nothing is saved.
TEST_F(SelectPilotMenuTest, ClickingARosterRowChoosesAtOnceAndThePanelCannotBePressed)
{
    numbered_roster(3, 0);
    switch_to(SelectPilotMenu::id);
    const float row = menu().roster_list().row_height();

    click_widget(*menu().roster_list().item_button(2), row);
    EXPECT_EQ(context()._current_pilot, 2);
    EXPECT_TRUE(menu().roster_list().is_selected(2));
    EXPECT_FALSE(menu().roster_list().is_selected(0));
    EXPECT_EQ(info().at(1), "2$");

    for (GUIListBox* panel : {&menu().stat_name_list(), &menu().stat_value_list()}) {
        GUIToggleTextButton& first = *panel->item_button(0);
        const GUIPoint at = first.absolute_position();
        EXPECT_EQ(panel->hit_test(GUIPoint{at.x + 0.01f, at.y + row * 0.5f}), nullptr);
        click_widget(first, row);
        EXPECT_EQ(context()._current_pilot, 2);
    }
    EXPECT_EQ(front().current_id(), SelectPilotMenu::id);
    EXPECT_FALSE(save_file_exists()) << "choosing saves nothing";

    // A report from another list, or of a row past the roster, chooses nobody.
    menu().on_list(&menu().stat_value_list(), 1);
    // Row 3 equals the roster's size, one past its last pilot, so it is ignored too.
    menu().on_list(&menu().roster_list(), 3);
    EXPECT_EQ(context()._current_pilot, 2);
    EXPECT_EQ(info().at(1), "2$");
}

// The chosen pilot is 1, not 0, so a reset to the first pilot would show. Every target screen must
// return to this screen and leave the choice and the three pilots as they were.
TEST_F(SelectPilotMenuTest, EachButtonLeadsOnAndKeepsTheChoice)
{
    const struct {
        const char* anchor;  // where the sample layout shows the button
        MenuId target;
    } cases[] = {
        {"QUIT", QuitMenu::id},       {"HIGHSCORE", HighScoresMenu::id}, {"SHOP", SpeederConfigMenu::id},
        {"OPTIONS", OptionsMenu::id}, {"NEW", NewPilotMenu::id},         {"ERASE", ErasePilotMenu::id},
        {"OK", MainMenu::id},
    };
    numbered_roster(3, 0);
    switch_to(SelectPilotMenu::id);
    click_widget(*menu().roster_list().item_button(1), menu().roster_list().row_height());
    ASSERT_EQ(context()._current_pilot, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        ASSERT_EQ(front().current_id(), SelectPilotMenu::id);
        click("PR", c.anchor);
        EXPECT_EQ(front().current_id(), c.target);
        EXPECT_EQ(settle(), c.target);
        EXPECT_EQ(front().current_menu()->return_id(), SelectPilotMenu::id);
        EXPECT_EQ(context()._current_pilot, 1);
        EXPECT_EQ(context()._pilots.size(), 3u);
        switch_to(SelectPilotMenu::id);
    }

    // The title and the lists are no buttons.
    menu().on_button(&menu().title());
    menu().on_button(&menu().roster_list());
    EXPECT_EQ(front().current_id(), SelectPilotMenu::id);
}

// With no pilots, the screen passes straight on to NewPilotMenu. The sound mark is taken first, so
// only this transition's sounds are compared, and the new screen's return id is the main menu's,
// because "PR" never started.
TEST_F(SelectPilotMenuTest, AnEmptyRosterPassesOnToPilotCreation)
{
    context()._pilots.clear();
    const std::size_t mark = menu_sounds.size();
    goto_menu(front(), SelectPilotMenu::id);
    EXPECT_EQ(settle(), NewPilotMenu::id);
    EXPECT_EQ(last_animation(), "NP");
    // One way out (the main menu's) and one way in: "PR" never started.
    EXPECT_EQ(sounds_after(mark), (std::vector<std::string>{"menu_out.wav", "menu_in.wav"}));
    EXPECT_EQ(front().current_menu()->return_id(), MainMenu::id);
}

}  // namespace
}  // namespace test
