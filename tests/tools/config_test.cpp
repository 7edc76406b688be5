/*
 * Runs the quellarios-config program as a child process in a fresh per-test sandbox and checks its
 * exit status, its stdout and stderr, and the display settings file it leaves behind. The stored
 * values are read back through the same DisplaySettings calls the game uses. The cases cover
 * explicit sizes without a display, command lines that must store nothing, writes that fail,
 * damaged or unreadable settings files that must be set aside first, and the default mode under a
 * private X server. Each case creates its own GameDirs before running the program, so each run
 * starts from its own empty per-user directory.
 */
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "support/damagedfile.h"
#include "support/testsupport.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The three Video values as read back, with 1 and 0 for fullscreen and windowed.
struct Stored {
    int width;
    int height;
    int fullscreen;
};

// Reads the Video section the way the game does: through the platform utilities
// with the sandbox's HOME. -1 marks a missing value.
Stored read_stored()
{
    // Paired with nxq_shutdown in the same function, so each read opens the platform utilities
    // afresh and sees the file as it is on disk at that moment.
    nxq_init("/nonexistent/quellarios", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr);
    Stored stored{DisplaySettings::get_int("Video", "Width", -1), DisplaySettings::get_int("Video", "Height", -1),
                  DisplaySettings::get_int("Video", "Fullscreen", -1)};
    nxq_shutdown();
    return stored;
}

std::string read_setting(const char* section, const char* key)
{
    nxq_init("/nonexistent/quellarios", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr);
    // The "<missing>" default tells an absent key apart from an empty value.
    std::string value = DisplaySettings::get_string(section, key, "<missing>");
    nxq_shutdown();
    return value;
}

// Runs quellarios-config with the given arguments; without display unless asked.
test::ProcessResult run_config(const std::vector<std::string>& arguments, bool with_display = false)
{
    // QUELLARIOS_CONFIG is the program's path and becomes argument zero.
    std::vector<std::string> argv{QUELLARIOS_CONFIG};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test::ProcessOptions options;
    if (!with_display)
        options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    return test::run_process(argv, options);
}

std::string settings_path(const test::GameDirs& dirs)
{
    // The program prints this path on success, and the damaged-file messages begin with it.
    return dirs.user() + "/display_settings.txt";
}

struct StoreCase {
    std::vector<std::string> arguments;
    Stored expected;
};

TEST(ConfigProgram, ExplicitSizesAreStoredWithoutADisplay)
{
    // Without either flag the mode is fullscreen (1); the last of --windowed and --fullscreen
    // wins; width and height may come in either order; leading zeros are read as decimal (0001024
    // gives 1024); 16384 is accepted, while 16385 is rejected below.
    const StoreCase cases[] = {
        {{"--width", "800", "--height", "600"},                           {800, 600, 1}},
        {{"--windowed", "--width", "1280", "--height", "720"},            {1280, 720, 0}},
        {{"--width", "640", "--height", "480", "--fullscreen"},           {640, 480, 1}},
        {{"--fullscreen", "--height", "16384", "--width", "640", "--windowed"}, {640, 16384, 0}},
        {{"--width", "16384", "--height", "480"},                         {16384, 480, 1}},
        {{"--windowed", "--fullscreen", "--width", "0001024", "--height", "768"}, {1024, 768, 1}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // A new sandbox for each case, so no settings file is left over from the previous one.
        test::GameDirs dirs;
        test::ProcessResult result = run_config(c.arguments);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(settings_path(dirs)), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Start the game with: quellarios"), std::string::npos) << result.out;
        Stored stored = read_stored();
        EXPECT_EQ(stored.width, c.expected.width);
        EXPECT_EQ(stored.height, c.expected.height);
        EXPECT_EQ(stored.fullscreen, c.expected.fullscreen);
    }
}

TEST(ConfigProgram, KeepsTheRestOfAnExistingFile)
{
    test::GameDirs dirs;
    test::make_dirs(dirs.user());
    // Other sections, an extra Video key and a Video section without Height: only Width, Height
    // and Fullscreen may change, and Fullscreen becomes 1 because no --windowed is given.
    test::write_file(settings_path(dirs),
                     "[Audio]\nVolume=7\n\n[Video]\nWidth=320\nGamma=2\nFullscreen=0\n\n[Network]\nPort=2032\n");

    test::ProcessResult result = run_config({"--width", "1024", "--height", "768"});
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.status, 0) << result.err;

    Stored stored = read_stored();
    EXPECT_EQ(stored.width, 1024);
    EXPECT_EQ(stored.height, 768);
    EXPECT_EQ(stored.fullscreen, 1);
    EXPECT_EQ(read_setting("Audio", "Volume"), "7");
    EXPECT_EQ(read_setting("Video", "Gamma"), "2");
    EXPECT_EQ(read_setting("Network", "Port"), "2032");
}

