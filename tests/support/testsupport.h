#pragma once
// Helpers shared by the test programs: temporary directories, the game's data
// and per-user directories in a sandbox, child processes, a private X server.

#include <string>
#include <utility>
#include <vector>

namespace test {

// A fresh directory, removed with its content on destruction. Every one of a
// test program and of the processes it starts lies in one folder below
// $TMPDIR (or /tmp), which the program removes as it exits, so that what a
// death test's child or a crashed child made goes too.
class TempDir {
public:
    explicit TempDir(const char* tag = "q");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::string _old;
    bool _had_old;
};

// A sandbox for the game: a home directory (HOME) and a data directory
// (QUELLARIOSDEMO_DATA) holding what the data-directory probe asks for.
// The per-user directory is <home>/.nxq/quellarios_zare once the utilities ran.
class GameDirs {
public:
    GameDirs();
    const std::string& home() const { return _home.path(); }
    const std::string& data() const { return _data.path(); }
    std::string user() const { return _home.path() + "/.nxq/quellarios_zare"; }

private:
    TempDir _home{"home"};
    TempDir _data{"data"};
    ScopedEnv _home_env;
    ScopedEnv _data_env;
};

struct ProcessResult {
    bool exited = false;   // ended through exit(); otherwise killed by a signal
    int status = -1;       // exit status when exited
    int signal = 0;        // the signal when killed
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
    std::vector<std::string> unset_env;
    std::string cwd;            // empty: the test's own
    std::string exe;            // empty: argv[0]; otherwise the file to run
    int timeout_seconds = 60;   // killed after this
    // Folders the program sees read-only: bind mounts remounted read-only in
    // a mount namespace of the child's own, so that root (which permission
    // bits don't stop) meets a read-only file system there. A child that
    // can't set them up ends with read_only_failed before it runs, and says
    // why on its standard error.
    std::vector<std::string> read_only;
};
constexpr int read_only_failed = 125;

// Runs a program to its end and collects its output.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs a function in a forked child and reports how it ended (crash tests).
ProcessResult run_in_child(void (*body)(void*), void* context);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content, unsigned mode = 0644);
bool file_exists(const std::string& path);
unsigned file_mode(const std::string& path);  // permission bits, 0 when missing
void make_dirs(const std::string& path);

// A private Xvfb server (1024x768x24) on a display number it picks itself;
// DISPLAY points at it while the object lives. Fails the test when Xvfb can't start.
class XvfbDisplay {
public:
    XvfbDisplay();
    // The same with more Xvfb options (e.g. {"-extension", "GLX"} for a server without OpenGL).
    explicit XvfbDisplay(const std::vector<std::string>& extra_arguments);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return _pid > 0; }
    const std::string& name() const { return _name; }
    // Ends the server now with the signal (SIGTERM: a logout; SIGKILL: a
    // crash) and waits for it; DISPLAY still names it until destruction.
    void end_server(int number);

private:
    int _pid = -1;
    std::string _name;
    std::string _old_display;
    bool _had_display = false;
};

}  // namespace test
