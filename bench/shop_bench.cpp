// The SHOP between races: the real Interface over the sample data with one
// new pilot, the shop shown and idle (its entry animation played out), on a
// recording render device that only counts the atoms queued, with SDL's
// dummy video driver, silent sound and headless time (every present is one
// frame of 1/60 s).
//
// BM_ShopFrame: Interface::update and Interface::render of one steady shop
// frame (the shop's layout, the GUI with its fourteen bars and lists, the
// model and the preview speeder), in µs; the timer step and the present are
// outside the figure.
// BM_ShopFrameAllocations: the heap allocations those two make per frame
// ("allocations", on average; target 0) and the atoms queued.
// BM_ShopEntry: one SpeederConfigMenu::enter with the sample catalogue (the
// ranges, the fitted set, the lists, the captions, the bars and the preview
// speeder's four parts installed afresh), in µs; the frames that play the
// entry's animation out afterwards are outside the figure.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "quellario/headlessgame.h"   // tests/quellario

#include "quellario/context.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/menus/menuframe.h"
#include "quellario/menus/speederconfigmenu.h"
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
constexpr double kSettleSeconds = 20.0;   // a screen's entry takes about one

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
// and the front end on the shop; built once, kept to the end.
class ShopBench {
public:
    ShopBench()
    {
        build_sample_data(test::start_private_home("shop_bench"));
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        use_headless_time();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(640, 480, 0, SDL_SWSURFACE)) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            std::abort();
        }
        game = std::make_unique<BenchGame>(input);
        // One new pilot: without one the main screen sends the player on.
        std::vector<PilotRecord>& pilots = game->context()._pilots;
        if (pilots.empty()) {
            pilots.resize(1);
            pilots[0]._name = "TESTER";
        }
        game->init();
        game->create_input();
        interface = std::make_unique<Interface>(*game->context()._window);
        interface->prepare_run();
        settle();
        goto_menu(*interface, SpeederConfigMenu::id);
        settle();
        if (interface->current_id() != SpeederConfigMenu::id) {
            std::fprintf(stderr, "not on the shop\n");
            std::abort();
        }
    }

    bool settled() const
    {
        const InterfaceAnimation* running = interface->running_animation();
        return interface->transition_idle() && !(running && running->is_running()) &&
               !interface->pending_animation();
    }

    // Frames until the switch machine and the animations are idle.
    void settle()
    {
        for (double t = 0.0; t == 0.0 || !settled(); t += kFrameSeconds) {
            if (t > kSettleSeconds) {
                std::fprintf(stderr, "the front end never settled\n");
                std::abort();
            }
            step();
        }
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

    SpeederConfigMenu& shop() { return static_cast<SpeederConfigMenu&>(*interface->current_menu()); }
    CountingDevice& device() { return game->counting_device(); }

    vlx::RenderingEnvironment environment;
    test::FakeInputBackend input;
    std::unique_ptr<BenchGame> game;
    std::unique_ptr<Interface> interface;
};

ShopBench& bench()
{
    static ShopBench* instance = new ShopBench;   // lives to the end of the process
    return *instance;
}

void BM_ShopFrame(benchmark::State& state)
{
    ShopBench& b = bench();
    for (auto _ : state) {
        b.begin_frame();
        const auto start = std::chrono::steady_clock::now();
        b.work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        b.end_frame();
    }
}
BENCHMARK(BM_ShopFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShopFrameAllocations(benchmark::State& state)
{
    ShopBench& b = bench();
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
BENCHMARK(BM_ShopFrameAllocations)->Unit(benchmark::kMicrosecond);

void BM_ShopEntry(benchmark::State& state)
{
    ShopBench& b = bench();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b.shop().enter();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        b.settle();
    }
}
// Last: it leaves the shop's animation replayed many times.
BENCHMARK(BM_ShopEntry)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
