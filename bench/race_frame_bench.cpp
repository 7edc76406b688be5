// One steady frame of the race's own loop: SKY TOWN at PRO with the
// player's speeder holding thrust, 1.5 s past the go, the head-up display
// drawn, on the recording render device, with the real context over the
// sample data.
//
// BM_RaceFrame: the time from the start of one race frame to the start of
// the next, in µs: the network step, the clocks, the input, the buttons, the
// fog, every controller and the display, the collision step, the overlay,
// the fader, the track's portal and zones, the render passes and the
// present. Global operator new is replaced to count allocations; the counter
// "allocations" is the number the frames made, on average, and
// "allocating_frames" how many frames made any. The race loop itself makes
// none; the few frames that allocate are the speeder's: a checkpoint's
// message line, and its list of wall contacts while it first grows. The
// recording device's own work (its snapshot of every drawn atom) is neither
// timed nor counted.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"          // tests/vexlor
#include "vexlor/recordingsounddevice.h"     // tests/vexlor
#include "quellario/race/raceinput.h"     // tests/quellario/race
#include "quellario/race/racepits.h"      // tests/quellario/race
#include "quellario/race/scriptedfrontend.h" // tests/quellario/race

#include "quellario/base/musicplayer.h"
#include "quellario/base/soundclip.h"
#include "quellario/context/context.h"
#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kSteadyFrom = 20.0;   // frame time: racing, the countdown signs gone

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::int64_t counter = 0;   // microseconds on the engine counter

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

// The recording device: a present moves the engine on by one frame; the
// device's own snapshots are kept out of the figures.
class FrameDevice : public test::RecordingRenderDevice {
public:
    void end_scene() override { own([this] { RecordingRenderDevice::end_scene(); }); }
    std::int32_t present() override
    {
        std::int32_t result = 0;
        own([&] {
            seconds += kFrameSeconds;
            counter = std::llround(seconds * 1e6);
            forget_drawn();
            result = RecordingRenderDevice::present();
        });
        return result;
    }

    template <class Work>
    void own(Work work)
    {
        const Clock::time_point start = Clock::now();
        const long before = test::heap_allocations();
        work();
        own_allocations += test::heap_allocations() - before;
        own_seconds += seconds_since(start);
    }

    double seconds = 0.0;
    double own_seconds = 0.0;
    long own_allocations = 0;
};

// The sample data in a private home, the engine, the devices, the context,
// the input and the window; built once.
class Pits {
public:
    Pits()
    {
        build_sample_data(test::start_private_home("race_frame_bench"));
        vlx::set_counter_source(read_counter);
        timer.emplace();
        engine.emplace("render_methods.txt");
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<std::uint16_t>(i * 257);
            environment.gamma_red[i] = environment.gamma_green[i] = environment.gamma_blue[i] = level;
        }
        device.emplace();
        SoundClip::set_sound_device(&sounds);
        context.emplace();
        input.emplace(5, 16, backend);
        window.emplace("Quellarios", 640, 480);
        test::equip_context(*context, *device, sounds, *input, *window, front_end);
        music.emplace();
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = 3;
        front_end.setup.difficulty = 1;
        front_end.pause_frames = 0;
        front_end.pause_answer = 3;   // abort once the figures are taken
        track.emplace("SKY TOWN", nullptr);
    }

    std::optional<vlx::Timer> timer;
    std::optional<vlx::Engine> engine;   // before the device, which registers with it
    vlx::RenderingEnvironment environment;
    test::RecordingSoundDevice sounds;
    std::optional<FrameDevice> device;
    std::optional<Context> context;
    test::RaceInputBackend backend;
    std::optional<InputSystem> input;
    std::optional<GameWindow> window;
    std::optional<MusicPlayer> music;
    test::ScriptedFrontEnd front_end;
    std::optional<Track> track;
};

Pits& pits()
{
    static Pits* instance = new Pits;   // lives to the end of the process
    return *instance;
}

void BM_RaceFrame(benchmark::State& state)
{
    Pits& p = pits();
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

    bool timing = false;
    bool done = false;
    Clock::time_point start;
    long before = 0;
    long counted = 0;
    long allocating_frames = 0;
    p.front_end.on_frame = [&](Race&) {
        if (done || !p.context->_frame_time || p.context->_frame_time->time < kSteadyFrom)
            return;
        if (timing) {
            const long made = test::heap_allocations() - before - p.device->own_allocations;
            counted += made;
            allocating_frames += made != 0 ? 1 : 0;
            state.SetIterationTime(seconds_since(start) - p.device->own_seconds);
        }
        if (state.KeepRunning()) {
            timing = true;
            p.device->own_seconds = 0.0;
            p.device->own_allocations = 0;
            start = Clock::now();
            before = test::heap_allocations();
        } else {
            done = true;
            p.backend.press(test::key_escape, true);   // the pause menu's abort ends the race
        }
    };
    race.run();
    p.backend.press(test::key_escape, false);
    p.backend.mouse_mask = 0;
    p.front_end.on_frame = nullptr;
    if (!done)
        state.SkipWithError("the race ended before the figures were taken");

    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
    state.counters["allocating_frames"] = double(allocating_frames);
}
BENCHMARK(BM_RaceFrame)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
