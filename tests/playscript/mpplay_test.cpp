// Two copies of the game on one machine, each played by a script in its own
// home under the test's X server: ACE hosts, BOLT joins 127.0.0.1 on a free
// port, both chat and see each other's line, ACE sets one lap, BOLT gets
// ready, ACE starts, both race the lap and finish, both results screens list
// the same pilots in the same order, OK takes both back to the lobby (BOLT
// first, whose lobby must then show the set-up ACE's lobby starts afresh
// with), BOLT's BACK frees its slot on ACE, and both quit with status 0. The
// lobby and results screenshots stay in <build>/mpplay; the test prints the
// time from CONNECT to the client's lobby, from OK to both races running,
// and each game's frame times.

#include "quellario/net/multiplayerserver.h"
#include "quellario/net/sessiontestsupport.h"
#include "scriptedsandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kRunSeconds = 560.0;     // both games, start to exit: within the program's time-out in every build
constexpr double kGraceSeconds = 20.0;    // the other game's time to end after one failed
constexpr double kPoll = 0.05;

// A port no one listens on, from the layer itself: a game hosted on an
// ephemeral port of 127.0.0.1 and given up at once.
int free_port()
{
    sessiontest::LoopbackLayer layer;
    layer.start();
    if (testing::Test::HasFatalFailure())
        return 0;
    MultiplayerServer server;
    server.host();
    return server.bound_port();
}

std::string host_script(const std::string& out)
{
    return "# ACE hosts\n"
           "screen 90 MAIN\n"
           "press 30 MULTIPLAYER\n"
           "screen 30 MULTIPLAYER\n"
           "press 30 HOST\n"
           "screen 30 PLAYERS\n"
           "write_file ace_hosting\n"
           "# BOLT seated in the second slot, its lobby listening\n"
           "item 120 SLOT2 BOLT\n"
           "wait_file 60 bolt_in_lobby\n"
           "type 10 \"HELLO FROM ACE\" return\n"
           "text 30 \"ACE: HELLO FROM ACE\"\n"
           "text 60 \"BOLT: HELLO FROM BOLT\"\n"
           "# a set-up step clears every ready mark: the lap first, then BOLT's READY\n"
           "roll 20 LAPSBUTTON forward \"1 LAP\"\n"
           "write_file ace_one_lap\n"
           "wait_file 120 bolt_ready\n"
           "screenshot 20 " + out + "/ace_lobby.png\n"
           "press 60 OK\n"
           "mark ok_pressed\n"
           "race 420\n"
           "screen 60 \"RACE RESULTS\"\n"
           "results 20 " + out + "/ace_results.txt 2\n"
           "screenshot 20 " + out + "/ace_results.png\n"
           "# BOLT leaves its results first; the lobby's set-up starts afresh\n"
           "wait_file 120 bolt_back_in_lobby\n"
           "press 30 OK\n"
           "screen 60 PLAYERS\n"
           "item 60 SLOT2 BOLT\n"
           "item 30 LAPSBUTTON \"3 LAPS\"\n"
           "write_file ace_back_in_lobby\n"
           "# BOLT's BACK frees its slot\n"
           "item 120 SLOT2 OPEN\n" +
           playtest::leave_multiplayer_and_quit;
}

std::string client_script(const std::string& out)
{
    return "# BOLT joins\n"
           "screen 90 MAIN\n"
           "wait_file 120 ace_hosting\n"
           "press 30 MULTIPLAYER\n"
           "screen 30 MULTIPLAYER\n"
           "press 30 JOIN\n"
           "screen 30 JOIN\n"
           "type 10 127.0.0.1 clear\n"
           "press 30 CONNECT\n"
           "mark connect_pressed\n"
           "screen 60 PLAYERS\n"
           "mark lobby_shown\n"
           "write_file bolt_in_lobby\n"
           "type 10 \"HELLO FROM BOLT\" return\n"
           "text 60 \"BOLT: HELLO FROM BOLT\"\n"
           "text 60 \"ACE: HELLO FROM ACE\"\n"
           "wait_file 120 ace_one_lap\n"
           "item 30 LAPSBUTTON \"1 LAP\"\n"
           "screenshot 20 " + out + "/bolt_lobby.png\n"
           "press 30 READY\n"
           "write_file bolt_ready\n"
           "race 420\n"
           "screen 60 \"RACE RESULTS\"\n"
           "results 20 " + out + "/bolt_results.txt 2\n"
           "screenshot 20 " + out + "/bolt_results.png\n"
           "press 30 OK\n"
           "screen 60 PLAYERS\n"
           "write_file bolt_back_in_lobby\n"
           "# back before ACE: still the lobby shows ACE's set-up\n"
           "wait_file 120 ace_back_in_lobby\n"
           "item 30 LAPSBUTTON \"3 LAPS\"\n"
           "item 30 TRKBUTTON \"SKY TOWN\"\n"
           "screenshot 20 " + out + "/bolt_lobby_after.png\n"
           "press 30 BACK\n"
           "screen 60 JOIN\n" +
           playtest::leave_multiplayer_and_quit;
}

// The first column of a results file: the pilots in ranking order.
std::vector<std::string> names_in(const std::string& rows)
{
    std::vector<std::string> names;
    std::istringstream lines(rows);
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line.substr(0, line.find(" | ")));
    return names;
}

