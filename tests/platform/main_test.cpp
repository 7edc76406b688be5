// The program's start-up, run as a child process in a sandbox of its own.
#include "support/damagedfile.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test::ProcessOptions;
using test::ProcessResult;

std::string mark_of(const test::TempDir& dir) { return dir / "config-started"; }

// A sandbox with data, home, an empty search path and an empty working directory.
class GameStart : public ::testing::Test {
protected:
    test::GameDirs dirs;
    test::TempDir cwd{"cwd"};
    test::TempDir bin{"path"};
    test::TempDir marks{"marks"};

    ProcessOptions options() const
    {
        ProcessOptions o;
        o.cwd = cwd.path();
        o.set_env = {{"PATH", bin.path()}, {"FAKE_CONFIG_MARK", mark_of(marks)}};
        o.unset_env = {"DISPLAY", "OPENPLAY_LIB"};
        return o;
    }

    ProcessResult start(std::vector<std::string> arguments, ProcessOptions o, const std::string& game = QUELLARIOS_GAME)
    {
        arguments.insert(arguments.begin(), game);
        return test::run_process(arguments, o);
    }
    ProcessResult start(std::vector<std::string> arguments) { return start(std::move(arguments), options()); }

    void store_display(const std::string& text)
    {
        test::make_dirs(dirs.user());
        test::write_file(dirs.user() + "/display_settings.txt", text);
    }

    void install_fake_config(const std::string& directory)
    {
        test::write_file(directory + "/quellarios-config", test::read_file(FAKE_CONFIG), 0755);
    }

    // main went past the hand-over and built the game object, which the
    // sandbox's placeholder render methods stop at once: an error status,
    // and the error, naming the file, on the terminal and in the log.
    void expect_game_object_started(const ProcessResult& r)
    {
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("/render_methods.txt'"), std::string::npos) << r.err;
        const std::string log = test::read_file(dirs.user() + "/log.txt");
        EXPECT_NE(log.find("An unexpected error occurred: "), std::string::npos) << log;
        EXPECT_NE(log.find("/render_methods.txt'"), std::string::npos) << log;
    }

    // "" when the configuration program was not started, else its argument zero.
    std::string config_argument_zero() const
    {
        std::string text = test::read_file(mark_of(marks));
        return text.substr(0, text.find('\n'));
    }
};

struct CommandLineCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;   // expected in the standard output ("" = nothing at all)
    std::string err;   // expected in the standard error ("" = nothing at all)
};

class CommandLine : public GameStart, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, AnswersAndEndsWithItsStatus)
{
    const CommandLineCase& c = GetParam();
    ProcessResult r = start(c.arguments);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out.empty())
        EXPECT_EQ(r.out, "");
    else
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(config_argument_zero(), "");
}

const std::string version_line = "Quellarios version 1.0.1 on i386\n";
const std::string usage = "Usage: quellarios [options]\n";

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        CommandLineCase{{"--version"}, 0, version_line, ""},
        CommandLineCase{{"-v", "-h"}, 0, version_line, ""},
        CommandLineCase{{"-w", "-s", "--help"}, 0, usage, ""},
        CommandLineCase{{"-x"}, 2, "", "Unrecognized command line option: -x\n"},
        CommandLineCase{{"-x", "-h"}, 2, "", "Unrecognized command line option: -x\n"},
        CommandLineCase{{"-W"}, 2, "", "Unrecognized command line option: -W\n"},
        CommandLineCase{{"--withgl"}, 2, "", "--withgl requires an argument\n"},
        CommandLineCase{{"--withgl", "-s"}, 2, "", "--withgl requires an argument\n"},
        CommandLineCase{{"-g"}, 2, "", "--withgl requires an argument\n"},
        CommandLineCase{{"-g", "libGL.so", "-v"}, 0, version_line, ""}));

