// Closest-point search on a long closed path: the full search, whose first
// pass grows with the path, against the tracking search, whose cost is fixed.

#include "vexlor/bezier.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A closed wavy loop of `segments` segments, handles from neighbouring joints.
vlx::BezierPath long_loop(int segments)
{
    const float radius = 5.0f * float(segments);
    auto joint = [&](int i) {
        const float a = 6.2831853f * float((i % segments + segments) % segments) / float(segments);
        const float r = radius * (1.0f + 0.1f * std::sin(7.0f * a));
        return vlx::Vector3{r * std::cos(a), 4.0f * std::sin(3.0f * a), r * std::sin(a)};
    };
    vlx::BezierPath path;
    for (int i = 0; i < segments; ++i) {
        path.points.push_back(joint(i));
        path.points.push_back(joint(i) + (joint(i + 1) - joint(i - 1)) * (1.0f / 6.0f));
        path.points.push_back(joint(i + 1) - (joint(i + 2) - joint(i)) * (1.0f / 6.0f));
    }
    path.points.push_back(path.points.front());
    path.measure();
    return path;
}

// Query points a little off the path, moving along it as a speeder would.
vlx::Vector3 query(const vlx::BezierPath& path, float u)
{
    return path.position(u) + vlx::Vector3{1.5f, 0.5f, -1.0f};
}

void full_search(benchmark::State& state)
{
    const vlx::BezierPath path = long_loop(int(state.range(0)));
    const float m = float(path.segment_count());
    float u = 0.0f;
    for (auto _ : state) {
        float dist_sq = 0.0f;
        float param = 0.0f;
        path.find_closest(query(path, u), &dist_sq, nullptr, nullptr, &param);
        benchmark::DoNotOptimize(param);
        u = std::fmod(u + 0.05f, m);
    }
    state.counters["points"] = double(path.points.size());
}

void tracking_search(benchmark::State& state)
{
    const vlx::BezierPath path = long_loop(int(state.range(0)));
    const float m = float(path.segment_count());
    vlx::SearchResult tracked;
    float u = 0.0f;
    path.find_closest_near(query(path, u), 1, tracked, tracked);
    for (auto _ : state) {
        u = std::fmod(u + 0.05f, m);
        path.find_closest_near(query(path, u), 0, tracked, tracked);
        benchmark::DoNotOptimize(tracked.param);
    }
    state.counters["points"] = double(path.points.size());
}

}  // namespace

BENCHMARK(full_search)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(tracking_search)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK_MAIN();
