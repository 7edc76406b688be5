// The SHOP between races, set up as frontendbench.h describes with one new
// pilot: the shop shown and idle (its entry animation played out).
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
#include "frontendbench.h"

#include "quellario/menus/menuframe.h"
#include "quellario/menus/speederconfigmenu.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

test::FrontEndBench& bench()
{
    static test::FrontEndBench* instance = [] {   // lives to the end of the process
        auto* b = new test::FrontEndBench("shop_bench");
        b->start();
        goto_menu(*b->interface, SpeederConfigMenu::id);
        b->settle();
        b->expect_screen(SpeederConfigMenu::id, "not on the shop");
        return b;
    }();
    return *instance;
}

void BM_ShopFrame(benchmark::State& state) { test::measure_steady_frame(state, bench()); }
BENCHMARK(BM_ShopFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShopFrameAllocations(benchmark::State& state) { test::count_steady_frame_allocations(state, bench()); }
BENCHMARK(BM_ShopFrameAllocations)->Unit(benchmark::kMicrosecond);

void BM_ShopEntry(benchmark::State& state)
{
    test::FrontEndBench& b = bench();
    auto& shop = static_cast<SpeederConfigMenu&>(*b.interface->current_menu());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shop.enter();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        b.settle();
    }
}
// Last: it leaves the shop's animation replayed many times.
BENCHMARK(BM_ShopEntry)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
