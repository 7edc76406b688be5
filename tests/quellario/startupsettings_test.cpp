/*
 * Tests the game's start: parse_command_line turning arguments and a stored display_settings.txt
 * into StartupSettings flags, its starting of NetSprocket and setting of OPENPLAY_LIB, the version
 * text from name_program, the clearing of unfinished writes, and the error guard
 * run_reporting_errors. Most tests go through the fixture, which hands each one sandboxed data and
 * user directories and starts it with OPENPLAY_LIB unset. The fixture also prepends a program name
 * to the arguments and keeps both output streams for exact comparison.
 */
#include "quellario/base/startupsettings.h"

#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "quellario/config/keybindings.h"
#include "quellario/config/options.h"
#include "quellario/input/fakeinput.h"
#include "quellario/input/inputsystem.h"
#include "quellario/records/highscores.h"
#include "quellario/records/savefile.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Runs parse_command_line on a fresh settings object in a sandbox; the
// settings' destruction at the end of each test releases OpenPlay and the
// platform utilities, so every test starts the run anew.
class StartupSettingsTest : public ::testing::Test {
protected:
    // Supplies the data() and user() directories that the tests below write into and compare
    // against.
    test::GameDirs dirs;
    // Unset at the start of each test, so a value seen after a parse was set by that parse; the
    // missing-data test relies on it still being null.
    test::ScopedEnv openplay{"OPENPLAY_LIB", nullptr};

    void parse(StartupSettings& settings, std::vector<std::string> arguments)
    {
        // argv[0] is the program name, so the given arguments start at argv[1]; for {"-f"} argc is
        // 2.
        arguments.insert(arguments.begin(), "quellarios");
        // The pointers aim into the strings of the by-value parameter, which outlive the call to
        // parse_command_line.
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        // Ends argv with a null pointer, as main receives it; argc below leaves it out.
        argv.push_back(nullptr);
        // Both streams are captured so tests can require an exact message, or silence on a normal
        // start.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        parse_command_line(settings, static_cast<int>(arguments.size()), argv.data());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }

    // Creates the user directory first, because a test may run before anything else has made it.
    void store_display(const std::string& text)
    {
        test::make_dirs(dirs.user());
        test::write_file(dirs.user() + "/display_settings.txt", text);
    }

    std::string out, err;
};

TEST_F(StartupSettingsTest, DefaultsWithoutArgumentsOrStoredSettings)
{
    StartupSettings settings;
    parse(settings, {});
    EXPECT_TRUE(settings._keep_running);
    EXPECT_TRUE(settings._full_screen);
    EXPECT_TRUE(settings._sound);
    EXPECT_FALSE(settings._configure);
    EXPECT_EQ(settings._gl_library, "libGL.so.1");
    // A normal start prints nothing on either stream.
    EXPECT_EQ(out + err, "");
}

// One stored file plus arguments, and the four values expected after parsing.
struct SwitchCase {
    const char* stored;  // display_settings.txt, or null for none
    std::vector<std::string> arguments;
    bool full_screen;
    bool sound;
    bool configure;
    std::string gl_library;
};

class Switches : public StartupSettingsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, FollowStoredChoiceThenArgumentsInOrder)
{
    const SwitchCase& c = GetParam();
    if (c.stored)
        store_display(c.stored);
    StartupSettings settings;
    parse(settings, c.arguments);
    EXPECT_TRUE(settings._keep_running) << err;
    EXPECT_EQ(settings._full_screen, c.full_screen);
    EXPECT_EQ(settings._sound, c.sound);
    EXPECT_EQ(settings._configure, c.configure);
    EXPECT_EQ(settings._gl_library, c.gl_library);
}

// Fullscreen=0 under [Video] gives a window, and a later -f overrides it. The lowercase [video]
// section leaves full screen on. Between -w and -f the last one wins, and --withgl accepts an
// empty library name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Switches,
    ::testing::Values(
        SwitchCase{"[Video]\nFullscreen=0\n", {}, false, true, false, "libGL.so.1"},
        SwitchCase{"[Video]\nFullscreen=0\n", {"-f"}, true, true, false, "libGL.so.1"},
        SwitchCase{"[video]\nFullscreen=0\n", {}, true, true, false, "libGL.so.1"},
        SwitchCase{nullptr, {"-w", "-f"}, true, true, false, "libGL.so.1"},
        SwitchCase{nullptr, {"--fullscreen", "--windowed"}, false, true, false, "libGL.so.1"},
        SwitchCase{nullptr, {"--nosound", "--configure"}, true, false, true, "libGL.so.1"},
        SwitchCase{nullptr, {"--withgl", "/opt/gl/libGL.so.1", "-s"}, true, false, false, "/opt/gl/libGL.so.1"},
        SwitchCase{nullptr, {"-g", "libOSMesa.so"}, true, true, false, "libOSMesa.so"},
        SwitchCase{nullptr, {"--withgl", ""}, true, true, false, ""}));

