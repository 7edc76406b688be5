#include "quellario/base/startupsettings.h"

#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <malloc.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* build_name = "quellarios_zare";
constexpr const char* data_variable = "QUELLARIOSDEMO_DATA";
constexpr const char* log_file_name = "log.txt";

// NetSprocket's start-up sizes for the whole run.
constexpr NMUInt32 standard_message_size = 512;
constexpr NMUInt32 message_buffer_size = 1048576;
constexpr NMUInt32 queue_elements = 40;
constexpr NMUInt32 session_timeout = 0;

// Heap thresholds for the run (see tune_heap_for_rendering).
constexpr int heap_trim_threshold = 256 << 20;
constexpr int heap_mmap_threshold = 32 << 20;

void print_help()
{
    std::cout << "Quellarios: hover-bike racing on a 3D engine of its own.\n"
                 "Published by the Quellarios developers.\n"
                 "Web: see the README that came with the game.\n"
                 "Support: report problems to the Quellarios developers.\n"
                 "\n"
                 "Usage: quellarios [options]\n"
                 "     [-h | --help]         Display this help message\n"
                 "     [-v | --version]      Display the game version\n"
                 "     [-w | --windowed]     Run the game windowed\n"
                 "     [-f | --fullscreen]   Run the game fullscreen\n"
                 "     [-s | --nosound]      Do not access the sound card\n"
                 "     [-g | --withgl] [x]   Use [x] instead of libGL.so.1 for OpenGL\n"
                 "\n"
              << std::flush;
}

void stop(StartupSettings& settings, int status)
{
    settings._keep_running = false;
    settings._exit_status = status;
}

// Walks the options in order; the first that ends the run stops the walk.
void apply_arguments(StartupSettings& settings, int argc, char** argv)
{
    for (int i = 1; i < argc && settings._keep_running; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            stop(settings, StartupSettings::status_ok);
            print_help();
        } else if (argument == "-v" || argument == "--version") {
            stop(settings, StartupSettings::status_ok);
            std::cout << settings._program_name << " version " << settings._version << " on " << settings._platform
                      << std::endl;
        } else if (argument == "-w" || argument == "--windowed") {
            settings._full_screen = false;
        } else if (argument == "-f" || argument == "--fullscreen") {
            settings._full_screen = true;
        } else if (argument == "-s" || argument == "--nosound") {
            settings._sound = false;
        } else if (argument == "--configure") {
            settings._configure = true;
        } else if (argument == "-g" || argument == "--withgl") {
            if (i + 1 >= argc || argv[i + 1][0] == '-') {
                stop(settings, StartupSettings::status_bad_usage);
                std::cerr << "--withgl requires an argument" << std::endl;
            } else {
                settings._gl_library = argv[++i];
            }
        } else {
            stop(settings, StartupSettings::status_bad_usage);
            std::cerr << "Unrecognized command line option: " << argument << std::endl;
        }
    }
}

// Takes the per-user directory's lock; false when the run ends here
// because another copy holds it (help, version and bad usage answer as
// usual). A lock that can't be taken for another reason (a read-only home)
// costs the protection, not the game: it is said on the terminal.
bool lock_user_dir(StartupSettings& settings, int argc, char** argv)
{
    std::string reason;
    switch (nxq_lock_user_dir(user_dir_lock_file, &reason)) {
    case NxqLock::taken:
        return true;
    case NxqLock::in_use:
        apply_arguments(settings, argc, argv);
        if (settings._keep_running) {
            std::fprintf(stderr,
                         "Quellarios: %s is in use by another copy of the game; quit that one first, or start "
                         "this one with a home of its own\n",
                         nxq_user_dir());
            stop(settings, StartupSettings::status_error);
        }
        return false;
    case NxqLock::failed:
        // A folder that could not be made or can't be written has no lock
        // file to take; the next line names that cause, not a missing file.
        if (!nxq_user_dir_problem().empty())
            return true;
        std::fprintf(stderr, "Quellarios: could not lock %s (%s); a second copy of the game with this home would "
                             "not be stopped\n", nxq_user_dir(), reason.c_str());
        return true;
    }
    return true;
}

