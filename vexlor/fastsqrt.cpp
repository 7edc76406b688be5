#include "vexlor/fastsqrt.h"

#include <cmath>

namespace vlx {

std::uint32_t sqrt_table[sqrt_table_size];

namespace {

std::uint32_t mantissa(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x007FFFFFu;
}

}  // namespace

void build_sqrt_table()
{
    constexpr std::uint32_t half = sqrt_table_size / 2;
    for (std::uint32_t i = 0; i < half; ++i) {
        // 1 + i / 32768 is exact in a float; its root rounds once.
        const float x = 1.0f + static_cast<float>(i) / static_cast<float>(half);
        sqrt_table[i] = mantissa(std::sqrt(x));
        sqrt_table[half + i] = mantissa(std::sqrt(2.0f * x));
    }
}

}  // namespace vlx
