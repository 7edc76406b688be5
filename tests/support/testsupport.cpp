/*
 * Implements the shared test helpers: temporary directories, scoped environment variables, the
 * game sandbox, child processes with captured output, file helpers and a private Xvfb server.
 * Every TempDir is made below one run folder per test program, whose name passes to started
 * processes through an environment variable, so the process that made it can remove whatever they
 * left. run_process and run_in_child both fork with standard output and error on pipes and hand
 * off to wait_and_collect, which drains both and reaps the child. XvfbDisplay forks Xvfb, reads
 * the display number it reports on a pipe, and points DISPLAY at it until destruction.
 */
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to execve, so the child runs with the environment as its own setenv and unsetenv calls
// left it.
extern char** environ;

namespace test {

namespace fs = std::filesystem;

namespace {

// Names the folder of the test program's run to the processes it starts.
constexpr const char* kRunFolderVariable = "QUELLARIOS_TEST_RUN_FOLDER";

std::string made_run_folder;
// Stays 0 in a process that inherited the folder, and differs from getpid() in a forked child, so
// only the creating process deletes.
pid_t run_folder_owner = 0;

void remove_run_folder()
{
    // A death test's child made by fork runs the exit handlers too: only
    // the process that made the folder removes it.
    if (getpid() != run_folder_owner)
        return;
    std::error_code ignored;
    fs::remove_all(made_run_folder, ignored);
}

// The folder every TempDir of one test program is made in, with those of
// the processes it starts (they inherit its name). A death test's child
// runs the test again from its set-up and ends by a signal or _exit, and a
// program started to crash ends so too, so no destructor removes what they
// made: the program that made the folder removes it whole as it exits.
const std::string& run_folder()
{
    // Computed once per process; a started program finds the variable set and reuses its parent's
    // folder instead of making one.
    static const std::string folder = [] {
        const char* inherited = std::getenv(kRunFolderVariable);
        std::error_code error;
        // A name whose folder is gone is ignored and a fresh folder is made.
        if (inherited && *inherited && fs::is_directory(inherited, error))
            return std::string(inherited);
        const char* base = std::getenv("TMPDIR");
        // With TMPDIR unset this is "/tmp/quellarios-run-XXXXXX"; mkdtemp replaces the six X's in
        // place.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quellarios-run-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("TempDir: mkdtemp failed: " + std::string(std::strerror(errno)));
        made_run_folder = pattern;
        run_folder_owner = getpid();
        // Set so that every process started from here inherits the folder's name.
        setenv(kRunFolderVariable, pattern.c_str(), 1);
        std::atexit(remove_run_folder);
        return pattern;
    }();
    return folder;
}

}  // namespace

TempDir::TempDir(const char* tag)
{
    // For tag "home" this gives <run folder>/quellarios-home-XXXXXX.
    std::string pattern = run_folder() + "/quellarios-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so it gets a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("TempDir: mkdtemp failed: " + std::string(std::strerror(errno)));
    _path = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Gives the owner full access to the directory itself again, in case a test removed it, so
    // remove_all can enter it; errors are ignored so the destructor never throws.
    fs::permissions(_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : _name(name)
{
    // Copied before setenv, since the pointer getenv returns may not survive a later change to the
    // variable.
    const char* old = std::getenv(name);
    _had_old = old != nullptr;
    if (old)
        _old = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (_had_old)
        setenv(_name.c_str(), _old.c_str(), 1);
    else
        unsetenv(_name.c_str());
}

// Members are built in declaration order, so both TempDirs exist before the ScopedEnvs read their
// paths.
GameDirs::GameDirs()
    : _home_env("HOME", _home.path().c_str()), _data_env("QUELLARIOSDEMO_DATA", _data.path().c_str())
{
    write_file(_data / "render_methods.txt", "");
    make_dirs(_data / "common");
}

namespace {

ProcessResult wait_and_collect(pid_t pid, int out_fd, int err_fd, int timeout_seconds)
{
    ProcessResult result;
    // Read both pipes until they close, so a chatty child never blocks on a full pipe.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // One deadline for the whole collection, not for each poll.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int open_pipes = 2;
    while (open_pipes > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // On timeout the child is killed; the waitpid below reaps it and reports SIGKILL.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll just loops again; any other poll error stops reading.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(out_fd);
    close(err_fd);
    int status = 0;
    // Retried while interrupted by a signal.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A status that is neither leaves the defaults: exited false, status -1, signal 0.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace

// In a forked child, before its exec: the folders read-only for it alone.
static void make_read_only(const std::vector<std::string>& folders)
{
    // Uses write and _exit rather than stdio and exit, so the parent's copied buffers and exit
    // handlers never run in the child.
    const auto fail = [](const std::string& what) {
        const std::string line = "run_process: could not make the folders read-only: " + what + " (" +
                                 std::strerror(errno) + ")\n";
        (void)!write(2, line.data(), line.size());
        _exit(read_only_failed);
    };
    // A private mount namespace, so the mounts below are seen by this child and what it starts.
    if (unshare(CLONE_NEWNS) != 0)
        fail("unshare(CLONE_NEWNS)");
    // Nothing done here may reach the test's own mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("mount --make-rprivate /");
    for (const std::string& folder : folders) {
        // A bind mount cannot be made read-only in the same call, hence the bind and then a
        // read-only remount.
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            fail("mount --bind " + folder);
        if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            fail("mount -o remount,bind,ro " + folder);
    }
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("run_process: pipe failed");

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // With no exe and an empty argv, at(0) throws std::out_of_range before any fork.
    const std::string& exe = options.exe.empty() ? argv.at(0) : options.exe;

    // Flushed so buffered output is not written a second time by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("run_process: fork failed");
    if (pid == 0) {
        // Closing all four pipe ends leaves only descriptors 1 and 2 on the pipes, so the parent
        // sees end of file once the child ends.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        // set_env is applied before unset_env, so a name in both ends up unset.
        for (const auto& [name, value] : options.set_env)
            setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : options.unset_env)
            unsetenv(name.c_str());
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        if (!options.read_only.empty())
            make_read_only(options.read_only);
        execve(exe.c_str(), args.data(), environ);
        _exit(127);
    }
    // The parent drops its write ends; otherwise its reads would never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    return wait_and_collect(pid, out_pipe[0], err_pipe[0], options.timeout_seconds);
}

ProcessResult run_in_child(void (*body)(void*), void* context)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("run_in_child: pipe failed");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("run_in_child: fork failed");
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // A crash in body shows as a signal; a normal return flushes and ends with _exit(0),
        // skipping exit handlers and destructors. The timeout here is always 60 seconds.
        body(context);
        std::fflush(nullptr);
        _exit(0);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    return wait_and_collect(pid, out_pipe[0], err_pipe[0], 60);
}

std::string read_file(const std::string& path)
{
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content, unsigned mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("write_file: cannot open " + path);
        out << content;
    }
    chmod(path.c_str(), mode);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

unsigned file_mode(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // Keeps permission, setuid, setgid and sticky bits: a mode of 0100644 gives 0644.
    return st.st_mode & 07777;
}

void make_dirs(const std::string& path)
{
    fs::create_directories(path);
}

XvfbDisplay::XvfbDisplay() : XvfbDisplay(std::vector<std::string>{}) {}

XvfbDisplay::XvfbDisplay(const std::vector<std::string>& extra_arguments)
{
    const char* old = std::getenv("DISPLAY");
    _had_display = old != nullptr;
    if (old)
        _old_display = old;

    // Without a pipe the object stays not ok() and no failure is added.
    int ready[2];
    if (pipe(ready) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        // Inherited pipes (a death test's, say) would stay open while the
        // server outlives the process that started it.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1])
                close(fd);
        std::string fd_text = std::to_string(ready[1]);
        // -displayfd lets Xvfb choose a free display number and write it to that descriptor.
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1024x768x24",
                                              "-nolisten", "tcp", "-noreset"};
        arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With the parent's write end closed, the read returns 0 if Xvfb exits without writing.
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        ADD_FAILURE() << "XvfbDisplay: fork failed";
        return;
    }
    // Xvfb writes its display number to the descriptor once it accepts clients.
    std::string number;
    pollfd fd = {ready[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Read a byte at a time until a newline or 30 seconds: "99\n" gives the name ":99".
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&fd, 1, 500) > 0) {
            char c;
            if (read(ready[0], &c, 1) != 1)
                break;
            number += c;
        }
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "XvfbDisplay: Xvfb did not start (is the xvfb package installed?)";
        return;
    }
    number.pop_back();
    _pid = pid;
    _name = ":" + number;
    setenv("DISPLAY", _name.c_str(), 1);
}

void XvfbDisplay::end_server(int number)
{
    // Does nothing once the server has ended, so the destructor after an explicit end only
    // restores DISPLAY.
    if (_pid > 0) {
        kill(_pid, number);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }
}

XvfbDisplay::~XvfbDisplay()
{
    end_server(SIGTERM);
    if (_had_display)
        setenv("DISPLAY", _old_display.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace test
