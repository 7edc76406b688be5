// The game's window closed instead of quitting through the QUIT screen: a
// window manager's close button sends WM_DELETE_WINDOW, and a desktop that
// is left ends its programs with SIGTERM; SDL turns both into its quit
// event. Either way the run must keep what QUIT's YES keeps. The real game
// runs twice under the program's own Xvfb: a pilot made on NEW PILOT and
// the window closed, then the next start, which must show the pilot and
// end as cleanly on SIGTERM. The first start also finds a save killed
// before its rename, long ago, and must clear it away and say so.
//
// The pictures go to <build>/closewindow/.

#include "menus/firststartwalk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;

class CloseWindow : public FirstStartWalk {
protected:
    CloseWindow() { shots_folder = "closewindow"; }

    Check roster_shows(const char* name) const
    {
        return text(list_row(kRosterList.x, kRosterList.y, kPilotListText, 0), {name}, "the roster's first row");
    }
};

TEST_F(CloseWindow, APilotMadeBeforeTheWindowClosesIsThereAtTheNextStart)
{
    const std::string leftover = save_path() + ".Kd3xQ9";
    test::write_file(leftover, "half a roster", 0600);
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));

    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_away());
    const TextPlace name_box{kNameBox.x, kNameBox.y, kLarge};
    ASSERT_TRUE(screen_comes("01_new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge),
                                              text(name_box, {kNewPilotDefault, std::string(kNewPilotDefault) + "|"},
                                                   "the name box")}));
    EXPECT_FALSE(test::file_exists(leftover)) << "the killed write's leftover is still there";
    EXPECT_TRUE(log_says("Quellarios: removed Savegames/quellarios.sav.Kd3xQ9, left by a write that did not finish"))
        << log_text();

    // Return takes the name as given, once the box has the keyboard.
    ASSERT_TRUE(point_at({kNameBox.x + 0.015f, kNameBox.y + 0.02f}));
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(type_and_see("Return", "02_select_pilot",
                             {title("PR", "SELECT PILOT"), roster_shows(kNewPilotDefault)}));
    ASSERT_FALSE(test::file_exists(save_path())) << "a new pilot waits for the next save";

    ASSERT_TRUE(probe.close());
    expect_clean_end("the window closed");
    ASSERT_TRUE(test::file_exists(save_path())) << "no save file after the close\n" << game_output();
    {
        Context context;   // the game's reader
        ASSERT_EQ(context._pilots.size(), 1u);
        EXPECT_EQ(context._pilots[0]._name, kNewPilotDefault);
    }
    EXPECT_TRUE(test::file_exists(user("Common/Options.txt")));

    // The next start: MAIN, not NEW PILOT, and the pilot on SELECT PILOT.
    const std::string roster = test::read_file(save_path());
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("03_main", {title("GT", "MAIN"), text_on("GT", "SHOP", "SHOP", kSmall)}));
    // The row that reads SELECT PILOT stands on the MULTIPLAYER anchor. A
    // click is lost now and then under Xvfb; a person clicks again.
    const std::vector<Check> select_pilot = {title("PR", "SELECT PILOT"), roster_shows(kNewPilotDefault)};
    ASSERT_TRUE(click("GT", "MULTIPLAYER", kLarge));
    if (!screen_comes("04_select_pilot_next_start", select_pilot, kKeyEffectSeconds)) {
        std::cerr << "the click on SELECT PILOT did not reach the game; clicked again\n";
        ASSERT_TRUE(click("GT", "MULTIPLAYER", kLarge));
        ASSERT_TRUE(screen_comes("04_select_pilot_next_start", select_pilot));
    }

    ASSERT_TRUE(game.terminate());
    expect_clean_end("SIGTERM");
    EXPECT_EQ(test::read_file(save_path()), roster) << "the roster written again as it was";
    EXPECT_EQ(game_printed().find("An unexpected error occurred"), std::string::npos) << game_output();
}

}  // namespace