// Each block ends its settings before the next starts, so every parse begins afresh.
TEST_F(StartupSettingsTest, EndingOptionsStopTheWalk)
{
    {
        StartupSettings settings;
        // The -s after a --withgl with no library is not applied as an option, and the parse ends
        // as bad usage.
        parse(settings, {"--withgl", "-s"});
        EXPECT_FALSE(settings._keep_running);
        EXPECT_EQ(settings._exit_status, StartupSettings::status_bad_usage);
        EXPECT_TRUE(settings._sound) << "the option after a --withgl without argument is not applied";
        EXPECT_EQ(err, "--withgl requires an argument\n");
    }
    {
        StartupSettings settings;
        // -s before --help is applied, while -w after it is not; --help ends the run with
        // status_ok.
        parse(settings, {"-s", "--help", "-w"});
        EXPECT_FALSE(settings._keep_running);
        EXPECT_EQ(settings._exit_status, StartupSettings::status_ok);
        EXPECT_FALSE(settings._sound);
        EXPECT_TRUE(settings._full_screen) << "options after --help are not looked at";
    }
}

TEST_F(StartupSettingsTest, StartsNetSprocketOnceWithTheGamesParameters)
{
    StartupSettings settings;
    parse(settings, {});
    NSpInitParameters p;
    // Fails only if NetSprocket was never started, as the missing-data test shows.
    ASSERT_TRUE(NSpGetInitParameters(&p));
    EXPECT_EQ(p.standardMessageSize, 512u);
    EXPECT_EQ(p.bufferSize, 1048576u);
    EXPECT_EQ(p.qElements, 40u);
    EXPECT_EQ(p.timeout, 0u);
    char id[4];
    // Compares the four bytes of gameID in memory order as text.
    std::memcpy(id, &p.gameID, 4);
    EXPECT_EQ(std::string(id, 4), "QuLr");
}

TEST_F(StartupSettingsTest, PointsOpenPlayAtTheDataDirectoryUnlessToldOtherwise)
{
    {
        StartupSettings settings;
        // Without a preset value, OPENPLAY_LIB becomes the data directory's netmodules folder with
        // a trailing slash.
        parse(settings, {});
        EXPECT_EQ(std::string(std::getenv("OPENPLAY_LIB")), dirs.data() + "/netmodules/");
    }
    // Overwrite flag 1; the parse must then keep this value rather than replace it.
    setenv("OPENPLAY_LIB", "/somewhere/else", 1);
    StartupSettings settings;
    parse(settings, {});
    EXPECT_EQ(std::string(std::getenv("OPENPLAY_LIB")), "/somewhere/else");
}

TEST_F(StartupSettingsTest, MissingDataDirectoryStopsBeforeNetworking)
{
    // The data variable is cleared, and PATH and the working directory point at an empty
    // directory, so no data directory is found.
    test::TempDir empty{"empty"};
    test::ScopedEnv no_data{"QUELLARIOSDEMO_DATA", nullptr};
    test::ScopedEnv path{"PATH", empty.path().c_str()};
    // getcwd with a null buffer allocates the string, which is freed below after the old directory
    // is restored for later tests.
    char* old_cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(empty.path().c_str()), 0);
    {
        StartupSettings settings;
        parse(settings, {});
        EXPECT_FALSE(settings._keep_running);
        EXPECT_EQ(settings._exit_status, StartupSettings::status_error);
        EXPECT_EQ(err, "Error: The data directory for the game could not be located\n");
        NSpInitParameters p;
        // NetSprocket was never started and OPENPLAY_LIB stays unset, so the error stops the start
        // before networking.
        EXPECT_FALSE(NSpGetInitParameters(&p));
        EXPECT_EQ(std::getenv("OPENPLAY_LIB"), nullptr);
    }
    ASSERT_EQ(chdir(old_cwd), 0);
    std::free(old_cwd);
}

TEST_F(StartupSettingsTest, NamedProgramShowsItsIdentityInTheVersionText)
{
    StartupSettings settings;
    // Sets the name, version and platform without any parse; the later --version prints them.
    name_program(settings);
    EXPECT_STREQ(nxq_name(), "Quellarios");
    EXPECT_STREQ(nxq_version(), "1.0.1");
    EXPECT_STREQ(nxq_platform(), "i386");
    parse(settings, {"--version"});
    EXPECT_EQ(out, "Quellarios version 1.0.1 on i386\n");
}

