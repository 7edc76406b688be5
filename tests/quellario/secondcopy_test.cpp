// Two copies of the real game with one home, as a player starts the game a
// second time by mistake: the second must refuse at once, naming the
// folder, with an error status, while the first plays on; once the first
// has quit it starts and shows what the first saved, and once that one is
// killed outright (its lock dies with it) the next start comes up too.
//
// The pictures go to <build>/secondcopy/.

#include "menus/firststartwalk.h"
#include "quellario/base/startupsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace walk;

class SecondCopy : public FirstStartWalk {
protected:
    SecondCopy() { shots_folder = "secondcopy"; }

    // Another copy started with the same home, run to its end.
    test::ProcessResult start_second_copy() const
    {
        test::ProcessOptions o;
        o.set_env = launch.environment();
        o.timeout_seconds = int(kScreenSeconds * test::wait_scale);
        return test::run_process({launch.program, "-w"}, o);
    }

    void expect_refused(const test::ProcessResult& second)
    {
        ASSERT_TRUE(second.exited) << "signal " << second.signal << "\n" << second.err;
        EXPECT_NE(second.status, 0) << second.err;
        EXPECT_NE(second.err.find(dirs.user() + " is in use by another copy of the game"), std::string::npos)
            << second.err;
    }
};

TEST_F(SecondCopy, IsRefusedWhileTheFirstRunsAndStartsOnceItHasQuitOrBeenKilled)
{
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("01_new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge)}));
    ASSERT_TRUE(point_at({kNameBox.x + 0.015f, kNameBox.y + 0.02f}));
    ASSERT_TRUE(point_away());
    const std::vector<Check> select_pilot = {
        title("PR", "SELECT PILOT"),
        text(list_row(kRosterList.x, kRosterList.y, kPilotListText, 0), {kNewPilotDefault}, "the roster")};
    ASSERT_TRUE(type_and_see("Return", "02_select_pilot", select_pilot));

    const std::string log_before = log_text();
    ASSERT_NO_FATAL_FAILURE(expect_refused(start_second_copy()));
    EXPECT_TRUE(game.running()) << game_output();
    EXPECT_EQ(log_text().substr(0, log_before.size()), log_before) << "the first copy's log was replaced";
    EXPECT_TRUE(test::file_exists(user(user_dir_lock_file)));

    // The first copy quits (its window closed): the next start shows its pilot.
    ASSERT_TRUE(probe.close());
    expect_clean_end("the first copy's window closed");
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("03_main_after_quit", {title("GT", "MAIN")}));

    // Killed outright, it leaves no lock in the way.
    ASSERT_NO_FATAL_FAILURE(expect_refused(start_second_copy()));
    game.kill_now();
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("04_main_after_kill", {title("GT", "MAIN")}));
    game.kill_now();
}

}  // namespace
