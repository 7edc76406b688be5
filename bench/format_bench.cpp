// The head-up display's per-frame texts: format_speed and format_time into a
// string kept from frame to frame. After the first call neither may touch
// the heap; every operator new is counted and a benchmark that sees one
// fails with an error.

#include "quellario/config/textformat.h"
#include "support/allocationcounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>


namespace {

void BM_format_speed(benchmark::State& state)
{
    std::string text;
    float speed = 0.0f;
    format_speed(text, 123456.0f, true, false);  // the first call may size the string
    long before = test::heap_allocations();
    for (auto _ : state) {
        format_speed(text, speed, true, state.range(0) != 0);
        benchmark::DoNotOptimize(text.data());
        speed += 37.5f;
    }
    long after = test::heap_allocations();
    state.counters["allocations"] = double(after - before);
    if (after != before)
        state.SkipWithError("format_speed allocated after the first call");
}
BENCHMARK(BM_format_speed)->Arg(0)->Arg(1);

void BM_format_time(benchmark::State& state)
{
    std::string text;
    double time = 0.0;
    format_time(text, 35999.99, ':', true);
    long before = test::heap_allocations();
    for (auto _ : state) {
        format_time(text, time, ':', true);
        benchmark::DoNotOptimize(text.data());
        time += 0.0167;
    }
    long after = test::heap_allocations();
    state.counters["allocations"] = double(after - before);
    if (after != before)
        state.SkipWithError("format_time allocated after the first call");
}
BENCHMARK(BM_format_time);

// The returning forms fit the short-string buffer for every race time, so
// they too allocate nothing.
void BM_format_time_returned(benchmark::State& state)
{
    double time = 0.0;
    long before = test::heap_allocations();
    for (auto _ : state) {
        std::string text = format_time(time, '.', true);
        benchmark::DoNotOptimize(text.data());
        time += 0.0167;
    }
    long after = test::heap_allocations();
    state.counters["allocations"] = double(after - before);
    if (after != before)
        state.SkipWithError("format_time allocated");
}
BENCHMARK(BM_format_time_returned);

}  // namespace

BENCHMARK_MAIN();
