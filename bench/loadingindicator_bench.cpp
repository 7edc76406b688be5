// One redraw of the race-loading indicator at full progress (the picture and
// all 60 wedges): begin, one meter reporting 1.0, which makes the manager
// draw and present a frame, end. Timed on the recording device, which also
// snapshots every atom for tests. Counted on a device that only counts the
// atoms queued, so that "allocations" is the indicator's own work per redraw,
// which must be 0 once the first redraw has been made.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"  // tests/vexlor

#include "quellario/gui/loadingindicator.h"

#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/engine.h"
#include "vexlor/progress.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// The recording device without its per-atom snapshots and its list of
// clears: queued atoms are only counted.
class CountingDevice : public test::RecordingRenderDevice {
public:
    void render(vlx::RenderAtom*) override { ++atoms; }
    void render_indexed(vlx::RenderAtom*) override { ++atoms; }
    void clear(std::uint32_t) override {}

    long atoms = 0;
};

vlx::Engine& engine()
{
    static vlx::Engine* instance = [] {
        test::start_private_home("bench-loadingindicator");
        auto* e = new vlx::Engine("");
        std::string text = "Text { Method { d3dff_transform shader White } }\n"
                           "Gouraud { Method { d3dff_transform shader White } }\n";
        vlx::Archive methods("methods", new vlx::ResourceDataStore(text.data(), std::uint32_t(text.size())), 0,
                             std::uint32_t(text.size()), false);
        e->render_methods.parse(methods);
        return e;
    }();
    return *instance;
}

// One loading that draws exactly one frame of the whole indicator.
void redraw(LoadingIndicatorManager& manager)
{
    manager.begin();
    {
        vlx::ProgressMeter meter(&manager, 1.0f);
        meter.set(1.0f);
    }
    manager.end();
}

void BM_OneIndicatorRedraw(benchmark::State& state)
{
    engine();
    test::RecordingRenderDevice device;
    LoadingIndicatorManager manager(&device, nullptr);
    for (auto _ : state) {
        redraw(manager);
        state.PauseTiming();
        device.forget_drawn();
        state.ResumeTiming();
    }
    state.counters["presents"] = benchmark::Counter(double(device.shown_frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneIndicatorRedraw)->Unit(benchmark::kMicrosecond);

void BM_OneIndicatorRedrawAllocations(benchmark::State& state)
{
    engine();
    CountingDevice device;
    LoadingIndicatorManager manager(&device, nullptr);
    redraw(manager);   // the first: the meter list and the device's lists grow once
    device.forget_drawn();
    const long atoms_before = device.atoms;
    long counted = 0;
    for (auto _ : state) {
        const long before = test::heap_allocations();
        redraw(manager);
        counted += test::heap_allocations() - before;
    }
    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
    state.counters["atoms"] =
        benchmark::Counter(double(device.atoms - atoms_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneIndicatorRedrawAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
