// One steady frame of the front end between races, set up as frontendbench.h
// describes: the main screen shown and idle (its fade-in and panel animation
// played out).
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
#include "frontendbench.h"
#include "support/allocationcounter.h"

#include "quellario/menus/mainmenu.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kLoopWarmUp = 3;
constexpr int kLoopFrames = 100;

test::FrontEndBench& bench()
{
    static test::FrontEndBench* instance = [] {   // lives to the end of the process
        auto* b = new test::FrontEndBench("frontend_bench");
        b->start();
        b->expect_screen(MainMenu::id, "not on the main screen");
        return b;
    }();
    return *instance;
}

void BM_FrontEndFrame(benchmark::State& state) { test::measure_steady_frame(state, bench()); }
BENCHMARK(BM_FrontEndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameAllocations(benchmark::State& state) { test::count_steady_frame_allocations(state, bench()); }
BENCHMARK(BM_FrontEndFrameAllocations)->Unit(benchmark::kMicrosecond);

void BM_FrontEndLoop(benchmark::State& state)
{
    test::FrontEndBench& b = bench();
    test::CountingDevice& device = b.device();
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
