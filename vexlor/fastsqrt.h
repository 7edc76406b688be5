#pragma once
// Square root by table for the inner loops of the collision system and the
// vertex programs: one subtraction, one shift, one addition, two masks and one
// table read. The table keeps the 15 highest mantissa bits of the input, so
// the result is within about 2^-16 of the true root, relative.

#include <cstdint>
#include <cstring>

namespace vlx {

constexpr std::uint32_t sqrt_table_size = 65536;

// 23-bit float mantissas: entry i < 32768 is that of sqrt(1 + i / 32768),
// entry 32768 + i that of sqrt(2 (1 + i / 32768)). Filled by
// build_sqrt_table; read-only afterwards.
extern std::uint32_t sqrt_table[sqrt_table_size];

// Fills sqrt_table. The Engine calls it once at start-up, before any user
// runs; calling it again rebuilds the same table.
void build_sqrt_table();

// sqrt(x) for a positive normal float x, by table. Zero, negative, denormal,
// infinite and NaN inputs give a meaningless (but harmless) value: callers
// pass positive squared lengths only.
inline float fast_sqrt(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    const std::uint32_t t = ((b - 0x3F800000u) >> 1) + 0x3F800000u;
    // The index's top bit is the parity of the input's exponent.
    const std::uint32_t r = (t & 0x7F800000u) | sqrt_table[(t >> 7) & 0xFFFFu];
    float result;
    std::memcpy(&result, &r, sizeof result);
    return result;
}

}  // namespace vlx
