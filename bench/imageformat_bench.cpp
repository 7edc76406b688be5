// Software image conversion throughput: DXT1 and DXT5 decoding and the
// channel-packed conversions the render device asks for when it builds a
// 32-bit texture. Reports MB/s of destination pixels written.

#include "vexlor/pixelformat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t side = 512;

// A fixed seed with a linear congruential step, so every run converts the same bytes; each byte
// takes the state's top eight bits, the least regular ones.
std::vector<std::uint8_t> noise_bytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = std::uint8_t(state >> 24);
    }
    return bytes;
}

void convert_level(benchmark::State& state, std::int32_t from, std::int32_t to)
{
    // The source is sized for its own format and the destination for the target, so the two
    // buffers differ in length whenever the formats do.
    const std::vector<std::uint8_t> source = noise_bytes(vlx::image_bytes(from, side, side));
    std::vector<std::uint8_t> destination(vlx::image_bytes(to, side, side));
    for (auto _ : state) {
        vlx::convert_pixels(source.data(), destination.data(), {from, side, side}, {to, side, side}, side, side);
        // Both calls keep the compiler from dropping the conversion as unused writes.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts destination bytes only: at four bytes a pixel, a 512 x 512 A8R8G8B8 level
    // is 1,048,576 bytes per iteration, whatever the source size.
    state.SetBytesProcessed(state.iterations() * std::int64_t(destination.size()));
}

void BM_decode_dxt1_to_r8g8b8(benchmark::State& state) { convert_level(state, vlx::DXT1, vlx::R8G8B8); }
void BM_decode_dxt5_to_a8r8g8b8(benchmark::State& state) { convert_level(state, vlx::DXT5, vlx::A8R8G8B8); }
void BM_convert_r8g8b8_to_a8r8g8b8(benchmark::State& state) { convert_level(state, vlx::R8G8B8, vlx::A8R8G8B8); }
void BM_convert_r5g6b5_to_r8g8b8(benchmark::State& state) { convert_level(state, vlx::R5G6B5, vlx::R8G8B8); }
void BM_convert_a1r5g5b5_to_a8r8g8b8(benchmark::State& state) { convert_level(state, vlx::A1R5G5B5, vlx::A8R8G8B8); }

BENCHMARK(BM_decode_dxt1_to_r8g8b8);
BENCHMARK(BM_decode_dxt5_to_a8r8g8b8);
BENCHMARK(BM_convert_r8g8b8_to_a8r8g8b8);
BENCHMARK(BM_convert_r5g6b5_to_r8g8b8);
BENCHMARK(BM_convert_a1r5g5b5_to_a8r8g8b8);

}  // namespace

BENCHMARK_MAIN();
