// A session that ends without QUIT must keep what QUIT's YES keeps. A window
// manager's close button sends WM_DELETE_WINDOW, a desktop that is left
// ends its programs with SIGTERM, a closed terminal sends SIGHUP: the game
// turns each into SDL's quit event and ends as a quit does (status 0). An X
// server that ends or crashes under the game (a logout, a crash) leaves
// it no window: it saves what it may, says so and ends with status 1.
//
// The real game runs under the program's own Xvfb, a start for each way of
// ending in a row: pilots made on NEW PILOT, then the session ended, and
// the next start must show them. The first start also finds a save killed
// before its rename, long ago, and must clear it away and say so. For a
// lost display each case has an X server of its own, ended under the game;
// a save file that could not be read at the start must still be there
// unwritten.
//
// The pictures go to <build>/sessionend/ and <build>/displaylost/<case>/.

#include "menus/firststartwalk.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;

// How a session ends without QUIT.
enum class Ending { window_closed, hang_up, terminate };

class SessionEnd : public FirstStartWalk {
protected:
    SessionEnd() { shots_folder = "sessionend"; }

    Check roster_shows(const char* name, int row = 0) const
    {
        return text(list_row(kRosterList.x, kRosterList.y, kPilotListText, row), {name},
                    "the roster's row " + std::to_string(row + 1));
    }

    // On NEW PILOT: the name the box offers taken with Return, once the
    // box has the keyboard; SELECT PILOT then shows it in the row.
    ::testing::AssertionResult take_offered_name(const std::string& shot, int row)
    {
        ::testing::AssertionResult done = point_at({kNameBox.x + 0.015f, kNameBox.y + 0.02f});
        if (done)
            done = point_away();
        if (done)
            done = type_and_see("Return", shot, {title("PR", "SELECT PILOT"), roster_shows(kNewPilotDefault, row)});
        return done;
    }

    // A window manager's close, a desktop's SIGTERM, a closed terminal's
    // SIGHUP; true when sent.
    bool end_session(Ending ending)
    {
        switch (ending) {
        case Ending::window_closed:
            return probe.close();
        case Ending::hang_up:
            return game.signal_now(SIGHUP);
        case Ending::terminate:
            return game.terminate();
        }
        return false;
    }

    // The pilots the game's own reader finds in the save file.
    std::vector<std::string> saved_pilots() const
    {
        Context context;
        std::vector<std::string> names;
        for (const PilotRecord& pilot : context._pilots)
            names.push_back(pilot._name);
        return names;
    }

    // NEW PILOT's name box, with or without its caret.
    Check offers_default_name() const
    {
        return text({kNameBox.x, kNameBox.y, kLarge}, {kNewPilotDefault, std::string(kNewPilotDefault) + "|"},
                    "the name box");
    }
};

// One start of the row: whether it makes a pilot, and how it ends.
struct Session {
    const char* name;
    Ending ending;
    bool new_pilot;
};

const Session kSessions[] = {
    {"the window closed", Ending::window_closed, true},
    {"SIGHUP", Ending::hang_up, true},
    {"SIGTERM", Ending::terminate, false},
};