// A start-up trouble the player must hear of: the terminal, and the log
// where it can be written.
void say(const std::string& line)
{
    vlx::log_stream << line << std::endl;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A per-user folder that can't be written (a read-only home, or one where
// it could not be made) is said at the start, not only at the first save.
void say_what_cant_be_saved()
{
    const std::string problem = nxq_user_dir_problem();
    if (!problem.empty())
        say("Quellarios: nothing will be saved this session: " + problem);
}

// log.txt is written all through the session: a pipe, a device or a
// directory in its place is set aside like the player's other files before
// the first line goes there. Where it can't be, the log goes to the
// terminal (its writer refuses what is no regular file), and that is said.
void keep_log_a_regular_file()
{
    const std::string path = vlx::user_file_path(log_file_name);
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return;
    const std::string what = "Quellarios: " + path + " is " + nxq_irregular_kind(status.st_mode) + ", not a regular file";
    std::string error;
    const std::string kept = vlx::set_aside_user_file(path, &error);
    if (!kept.empty()) {
        say(what + "; kept as " + nxq_aside_name(path, kept) + " and a new log started");
        return;
    }
    std::fprintf(stderr, "%s, and could not be set aside (%s): the log goes to the terminal only\n", what.c_str(),
                 error.c_str());
    vlx::note_log_on_terminal_said();
}

}  // namespace

StartupSettings::StartupSettings() = default;

StartupSettings::~StartupSettings()
{
    release_openplay();
    // The log writes through the per-user directory, which ends with the utilities.
    vlx::log_stream.flush();
    nxq_shutdown();
}

void remove_unfinished_writes()
{
    const std::vector<std::string> names(replaced_user_files.begin(), replaced_user_files.end());
    for (const std::string& removed : nxq_remove_unfinished_writes(names))
        vlx::log_stream << "Quellarios: removed " << removed << ", left by a write that did not finish" << std::endl;
}

bool data_dir_probe(const char* directory)
{
    const std::string base = directory;
    return access((base + "/render_methods.txt").c_str(), R_OK) == 0 && access((base + "/common").c_str(), R_OK) == 0;
}

bool tune_heap_for_rendering()
{
    // Mesa's software renderer mallocs and frees a vertex buffer per draw.
    // With glibc's sliding thresholds such a block either lands at the heap
    // top, which each free trims and the next draw grows again, or gets its
    // own mapping; both cost system calls and page faults many times a
    // frame. Fixed thresholds keep the memory in the heap for reuse; the
    // price is up to the trim threshold of freed memory kept by the process.
    const bool trim = mallopt(M_TRIM_THRESHOLD, heap_trim_threshold) != 0;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, heap_mmap_threshold) != 0;
    return trim && mmap;
}

void name_program(StartupSettings& settings)
{
    nxq_set_name("Quellarios");
    settings._program_name = nxq_name();
    nxq_set_version("1.0.1");
    settings._version = nxq_version();
    nxq_set_platform("i386");
    settings._platform = nxq_platform();
}

int run_reporting_errors(int (*body)(int argc, char** argv), int argc, char** argv)
{
    try {
        return body(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "\nERROR: \nAn unexpected error occurred: \n" << error.what() << "\n\n" << std::flush;
        return StartupSettings::status_error;
    }
}

void parse_command_line(StartupSettings& settings, int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "quellarios";
    if (!nxq_init(program, build_name, build_name, data_variable, data_dir_probe)) {
        // Help and version need no game data: answer them before reporting the missing directory.
        apply_arguments(settings, argc, argv);
        if (settings._keep_running) {
            std::fprintf(stderr, "Error: %s", nxq_error_text());
            stop(settings, StartupSettings::status_error);
        }
        return;
    }

    // Two copies over one home would each write their own view of the
    // roster and the options over the other's: the later start ends here,
    // before it touches anything in the folder.
    if (!lock_user_dir(settings, argc, argv))
        return;

    if (!std::getenv("OPENPLAY_LIB")) {
        const std::string modules = std::string(nxq_data_dir()) + "/netmodules/";
        setenv("OPENPLAY_LIB", modules.c_str(), 1);
    }

    // Nothing of these is checked: a run without networking still plays single races.
    initialize_openplay(nullptr);
    refresh_protocols();
    NSpInitialize(standard_message_size, message_buffer_size, queue_elements, nsp_game_id, session_timeout);

    settings._full_screen = DisplaySettings::get_int("Video", "Fullscreen", 1) != 0;
    apply_arguments(settings, argc, argv);
    // Before anything is logged, and not for help or version.
    if (settings._keep_running) {
        keep_log_a_regular_file();
        say_what_cant_be_saved();
    }
}
