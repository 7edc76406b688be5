// quellarios_scripted: the game with a play script (playscript.h) as its
// player, built only with the tests. The start-up is the game's own
// (settings, per-user directories, the stored display size, the data
// directory from QUELLARIOSDEMO_DATA), except that the configuration program
// is never started: a missing display size is an error here. Two settings
// of the networking layer come from the environment, so that a test can run
// a host and a client on one machine:
//
//     QUELLARIOS_SCRIPT     the script, unless "--script <file>" names it
//     QUELLARIOS_NET_PORT   the port every host binds and every join uses;
//                           games then listen on 127.0.0.1 only
//     QUELLARIOS_SCRIPT_WAIT_SCALE   a factor for every bound (slow builds)
//
// The status is the game's, or 1 when a step failed or was left undone; a
// failed step prints "SCRIPT FAILED at line ...". The timings go to
// <script>.timings.

#include "netsprocket/netlayerhooks.h"
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "quellario/base/startupsettings.h"
#include "scriptdriver.h"
#include "scriptedgame.h"
#include "vexlor/debugstream.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void make_user_subdirectory(const char* name)
{
    const std::string path = std::string(nxq_user_dir()) + "/" + name;
    if (access((path + "/").c_str(), W_OK) != 0)
        mkdir(path.c_str(), 0700);
}

// The loopback address and the port, when the environment names one.
void use_test_port()
{
    const char* text = std::getenv("QUELLARIOS_NET_PORT");
    if (!text || !*text)
        return;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 0 || port > 65535)
        throw std::runtime_error(std::string("QUELLARIOS_NET_PORT is not a port: ") + text);
    netlayer::Options options = netlayer::options();
    options.bind_address = "127.0.0.1";
    options.port = int(port);
    netlayer::set_options(options);
}

int run(int argc, char** argv)
{
    // "--script <file>" is the scripted build's own; the rest is the game's.
    std::string script_path;
    if (const char* variable = std::getenv("QUELLARIOS_SCRIPT"))
        script_path = variable;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
            script_path = argv[++i];
        else
            arguments.push_back(argv[i]);
    }
    if (script_path.empty())
        throw std::runtime_error("no play script: name one with --script or QUELLARIOS_SCRIPT");
    script_path = std::filesystem::absolute(script_path).string();
    std::vector<ScriptStep> steps = load_play_script(script_path);
    double wait_scale = 1.0;
    if (const char* scale = std::getenv("QUELLARIOS_SCRIPT_WAIT_SCALE"))
        wait_scale = std::max(1.0, std::strtod(scale, nullptr));

    StartupSettings settings;
    name_program(settings);

    parse_command_line(settings, int(arguments.size()), arguments.data());
    if (!settings._keep_running)
        return settings._exit_status;

    make_user_subdirectory("Common");
    make_user_subdirectory("Savegames");
    use_test_port();

    Game::DisplayMode mode;
    mode.width = DisplaySettings::get_int("Video", "Width", 0);
    mode.height = DisplaySettings::get_int("Video", "Height", 0);
    if (mode.width <= 0 || mode.height <= 0)
        throw std::runtime_error("no display size in display_settings.txt (the scripted game asks no one)");
    mode.full_screen = settings._full_screen;
    DisplaySettings::set_int("Video", "Fullscreen", mode.full_screen ? 1 : 0);

    const std::string directory = std::filesystem::path(script_path).parent_path().string();
    ScriptDriver driver(std::move(steps), directory, script_path + ".timings", wait_scale);
    ScriptedInputBackend input(driver);
    int status = 0;
    {
        vlx::Timer timer;
        vlx::RenderingEnvironment environment;
        ScriptedGame game(driver, input);
        game._display_mode = mode;
        status = game.run_script();
    }
    return driver.finish(status);
}

}  // namespace

int main(int argc, char** argv)
{
    return run_reporting_errors(run, argc, argv);
}
