/*
 * Builds a headless game and its front end, then breaks each front-end frame into three parts for
 * the benchmarks. The constructor sets up sample data in a private home, a dummy SDL video driver
 * on a 640x480 software surface, a pilot and the Interface, in that order. start prepares the run
 * and steps frames until no transition or animation is pending. A frame is begin_frame (timer
 * update), then work (Interface update and render to the CountingDevice), then end_frame
 * (present). This split lets measure_steady_frame time only work, and lets
 * count_steady_frame_allocations count only the allocations work makes.
 */
#include "frontendbench.h"

#include "support/allocationcounter.h"
#include "support/privatehome.h"

#include "quellario/context/context.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/menus/screens.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace test {

namespace {

// settle adds kFrontEndFrameSeconds for each step and aborts once the total passes this.
constexpr double kSettleSeconds = 20.0;   // a screen's entry takes about one

}  // namespace

// Swaps in a CountingDevice after the base init and points the context at it, so every render and
// present goes through the counting device.
bool BenchGame::init()
{
    HeadlessGame::init();
    _render_device = std::make_unique<CountingDevice>();
    _context._render_device = _render_device.get();
    return true;
}

void abort_bench(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

FrontEndBench::FrontEndBench(const char* home)
{
    build_sample_data(start_private_home(home));
    // Set before SDL_InitSubSystem reads it, so no real window is opened.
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
    interface = std::make_unique<Interface>(*game->context()._window, build_screens);
}

void FrontEndBench::start()
{
    interface->prepare_run();
    settle();
}

void FrontEndBench::settle()
{
    // The loop always runs at least one step, even when the front end is already settled, and the
    // time limit is checked before each step.
    double t = 0.0;
    do {
        if (t > kSettleSeconds)
            abort_bench("the front end never settled");
        step();
        t += kFrontEndFrameSeconds;
    } while (!settled());
}

bool FrontEndBench::settled() const
{
    const InterfaceAnimation* running = interface->running_animation();
    return interface->transition_idle() && !(running && running->is_running()) && !interface->pending_animation();
}

void FrontEndBench::expect_screen(MenuId id, const char* what) const
{
    if (interface->current_id() != id)
        abort_bench(what);
}

void FrontEndBench::begin_frame() { vlx::Timer::instance().update(); }

void FrontEndBench::work()
{
    interface->update(false);
    interface->render(device(), false);
}

void FrontEndBench::end_frame() { device().present(); }

void FrontEndBench::step()
{
    begin_frame();
    work();
    end_frame();
}

void measure_steady_frame(benchmark::State& state, FrontEndBench& bench)
{
    for (auto _ : state) {
        bench.begin_frame();
        const auto start = std::chrono::steady_clock::now();
        bench.work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bench.end_frame();
    }
}

void count_steady_frame_allocations(benchmark::State& state, FrontEndBench& bench)
{
    long allocations = 0;
    long allocating_frames = 0;
    const long atoms_before = bench.device().atoms;
    for (auto _ : state) {
        bench.begin_frame();
        const long before = heap_allocations();
        bench.work();
        const long made = heap_allocations() - before;
        bench.end_frame();
        allocations += made;
        // Counts the frames with any allocation at all, beside the average per frame.
        allocating_frames += made > 0 ? 1 : 0;
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocating_frames"] = double(allocating_frames);
    state.counters["atoms"] =
        benchmark::Counter(double(bench.device().atoms - atoms_before), benchmark::Counter::kAvgIterations);
}

}  // namespace test