// A timings file: its marks by name, its frame lines by kind.
struct Timings {
    std::map<std::string, double> marks;
    std::map<std::string, std::vector<double>> frames;   // median ms, 95th percentile ms, count
};

Timings read_timings(const std::string& path)
{
    Timings timings;
    std::istringstream lines(test::read_file(path));
    std::string word, name;
    while (lines >> word >> name) {
        if (word == "mark") {
            double seconds = 0.0;
            lines >> seconds;
            if (!timings.marks.count(name))
                timings.marks[name] = seconds;
        } else if (word == "frames") {
            double median = 0.0, p95 = 0.0, count = 0.0;
            lines >> median >> p95 >> count;
            timings.frames[name] = {median, p95, count};
        }
    }
    return timings;
}

bool png_file(const std::string& path)
{
    const std::string bytes = test::read_file(path);
    return bytes.size() > 1000 && bytes.compare(1, 3, "PNG") == 0;
}

TEST(MultiplayerPlay, HostAndClientChatRaceAndShowTheSameResults)
{
    test::XvfbDisplay display;
    ASSERT_TRUE(display.ok());
    const int port = free_port();
    ASSERT_GT(port, 0) << "the layer gave no port";
    const std::string out = playtest::output_dir("mpplay");
    test::TempDir scratch("mpplay");

    playtest::Sandbox ace("ace"), bolt("bolt");
    ASSERT_NO_FATAL_FAILURE(ace.prepare("ACE"));
    ASSERT_NO_FATAL_FAILURE(bolt.prepare("BOLT"));
    const std::string ace_script = scratch / "ace.play", bolt_script = scratch / "bolt.play";
    test::write_file(ace_script, host_script(out));
    test::write_file(bolt_script, client_script(out));

    const std::vector<std::pair<std::string, std::string>> network = {{"QUELLARIOS_NET_PORT", std::to_string(port)}};
    ASSERT_TRUE(ace.start(ace_script, network));
    ASSERT_TRUE(bolt.start(bolt_script, network));

    // Both to their end; when one fails, the other is not waited for long.
    const test::SteadyClock::time_point start = test::SteadyClock::now();
    double first_end = -1.0;
    while (test::seconds_since(start) < kRunSeconds) {
        const bool ace_runs = ace.game.running(), bolt_runs = bolt.game.running();
        if (!ace_runs && !bolt_runs)
            break;
        const bool one_failed = (!ace_runs && ace.game.exit_status() != 0) ||
                                (!bolt_runs && bolt.game.exit_status() != 0);
        if (one_failed && first_end < 0.0)
            first_end = test::seconds_since(start);
        if (first_end >= 0.0 && test::seconds_since(start) - first_end > kGraceSeconds)
            break;
        test::sleep_seconds(kPoll);
    }
    for (playtest::Sandbox* side : {&ace, &bolt})
        if (side->game.running()) {
            side->game.kill_now();
            ADD_FAILURE() << "killed a game still running";
        }
    test::write_file(out + "/ace.log", ace.printed());
    test::write_file(out + "/bolt.log", bolt.printed());
    std::string why;
    EXPECT_TRUE(playtest::ended_well(ace.game.exit_status(), ace.printed(), &why))
        << "ACE (host), " << why << ":\n" << ace.printed();
    EXPECT_TRUE(playtest::ended_well(bolt.game.exit_status(), bolt.printed(), &why))
        << "BOLT (client), " << why << ":\n" << bolt.printed();

    // The same two pilots in the same order on both screens.
    const std::string ace_rows = test::read_file(out + "/ace_results.txt");
    const std::string bolt_rows = test::read_file(out + "/bolt_results.txt");
    std::printf("ACE's results:\n%sBOLT's results:\n%s", ace_rows.c_str(), bolt_rows.c_str());
    const std::vector<std::string> ace_names = names_in(ace_rows);
    EXPECT_EQ(ace_names.size(), 2u);
    EXPECT_EQ(names_in(bolt_rows), ace_names);
    const std::vector<std::string> pilots = {"ACE", "BOLT"};
    EXPECT_TRUE(std::is_permutation(ace_names.begin(), ace_names.end(), pilots.begin(), pilots.end()));
    for (const char* shot :
         {"ace_lobby.png", "bolt_lobby.png", "ace_results.png", "bolt_results.png", "bolt_lobby_after.png"})
        EXPECT_TRUE(png_file(out + "/" + shot)) << shot;

    // The figures.
    const Timings host = read_timings(ace_script + ".timings");
    const Timings client = read_timings(bolt_script + ".timings");
    if (client.marks.count("connect_pressed") && client.marks.count("lobby_shown"))
        std::printf("CONNECT to the client's lobby: %.2f s\n",
                    client.marks.at("lobby_shown") - client.marks.at("connect_pressed"));
    if (host.marks.count("ok_pressed") && host.marks.count("race_running") && client.marks.count("race_running"))
        std::printf("OK to both races running: %.2f s\n",
                    std::max(host.marks.at("race_running"), client.marks.at("race_running")) -
                        host.marks.at("ok_pressed"));
    for (const auto& [who, timings] : {std::make_pair("ACE", &host), std::make_pair("BOLT", &client)})
        for (const auto& [kind, figures] : timings->frames)
            std::printf("%s %s frame time: median %.1f ms, 95th percentile %.1f ms (%.0f frames)\n", who,
                        kind.c_str(), figures[0], figures[1], figures[2]);
}

}  // namespace