TEST(ConfigProgram, BadCommandLinesStoreNothing)
{
    // Sizes must be plain decimal digits with no sign or space, at least 640x480 and at most
    // 16384; both sizes are required, each with a value; and any unknown option is rejected.
    const std::vector<std::string> cases[] = {
        {"--width", "0", "--height", "600"},
        {"--width", "-800", "--height", "600"},
        {"--width", "+800", "--height", "600"},
        {"--width", " 800", "--height", "600"},
        {"--width", "800x", "--height", "600"},
        {"--width", "abc", "--height", "600"},
        {"--width", "", "--height", "600"},
        {"--width", "800", "--height", "16385"},
        {"--width", "1", "--height", "1"},      // smaller than the game's menus: the game would refuse it
        {"--width", "639", "--height", "480"},
        {"--width", "640", "--height", "479"},
        {"--width", "4294968096", "--height", "600"},  // 800 after wrapping to 32 bits
        {"--width", "800"},
        {"--height", "600"},
        {"--width", "800", "--height"},
        {"--width", "--height", "600"},
        {"--width", "800", "--height", "600", "--bogus"},
        {"-w", "--width", "800", "--height", "600"},
    };
    const std::string old_file = "[Video]\nWidth=640\nHeight=480\nFullscreen=0\n\n";
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        test::GameDirs dirs;
        test::make_dirs(dirs.user());
        test::write_file(settings_path(dirs), old_file);
        test::ProcessResult result = run_config(arguments);
        ASSERT_TRUE(result.exited);
        EXPECT_NE(result.status, 0);
        EXPECT_FALSE(result.err.empty());
        EXPECT_EQ(result.out, "");
        // The old file must be left byte for byte as it was.
        EXPECT_EQ(test::read_file(settings_path(dirs)), old_file);
    }
}

