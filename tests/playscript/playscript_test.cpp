// The play script's reader, and the scripted game played by a script in
// one sandbox under the test's X server: a walk that steps a roll box,
// types an address and quits with status 0, and a step that cannot be done,
// which ends the game with status 1 and names its line.

#include "playscript.h"
#include "scriptedsandbox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The upper limit on one whole game run; play() scales it by test::wait_scale.
constexpr double kGameSeconds = 150.0;

TEST(PlayScript, ReadsStepsWithTheirBoundsWordsAndLines)
{
    // Ten lines: a comment, a CRLF ending, a blank line, a trailing comment and escaped quotes
    // inside a quoted word. The comment line and the blank line give no step, so eight steps come
    // out.
    const std::vector<ScriptStep> steps = parse_play_script(
        "# a comment\n"
        "screen 30 MAIN\r\n"
        "\n"
        "press 2.5 \"SINGLE RACE\"   # trailing comment\n"
        "type 10 \"HI YOU\" clear return\n"
        "text 10 \"SAY \\\"HI\\\"\"\n"
        "roll 5 LAPSBUTTON forward \"1 LAP\"\n"
        "results 20 rows.txt 2\n"
        "write_file done\n"
        "mark ok\n");
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0].kind, ScriptStep::Kind::screen);
    EXPECT_EQ(steps[0].seconds, 30.0);
    EXPECT_EQ(steps[0].words, std::vector<std::string>{"MAIN"});
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].kind, ScriptStep::Kind::press);
    EXPECT_EQ(steps[1].seconds, 2.5);
    EXPECT_EQ(steps[1].words, std::vector<std::string>{"SINGLE RACE"});
    EXPECT_EQ(steps[1].line, 4);
    // The quoted text keeps its inner blank, and clear and return stay separate words.
    EXPECT_EQ(steps[2].words, (std::vector<std::string>{"HI YOU", "clear", "return"}));
    // The escaped quotes come out as plain quote characters.
    EXPECT_EQ(steps[3].words, std::vector<std::string>{"SAY \"HI\""});
    EXPECT_EQ(steps[4].words, (std::vector<std::string>{"LAPSBUTTON", "forward", "1 LAP"}));
    EXPECT_EQ(steps[6].kind, ScriptStep::Kind::write_file);
    // Steps without a bound keep seconds at 0.
    EXPECT_EQ(steps[6].seconds, 0.0);
    EXPECT_EQ(steps[7].words, std::vector<std::string>{"ok"});
}

TEST(PlayScript, RefusesBadLinesNamingThem)
{
    // Each bad script, paired with a piece of the message it must produce.
    struct Case {
        const char* text;
        const char* names;
    };
    // One case per kind of refusal: an unknown verb; a missing, zero, NaN or too-large bound; too
    // few or too many words; an unterminated quote; a character type cannot key; a bad word after
    // type or roll; and a row count out of range or not wholly numeric.
    const Case cases[] = {
        {"screen 30 MAIN\nfly 3 away\n", "line 2: unknown step fly"},
        {"press MAIN\n", "line 1: press wants a bound"},
        {"press 0 MAIN\n", "line 1: press wants a bound"},
        {"press nan MAIN\n", "line 1: press wants a bound"},
        {"press 5000 MAIN\n", "line 1: press wants a bound"},
        {"press 3\n", "line 1: press takes 1 words"},
        {"press 3 A B\n", "line 1: press takes 1 words"},
        {"race 3 now\n", "line 1: race takes 0 words"},
        {"mark\n", "line 1: mark takes 1 words"},
        {"text 3 \"OPEN\n", "line 1: unterminated quote"},
        {"type 3 \"A;B\"\n", "line 1: cannot type ';'"},
        {"type 3 AB twice\n", "line 1: type takes clear or return"},
        {"roll 3 LAPSBUTTON up\n", "line 1: roll goes forward or back"},
        {"results 3 rows.txt 0\n", "line 1: results wants a row count"},
        {"results 3 rows.txt 2x\n", "line 1: results wants a row count"},
    };
    // Each case must throw, and the message need only contain the expected piece, so the rest of
    // the wording may change.
    for (const Case& c : cases) {
        try {
            parse_play_script(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos)
                << c.text << " gave: " << error.what();
        }
    }
    // A file that cannot be opened throws too.
    EXPECT_THROW(load_play_script("/nonexistent/script.play"), std::runtime_error);
}