TEST_F(SessionEnd, APilotMadeBeforeTheWindowClosesOrASignalEndsTheGameIsThereAtTheNextStart)
{
    const std::string leftover = save_path() + ".Kd3xQ9";
    test::write_file(leftover, "half a roster", 0600);
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));

    int pilots = 0;
    std::string roster;   // the save file as the last session left it
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.name);
        const std::string shot = std::to_string(pilots) + "_pilots_";
        ASSERT_NO_FATAL_FAILURE(start_game());
        // The pointer still rests where the last start left it: a move the
        // game sees puts its cross there.
        ASSERT_TRUE(point_at({0.0f, 0.0f}));
        ASSERT_TRUE(point_away());
        if (pilots == 0) {
            ASSERT_TRUE(screen_comes(shot + "new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge),
                                                          offers_default_name()}));
            EXPECT_FALSE(test::file_exists(leftover)) << "the killed write's leftover is still there";
            EXPECT_TRUE(
                log_says("Quellarios: removed Savegames/quellarios.sav.Kd3xQ9, left by a write that did not finish"))
                << log_text();
            ASSERT_TRUE(take_offered_name(shot + "select_pilot", 0));
            ASSERT_FALSE(test::file_exists(save_path())) << "a new pilot waits for the next save";
        } else {
            // MAIN, not NEW PILOT, and the pilots on SELECT PILOT.
            ASSERT_TRUE(screen_comes(shot + "main", {title("GT", "MAIN"), text_on("GT", "SHOP", "SHOP", kSmall)}));
            // The row that reads SELECT PILOT stands on the MULTIPLAYER anchor.
            // A click is lost now and then under Xvfb; a person clicks again.
            const std::vector<Check> select_pilot = {title("PR", "SELECT PILOT"), roster_shows(kNewPilotDefault, 0),
                                                     roster_shows(kNewPilotDefault, pilots - 1)};
            ASSERT_TRUE(click("GT", "MULTIPLAYER", kLarge));
            if (!screen_comes(shot + "select_pilot", select_pilot, kKeyEffectSeconds)) {
                std::cerr << "the click on SELECT PILOT did not reach the game; clicked again\n";
                ASSERT_TRUE(click("GT", "MULTIPLAYER", kLarge));
                ASSERT_TRUE(screen_comes(shot + "select_pilot", select_pilot));
            }
            if (session.new_pilot) {
                ASSERT_TRUE(click("PR", "NEW", kLarge));
                ASSERT_TRUE(screen_comes(shot + "new_pilot", {title("NP", "NEW PILOT"), offers_default_name()}));
                ASSERT_TRUE(take_offered_name(shot + "select_pilot_new", pilots));
            }
        }
        pilots += session.new_pilot ? 1 : 0;

        ASSERT_TRUE(end_session(session.ending));
        expect_clean_end(session.name);
        ASSERT_TRUE(test::file_exists(save_path())) << "no save file\n" << game_output();
        EXPECT_EQ(saved_pilots(), std::vector<std::string>(std::size_t(pilots), kNewPilotDefault));
        EXPECT_TRUE(test::file_exists(user("Common/Options.txt")));
        if (!session.new_pilot) {
            EXPECT_EQ(test::read_file(save_path()), roster) << "the roster written again as it was";
        }
        roster = test::read_file(save_path());
        EXPECT_EQ(game_printed().find("An unexpected error occurred"), std::string::npos) << game_output();
    }
}

// The X server ended under the game, after a new pilot.
struct LostDisplay {
    const char* name;
    int server_signal;     // SIGTERM: the session left; SIGKILL: the server crashed
    bool unreadable_save;  // a save file no open succeeds on, which can't be set aside either
};

const LostDisplay kLostDisplays[] = {
    {"server_ended", SIGTERM, false},
    {"server_crashed_save_unreadable", SIGKILL, true},
};

class DisplayLost : public SessionEnd, public ::testing::WithParamInterface<LostDisplay> {
protected:
    DisplayLost() { shots_folder = std::string("displaylost/") + GetParam().name; }
};

TEST_P(DisplayLost, TheGameSavesWhatItMaySaysSoAndEnds)
{
    const LostDisplay& c = GetParam();
    std::string unreadable;
    std::string blocker;
    if (c.unreadable_save) {
        test::make_unreadable(save_path(), test::Unreadable::unopenable);
        test::block_set_aside(save_path());
        unreadable = test::describe_node(save_path());
        blocker = test::describe_node(save_path() + ".damaged");
    }

    test::XvfbDisplay server;   // DISPLAY names it while it lives
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(probe.reconnect());
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("01_new_pilot", {title("NP", "NEW PILOT"), offers_default_name()}));
    ASSERT_TRUE(take_offered_name("02_select_pilot", 0));

    probe.disconnect();
    server.end_server(c.server_signal);
    const int status = game.wait(kScreenSeconds * test::wait_scale);
    EXPECT_EQ(status, 1) << "signal " << game.signal() << "\n" << game_output();

    const std::string line =
        "Quellarios: the X display " + server.name() + " was lost; the game saves the pilots and the options and ends";
    EXPECT_NE(game_printed().find(line + "\n"), std::string::npos) << game_output();
    EXPECT_NE(log_text().find(line + "\n"), std::string::npos) << game_output();
    EXPECT_TRUE(test::file_exists(user("Common/Options.txt"))) << game_output();
    if (c.unreadable_save) {
        EXPECT_EQ(test::describe_node(save_path()), unreadable) << "the unreadable save was written over";
        EXPECT_EQ(test::describe_node(save_path() + ".damaged"), blocker);
        EXPECT_NE(game_printed().find("Quellarios: the pilots could not be saved to Savegames/quellarios.sav: the file "
                                      "could not be read and stays as it is"),
                  std::string::npos)
            << game_output();
    } else {
        EXPECT_EQ(saved_pilots(), std::vector<std::string>{kNewPilotDefault}) << game_output();
    }
    EXPECT_EQ(game_printed().find("An unexpected error occurred"), std::string::npos) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Servers, DisplayLost, ::testing::ValuesIn(kLostDisplays),
                         [](const ::testing::TestParamInfo<LostDisplay>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