TEST(ConfigProgram, HelpStoresNothing)
{
    test::GameDirs dirs;
    // --help wins over the valid sizes and over the unknown option: exit 0, usage text on stdout,
    // no file written.
    test::ProcessResult result = run_config({"--width", "800", "--height", "600", "--help", "--bogus"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--width"), std::string::npos);
    EXPECT_FALSE(test::file_exists(settings_path(dirs)));
}

TEST(ConfigProgram, NoDisplayAndNoSizeIsAClearError)
{
    // Every case that needs the screen's size fails, --list included.
    const std::vector<std::string> cases[] = {{}, {"--windowed"}, {"--list"}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        test::GameDirs dirs;
        test::ProcessResult result = run_config(arguments);
        ASSERT_TRUE(result.exited);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find("No display available"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--width and --height"), std::string::npos) << result.err;
        // Nothing on the terminal either: no text-mode video driver stood in for a screen.
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(test::file_exists(settings_path(dirs)));
    }
}

// A write that fails (here: no byte may be written at all) is reported and
// leaves the old file as it was.
TEST(ConfigProgram, UnwritableSettingsFail)
{
    test::GameDirs dirs;
    test::make_dirs(dirs.user());
    const std::string old_file = "[Video]\nWidth=640\nHeight=480\nFullscreen=0\n\n";
    test::write_file(settings_path(dirs), old_file);
    // An ignored signal stays ignored across exec: the write fails with EFBIG instead.
    test::ProcessResult result = test::run_process(
        {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" --width 800 --height 600", QUELLARIOS_CONFIG});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    // "File too large" is the standard text for EFBIG.
    EXPECT_NE(result.err.find("could not write " + settings_path(dirs) + " (File too large)"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Start the game"), std::string::npos) << result.out;
    EXPECT_EQ(test::read_file(settings_path(dirs)), old_file);
}

// A file that can't be read whole is kept aside, never written over, and
// the new settings take its place; the program does not hang on it.
TEST(ConfigProgram, DamagedSettingsAreSetAsideBeforeTheNewOnesAreWritten)
{
    // Each damaged case carries a name, a form to build and the reason the program must print.
    for (const test::DamagedCase& c : test::damaged_cases()) {
        SCOPED_TRACE(c.name);
        test::GameDirs dirs;
        test::make_dirs(dirs.user());
        test::make_damaged(settings_path(dirs), c.form);
        // Captured before the run, so the kept copy can be compared with the exact original node,
        // link, directory or mode included.
        const std::string before = test::describe(settings_path(dirs));

        std::vector<std::string> argv{QUELLARIOS_CONFIG, "--width", "800", "--height", "600"};
        test::ProcessOptions options;
        // A file that reads without end would otherwise stall the run; a run that is killed is
        // reported, and the loop goes on to the next case.
        options.timeout_seconds = 20;
        test::ProcessResult result = test::run_process(argv, options);
        if (!result.exited) {
            ADD_FAILURE() << "killed by signal " << result.signal;
            continue;
        }
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(settings_path(dirs) + " " + c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("kept as display_settings.txt.damaged"), std::string::npos) << result.err;
        // The node at .damaged must describe the same as the original did, not just have the same
        // content.
        EXPECT_TRUE(test::describe(settings_path(dirs) + ".damaged") == before)
            << test::shown(test::describe(settings_path(dirs) + ".damaged"));
        Stored stored = read_stored();
        EXPECT_EQ(stored.width, 800);
        EXPECT_EQ(stored.height, 600);
    }
}

// A second damaged file used to take the first one's place: each is kept
// under a name of its own, and the terminal says which.
TEST(ConfigProgram, EachDamagedSettingsFileIsKeptUnderItsOwnName)
{
    test::GameDirs dirs;
    test::make_dirs(dirs.user());
    // The first run keeps the file as .damaged; the second, with that name taken, must use
    // .damaged.1.
    for (const std::string kept : {"display_settings.txt.damaged", "display_settings.txt.damaged.1"}) {
        SCOPED_TRACE(kept);
        // Each bad file names its own kept name, so each kept copy can be told apart; the NUL
        // bytes are what make it damaged.
        const std::string bad = "[Video]\nWidth=800\n" + kept + std::string(8, '\0');
        test::write_file(settings_path(dirs), bad);
        test::ProcessOptions options;
        options.timeout_seconds = 20;
        test::ProcessResult result =
            test::run_process({QUELLARIOS_CONFIG, "--width", "800", "--height", "600"}, options);
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(" holds NUL bytes (not a text file); kept as " + kept + "\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(test::read_file(dirs.user() + "/" + kept), bad);
    }
    EXPECT_EQ(read_stored().width, 800);
}

// When the damaged file can't be moved, nothing is written and the message
// names the file, before any display is asked for.
TEST(ConfigProgram, DamagedSettingsThatCantBeSetAsideStayAndStoreNothing)
{
    // The run without arguments would otherwise fail for want of a display; the check at 793 shows
    // that the damaged file is handled first.
    const std::vector<std::string> cases[] = {{"--width", "800", "--height", "600"}, {}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        test::GameDirs dirs;
        test::block_set_aside(settings_path(dirs));
        test::write_file(settings_path(dirs), "[Video]\nWidth=800\n" + std::string(64, '\0'));
        // A snapshot of the whole per-user directory, including the blocked set-aside names, to
        // show that nothing in it was moved or written.
        const std::string before = test::describe(dirs.user());

        test::ProcessResult result = run_config(arguments);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(settings_path(dirs) + " holds NUL bytes"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("could not be set aside"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("No display available"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(test::describe(dirs.user()) == before) << "the per-user directory changed";
    }
}

TEST(ConfigProgram, DefaultModeFitsTheScreen)
{
    test::XvfbDisplay display;  // 1024x768
    ASSERT_TRUE(display.ok());

    {
        test::GameDirs dirs;
        // As the game starts it: the path as argument zero and nothing else.
        test::ProcessResult result = run_config({}, true);
        ASSERT_TRUE(result.exited);
        ASSERT_EQ(result.status, 0) << result.err;
        Stored stored = read_stored();
        EXPECT_GT(stored.width, 0);
        EXPECT_LE(stored.width, 1024);
        EXPECT_GT(stored.height, 0);
        EXPECT_LE(stored.height, 768);
        // Run with no arguments, the program stores fullscreen and a size that fits the 1024x768
        // screen.
        EXPECT_EQ(stored.fullscreen, 1);
    }
    {
        test::GameDirs dirs;
        test::ProcessResult result = run_config({"--windowed"}, true);
        ASSERT_TRUE(result.exited);
        ASSERT_EQ(result.status, 0) << result.err;
        Stored stored = read_stored();
        EXPECT_GT(stored.width, 0);
        EXPECT_LE(stored.width, 1024);
        EXPECT_GT(stored.height, 0);
        EXPECT_LE(stored.height, 768);
        EXPECT_EQ(stored.fullscreen, 0);
    }
    {
        test::GameDirs dirs;
        test::ProcessResult result = run_config({"--list"}, true);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
        // --list reports the desktop size and the modes, one per indented line, and stores
        // nothing.
        EXPECT_NE(result.out.find("Desktop: 1024x768"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("  1024x768\n"), std::string::npos) << result.out;
        EXPECT_FALSE(test::file_exists(settings_path(dirs)));
    }
}

}  // namespace
