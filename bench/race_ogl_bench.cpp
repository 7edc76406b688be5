// One race frame as the player sees it at the start of a single race: SKY
// TOWN at the level of detail a new installation starts with, fog and sky,
// the player's speeder holding thrust in the cockpit view with the head-up
// display and seven computer opponents (PRO) built as the game builds them,
// the race's whole loop drawn by the OpenGL device at 1024 x 768 on Mesa's
// software renderer under a private Xvfb, in real time. The intro is
// skipped as a player skips it (escape pressed and let go).
//
// Prints, over the steady frames of the race (from 1.5 s after the go):
// the median and 95th percentile of the frame time (from one frame's start
// to the next's), the simulation part of the frame (from the work list's
// first controller, the racers, to the frame's first OpenGL call: the
// racers, the camera, the collisions and the scene updates), the OpenGL
// calls per frame through the device's entry-point table, and the heap
// allocations per frame, with how many frames made any. A frame in which a
// racer passes a checkpoint or a lap (its split and message) or an
// opponent changes its state (a new state object) is an event frame; the
// allocations of the others, the steady frames, are printed apart and must
// be 0: the race loop, the display and the device make none. Also prints the
// loading time (track and race preparation, as the loading screen shows)
// and the time from the loading's start to the first race frame, and the
// process's processor time per timed frame (all threads, Mesa's included;
// steadier than the wall time on a shared machine).
//
// Each figure is printed on a line of its own ("name: value unit"), so runs
// before and after a change compare line by line.
//
// --default-heap leaves the C library's heap thresholds as they are instead
// of fixing them as the game does at start-up, to show what that is worth.
// --screenshot PATH times nothing: the clock advances a thirtieth of a
// second per race frame instead of with the wall clock, so every run draws
// the same frames, and the picture at race time 20 s is written to PATH
// (24-bit TGA) to compare the device's output before and after a change.
// Other arguments (a benchmark runner's) are ignored.
#include "glcalls.h"
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "support/testsupport.h"
#include "vexlor/recordingsounddevice.h"       // tests/vexlor
#include "quellario/race/raceinput.h"          // tests/quellario/race
#include "quellario/race/racepits.h"           // tests/quellario/race
#include "quellario/race/scriptedfrontend.h"   // tests/quellario/race

#include "quellario/base/defaultshaderparameters.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/soundclip.h"
#include "quellario/base/startupsettings.h"
#include "quellario/computeropponents.h"
#include "quellario/context/context.h"
#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/random.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// True over the timed frames: a debugger's breakpoint on operator new can
// ask it to find what a frame allocates.
extern "C" {
volatile bool race_ogl_bench_timing = false;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSteadyFrom = 20.0;   // frame time: racing, the countdown signs gone
constexpr int kTimedFrames = 120;
constexpr int kOpponents = 7;
constexpr int kDifficulty = 1;         // PRO

double milliseconds(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; }

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The loading screen's manager; notes when the race's preparation ends it.
class TimedLoading : public vlx::ProgressManager {
public:
    void end() override
    {
        vlx::ProgressManager::end();
        if (!ended)
            ended = Clock::now();
    }
    std::optional<Clock::time_point> ended;
};

class BenchFrontEnd : public test::ScriptedFrontEnd {
public:
    vlx::ProgressManager& loading_manager() override { return timed_loading; }
    TimedLoading timed_loading;
};

// Presses escape on every other pump until the race loop runs: the intro's
// fly-by and grid scene each skip at a release.
class SkippingInput : public test::RaceInputBackend {
public:
    void pump_events() override
    {
        test::RaceInputBackend::pump_events();
        if (skipping)
            press(test::key_escape, pumps % 2 == 1);
    }
    bool skipping = true;
};

// Marks the start of the frame's simulation (first in the work list) and
// has the device's next OpenGL call mark its end.
class SimulationStart : public vlx::Controller {
public:
    void update(const vlx::FrameTime&) override
    {
        started = Clock::now();
        glcount::stamp_next_call = true;
    }
    Clock::time_point started;
};

// The sample data, the engine, the window and its device, the context and
// the input; built once, alive to the end of the process.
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
        context->_options._difficulty = kDifficulty;
        music.emplace();
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = 3;
        front_end.setup.difficulty = kDifficulty;
        front_end.setup.opponents = kOpponents;
        front_end.pause_frames = 0;
        front_end.pause_answer = 3;   // abort once the figures are taken
    }

    vlx::Timer timer;
    vlx::Engine engine{"render_methods.txt"};   // before the device, which registers with it
    vlx::RenderingEnvironment environment;
    vlx::OGLRenderDevice device;
    DefaultShaderParameters shader_parameters;
    test::RecordingSoundDevice sounds;
    std::optional<Context> context;
    SkippingInput backend;
    std::optional<InputSystem> input;
    std::optional<GameWindow> window;
    std::optional<MusicPlayer> music;
    BenchFrontEnd front_end;
};

