// The head-up display's per-frame texts: format_speed and format_time into a
// string kept from frame to frame. After the first call neither may touch
// the heap; every operator new is counted and a benchmark that sees one
// fails with an error.

#include "quellario/textformat.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
// Out of line, so the compiler does not pair the inlined free with a new
// expression and warn of a mismatch.
static __attribute__((noinline)) void release(void* block) noexcept { std::free(block); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

void BM_format_speed(benchmark::State& state)
{
    std::string text;
    float speed = 0.0f;
    format_speed(text, 123456.0f, true, false);  // the first call may size the string
    long before = allocations.load();
    for (auto _ : state) {
        format_speed(text, speed, true, state.range(0) != 0);
        benchmark::DoNotOptimize(text.data());
        speed += 37.5f;
    }
    long after = allocations.load();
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
    long before = allocations.load();
    for (auto _ : state) {
        format_time(text, time, ':', true);
        benchmark::DoNotOptimize(text.data());
        time += 0.0167;
    }
    long after = allocations.load();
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
    long before = allocations.load();
    for (auto _ : state) {
        std::string text = format_time(time, '.', true);
        benchmark::DoNotOptimize(text.data());
        time += 0.0167;
    }
    long after = allocations.load();
    state.counters["allocations"] = double(after - before);
    if (after != before)
        state.SkipWithError("format_time allocated");
}
BENCHMARK(BM_format_time_returned);

}  // namespace

BENCHMARK_MAIN();