// The scripted game in a sandbox of its own, on the test's X server.
class ScriptedGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The X display must be up before the sandbox is prepared; an ASSERT failure here stops
        // the test before its body runs.
        ASSERT_TRUE(display.ok());
        ASSERT_NO_FATAL_FAILURE(sandbox.prepare("ACE"));
    }

    // Runs the script to the game's end; the exit status, -1 when killed.
    int play(const std::string& script)
    {
        // The script is written into the scratch directory, so relative file names in it resolve
        // there.
        const std::string path = scratch / "walk.play";
        test::write_file(path, script);
        if (!sandbox.start(path))
            return -1;
        // Waits up to kGameSeconds times the scale. A game still running after that is killed, and
        // the status from the wait is returned; -1 comes only when the sandbox cannot start.
        const int status = sandbox.game.wait(kGameSeconds * test::wait_scale);
        if (sandbox.game.running())
            sandbox.game.kill_now();
        return status;
    }

    test::XvfbDisplay display;
    test::TempDir scratch{"walk"};
    playtest::Sandbox sandbox{"walk"};
};

TEST_F(ScriptedGameTest, WalksStepsARollBoxTypesAndQuits)
{
    const std::string out = playtest::output_dir("playscript");
    // The laps box starts at "3 LAPS". The first roll steps forward until "1 LAP" shows; the next
    // roll finds the box by that item and steps back once, which must show "2 LAPS". write_file
    // followed by wait_file checks a file the script itself made.
    const int status = play("screen 90 MAIN\n"
                            "text 10 MULTIPLAYER\n"
                            "press 30 \"SINGLE RACE\"\n"
                            "screen 30 \"SINGLE RACE\"\n"
                            "item 10 LAPSBUTTON \"3 LAPS\"\n"
                            "roll 10 LAPSBUTTON forward \"1 LAP\"\n"
                            "roll 10 \"1 LAP\" back\n"
                            "item 10 LAPSBUTTON \"2 LAPS\"\n"
                            "screenshot 20 " + out + "/single_race.png\n"
                            "write_file walked\n"
                            "wait_file 5 walked\n"
                            "press 30 BACK\n"
                            "screen 30 MAIN\n"
                            "press 30 MULTIPLAYER\n"
                            "screen 30 MULTIPLAYER\n"
                            "press 30 JOIN\n"
                            "screen 30 JOIN\n"
                            "type 10 10.0.0.1 clear\n"
                            "item 10 IPADDRESS 10.0.0.1\n" +
                            playtest::leave_multiplayer_and_quit);
    const std::string printed = sandbox.printed();
    // The printed output is kept next to the screenshot so it can be read after the run.
    test::write_file(out + "/walk.log", printed);
    std::string why;
    EXPECT_TRUE(playtest::ended_well(status, printed, &why)) << why << "\n" << printed;
    EXPECT_NE(printed.find("line 26: press 30 YES"), std::string::npos) << printed;
    // write_file names are relative to the script's directory, which is the scratch directory.
    EXPECT_TRUE(test::file_exists(scratch / "walked"));
    const std::string png = test::read_file(out + "/single_race.png");
    // A PNG file starts with one byte and then the letters PNG; the size test rules out an empty
    // or header-only file.
    EXPECT_TRUE(png.size() > 1000 && png.compare(1, 3, "PNG") == 0) << "no screenshot";
    // ScriptDriver::finish prints this line when the game ends.
    EXPECT_NE(printed.find("menu frame time: median"), std::string::npos) << printed;
}

TEST_F(ScriptedGameTest, AStepNotDoneInTimeEndsTheGameNamingItsLine)
{
    const int status = play("# waits for a button no screen has\n"
                            "screen 90 MAIN\n"
                            "press 2 \"NO SUCH BUTTON\"\n"
                            "press 30 QUIT\n");
    const std::string printed = sandbox.printed();
    // A failed script ends the game with status 1.
    EXPECT_EQ(status, 1) << printed;
    // The failure report quotes the line as written and gives the last reason the step was
    // waiting.
    EXPECT_NE(printed.find("SCRIPT FAILED at line 3 (press 2 \"NO SUCH BUTTON\")"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MAIN has no button showing \"NO SUCH BUTTON\""), std::string::npos) << printed;
    // The step after the failure must not run, so its progress line never appears.
    EXPECT_EQ(printed.find("line 4: press 30 QUIT"), std::string::npos) << "a step after the failure ran";
}

}  // namespace
