#pragma once
// A sandbox for one scripted game: its home (the per-user directory with
// the stored display size and one pilot, saved by the game's own record
// writer) and its data directory (the build's sample data linked, "common"
// copied, since the game writes its options there when it quits); and the
// scripted game started in it as a child process on the test's X server.

#include "gui/gamewindowprobe.h"
#include "platform/nxqutils.h"
#include "quellario/context/context.h"
#include "quellario/records/pilotrecord.h"
#include "support/leaksuppressions.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace playtest {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// Whether a game ended well: status 0, or in the sanitizer build status 1
// from a leak report and nothing worse, with no frame in the game's or the
// driver's own sources. The game's exit handler unloads the OpenGL driver
// before the leak check runs, so what Mesa kept has no module left to match
// a suppression. The reason for a refusal goes to `why`.
inline bool ended_well(int status, const std::string& output, std::string* why)
{
    if (status == 0)
        return true;
    *why = "status " + std::to_string(status);
    const std::size_t report = output.find("ERROR: LeakSanitizer");
    if (status != 1 || report == std::string::npos || output.find("ERROR: AddressSanitizer") != std::string::npos ||
        output.find("runtime error:") != std::string::npos ||
        output.find("An unexpected error occurred") != std::string::npos ||
        output.find("SCRIPT FAILED") != std::string::npos)
        return false;
    for (const char* source : {"/quellario/", "/vexlor/", "/platform/", "/netsprocket/", "/tests/"})
        if (output.find(source, report) != std::string::npos) {
            *why += ", a leak from " + std::string(source);
            return false;
        }
    std::cerr << "the game's leak check counted memory of unloaded libraries only\n";
    return true;
}

// The end the scripts share: BACK to the multiplayer screen, BACK to the
// main menu, QUIT and its confirmation.
inline constexpr char leave_multiplayer_and_quit[] = "press 30 BACK\n"
                                                     "screen 30 MULTIPLAYER\n"
                                                     "press 30 BACK\n"
                                                     "screen 30 MAIN\n"
                                                     "press 30 QUIT\n"
                                                     "screen 30 QUIT?\n"
                                                     "press 30 YES\n";

// Where the tests keep what a person may want to look at afterwards.
inline std::string output_dir(const std::string& name)
{
    const std::string path = std::string(QUELLARIOS_BIN_DIR) + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

class Sandbox {
public:
    explicit Sandbox(const char* tag) : _home(tag), _data(tag) {}

    const std::string& home() const { return _home.path(); }
    const std::string& data() const { return _data.path(); }
    std::string user(const std::string& name) const { return home() + "/.nxq/quellarios_zare/" + name; }

    // The data, the per-user folders, the display size and the pilot.
    void prepare(const std::string& pilot_name)
    {
        namespace fs = std::filesystem;
        const std::string& sample = test::sample_data_dir();
        ASSERT_FALSE(sample.empty());
        for (const fs::directory_entry& entry : fs::directory_iterator(sample)) {
            const std::string target = data() + "/" + entry.path().filename().string();
            if (entry.path().filename() == "common")
                fs::copy(entry.path(), target, fs::copy_options::recursive);
            else
                fs::create_symlink(entry.path(), target);
        }
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));
        test::write_file(user("display_settings.txt"), "[Video]\nWidth=" + std::to_string(kWindowWidth) +
                                                           "\nHeight=" + std::to_string(kWindowHeight) +
                                                           "\nFullscreen=0\n");
        test::write_file(home() + "/leaks.txt", test::kForeignLeakSuppressions);
        ASSERT_NO_FATAL_FAILURE(save_pilot(pilot_name));
    }

    // Starts the scripted game on the script; its output goes to game.log.
    bool start(const std::string& script, const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", home()},
            {"QUELLARIOSDEMO_DATA", data()},
            {"QUELLARIOS_SCRIPT", script},
            {"QUELLARIOS_SCRIPT_WAIT_SCALE", std::to_string(test::wait_scale)},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"ALSOFT_DRIVERS", "null"},
            {"SDL_VIDEODRIVER", "x11"},
            {"LSAN_OPTIONS", "suppressions=" + home() + "/leaks.txt"}};
        environment.insert(environment.end(), more.begin(), more.end());
        return game.start(QUELLARIOS_SCRIPTED, {"-w"}, environment, log_path());
    }

    std::string log_path() const { return home() + "/game.log"; }
    std::string printed() const { return test::read_file(log_path()); }

private:
    // The pilot through the game's own writer, in a context of this
    // sandbox's directories; the utilities end again with it.
    void save_pilot(const std::string& pilot_name)
    {
        test::ScopedEnv home_variable("HOME", home().c_str());
        test::ScopedEnv data_variable("QUELLARIOSDEMO_DATA", data().c_str());
        ASSERT_TRUE(nxq_init("quellario_mp_play_tests", "quellarios_zare", "quellarios_zare",
                             "QUELLARIOSDEMO_DATA", nullptr));
        {
            vlx::Timer timer;
            vlx::RenderingEnvironment environment;
            vlx::Engine engine("render_methods.txt");
            Context context;
            PilotRecord pilot;
            pilot._name = pilot_name;
            context._pilots.assign(1, pilot);
            context._current_pilot = 0;
            EXPECT_TRUE(context.save_game());
        }
        nxq_shutdown();
        EXPECT_TRUE(test::file_exists(user("Savegames/quellarios.sav")));
    }

    test::TempDir _home;
    test::TempDir _data;

public:
    // Last, so a game still running is killed before its directories go.
    test::GameProcess game;
};

}  // namespace playtest
