#pragma once
// What the process learns before the game object exists: its identity, the
// OpenGL library to load and the start-up switches. Created first thing in
// main and destroyed last; its destruction also ends OpenPlay and frees the
// platform utilities' state. Main thread only.

#include "vexlor/singleton.h"

#include <array>
#include <string>

class StartupSettings : public vlx::Singleton<StartupSettings> {
public:
    // Exit statuses of a run that ends before the game starts.
    static constexpr int status_ok = 0;
    static constexpr int status_error = 1;       // no data directory, unexpected error
    static constexpr int status_bad_usage = 2;   // unrecognised option, option without argument

    StartupSettings();
    ~StartupSettings();
    StartupSettings(const StartupSettings&) = delete;
    StartupSettings& operator=(const StartupSettings&) = delete;

    std::string _program_name;
    std::string _version;
    std::string _platform;
    std::string _gl_library = "libGL.so.1";  // found by the dynamic loader
    bool _keep_running = true;   // false: main ends with _exit_status
    bool _full_screen = true;
    bool _sound = true;
    bool _configure = false;     // start the configuration program
    int _exit_status = status_ok;
};

// Gives the platform utilities the program's name, version and platform (the
// crash report shows them) and copies them into the settings.
void name_program(StartupSettings& settings);

// Runs a program's body and answers its status. An exception that reaches
// here is reported on the standard error stream as an unexpected error and
// the status is status_error.
int run_reporting_errors(int (*body)(int argc, char** argv), int argc, char** argv);

// Locates the data and per-user directories, locks the per-user one (see
// user_dir_lock_file), starts NetSprocket for the run, reads the stored
// full-screen choice and applies the command line.
void parse_command_line(StartupSettings& settings, int argc, char** argv);

// The file in the per-user directory a running game holds a lock on, so
// that a second copy with the same home ends (status_error, the folder
// named on the terminal) before it reads or writes anything there; help
// and version still answer. Never removed: an open of it is all a later
// start needs, and the lock goes with the process that held it.
inline constexpr const char* user_dir_lock_file = "quellarios.lock";

// The files the game and quellarios-config replace through a temporary file
// (see nxq_replace_user_file), relative to the per-user directory.
inline constexpr std::array<const char*, 5> replaced_user_files{{
    "display_settings.txt",
    "Common\\Options.txt",
    "Common\\Bindings.txt",
    "Common\\highscores.bin",
    "Savegames\\quellarios.sav",
}};

// Removes the temporary files of writes to those files that were killed
// before their rename, and logs each one removed. Once nxq_init has run.
void remove_unfinished_writes();

// True when the directory holds a readable "render_methods.txt" and "common".
bool data_dir_probe(const char* directory);

// Fixes the C library's heap thresholds for the whole run; called first
// thing in main, before any thread exists. Answers whether both were taken
// (a sanitizer's allocator takes neither).
bool tune_heap_for_rendering();
