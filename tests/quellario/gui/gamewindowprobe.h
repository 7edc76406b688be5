#pragma once
// The game program seen from outside, for the walk through the front end and
// the start-up benchmark: `quellarios` started as a child process in a
// sandbox, its window found on a private X server by its caption, its
// pixels read back with XGetImage, pointer and keys sent through xdotool
// (XTest), and screenshots written as PNG files for a person to look at.
// Without the test framework, so a benchmark can use it too; the window
// probe's X calls are in gamewindowprobe.cpp, which users compile in.
//
//     GameProcess game;
//     game.start(QUELLARIOS_GAME, {"-w"}, {{"HOME", home}}, home + "/game.log");
//     WindowProbe probe;                       // on $DISPLAY
//     probe.find("Quellarios", 30.0);
//     WindowShot shot;
//     probe.grab(shot);
//     save_png(shot, "main.png");

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace test {

// How much longer waits may take in a sanitizer build, where the game and
// Mesa's software renderer run several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double wait_scale = 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double wait_scale = 4.0;
#else
inline constexpr double wait_scale = 1.0;
#endif
#else
inline constexpr double wait_scale = 1.0;
#endif

using SteadyClock = std::chrono::steady_clock;

inline double seconds_since(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline void sleep_seconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(seconds * 1e6)));
}

struct Rgb {
    int r, g, b;
};

// A colour given as fractions 0..1, as the GUI's colour table holds it.
inline Rgb rgb_of(float r, float g, float b)
{
    return {int(std::lround(r * 255.0f)), int(std::lround(g * 255.0f)), int(std::lround(b * 255.0f))};
}

inline bool colour_near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The window's pixels, rows from the top, three bytes (r, g, b) a pixel.
struct WindowShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb at(int x, int y) const
    {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool empty() const { return rgb.empty(); }
};

// Pixels of the rectangle [x0, x1) x [y0, y1) (clipped to the shot) within
// tolerance of the colour.
inline int count_near(const WindowShot& shot, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x)
            n += colour_near(shot.at(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Writes the shot as an 8-bit RGB PNG. Deflate's stored blocks keep the
// writer free of a compression library; the files are for looking at.
inline bool save_png(const WindowShot& shot, const std::string& path)
{
    auto crc32 = [](const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t n = 0; n < 256; ++n) {
                std::uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        crc = ~crc;
        for (std::size_t i = 0; i < size; ++i)
            crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
        return ~crc;
    };
    auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(v >> shift));
    };
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        put32(file, std::uint32_t(data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put32(file, crc32(file.data() + start, file.size() - start, 0));
    };

    std::vector<std::uint8_t> header;
    put32(header, std::uint32_t(shot.width));
    put32(header, std::uint32_t(shot.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", header);

    // The scan lines, each after its filter byte 0.
    std::vector<std::uint8_t> raw;
    const std::size_t row = std::size_t(shot.width) * 3;
    for (int y = 0; y < shot.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), shot.rgb.begin() + std::ptrdiff_t(row * std::size_t(y)),
                   shot.rgb.begin() + std::ptrdiff_t(row * std::size_t(y + 1)));
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        if (last)
            break;
    }
    put32(z, (b << 16) | a);
    chunk("IDAT", z);
    chunk("IEND", {});

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

// A top-level window of the X server on $DISPLAY, found by its caption.
// X errors (the window gone while it is read) are noted, not fatal. The X
// library's declarations stay in gamewindowprobe.cpp: its macros would
// clash with the test framework's names.
class WindowProbe {
public:
    WindowProbe();
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool connected() const;
    // Closes the connection: before its X server is ended, since Xlib ends
    // the process of a client that meets its server gone.
    void disconnect();
    // A new connection to the server $DISPLAY names now; true when made.
    bool reconnect();

    // Waits up to `seconds` for a mapped top-level window with the caption;
    // true once found.
    bool find(const char* caption, double seconds);

    int width() const { return _width; }
    int height() const { return _height; }

    // The window's pixels; false when it is gone or cannot be read.
    bool grab(WindowShot& shot);

    // The screen position of a window pixel, for the pointer.
    std::pair<int, int> to_root(int x, int y);

    // Gives the window the keyboard focus, as a window manager does when
    // a window is mapped or clicked.
    void focus();

    // Asks the window to close as a window manager's close button does: a
    // WM_PROTOCOLS client message naming WM_DELETE_WINDOW. True when sent.
    bool close();

private:
    struct Connection;
    bool look_for(const char* caption);

    std::unique_ptr<Connection> _connection;
    int _width = 0;
    int _height = 0;
};

// Runs xdotool (pointer moves, clicks, keys through XTest) on $DISPLAY;
// true when it succeeded.
inline bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its own environment additions, its output in a
// file. Killed (by its own id) if still running when the object goes.
class GameProcess {
public:
    GameProcess() = default;
    ~GameProcess() { kill_now(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment, const std::string& output_file)
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::fflush(nullptr);
        _pid = fork();
        if (_pid < 0)
            return false;
        if (_pid == 0) {
            const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                close(out);
            }
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execve(program.c_str(), args.data(), environ);
            _exit(127);
        }
        _status = -1;
        return true;
    }

    // Whether it still runs (reaps it when it has ended).
    bool running()
    {
        if (_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            record(status);
            return false;
        }
        return true;
    }

    // Waits up to `seconds` for the end; the exit status, or -1 when it did
    // not end in time (it then still runs) or died of a signal.
    int wait(double seconds)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        while (running() && seconds_since(start) < seconds)
            sleep_seconds(0.05);
        return _pid > 0 ? -1 : _status;
    }

    void kill_now()
    {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            int status = 0;
            waitpid(_pid, &status, 0);
            record(status);
        }
    }

    // Sends SIGTERM, as a desktop that is left does to its programs; true
    // when it still ran and the signal was sent.
    bool terminate() { return signal_now(SIGTERM); }
    // Sends the signal (SIGHUP: the terminal closed); true when it still ran
    // and the signal was sent.
    bool signal_now(int number) { return _pid > 0 && kill(_pid, number) == 0; }

    int exit_status() const { return _status; }   // -1 while running or after a signal
    int signal() const { return _signal; }

private:
    void record(int status)
    {
        _pid = -1;
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        _signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    pid_t _pid = -1;
    int _status = -1;
    int _signal = 0;
};

}  // namespace test
