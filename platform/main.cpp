// Program entry: settings, per-user directories, display size, hand-over to
// the configuration program, then the engine and the game, whose run status
// (0, or non-zero after an error) is the process's.

#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "quellario/base/startupsettings.h"
#include "quellario/game.h"
#include "vexlor/debugstream.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* config_program = "quellarios-config";

// The display mode main reads and the game object later turns into the
// render device's parameter block.
struct StartupDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    bool full_screen = true;
};

void make_user_subdirectory(const char* name)
{
    const std::string path = std::string(nxq_user_dir()) + "/" + name;
    if (access((path + "/").c_str(), W_OK) != 0)
        mkdir(path.c_str(), 0700);  // a failure shows later as a file that can't be written
}

void say(const std::string& message)
{
    vlx::log_stream << message << std::endl;
    std::fprintf(stderr, "%s\n", message.c_str());
}

// A display-settings file that holds no usable size goes aside as
// "<name>.damaged" so that quellarios-config, as on a first start, writes a
// new one. The reason goes to the log and the terminal, so the player learns
// why the size is asked for again, whatever the configuration program then
// says. `problem` follows the file's path ("is a directory, ...").
void set_aside_display_settings(const DisplaySettings::Snapshot& stored, const std::string& problem,
                                bool readable)
{
    std::string message = "Quellarios: " + stored.path() + " " + problem;
    if (!stored.players_copy()) {
        message += "; the display size is asked for again";
    } else {
        std::string kept;
        std::string error;
        if (DisplaySettings::set_aside(kept, error))
            message += "; kept as " + kept + " and the display size asked for again";
        else if (readable)
            message += "; it could not be set aside (" + error + ") and quellarios-config will store a new size in it";
        else
            message += "; it could not be set aside (" + error +
                       ") and is left as it is: quellarios-config will not write over it";
    }
    say(message);
}

std::string size_text(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

void try_exec(const std::string& path, const char* argument_zero)
{
    char* const arguments[] = {const_cast<char*>(argument_zero), nullptr};
    execv(path.c_str(), arguments);
}

// Replaces the process with quellarios-config: first from the search path,
// then beside the running executable, then from the data directory. The
// working directory is never tried, not even through a relative entry of the
// search path: a program planted wherever the user stands must not run.
[[noreturn]] void start_configuration_program(const std::string& reason)
{
    say("Quellarios: starting quellarios-config: " + reason);
    std::fflush(nullptr);
    vlx::log_stream.flush();

    const char* search_path = std::getenv("PATH");
    std::string entries = search_path ? search_path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= entries.size()) {
        size_t end = entries.find(':', begin);
        if (end == std::string::npos)
            end = entries.size();
        const std::string entry = entries.substr(begin, end - begin);
        if (!entry.empty() && entry[0] == '/')
            try_exec(entry + "/" + config_program, config_program);
        begin = end + 1;
    }

    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length > 0) {
        std::string directory(executable, static_cast<size_t>(length));
        directory.erase(directory.find_last_of('/') + 1);
        const std::string path = directory + config_program;
        try_exec(path, path.c_str());
    }

    if (nxq_data_dir()) {
        const std::string path = std::string(nxq_data_dir()) + "/" + config_program;
        try_exec(path, path.c_str());
    }
    throw std::runtime_error("Unable to start quellarios-config");
}

int run(int argc, char** argv)
{
    StartupSettings settings;
    name_program(settings);

    parse_command_line(settings, argc, argv);
    if (!settings._keep_running)
        return settings._exit_status;

    make_user_subdirectory("Common");
    make_user_subdirectory("Savegames");
    remove_unfinished_writes();

    StartupDisplayMode mode;
    const DisplaySettings::Snapshot stored = DisplaySettings::Snapshot::read();
    std::string no_size;
    if (stored.state() == DisplaySettings::FileState::damaged) {
        set_aside_display_settings(stored, stored.reason(), false);
        no_size = std::string(DisplaySettings::file_name) + " was damaged";
    } else {
        mode.width = stored.get_int("Video", "Width", 0);
        mode.height = stored.get_int("Video", "Height", 0);
        const std::string problem = DisplaySettings::size_problem(mode.width, mode.height);
        if (mode.width <= 0 || mode.height <= 0) {
            no_size = "no display size stored";
        } else if (!problem.empty()) {
            // Refused before a window opens: such a size fails the same way on every start.
            const std::string size = size_text(mode.width, mode.height);
            set_aside_display_settings(stored, "holds the size " + size + ", which " + problem, true);
            no_size = "the stored size " + size + " can't be used: it " + problem;
        }
    }
    if (settings._configure)
        start_configuration_program("--configure asks for the display size");
    if (!no_size.empty())
        start_configuration_program(no_size);

    mode.full_screen = settings._full_screen;
    if (!DisplaySettings::set_int("Video", "Fullscreen", mode.full_screen ? 1 : 0))
        vlx::log_stream << "Could not store the full-screen choice in display_settings.txt" << std::endl;

    std::string refused;
    try {
        vlx::Timer timer;
        vlx::RenderingEnvironment environment;
        Game game;
        game._display_mode.width = mode.width;
        game._display_mode.height = mode.height;
        game._display_mode.full_screen = mode.full_screen;
        const int status = game.run();
        if (game._display_mode_refused.empty())
            return status;
        refused = game._display_mode_refused;
    } catch (const std::exception& error) {
        // Logged here, while the per-user directory is known: the settings
        // end it on the way out, before the error is printed.
        vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
        vlx::log_stream << "An unexpected error occurred: " << error.what() << std::endl;
        throw;
    }
    // The display would refuse the size on every start: with the game and
    // its window gone, the size is asked for again as when none is stored.
    const std::string size = size_text(mode.width, mode.height);
    set_aside_display_settings(DisplaySettings::Snapshot::read(),
                               "holds the size " + size + ", which the display refused (" + refused + ")", true);
    start_configuration_program("the stored size " + size + " can't be used: the display refused it (" + refused +
                                ")");
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything allocates: a frame on a software renderer would
    // otherwise grow and trim the heap on every draw. Only a tuning: an
    // allocator that refuses it (a sanitizer's) is no error and not worth a
    // line on a player's terminal.
    tune_heap_for_rendering();
    return run_reporting_errors(run, argc, argv);
}
