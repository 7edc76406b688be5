// One frame of a race: 8 scripted speeders of the sample catalogue's first
// parts on the oval (every controller's
// update, then the collision step), at the middle class with 1/60 s steps.
// The race is long enough that nobody finishes while it is measured.
// Counters: heap allocations per steady frame (frames in which no speeder
// crossed the line: must be 0) and per frame with a lap (lap times and
// messages allocate there), and how many such frames the run saw.
#include "support/allocationcounter.h"
#include "support/privatehome.h"

#include "tools/headlessrace/headlessrace.h"
#include "tools/headlessrace/headlessworld.h"
#include "tools/mkdata/sampledata.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace {

constexpr int kWarmUpFrames = 600;   // past the start, the first bend and the first contacts

std::size_t laps_done(const HeadlessRace& race)
{
    std::size_t laps = 0;
    for (int i = 0; i < race.racer_count(); ++i)
        laps += race.racer(i)._lap_times.size();
    return laps;
}

void BM_RaceFrame(benchmark::State& state)
{
    HeadlessRaceSettings settings;
    settings.laps = 1000;
    build_sample_data(test::start_private_home("race_bench"));
    HeadlessWorld world;
    HeadlessRace race(settings, world.catalogue());
    const RacerParts parts = default_parts(world.catalogue());
    for (int i = 0; i < HeadlessRace::kMaxRacers; ++i)
        race.add_racer(parts, i % 2 == 0 ? SpeederController::player : SpeederController::computer,
                       oval_racing_script);
    for (int i = 0; i < kWarmUpFrames; ++i)
        race.run_frame();

    long steady_frames = 0, steady_allocations = 0, lap_frames = 0, lap_allocations = 0;
    for (auto _ : state) {
        const std::size_t laps = laps_done(race);
        const long before = test::heap_allocations();
        race.run_frame();
        const long allocations = test::heap_allocations() - before;
        if (laps_done(race) == laps) {
            ++steady_frames;
            steady_allocations += allocations;
        } else {
            ++lap_frames;
            lap_allocations += allocations;
        }
    }
    auto per = [](long total, long frames) { return frames ? double(total) / double(frames) : 0.0; };
    state.counters["allocs/steady_frame"] = per(steady_allocations, steady_frames);
    state.counters["allocs/lap_frame"] = per(lap_allocations, lap_frames);
    state.counters["lap_frames"] = double(lap_frames);
    state.counters["retired"] = race.all_retired() ? 1.0 : 0.0;
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
