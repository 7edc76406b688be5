// fast_sqrt against std::sqrt over the squared lengths the collision code
// feeds it. Prints both timings and their ratio.

#include "vexlor/fastsqrt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds the 4096 inputs once, on first use, with a linear congruential step in wrapping 32-bit
// arithmetic from a seed of 1. Both benchmarks and the final printout therefore see the same
// values in the same order on every run.
const std::vector<float>& inputs()
{
    static const std::vector<float> values = [] {
        std::vector<float> v(4096);
        std::uint32_t state = 1;
        for (float& x : v) {
            state = state * 1664525u + 1013904223u;
            // The shift keeps the top 24 bits, 0 to 16777215; times 1e-3 that is 0 to 16777.2, and
            // adding 0.01 keeps every input above zero.
            x = 0.01f + static_cast<float>(state >> 8) * 1e-3f;  // 0.01 to about 16800
        }
        return v;
    }();
    return values;
}

void BM_fast_sqrt(benchmark::State& state)
{
    const std::vector<float>& v = inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : v)
            sum += vlx::fast_sqrt(x);
        // Consuming the sum keeps the compiler from dropping the loop as dead code.
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration takes 4096 roots, so the reported items per second count roots, not loops.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}
BENCHMARK(BM_fast_sqrt);

void BM_std_sqrt(benchmark::State& state)
{
    const std::vector<float>& v = inputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : v)
            sum += std::sqrt(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}
BENCHMARK(BM_std_sqrt);

// The console report, plus the time per run of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Only plain iteration runs with at least one iteration are kept, not aggregate rows
            // such as mean or median. A later run of the same name overwrites an earlier one.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // The table is built before any run, so its cost never falls inside the BM_fast_sqrt timing.
    vlx::build_sqrt_table();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto fast = reporter.times.find("BM_fast_sqrt");
    const auto plain = reporter.times.find("BM_std_sqrt");
    // The ratio is printed only if a filter let both benchmarks run. The positive check keeps the
    // division from being by zero.
    if (fast != reporter.times.end() && plain != reporter.times.end() && fast->second > 0) {
        std::printf("fast_sqrt %.1f ns, std::sqrt %.1f ns per %zu roots; std::sqrt / fast_sqrt = %.2f\n",
                    fast->second, plain->second, inputs().size(), plain->second / fast->second);
    }
    benchmark::Shutdown();
    return 0;
}
