#pragma once
// The game program started by a test as a child process, the one way the
// walks, the playthrough and the static-program test start it: Mesa's
// software OpenGL, silent sound, SDL's X11 driver, the leak checker's
// suppressions for a sanitizer build of the game; its standard output and
// error in <home>/game.log; a failure message shows that and the end of the
// game's log.
//
//     test::GameLaunch launch{QUELLARIOS_GAME, {"-w"}, dirs.home(), user("")};
//     launch.write_leak_suppressions(dirs.home() + "/leaks.txt");
//     ASSERT_TRUE(test::start_game_window(game, probe, launch, {"Quellarios", 640, 480, 30.0}));

#include "quellario/gui/gamewindowprobe.h"   // tests/quellario/gui
#include "support/leaksuppressions.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

struct GameLaunch {
    GameLaunch(std::string program, std::vector<std::string> arguments, std::string home, std::string user)
        : program(std::move(program)), arguments(std::move(arguments)), home(std::move(home)), user(std::move(user))
    {
    }

    std::string program;                  // the game's executable
    std::vector<std::string> arguments;   // e.g. {"-w"}: windowed
    std::string home;                     // where game.log goes
    std::string user;                     // the per-user folder, where the game writes log.txt
    std::string leak_suppressions;        // a file for the game's leak checker; empty: none
    std::vector<std::pair<std::string, std::string>> more_environment;   // added after the rest

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        std::vector<std::pair<std::string, std::string>> variables = {
            {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"ALSOFT_DRIVERS", "null"}, {"SDL_VIDEODRIVER", "x11"}};
        if (!leak_suppressions.empty())
            variables.emplace_back("LSAN_OPTIONS", "suppressions=" + leak_suppressions);
        variables.insert(variables.end(), more_environment.begin(), more_environment.end());
        return variables;
    }

    // Writes the system libraries' suppressions to path, which the game reads from now on.
    void write_leak_suppressions(const std::string& path)
    {
        write_file(path, kForeignLeakSuppressions);
        leak_suppressions = path;
    }

    std::string printed_path() const { return home + "/game.log"; }
    // What the game printed on its standard output and error.
    std::string printed() const { return read_file(printed_path()); }
    // That and the end of its log, for failure messages.
    std::string output() const
    {
        std::string log = read_file(user + "/log.txt");
        if (log.size() > 4000)
            log = "..." + log.substr(log.size() - 4000);
        return printed() + "\n-- log.txt:\n" + log;
    }

    // Starts the game; false when it could not be started.
    bool start(GameProcess& game) const { return game.start(program, arguments, environment(), printed_path()); }
};

// The window the game must open.
struct GameWindowWait {
    const char* caption;
    int width;
    int height;
    double seconds;   // in a normal build; scaled by wait_scale
};

// Starts the game, waits (with the bound) for its window, checks its size and
// gives it the focus (without a window manager nothing else does).
inline ::testing::AssertionResult start_game_window(GameProcess& game, WindowProbe& probe, const GameLaunch& launch,
                                                    const GameWindowWait& window)
{
    if (!probe.connected())
        return ::testing::AssertionFailure() << "no connection to the X server";
    if (!launch.start(game))
        return ::testing::AssertionFailure() << "the game could not be started: " << launch.program;
    if (!probe.find(window.caption, window.seconds * wait_scale))
        return ::testing::AssertionFailure() << "no game window\n" << launch.output();
    if (probe.width() != window.width || probe.height() != window.height)
        return ::testing::AssertionFailure() << "the window is " << probe.width() << " x " << probe.height()
                                             << ", not " << window.width << " x " << window.height;
    probe.focus();
    return ::testing::AssertionSuccess();
}

// Whether the output holds a leak report (the sanitizer build) and nothing
// worse, with no frame in the game's own sources: the game's exit handler
// unloads the OpenGL driver before the leak check runs, so what Mesa kept
// has no module left to match a suppression.
inline bool only_foreign_leaks(const std::string& output)
{
    const std::size_t report = output.find("ERROR: LeakSanitizer");
    if (report == std::string::npos || output.find("ERROR: AddressSanitizer") != std::string::npos ||
        output.find("runtime error:") != std::string::npos ||
        output.find("An unexpected error occurred") != std::string::npos)
        return false;
    for (const char* source : {"/quellario/", "/vexlor/", "/platform/", "/netsprocket/"})
        if (output.find(source, report) != std::string::npos)
            return false;
    return true;
}

}  // namespace test
