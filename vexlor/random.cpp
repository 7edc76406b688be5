#include "vexlor/random.h"

#include <cstdint>

namespace vlx {

namespace {

constexpr int degree = 31;      // words of additive feedback
constexpr int separation = 3;   // r[i] = r[i - separation] + r[i - degree]
constexpr int warm_up = 310;    // sums discarded after seeding

// r[i] lives in words[i % degree]; the word about to be replaced holds r[i - 31].
struct Generator {
    std::uint32_t words[degree];
    int next = 0;  // i % degree for the next sum

    void seed(unsigned seed_value)
    {
        // The Park-Miller step r = 16807 r mod (2^31 - 1), split so that no
        // product overflows (Schrage's method).
        // The seed is taken as a signed 32-bit word, as the C library does.
        std::int64_t word = static_cast<std::int32_t>(seed_value == 0 ? 1u : seed_value);
        words[0] = static_cast<std::uint32_t>(word);
        for (int i = 1; i < degree; ++i) {
            const std::int64_t hi = word / 127773;
            const std::int64_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            words[i] = static_cast<std::uint32_t>(word);
        }
        // r[31..33] repeat r[0..2], which the ring already holds in place;
        // the first sum is r[34] in word 34 % 31.
        next = (degree + separation) % degree;
        for (int i = 0; i < warm_up; ++i)
            step();
    }

    std::uint32_t step()
    {
        const int back = (next + degree - separation) % degree;
        words[next] += words[back];
        const std::uint32_t sum = words[next];
        next = (next + 1) % degree;
        return sum;
    }
};

Generator& generator()
{
    static Generator g = [] {
        Generator fresh;
        fresh.seed(1);
        return fresh;
    }();
    return g;
}

}  // namespace

void srand(unsigned seed)
{
    generator().seed(seed);
}

int rand()
{
    return static_cast<int>(generator().step() >> 1);
}

}  // namespace vlx
