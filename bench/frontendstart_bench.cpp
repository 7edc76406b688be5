// Start-up as the player waits for it: `quellarios` started windowed
// (640 x 480, and 1024 x 768) on a private Xvfb with Mesa's software OpenGL and silent
// sound, over the sample data and a home with one saved pilot, timed from
// the fork to the first frame on which the window shows the main menu: the
// texts of its TUTORIAL and QUIT buttons in the normal colour at the places
// the interface layout table gives (the screen has faded in and its panel
// has come to rest). The window's pixels are polled with XGetImage.
//
// Each repetition is one start (the game is then killed); the time is the
// start to the menu at rest. Counters, in seconds, for the stages before:
// "window" until the window is mapped, "first_picture" until its first
// frame that is not black (the interface model's backdrop); after it the
// main screen's panel slides in and its texts fade in.
// Target: at most 1.5 s to the menu.
#include "quellario/gui/gamewindowprobe.h"   // tests/quellario/gui
#include "support/privatehome.h"
#include "support/savedpilot.h"
#include "support/testsupport.h"

#include "tools/mkdata/interfacelayout.h"
#include "tools/mkdata/sampledata.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kGiveUpSeconds = 60.0;

struct Sandbox {
    std::string home;
    std::unique_ptr<test::XvfbDisplay> display;
};

// The sample data, one saved pilot and an X server; once. The X server
// ends with the program, when the static object goes.
Sandbox& sandbox()
{
    static Sandbox box = [] {
        Sandbox b;
        b.home = test::start_private_home("frontendstart_bench");
        build_sample_data(b.home);
        const std::string user = b.home + "/.nxq/quellarios_zare";
        test::make_dirs(user + "/Savegames");
        test::make_dirs(user + "/Common");
        if (!test::save_one_new_pilot()) {
            std::fprintf(stderr, "could not save the pilot\n");
            std::abort();
        }
        b.display = std::make_unique<test::XvfbDisplay>();
        if (!b.display->ok()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::abort();
        }
        return b;
    }();
    return box;
}

// The window size the game reads at its start.
void store_display_size(const Sandbox& box, int width, int height)
{
    test::write_file(box.home + "/.nxq/quellarios_zare/display_settings.txt",
                     "[Video]\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
                         "\nFullscreen=0\n");
}

// Whether the text of the row stands at its place in the normal colour.
bool text_shown(const test::WindowShot& shot, const char* anchor)
{
    const auto pixel_x = [&](float x) { return int((x + 1.0f) * 0.5f * float(shot.width)); };
    const auto pixel_y = [&](float y) { return int((y / 0.75f + 1.0f) * 0.5f * float(shot.height)); };
    const interface_layout::AnchorPlace* place = interface_layout::find("GT", anchor);
    const float size = place->text_size;
    const test::Rgb normal = test::rgb_of(0.0f, 0.702f, 0.612f);
    return test::count_near(shot, pixel_x(place->x), pixel_y(place->y - size), pixel_x(place->x + 1.6f * size),
                            pixel_y(place->y), normal, 12) >= 12;
}

bool black(const test::WindowShot& shot)
{
    return std::all_of(shot.rgb.begin(), shot.rgb.end(), [](std::uint8_t v) { return v < 8; });
}

void BM_StartToMainMenu(benchmark::State& state)
{
    Sandbox& box = sandbox();
    store_display_size(box, int(state.range(0)), int(state.range(1)));
    double window_sum = 0.0;
    double first_picture_sum = 0.0;
    int starts = 0;
    for (auto _ : state) {
        test::WindowProbe probe;
        test::GameProcess game;
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        game.start(QUELLARIOS_GAME, {"-w"},
                   {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"ALSOFT_DRIVERS", "null"}, {"SDL_VIDEODRIVER", "x11"}},
                   box.home + "/game.log");
        if (!probe.find("Quellarios", kGiveUpSeconds)) {
            state.SkipWithError("no game window");
            break;
        }
        const double window = test::seconds_since(start);
        double first_picture = -1.0;
        double menu = -1.0;
        test::WindowShot shot;
        while (test::seconds_since(start) < kGiveUpSeconds && game.running()) {
            if (!probe.grab(shot))
                continue;
            const double now = test::seconds_since(start);
            if (first_picture < 0.0 && !black(shot))
                first_picture = now;
            if (text_shown(shot, "TUTORIAL") && text_shown(shot, "QUIT")) {
                menu = now;
                break;
            }
        }
        game.kill_now();
        if (menu < 0.0) {
            state.SkipWithError(("the main menu did not show; see " + box.home + "/game.log").c_str());
            break;
        }
        state.SetIterationTime(menu);
        window_sum += window;
        first_picture_sum += first_picture;
        ++starts;
    }
    if (starts > 0) {
        state.counters["window"] = window_sum / starts;
        state.counters["first_picture"] = first_picture_sum / starts;
    }
}
BENCHMARK(BM_StartToMainMenu)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace

BENCHMARK_MAIN();
