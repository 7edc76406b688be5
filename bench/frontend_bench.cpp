// One steady frame of the front end between races: the real Interface over
// the sample data, the main screen shown and idle (its fade-in and panel
// animation played out), on a recording render device that only counts the
// atoms queued, with SDL's dummy video driver, silent sound and headless
// time (every present is one frame of 1/60 s).
//
// BM_FrontEndFrame: Interface::update and Interface::render of one frame,
// in µs; the timer step and the present are outside the figure. Outside
// the modal loop the front end leaves the backdrop undrawn, so these two
// show the screens, the GUI and the model's other objects.
// BM_FrontEndFrameAllocations: the heap allocations those two make per
// frame ("allocations", on average; target 0) and the atoms queued.
// BM_FrontEndLoop: frames of the real modal loop, Interface::run, backdrop
// included: events, timer, music, update, render and present, measured
// from one present to the next. Each iteration runs kLoopFrames frames
// after kLoopWarmUp unmeasured ones (the loop starts the menu music) and
// reports the time of one frame; "allocations" and "atoms" are per frame.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "quellario/headlessgame.h"   // tests/quellario

#include "quellario/context.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/menus/mainmenu.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kSettleSeconds = 20.0;   // the main screen's entry takes about one
constexpr int kLoopWarmUp = 3;
constexpr int kLoopFrames = 100;

// The recording device without its per-atom snapshots and its list of
// clears: what the front end queues is only counted.
class CountingDevice : public test::SteppingDevice {
public:
    CountingDevice() : SteppingDevice(kFrameSeconds, LONG_MAX) {}
    void render(vlx::RenderAtom*) override { ++atoms; }
    void render_indexed(vlx::RenderAtom*) override { ++atoms; }
    void clear(std::uint32_t) override {}

    long atoms = 0;
};

class BenchGame : public test::HeadlessGame {
public:
    explicit BenchGame(test::FakeInputBackend& backend) : HeadlessGame(backend, kFrameSeconds) {}

    bool init() override
    {
        HeadlessGame::init();
        _render_device = std::make_unique<CountingDevice>();
        _context._render_device = _render_device.get();
        return true;
    }

    CountingDevice& counting_device() { return static_cast<CountingDevice&>(*_render_device); }
};

// The sample data in a private home, SDL's dummy window, the game's devices
// and the front end on its main screen; built once, kept to the end.
class FrontEndBench {
public:
    FrontEndBench()
    {
        build_sample_data(test::start_private_home("frontend_bench"));
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        use_headless_time();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(640, 480, 0, SDL_SWSURFACE)) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            std::abort();
        }
        game = std::make_unique<BenchGame>(input);
        // One pilot: without one the main screen sends the player on.
        std::vector<PilotRecord>& pilots = game->context()._pilots;
        if (pilots.empty()) {
            pilots.resize(1);
            pilots[0]._name = "TESTER";
        }
        game->init();
        game->create_input();
        interface = std::make_unique<Interface>(*game->context()._window);
        interface->prepare_run();
        for (double t = 0.0; !settled(); t += kFrameSeconds) {
            if (t > kSettleSeconds) {
                std::fprintf(stderr, "the main screen never settled\n");
                std::abort();
            }
            step();
        }
        if (interface->current_id() != MainMenu::id) {
            std::fprintf(stderr, "not on the main screen\n");
            std::abort();
        }
    }

    bool settled() const
    {
        const InterfaceAnimation* running = interface->running_animation();
        return interface->transition_idle() && !(running && running->is_running()) &&
               !interface->pending_animation();
    }

    void begin_frame() { vlx::Timer::instance().update(); }
    void work()
    {
        interface->update(false);
        interface->render(device(), false);
    }
    void end_frame() { device().present(); }
    void step()
    {
        begin_frame();
        work();
        end_frame();
    }

    CountingDevice& device() { return game->counting_device(); }

    vlx::RenderingEnvironment environment;
    test::FakeInputBackend input;
    std::unique_ptr<BenchGame> game;
    std::unique_ptr<Interface> interface;
};

FrontEndBench& bench()
{
    static FrontEndBench* instance = new FrontEndBench;   // lives to the end of the process
    return *instance;
}

void BM_FrontEndFrame(benchmark::State& state)
{
    FrontEndBench& b = bench();
    for (auto _ : state) {
        b.begin_frame();
        const auto start = std::chrono::steady_clock::now();
        b.work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        b.end_frame();
    }
}
BENCHMARK(BM_FrontEndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameAllocations(benchmark::State& state)
{
    FrontEndBench& b = bench();
    long allocations = 0;
    long allocating_frames = 0;
    const long atoms_before = b.device().atoms;
    for (auto _ : state) {
        b.begin_frame();
        const long before = test::heap_allocations();
        b.work();
        const long made = test::heap_allocations() - before;
        b.end_frame();
        allocations += made;
        allocating_frames += made > 0 ? 1 : 0;
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocating_frames"] = double(allocating_frames);
    state.counters["atoms"] =
        benchmark::Counter(double(b.device().atoms - atoms_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrontEndFrameAllocations)->Unit(benchmark::kMicrosecond);

void BM_FrontEndLoop(benchmark::State& state)
{
    FrontEndBench& b = bench();
    CountingDevice& device = b.device();
    using Clock = std::chrono::steady_clock;
    int frame = 0;
    Clock::time_point last;
    long last_allocations = 0;
    double seconds = 0.0;
    long allocations = 0;
    long frames = 0;
    device.on_present = [&] {
        const Clock::time_point now = Clock::now();
        const long allocated = test::heap_allocations();
        if (frame > kLoopWarmUp) {
            seconds += std::chrono::duration<double>(now - last).count();
            allocations += allocated - last_allocations;
            ++frames;
        }
        last = now;
        last_allocations = allocated;
        if (++frame == kLoopWarmUp + 1 + kLoopFrames)
            b.interface->end_run(0);
    };
    const long atoms_before = device.atoms;
    for (auto _ : state) {
        frame = 0;
        const double seconds_before = seconds;
        b.interface->run(device);
        state.SetIterationTime((seconds - seconds_before) / kLoopFrames);
    }
    device.on_present = nullptr;
    // Frames of every run, the unmeasured ones too, for the atoms.
    const double all_frames = double(state.iterations()) * (kLoopWarmUp + 2 + kLoopFrames);
    state.counters["allocations"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["atoms"] = double(device.atoms - atoms_before) / all_frames;
}
// Last: it leaves the front end after a run of its loop.
BENCHMARK(BM_FrontEndLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
