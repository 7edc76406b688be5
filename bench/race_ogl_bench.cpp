// One race frame as the player sees it: SKY TOWN at the high level of
// detail, the player's speeder holding thrust in the cockpit view with the
// head-up display, the race's whole loop drawn by the OpenGL device at
// 1024 x 768 on Mesa's software renderer under a private Xvfb, in real time.
//
// Prints, over the steady frames of the race (from 1.5 s after the go):
// milliseconds per frame (the wall time from one frame's start to the
// next's), the OpenGL calls per frame through the device's entry-point
// table, and the heap allocations per frame, with how many frames made
// any. Frames in which the speeder passes a checkpoint make its message
// line; the race loop, the display and the device make none.
#include "glcalls.h"
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "support/testsupport.h"
#include "vexlor/recordingsounddevice.h"       // tests/vexlor
#include "quellario/race/raceinput.h"          // tests/quellario/race
#include "quellario/race/racepits.h"           // tests/quellario/race
#include "quellario/race/scriptedfrontend.h"   // tests/quellario/race

#include "quellario/context.h"
#include "quellario/defaultshaderparameters.h"
#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/musicplayer.h"
#include "quellario/race/race.h"
#include "quellario/soundclip.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <string>

// Mesa and the X library keep state for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb\nleak:libGL\nleak:libGLX\nleak:libglapi\nleak:dri.so\nleak:libgallium\n"
           "leak:libLLVM\n";
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSteadyFrom = 20.0;   // frame time: racing, the countdown signs gone
constexpr int kTimedFrames = 60;
constexpr int kHighLevel = 2;

// The sample data, the engine, the window and its device, the context, the
// input and the track; built once, alive to the end of the process.
struct Pits {
    explicit Pits(const std::string& home) : device(0, home)
    {
        auto block = device.create_parameter_block();
        block->from_string("1024 768 0 libGL.so.1");
        device.set_parameter_block(*block);
        device.set_viewport(0.0f, 0.0f, 1.0f, 1.0f);   // as the loading indicator leaves it for the race
        device.set_default_shader_parameters(&shader_parameters);
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        input.emplace(5, 16, backend);
        window.emplace("Quellarios", 1024, 768);
        test::equip_context(*context, device, sounds, *input, *window, front_end);
        context->_options._level_of_detail = kHighLevel;
        music.emplace();
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = 3;
        front_end.setup.difficulty = 1;
        front_end.pause_frames = 0;
        front_end.pause_answer = 3;   // abort once the figures are taken
        track.emplace("SKY TOWN", nullptr);
    }

    vlx::Timer timer;
    vlx::Engine engine{"render_methods.txt"};   // before the device, which registers with it
    vlx::RenderingEnvironment environment;
    vlx::OGLRenderDevice device;
    DefaultShaderParameters shader_parameters;
    test::RecordingSoundDevice sounds;
    std::optional<Context> context;
    test::RaceInputBackend backend;
    std::optional<InputSystem> input;
    std::optional<GameWindow> window;
    std::optional<MusicPlayer> music;
    test::ScriptedFrontEnd front_end;
    std::optional<Track> track;
};

}  // namespace

int main()
{
    // Mesa's software renderer mallocs and frees a vertex buffer per draw;
    // fixed thresholds keep glibc from growing and trimming the heap top on
    // every draw, as the device benchmark does.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const std::string& home = test::start_private_home("bench-race-ogl");
    build_sample_data(home);
    test::XvfbDisplay display;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!display.ok() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_race_ogl: no display\n");
        return 1;
    }
    Pits* pits = new Pits(home);   // Mesa's state outlives main; so do the pits
    Pits& p = *pits;

    Race race(p.front_end.setup, *p.track, p.front_end, nullptr, nullptr);
    const SpeederResourceDatabase& catalogue = *p.context->_resource_database;
    Speeder speeder(catalogue, 1);
    test::dress_speeder(speeder, catalogue);
    InteractiveSpeederController player(race, speeder, "PLAYER 1", nullptr, *p.input);
    player._attach_state = 3;
    speeder._sound_mode = 2;
    race._controllers.push_back(&player);
    race._speeders.push_back(&speeder);
    p.backend.mouse_mask = 1;   // thrust

    int frames = -1;   // the first steady frame only starts the count
    int allocating_frames = 0;
    long allocations = 0;
    long calls = 0;
    long before = 0;
    Clock::time_point first, last;
    p.front_end.on_frame = [&](Race&) {
        if (frames >= kTimedFrames || !p.context->_frame_time || p.context->_frame_time->time < kSteadyFrom)
            return;
        const Clock::time_point now = Clock::now();
        if (frames < 0) {
            glcount::count_gl_calls();
            first = now;
        } else {
            const long made = test::heap_allocations() - before;
            allocations += made;
            allocating_frames += made != 0 ? 1 : 0;
        }
        last = now;
        ++frames;
        if (frames == 0)
            glcount::gl_calls = 0;
        if (frames == kTimedFrames) {
            calls = glcount::gl_calls;
            p.backend.press(test::key_escape, true);   // the pause menu's abort ends the race
        }
        before = test::heap_allocations();
    };
    const int end = race.run();
    if (frames < kTimedFrames) {
        std::fprintf(stderr, "bench_race_ogl: the race ended (code %d) before %d steady frames\n", end,
                     kTimedFrames);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(last - first).count();
    std::printf("SKY TOWN race frame at 1024 x 768 (high detail, cockpit view with the display): %.2f ms/frame, "
                "%ld OpenGL calls/frame, %.2f heap allocations/frame (%d of %d frames allocated)\n",
                seconds / kTimedFrames * 1e3, calls / kTimedFrames, double(allocations) / kTimedFrames,
                allocating_frames, kTimedFrames);
    return 0;
}