// Every file the game's writers replace is one whose unfinished writes the
// start clears away: a writer added or renamed without the list would leave
// its leftovers for ever.
TEST_F(StartupSettingsTest, UnfinishedWritesOfEveryReplacedFileAreRemovedAtStartAndLogged)
{
    StartupSettings settings;
    // Parsing first lets the start create the user directory, its lock file and log.txt before the
    // writers run.
    parse(settings, {});
    const std::string user = dirs.user();
    test::make_dirs(user + "/Common");
    test::make_dirs(user + "/Savegames");
    // The shipped files the settings writers start from.
    for (const char* shipped : {"/common/options.txt", "/common/bindings.txt"})
        std::filesystem::copy_file(test::sample_data_dir() + shipped, dirs.data() + shipped);

    // Each writer of the game once.
    ASSERT_TRUE(DisplaySettings::set_int("Video", "Width", 640));
    // The writers take directories with backslash separators; these are turned into slashes when
    // the list is compared.
    ASSERT_TRUE(Options().save_options("Common\\"));
    test::FakeInputBackend backend;
    InputSystem input(5, 16, backend);
    ASSERT_TRUE(KeyBindings().save_bindings(input, "Common\\"));
    HighScores tables({"SKY TOWN"}, "Common\\");
    ASSERT_TRUE(tables.submit("ACE", "SKY TOWN", 0, 0, 100.0f, 30.0f, 4000.0f));
    // An empty roster is still written, so the save file counts among the written files.
    ASSERT_TRUE(save_roster({}));

    std::set<std::string> listed;
    for (const char* name : replaced_user_files) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        listed.insert(path);
    }
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user))
        if (entry.is_regular_file() && entry.path().filename() != "log.txt" &&
            entry.path().filename() != user_dir_lock_file)   // made empty by the start, never written
            written.insert(std::filesystem::relative(entry.path(), user).string());
    // The two sets must match both ways: each file written is listed, and each listed file was
    // written.
    EXPECT_EQ(written, listed);

    // A killed write of each, an hour old.
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& path : listed) {
        test::write_file(user + "/" + path + ".quellarios-tmp-k1LLed", "half");
        std::filesystem::last_write_time(user + "/" + path + ".quellarios-tmp-k1LLed", hour_ago);
    }
    // Called after the parse, so the leftovers made here are the ones it must find.
    remove_unfinished_writes();
    const std::string log = test::read_file(user + "/log.txt");
    for (const std::string& path : listed) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(test::file_exists(user + "/" + path + ".quellarios-tmp-k1LLed"));
        // Only the leftover goes; the finished file beside it stays.
        EXPECT_TRUE(test::file_exists(user + "/" + path));
        EXPECT_NE(log.find("removed " + path + ".quellarios-tmp-k1LLed, left by a write that did not finish"),
                  std::string::npos)
            << log;
    }
}

struct GuardedCase {
    const char* name;
    int (*body)(int, char**);
    int status;
    std::string printed;   // on the error stream
};

TEST(RunReportingErrors, AnswersTheBodysStatusOrReportsWhatEscaped)
{
    // The header printed before the message of any exception that escapes the body.
    const std::string report = "\nERROR: \nAn unexpected error occurred: \n";
    const GuardedCase cases[] = {
        {"success", [](int, char**) { return 0; }, 0, ""},
        {"the body's own status", [](int argc, char**) { return argc + 40; }, 42, ""},
        {"argv handed on", [](int, char** argv) { return argv[1][0] == 'x' ? 5 : 6; }, 5, ""},
        {"runtime error", [](int, char**) -> int { throw std::runtime_error("no display size"); },
         StartupSettings::status_error, report + "no display size\n\n"},
        {"logic error", [](int, char**) -> int { throw std::out_of_range("slot 9"); },
         StartupSettings::status_error, report + "slot 9\n\n"},
    };
    // Mutable arrays, because argv needs non-const char*; with argc 2, argc + 40 gives 42 and
    // argument "x" gives 5.
    char program[] = "quellarios", argument[] = "x";
    char* argv[] = {program, argument, nullptr};
    for (const GuardedCase& c : cases) {
        testing::internal::CaptureStderr();
        // Both a runtime_error and an out_of_range end as status_error, with the header, the
        // exception text and a blank line on stderr.
        const int status = run_reporting_errors(c.body, 2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

}  // namespace
