#pragma once
// Gradient noise in one, two and three dimensions with its shaping curves
// (bias, gain) and turbulence, and a one-dimensional fractal sum. The tables
// come from the engine generator seeded with 0 (vlx::srand), so every run sees
// the same noise. Process-wide tables, main thread only; no call allocates.

#include "vexlor/vector.h"

namespace vlx {

// Builds the permutation and gradient tables from srand(0) and the numbers
// that follow; leaves the engine generator where the build stopped.
void noise_init();

// p[index & 0xFF] of the permutation table; does not build the tables.
int noise_permutation(int index);

// The first call of noise1, noise2 or noise3 in the process runs noise_init
// (and so reseeds the engine generator with 0) before answering.
float noise1(float x);
float noise2(float x, float y);
float noise3(const Vector3& v);

// 0 for 0 dimensions, noise1(v.x) for 1, noise2(v.x, v.y) for 2, noise3(v) otherwise.
float noise(const Vector3& v, int dimensions);

// Sum of |noise3(f v)| / f for f = frequency, frequency / 2, ... while f >= 1.
// 0 for a frequency below 1 or not finite.
float turbulence(const Vector3& v, float frequency);

// pow(a, ln b / ln 0.5): a curve through (0, 0), (0.5, b) and (1, 1).
float bias(float a, float b);
// Perlin's gain: 0 below a = 0.001, 1 above a = 0.999, symmetric S curve between.
float gain(float a, float b);

// Fractal sum of noise1 over octaves (fractional octaves add a partial
// term) with spectral weights f^-H, f = lacunarity^i. The weights are cached
// and recomputed only when H changes, so a later call with another
// lacunarity but the same H keeps the earlier weights. At most 50 octaves
// are summed.
double fbm1(double x, double H, double lacunarity, double octaves);

// Scale to unit length by 1 / sqrt(sum of squares); a zero vector stays zero.
void normalize2(float v[2]);
void normalize3(float v[3]);

}  // namespace vlx
