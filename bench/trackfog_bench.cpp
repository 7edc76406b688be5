// The per-frame fog of a track: update_fog with four keys over a 40-segment
// lap, the followed speeder's position stepping round the lap (across the
// lap end too). Counter "allocs/call": heap allocations per call, which must
// be 0.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"  // tests/vexlor

#include "quellario/track/trackfog.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kLapSegments = 40;
constexpr float kStep = 0.037f;   // segments per call: every span and the wrap are visited

void BM_UpdateFog(benchmark::State& state)
{
    test::start_private_home("trackfog_bench");
    vlx::Engine engine("");
    vlx::RenderingEnvironment environment;
    test::RecordingRenderDevice device;
    const std::vector<FogKey> keys = {
        {2.0f, 0.0004f, 0x80, 0x90, 0xA0},
        {11.5f, 0.0012f, 0x30, 0x20, 0x10},
        {23.0f, 0.0002f, 0xFF, 0xE0, 0xC0},
        {35.25f, 0.0009f, 0x40, 0x60, 0x80},
    };

    float position = 0.0f;
    long calls = 0;
    const long before = test::heap_allocations();
    for (auto _ : state) {
        update_fog(keys, kLapSegments, device, position);
        benchmark::DoNotOptimize(environment.fog_colour);
        position += kStep;
        if (position >= float(kLapSegments))
            position -= float(kLapSegments);
        ++calls;
    }
    const long allocations = test::heap_allocations() - before;
    state.counters["allocs/call"] = calls ? double(allocations) / double(calls) : 0.0;
}
BENCHMARK(BM_UpdateFog);

}  // namespace

BENCHMARK_MAIN();