TEST_F(GameStart, HelpNamesEveryOptionItAccepts)
{
    ProcessResult r = start({"-h"});
    for (const char* line : {"[-h | --help]", "[-v | --version]", "[-w | --windowed]", "[-f | --fullscreen]",
                             "[-s | --nosound]", "[-g | --withgl] [x]   Use [x] instead of libGL.so.1 for OpenGL"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(GameStart, MissingDataDirectoryIsAnErrorButHelpAndVersionStillAnswer)
{
    ProcessOptions o = options();
    o.unset_env.push_back("QUELLARIOSDEMO_DATA");
    // The game binary's own directory holds no data; neither does the working directory.
    ProcessResult plain = start({}, o);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "Error: The data directory for the game could not be located\n");

    ProcessResult version = start({"-v"}, o);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line);
    EXPECT_EQ(version.err, "");

    ProcessResult help = start({"--help"}, o);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(usage), std::string::npos);

    ProcessResult bad = start({"-q"}, o);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "Unrecognized command line option: -q\n");
}

TEST_F(GameStart, FirstStartMakesPrivateDirectoriesAndHandsOverToTheConfigurationProgram)
{
    install_fake_config(bin.path());
    ProcessResult r = start({"-w"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "fake quellarios-config\n");
    EXPECT_EQ(test::file_mode(dirs.user() + "/Common"), 0700u);
    EXPECT_EQ(test::file_mode(dirs.user() + "/Savegames"), 0700u);
    EXPECT_EQ(config_argument_zero(), "quellarios-config");
    // The hand-over happens before the full-screen choice is stored.
    EXPECT_FALSE(test::file_exists(dirs.user() + "/display_settings.txt"));
}

TEST_F(GameStart, IncompleteSizeOrConfigureOptionHandsOver)
{
    install_fake_config(bin.path());
    store_display("[Video]\nWidth=800\nHeight=0\n");
    start({});
    EXPECT_EQ(config_argument_zero(), "quellarios-config");

    test::write_file(mark_of(marks), "");
    store_display("[Video]\nWidth=800\nHeight=600\n");
    start({"--configure"});
    EXPECT_EQ(config_argument_zero(), "quellarios-config");
}

TEST_F(GameStart, StoredSizeStartsWithoutHandOverAndStoresTheFullScreenChoice)
{
    install_fake_config(bin.path());
    store_display("[Video]\nWidth=800\nHeight=600\nFullscreen=1\n\n[Other]\nkept=yes\n");
    ProcessResult r = start({"-w"});
    expect_game_object_started(r);
    EXPECT_EQ(config_argument_zero(), "");
    EXPECT_EQ(test::read_file(dirs.user() + "/display_settings.txt"),
              "[Video]\nWidth=800\nHeight=600\nFullscreen=0\n\n[Other]\nkept=yes\n\n");

    r = start({});  // the stored choice is the default
    expect_game_object_started(r);
    EXPECT_NE(test::read_file(dirs.user() + "/display_settings.txt").find("Fullscreen=0\n"), std::string::npos);
    r = start({"-f"});
    EXPECT_NE(test::read_file(dirs.user() + "/display_settings.txt").find("Fullscreen=1\n"), std::string::npos);
}

// Where the configuration program is looked for, in order; the working
// directory never, not even through a relative search-path entry.
TEST_F(GameStart, ConfigurationProgramIsFoundOnThePathThenBesideTheGameThenInTheData)
{
    test::TempDir game_dir{"game"};
    const std::string game = game_dir / "quellarios";
    test::write_file(game, test::read_file(QUELLARIOS_GAME), 0755);

    install_fake_config(cwd.path());
    ProcessOptions o = options();
    o.set_env[0].second = bin.path() + ":.:";
    ProcessResult none = start({}, o, game);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("\nERROR: \nAn unexpected error occurred: \nUnable to start quellarios-config\n\n"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(config_argument_zero(), "");

    install_fake_config(dirs.data());
    start({}, o, game);
    EXPECT_EQ(config_argument_zero(), dirs.data() + "/quellarios-config");

    install_fake_config(game_dir.path());
    start({}, o, game);
    EXPECT_EQ(config_argument_zero(), game_dir / "quellarios-config");

    install_fake_config(bin.path());
    start({}, o, game);
    EXPECT_EQ(config_argument_zero(), "quellarios-config");
}

// The real configuration program stores what the next start of the game reads.
TEST_F(GameStart, ConfigurationThenGameStart)
{
    ProcessResult config = test::run_process({QUELLARIOS_CONFIG, "--width", "800", "--height", "600", "--windowed"},
                                             options());
    ASSERT_EQ(config.status, 0) << config.err;
    ProcessResult game = start({});
    expect_game_object_started(game);
    EXPECT_EQ(config_argument_zero(), "");
    const std::string stored = test::read_file(dirs.user() + "/display_settings.txt");
    EXPECT_NE(stored.find("Width=800\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Height=600\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Fullscreen=0\n"), std::string::npos) << stored;
}

// Before each hand-over the terminal and the log say why it happens.
TEST_F(GameStart, HandOverSaysWhy)
{
    install_fake_config(bin.path());
    struct Case {
        std::string stored;   // display_settings.txt; empty: none
        std::vector<std::string> arguments;
        std::string why;
    };
    const Case cases[] = {
        {"", {}, "no display size stored"},
        {"[Video]\nWidth=800\nHeight=0\n", {}, "no display size stored"},
        {"[Video]\nWidth=800\nHeight=600\n", {"--configure"}, "--configure asks for the display size"},
        {std::string("[Video]\nWidth=800\n\0\n", 20), {}, "display_settings.txt was damaged"},
        {"[Video]\nWidth=1\nHeight=1\n", {"-w"},
         "the stored size 1x1 can't be used: it is narrower than the 640 pixels the menus need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(dirs.user());
        if (!c.stored.empty())
            store_display(c.stored);
        test::write_file(mark_of(marks), "");
        ProcessResult r = start(c.arguments);
        EXPECT_EQ(config_argument_zero(), "quellarios-config");
        EXPECT_NE(r.err.find("Quellarios: starting quellarios-config: " + c.why + "\n"), std::string::npos) << r.err;
        const std::string log = test::read_file(dirs.user() + "/log.txt");
        EXPECT_NE(log.find("starting quellarios-config: " + c.why), std::string::npos) << log;
    }
}

// Another copy of the game that holds the per-user folder: a child process
// that takes the folder's lock as a running game holds it and waits to be
// ended.
class FolderHolder {
public:
    FolderHolder() = default;
    ~FolderHolder() { end(SIGKILL); }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

    // True once the child holds the lock on path.
    bool start(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        std::fflush(nullptr);
        _pid = fork();
        if (_pid == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1 || held != 'y')
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held = 0;
        ssize_t got;
        do
            got = read(ready[0], &held, 1);
        while (got < 0 && errno == EINTR);
        close(ready[0]);
        return _pid > 0 && got == 1 && held == 'y';
    }

    // Ends the child with the signal and waits for it.
    void end(int signal)
    {
        if (_pid <= 0)
            return;
        kill(_pid, signal);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
    }

private:
    pid_t _pid = -1;
};

// A second copy with the same home ends at once, with an error status and
// the folder named, before it has read or written anything there: the
// first copy's log, a leftover of a killed write it has not cleared yet and
// the stored full-screen choice all stay. Help and version still answer.
// Once the holder has gone, by SIGKILL or by its own end, the game starts.
TEST_F(GameStart, ASecondCopyWithTheSameHomeEndsBeforeItTouchesTheFolder)
{
    install_fake_config(bin.path());
    store_display("[Video]\nWidth=800\nHeight=600\nFullscreen=1\n");
    test::make_dirs(dirs.user() + "/Savegames");
    test::write_file(dirs.user() + "/log.txt", "the first copy's log\n");
    const std::string leftover = dirs.user() + "/Savegames/quellarios.sav.Kd3xQ9";
    test::write_file(leftover, "half a roster");
    std::filesystem::last_write_time(leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string lock = dirs.user() + "/quellarios.lock";

    for (const int end : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(end == SIGKILL ? "the holder killed" : "the holder ended");
        FolderHolder holder;
        ASSERT_TRUE(holder.start(lock));
        const std::string before = test::describe(dirs.user());

        ProcessOptions o = options();
        o.timeout_seconds = 30;
        ProcessResult second = start({"-w"}, o);
        ASSERT_TRUE(second.exited) << "signal " << second.signal << "\n" << second.err;
        EXPECT_NE(second.status, 0);
        EXPECT_NE(second.err.find(dirs.user() + " is in use by another copy of the game"), std::string::npos)
            << second.err;
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(config_argument_zero(), "");
        EXPECT_TRUE(test::describe(dirs.user()) == before)
            << "the folder changed:\n" << test::shown(test::describe(dirs.user()));

        ProcessResult version = start({"--version"}, o);
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, version_line);

        holder.end(end);
        expect_game_object_started(start({"-w"}, o));
        EXPECT_EQ(config_argument_zero(), "");
        EXPECT_NE(test::read_file(dirs.user() + "/display_settings.txt").find("Fullscreen=0\n"), std::string::npos);
        EXPECT_TRUE(test::file_exists(lock)) << "the lock file stays for the next start";
        // For the next round, as the first copy left it.
        store_display("[Video]\nWidth=800\nHeight=600\nFullscreen=1\n");
    }
    EXPECT_FALSE(test::file_exists(leftover)) << "the game that started cleared the killed write";
}

// A lock file no open succeeds on (a link that leads to itself stops even
// root) costs the protection, not the game: it says so and starts.
TEST_F(GameStart, ALockThatCantBeTakenIsSaidAndTheGameStartsAllTheSame)
{
    install_fake_config(bin.path());
    store_display("[Video]\nWidth=800\nHeight=600\n");
    const std::string lock = dirs.user() + "/quellarios.lock";
    ASSERT_EQ(symlink(lock.c_str(), lock.c_str()), 0);
    ProcessResult r = start({"-w"});
    expect_game_object_started(r);
    EXPECT_NE(r.err.find("Quellarios: could not lock " + dirs.user() + " (" + lock + ": "), std::string::npos) << r.err;
    EXPECT_EQ(test::describe(lock), "link to " + lock);
}

// A player's home where display_settings.txt can't be read whole, beside the
// other files the player keeps.
class DamagedDisplaySettings : public GameStart {
protected:
    std::string settings() const { return dirs.user() + "/display_settings.txt"; }
    std::string kept() const { return settings() + ".damaged"; }
    std::string log() const { return test::read_file(dirs.user() + "/log.txt"); }

    void make_home(test::DamagedForm form)
    {
        std::filesystem::remove_all(dirs.user());
        test::make_dirs(dirs.user() + "/Common");
        test::make_dirs(dirs.user() + "/Savegames");
        test::write_file(dirs.user() + "/Common/Options.txt", "[Sound]\r\nVolume=7\r\n");
        test::write_file(dirs.user() + "/Common/highscores.bin", std::string("\x01\x00\x02\x00", 4));
        test::write_file(dirs.user() + "/Savegames/quellarios.sav", std::string("\x07pilots\x00", 8));
        test::make_damaged(settings(), form);
        test::write_file(mark_of(marks), "");
    }

    std::string other_files() const
    {
        return test::describe(dirs.user() + "/Common") + test::describe(dirs.user() + "/Savegames");
    }

    // Starts the game; it must be done well within the bound a player waits.
    ProcessResult start_timed()
    {
        ProcessOptions o = options();
        o.timeout_seconds = 30;
        const auto begin = std::chrono::steady_clock::now();
        ProcessResult r = start({}, o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_LT(seconds, 10.0) << "the start took " << seconds << " s";
        return r;
    }
};

// As on a first start the game hands over to quellarios-config, with the
// damaged file kept aside so that the configuration can write a new one,
// the reason in the log and on the terminal, and every other file untouched.
TEST_F(DamagedDisplaySettings, AreSetAsideAndTheSizeIsAskedForAgain)
{
    install_fake_config(bin.path());
    for (const test::DamagedCase& c : test::damaged_cases()) {
        SCOPED_TRACE(c.name);
        make_home(c.form);
        const std::string before = test::describe(settings());
        const std::string others = other_files();

        ProcessResult r = start_timed();
        if (!r.exited) {
            ADD_FAILURE() << "killed by signal " << r.signal << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "fake quellarios-config\n");
        EXPECT_EQ(config_argument_zero(), "quellarios-config");

        const std::string said = "Quellarios: " + settings() + " " + c.reason;
        EXPECT_NE(log().find(said), std::string::npos) << log();
        EXPECT_NE(log().find("kept as display_settings.txt.damaged"), std::string::npos) << log();
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;

        EXPECT_TRUE(test::describe(kept()) == before) << test::shown(test::describe(kept()));
        EXPECT_TRUE(test::describe(settings()) == "nothing")
            << "written in the damaged file's place: " << test::shown(test::describe(settings()));
        EXPECT_TRUE(other_files() == others) << "another file changed";
    }
}

// With the real configuration program: the terminal names the file first,
// and a file that can't be set aside stays as it is, the configuration
// program refusing to write over it rather than blaming a missing display.
TEST_F(DamagedDisplaySettings, RealConfigurationProgramNamesTheFileNotTheDisplay)
{
    test::write_file(bin / "quellarios-config", test::read_file(QUELLARIOS_CONFIG), 0755);
    make_home(test::DamagedForm::link_to_dev_zero);
    test::block_set_aside(settings());
    const std::string others = other_files();
    const std::string in_the_way = test::describe(kept());

    ProcessResult r = start_timed();
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string said = "Quellarios: " + settings() + " is not a regular file (a device, pipe or socket)";
    EXPECT_NE(log().find(said), std::string::npos) << log();
    EXPECT_NE(log().find("could not be set aside"), std::string::npos) << log();
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quellarios-config: " + settings() + " is not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left as it is"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No display available"), std::string::npos) << r.err;
    EXPECT_EQ(test::describe(settings()), "link to /dev/zero");
    EXPECT_EQ(test::describe(kept()), in_the_way);
    EXPECT_TRUE(other_files() == others) << "another file changed";

    // Out of the way, the file goes aside and the configuration program
    // starts as on a first start (here without a display to ask).
    std::filesystem::remove_all(kept());
    r = start_timed();
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    const size_t reason = r.err.find(said + "; kept as display_settings.txt.damaged");
    const size_t display = r.err.find("quellarios-config: No display available");
    EXPECT_NE(reason, std::string::npos) << r.err;
    EXPECT_NE(display, std::string::npos) << r.err;
    EXPECT_LT(reason, display) << r.err;
    EXPECT_EQ(test::describe(kept()), "link to /dev/zero");
    EXPECT_EQ(test::describe(settings()), "nothing");
}

// A size outside what the menus need and any display offers fails the same
// way on every start: it is set aside, named with the file on the terminal
// and in the log, and the size asked for again at once, before any window.
// The limits themselves start the game.
TEST_F(DamagedDisplaySettings, SizesNoDisplayCanUseAreSetAsideAndAskedForAgain)
{
    install_fake_config(bin.path());
    struct Case {
        int width;
        int height;
        std::string problem;   // empty: the size is used
    };
    const Case cases[] = {
        {100000, 768, "is wider than 16384 pixels, more than any display offers"},
        {1024, 16385, "is higher than 16384 pixels, more than any display offers"},
        {1, 1, "is narrower than the 640 pixels the menus need"},
        {639, 480, "is narrower than the 640 pixels the menus need"},
        {640, 479, "is lower than the 480 pixels the menus need"},
        {640, 480, ""},
        {16384, 16384, ""},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        std::filesystem::remove_all(dirs.user());
        const std::string stored =
            "[Video]\nWidth=" + std::to_string(c.width) + "\nHeight=" + std::to_string(c.height) + "\nFullscreen=0\n";
        store_display(stored);
        test::write_file(mark_of(marks), "");

        ProcessResult r = start_timed();
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
        if (c.problem.empty()) {
            expect_game_object_started(r);
            EXPECT_EQ(config_argument_zero(), "");
            EXPECT_FALSE(test::file_exists(kept()));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "fake quellarios-config\n");
        EXPECT_EQ(config_argument_zero(), "quellarios-config");
        const std::string said = "Quellarios: " + settings() + " holds the size " + size + ", which " + c.problem +
                                 "; kept as display_settings.txt.damaged";
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_NE(log().find(said), std::string::npos) << log();
        EXPECT_EQ(test::read_file(kept()), stored);
        EXPECT_FALSE(test::file_exists(settings()));
    }
}

// A display that refuses the stored size (here: an X server without OpenGL,
// which opens no mode at all) is told apart from other errors: the game
// names the size and the display's answer, sets the file aside and asks for
// another size, rather than failing the same way on every start.
TEST_F(DamagedDisplaySettings, SizeTheDisplayRefusesIsSetAsideAndAskedForAgain)
{
    ASSERT_FALSE(test::sample_data_dir().empty());
    test::provide_sample_data_for_game(dirs.data());
    install_fake_config(bin.path());
    test::XvfbDisplay display({"-extension", "GLX"});
    ASSERT_TRUE(display.ok());
    const std::string stored = "[Video]\nWidth=800\nHeight=600\nFullscreen=0\n";
    store_display(stored);

    ProcessOptions o = options();
    o.unset_env = {"OPENPLAY_LIB"};
    o.set_env.push_back({"DISPLAY", display.name()});
    o.set_env.push_back({"SDL_VIDEODRIVER", "x11"});
    o.set_env.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    o.set_env.push_back({"ALSOFT_DRIVERS", "null"});
    ProcessResult r = start({"-w"}, o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "fake quellarios-config\n");
    EXPECT_EQ(config_argument_zero(), "quellarios-config");
    const std::string said = "Quellarios: " + settings() +
                             " holds the size 800x600, which the display refused (Could not set video mode.); "
                             "kept as display_settings.txt.damaged";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(log().find(said), std::string::npos) << log();
    EXPECT_NE(r.err.find("Quellarios: starting quellarios-config: the stored size 800x600 can't be used: the display "
                         "refused it (Could not set video mode.)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("An unexpected error occurred"), std::string::npos) << r.err;
    // As the game left it, with the full-screen choice stored.
    EXPECT_EQ(test::read_file(kept()), stored + "\n");
    EXPECT_FALSE(test::file_exists(settings()));
}

// Without an X display the player reads that, not that OpenGL could not be
// loaded through whatever console driver SDL found instead.
TEST_F(GameStart, NoXDisplayIsNamed)
{
    ASSERT_FALSE(test::sample_data_dir().empty());
    test::provide_sample_data_for_game(dirs.data());
    store_display("[Video]\nWidth=800\nHeight=600\nFullscreen=0\n");
    ProcessOptions o = options();
    o.unset_env.push_back("SDL_VIDEODRIVER");
    o.unset_env.push_back("WAYLAND_DISPLAY");
    o.set_env.push_back({"ALSOFT_DRIVERS", "null"});
    for (bool empty : {false, true}) {
        const std::string why = empty ? "no X display: DISPLAY is empty" : "no X display: DISPLAY is not set";
        SCOPED_TRACE(why);
        ProcessOptions run = o;
        if (empty) {
            run.unset_env.erase(std::find(run.unset_env.begin(), run.unset_env.end(), "DISPLAY"));
            run.set_env.push_back({"DISPLAY", ""});
        }
        ProcessResult r = start({"-w"}, run);
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Quellarios: " + why + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Could not initialize SDL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("OpenGL library"), std::string::npos) << r.err;
        EXPECT_NE(test::read_file(dirs.user() + "/log.txt").find(why), std::string::npos);
    }
}

// The kind of what stands at path, links not followed (S_IFIFO, ...); 0 when missing.
unsigned node_type(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & S_IFMT) : 0u;
}

// log.txt is written all through a session: a pipe in its place held the
// start for ever, with no window and no word, and the home's lock with it.
// What is no regular file is set aside before the first line, as the
// player's other files are; where it can't be, the log goes to the
// terminal, and the terminal says so.
TEST_F(GameStart, ALogThatIsNoRegularFileIsSetAsideAndNeverWaitedOn)
{
    struct Case {
        const char* name;
        unsigned type;
        const char* kind;
        bool movable;
    };
    const Case cases[] = {
        {"a pipe", S_IFIFO, "a pipe", true},
        {"a directory", S_IFDIR, "a directory", true},
        {"a pipe that can't be set aside", S_IFIFO, "a pipe", false},
    };
    install_fake_config(bin.path());
    const std::string log = dirs.user() + "/log.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dirs.user());
        store_display("[Video]\nWidth=800\nHeight=600\n");
        if (c.type == S_IFIFO)
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        else
            test::make_dirs(log);
        if (!c.movable)
            test::block_set_aside(log);

        ProcessOptions o = options();
        o.timeout_seconds = 20;
        ProcessResult r = start({"-w"}, o);
        ASSERT_TRUE(r.exited) << "the start waited on log.txt: signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("/render_methods.txt'"), std::string::npos) << r.err;
        const std::string said = "Quellarios: " + log + " is " + c.kind + ", not a regular file";
        if (c.movable) {
            const std::string kept = said + "; kept as log.txt.damaged";
            EXPECT_NE(r.err.find(kept), std::string::npos) << r.err;
            EXPECT_EQ(node_type(log + ".damaged"), c.type);
            ASSERT_EQ(node_type(log), unsigned(S_IFREG));
            const std::string text = test::read_file(log);
            EXPECT_NE(text.find(kept), std::string::npos) << text;
            EXPECT_NE(text.find("An unexpected error occurred: "), std::string::npos) << text;
        } else {
            EXPECT_NE(r.err.find(said + ", and could not be set aside ("), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("the log goes to the terminal only"), std::string::npos) << r.err;
            // The log's own lines, there instead.
            EXPECT_NE(r.err.find("An unexpected error occurred: "), std::string::npos) << r.err;
            EXPECT_EQ(node_type(log), c.type) << "left as it was";
        }
        EXPECT_EQ(config_argument_zero(), "");
    }
}

// A home the game can't write in (a read-only mount: permission bits don't
// stop root, who runs these tests): the player hears at the start that
// nothing will be saved, with the folder and the system's reason, and not
// only at the end; a home where the per-user folder can't even be made
// names that folder. quellarios-config, which stores the size there, names
// the same cause instead of a file that is missing.
TEST_F(GameStart, AReadOnlyHomeIsSaidAtTheStart)
{
    struct Case {
        const char* name;
        bool folder_made;  // the per-user folder was there before the home went read-only
        const char* said;  // after the folder
    };
    const Case cases[] = {
        {"a read-only per-user folder", true, " can't be written (Read-only file system)"},
        {"a read-only home without the per-user folder", false, ""},
    };
    install_fake_config(bin.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dirs.home() + "/.nxq");
        test::write_file(mark_of(marks), "");
        if (c.folder_made) {
            store_display("[Video]\nWidth=800\nHeight=600\n");
            test::make_dirs(dirs.user() + "/Common");
            test::make_dirs(dirs.user() + "/Savegames");
        }
        const std::string before = test::describe(dirs.home());
        ProcessOptions o = options();
        o.timeout_seconds = 30;
        o.read_only = {c.folder_made ? dirs.user() : dirs.home()};
        ProcessResult r = start({"-w"}, o);
        ASSERT_FALSE(r.exited && r.status == test::read_only_failed) << "no read-only home to test with:\n" << r.err;
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
        const std::string said =
            "Quellarios: nothing will be saved this session: " +
            (c.folder_made ? dirs.user() + c.said : "could not make " + dirs.user() + " (Read-only file system)");
        EXPECT_NE(r.err.find(said + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("No such file or directory"), std::string::npos) << "a wrong cause named:\n" << r.err;
        if (c.folder_made) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("/render_methods.txt'"), std::string::npos) << r.err;
        } else {
            // No size stored: the hand-over, as on any first start.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(config_argument_zero(), "quellarios-config");
        }
        EXPECT_TRUE(test::describe(dirs.home()) == before) << "the home changed";
    }

    ProcessOptions o = options();
    o.read_only = {dirs.home()};
    ProcessResult r = start({"--width", "800", "--height", "600", "--windowed"}, o, QUELLARIOS_CONFIG);
    ASSERT_FALSE(r.exited && r.status == test::read_only_failed) << "no read-only home to test with:\n" << r.err;
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("quellarios-config: could not write " + dirs.user() + "/display_settings.txt: could not make " +
                         dirs.user() + " (Read-only file system)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