// What makes a frame allocate by design: a racer's checkpoint or lap
// record and message, an opponent's new state.
struct RaceEvents {
    std::vector<std::size_t> records;
    std::vector<const void*> states;

    void take(Race& race, const std::vector<std::unique_ptr<AISpeederController>>& opponents)
    {
        records.clear();
        states.clear();
        for (SpeederController* racer : race._controllers)
            records.push_back(racer->_checkpoint_times.size() + racer->_lap_times.size() + racer->_messages.size());
        for (const auto& opponent : opponents)
            states.push_back(&opponent->state());
    }
};

// The screenshot mode's clock: a little per reading, so that waits end,
// and a whole frame's step per race frame.
std::int64_t fixed_counter = 0;

int read_fixed_counter(std::int64_t* counter)
{
    fixed_counter += 100;
    *counter = fixed_counter;
    return 0;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char** argv)
{
    bool default_heap = false;
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        default_heap = default_heap || std::strcmp(argv[i], "--default-heap") == 0;
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot = argv[++i];
    }
    if (screenshot != nullptr)
        vlx::set_counter_source(read_fixed_counter);
    if (!default_heap)
        tune_heap_for_rendering();   // as the game's main does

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
    const int level_of_detail = p.context->_options._level_of_detail;

    // As the game plays a race: the track under the loading screen, then the
    // race, the player's speeder and the opponents.
    const Clock::time_point loading_start = Clock::now();
    vlx::ProgressManager& loading = p.front_end.loading_manager();
    loading.begin();
    vlx::ProgressMeter track_meter(&loading, 10.0f);
    vlx::ProgressMeter race_meter(&loading, 90.0f);
    Track track("SKY TOWN", &track_meter);
    const Clock::time_point track_loaded = Clock::now();
    Race race(p.front_end.setup, track, p.front_end, nullptr, &race_meter);
    const SpeederResourceDatabase& catalogue = *p.context->_resource_database;
    Speeder speeder(catalogue, 1);
    test::dress_speeder(speeder, catalogue);
    InteractiveSpeederController player(race, speeder, "PLAYER 1", nullptr, *p.input);
    player._attach_state = InteractiveSpeederController::free_waiting;
    speeder._sound_mode = 2;
    race._controllers.push_back(&player);
    race._speeders.push_back(&speeder);

    race._ready = true;
    vlx::srand(1);
    ComputerOpponents field;
    add_computer_opponents(field, race, track, *p.context, PilotRecord(), kOpponents, kDifficulty);
    const std::vector<std::unique_ptr<AISpeederController>>& opponents = field.drivers;

    SimulationStart simulation;
    std::vector<double> frame_ms;
    std::vector<double> simulation_ms;
    frame_ms.reserve(kTimedFrames);
    simulation_ms.reserve(kTimedFrames);
    std::optional<Clock::time_point> first_race_frame;
    int frames = -1;   // the first steady frame only starts the count
    int allocating_frames = 0;
    long allocations = 0;
    rusage usage_first{}, usage_last{};
    std::vector<glcount::EntryCount> timed_counts;   // per entry point over the timed frames
    int event_frames = 0;
    long steady_allocations = 0;
    RaceEvents events_before, events_now;
    events_before.records.reserve(16);
    events_before.states.reserve(16);
    events_now.records.reserve(16);
    events_now.states.reserve(16);
    long calls = 0;
    long before = 0;
    Clock::time_point last;
    bool shot_taken = false;
    p.front_end.on_frame = [&](Race& r) {
        if (screenshot != nullptr) {
            fixed_counter += 1000000 / 30;
            // The back buffer still holds the frame just presented.
            if (!shot_taken && p.context->_frame_time && p.context->_frame_time->time >= kSteadyFrom) {
                p.device.save_screenshot(screenshot);
                shot_taken = true;
                p.backend.press(test::key_escape, true);
            }
        }
        if (!first_race_frame) {
            first_race_frame = Clock::now();
            p.backend.skipping = false;
            p.backend.press(test::key_escape, false);
            p.backend.mouse_mask = 1;   // thrust
            r._work_list.controllers.insert(r._work_list.controllers.begin(), &simulation);
        }
        if (screenshot != nullptr || frames >= kTimedFrames || !p.context->_frame_time || p.context->_frame_time->time < kSteadyFrom)
            return;
        const Clock::time_point now = Clock::now();
        if (frames < 0) {
            glcount::count_gl_calls();
        } else {
            const long made = test::heap_allocations() - before;
            allocations += made;
            allocating_frames += made != 0 ? 1 : 0;
            events_now.take(r, opponents);
            const bool event = events_now.records != events_before.records || events_now.states != events_before.states;
            event_frames += event ? 1 : 0;
            steady_allocations += event ? 0 : made;
            frame_ms.push_back(milliseconds(now - last));
            simulation_ms.push_back(milliseconds(glcount::stamped - simulation.started));
        }
        last = now;
        ++frames;
        if (frames == 0) {
            getrusage(RUSAGE_SELF, &usage_first);
            glcount::gl_calls = 0;
            for (glcount::EntryCount* entry : glcount::entry_counts)
                entry->calls = 0;
        }
        race_ogl_bench_timing = frames >= 0 && frames < kTimedFrames;
        if (frames == kTimedFrames) {
            calls = glcount::gl_calls;
            getrusage(RUSAGE_SELF, &usage_last);
            for (const glcount::EntryCount* entry : glcount::entry_counts)
                timed_counts.push_back(*entry);
            p.backend.press(test::key_escape, true);   // the pause menu's abort ends the race
        }
        events_before.take(r, opponents);
        before = test::heap_allocations();
    };
    const int end = race.run();
    if (screenshot != nullptr) {
        if (!shot_taken) {
            std::fprintf(stderr, "bench_race_ogl: the race ended (code %d) before the screenshot\n", end);
            return 1;
        }
        std::printf("screenshot at race time %.1f s: %s\n", kSteadyFrom, screenshot);
        return 0;
    }
    if (frames < kTimedFrames) {
        std::fprintf(stderr, "bench_race_ogl: the race ended (code %d) before %d steady frames\n", end,
                     kTimedFrames);
        return 1;
    }
    const Clock::time_point loaded = p.front_end.timed_loading.ended.value_or(loading_start);
    std::printf("SKY TOWN race frame at 1024 x 768, 8 racers (the player and %d opponents), level of detail %d, "
                "fog, sky, cockpit view with the display; heap thresholds %s\n",
                kOpponents, level_of_detail, default_heap ? "the C library's" : "fixed as the game's");
    std::printf("  frame median: %.2f ms\n", percentile(frame_ms, 0.5));
    std::printf("  frame p95: %.2f ms\n", percentile(frame_ms, 0.95));
    std::printf("  simulation median: %.3f ms\n", percentile(simulation_ms, 0.5));
    std::printf("  simulation p95: %.3f ms\n", percentile(simulation_ms, 0.95));
    std::printf("  OpenGL calls per frame: %ld\n", calls / kTimedFrames);
    std::printf("  heap allocations in steady frames: %ld (in %d steady frames)\n", steady_allocations,
                kTimedFrames - event_frames);
    std::printf("  heap allocations per frame: %.2f (%d of %d frames allocated; %d event frames)\n",
                double(allocations) / kTimedFrames, allocating_frames, kTimedFrames, event_frames);
    std::printf("  processor time user: %.2f ms per frame\n",
                (milliseconds(usage_last.ru_utime) - milliseconds(usage_first.ru_utime)) / kTimedFrames);
    std::printf("  processor time system: %.2f ms per frame\n",
                (milliseconds(usage_last.ru_stime) - milliseconds(usage_first.ru_stime)) / kTimedFrames);
    std::sort(timed_counts.begin(), timed_counts.end(),
              [](const glcount::EntryCount& a, const glcount::EntryCount& b) { return a.calls > b.calls; });
    std::printf("  OpenGL calls/frame by entry point:");
    for (std::size_t i = 0; i < timed_counts.size() && timed_counts[i].calls >= kTimedFrames; ++i)
        std::printf(" %s %ld", timed_counts[i].name, timed_counts[i].calls / kTimedFrames);
    std::printf("\n");
    std::printf("  loading: %.0f ms (track %.0f ms)\n", milliseconds(loaded - loading_start),
                milliseconds(track_loaded - loading_start));
    std::printf("  loading start to the first race frame: %.0f ms (intro skipped)\n",
                milliseconds(*first_race_frame - loading_start));
    return 0;
}
