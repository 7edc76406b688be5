#pragma once
// The engine's one pseudo-random generator. Every use of rand/srand in the
// engine and the game goes through it, so tests and replays are
// deterministic and no subsystem re-seeds another's numbers behind its back.
//
// Algorithm (fixed; sequences are part of the behaviour): the additive
// feedback generator r[i] = r[i - 3] + r[i - 31] (mod 2^32) over 34 seed
// words r[0] = seed (0 taken as 1), r[i] = 16807 r[i - 1] mod (2^31 - 1) for
// i in 1..30, r[31..33] = r[0..2]; the first 310 sums are discarded and each
// further one is answered shifted right by one bit. These are the same
// numbers the GNU C library's rand gives for the same seed.
//
// One process-wide state without a lock: main thread only.

#include <cstdlib>

namespace vlx {

// The largest value rand answers: the C library's RAND_MAX.
constexpr int random_max = 2147483647;
static_assert(RAND_MAX == random_max, "the engine generator spans the C library's rand range");

// Restarts the sequence. Before the first call the generator runs as after srand(1).
void srand(unsigned seed);

// The next number of the sequence, 0 to random_max.
int rand();

}  // namespace vlx
