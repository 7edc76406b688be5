#include "vexlor/noise.h"

#include "vexlor/random.h"

#include <cmath>

namespace vlx {

namespace {

constexpr int B = 0x100;
constexpr int BM = 0xFF;
constexpr float N = 4096.0f;
constexpr int table_size = B + B + 2;  // the second half repeats the first 258 entries
constexpr int fbm_weight_count = 51;
constexpr double fbm_max_octaves = fbm_weight_count - 1;

// Built by noise_init; fixed by the seed, so every run holds the same values.
struct NoiseTables {
    int p[table_size];
    float g1[table_size];
    float g2[table_size][2];
    float g3[table_size][3];
};

NoiseTables tables;
bool start = true;  // cleared by the first noise1, noise2 or noise3

struct FbmWeights {
    double weight[fbm_weight_count];
    double H = 0.0;
    bool first = true;
};

FbmWeights fbm;

// One lattice coordinate: the two cell indices around v and the offsets from them.
struct Lattice {
    int b0, b1;
    float r0, r1;
};

Lattice setup(float v)
{
    const float t = v + N;
    const float whole = std::trunc(t);
    Lattice l;
    // Cell index = whole mod 256; computed in floating point when whole is
    // beyond int, where a conversion would be undefined.
    if (std::fabs(whole) < 2147483648.0f)
        l.b0 = static_cast<int>(whole) & BM;
    else if (std::isfinite(whole))
        l.b0 = static_cast<int>(whole - 256.0f * std::floor(whole / 256.0f)) & BM;
    else
        l.b0 = 0;
    l.b1 = (l.b0 + 1) & BM;
    l.r0 = t - whole;
    l.r1 = l.r0 - 1.0f;
    return l;
}

float s_curve(float t) { return t * t * (3.0f - 2.0f * t); }
float lerp(float t, float a, float b) { return a + t * (b - a); }

float random_gradient()
{
    return static_cast<float>(vlx::rand() % (B + B) - B) * 0.00390625f;
}

void ensure_started()
{
    if (start) {
        start = false;
        noise_init();
    }
}

}  // namespace

void normalize2(float v[2])
{
    const float sum = v[0] * v[0] + v[1] * v[1];
    if (sum == 0.0f)
        return;
    const float s = 1.0f / std::sqrt(sum);
    v[0] *= s;
    v[1] *= s;
}

void normalize3(float v[3])
{
    const float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (sum == 0.0f)
        return;
    const float s = 1.0f / std::sqrt(sum);
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

void noise_init()
{
    vlx::srand(0);
    // The order of the draws is fixed: g1, g2 x, g2 y, g3 x, g3 y, g3 z per entry.
    for (int i = 0; i < B; ++i) {
        tables.p[i] = i;
        tables.g1[i] = random_gradient();
        for (int j = 0; j < 2; ++j)
            tables.g2[i][j] = random_gradient();
        normalize2(tables.g2[i]);
        for (int j = 0; j < 3; ++j)
            tables.g3[i][j] = random_gradient();
        normalize3(tables.g3[i]);
    }
    for (int i = B - 1; i > 0; --i) {
        const int k = tables.p[i];
        const int j = vlx::rand() % B;
        tables.p[i] = tables.p[j];
        tables.p[j] = k;
    }
    for (int i = 0; i < B + 2; ++i) {
        tables.p[B + i] = tables.p[i];
        tables.g1[B + i] = tables.g1[i];
        for (int j = 0; j < 2; ++j)
            tables.g2[B + i][j] = tables.g2[i][j];
        for (int j = 0; j < 3; ++j)
            tables.g3[B + i][j] = tables.g3[i][j];
    }
}

int noise_permutation(int index)
{
    return tables.p[index & BM];
}

float noise1(float x)
{
    ensure_started();
    const Lattice l = setup(x);
    const float u = l.r0 * tables.g1[tables.p[l.b0]];
    const float v = l.r1 * tables.g1[tables.p[l.b1]];
    return lerp(s_curve(l.r0), u, v);
}

float noise2(float x, float y)
{
    ensure_started();
    const Lattice lx = setup(x);
    const Lattice ly = setup(y);
    const int i = tables.p[lx.b0];
    const int j = tables.p[lx.b1];
    const int b00 = tables.p[i + ly.b0];
    const int b10 = tables.p[j + ly.b0];
    const int b01 = tables.p[i + ly.b1];
    const int b11 = tables.p[j + ly.b1];
    auto at = [](int b, float rx, float ry) { return rx * tables.g2[b][0] + ry * tables.g2[b][1]; };
    const float sx = s_curve(lx.r0);
    const float a = lerp(sx, at(b00, lx.r0, ly.r0), at(b10, lx.r1, ly.r0));
    const float b = lerp(sx, at(b01, lx.r0, ly.r1), at(b11, lx.r1, ly.r1));
    return lerp(s_curve(ly.r0), a, b);
}

float noise3(const Vector3& v)
{
    ensure_started();
    const Lattice lx = setup(v.x);
    const Lattice ly = setup(v.y);
    const Lattice lz = setup(v.z);
    const int i = tables.p[lx.b0];
    const int j = tables.p[lx.b1];
    const int b00 = tables.p[i + ly.b0];
    const int b10 = tables.p[j + ly.b0];
    const int b01 = tables.p[i + ly.b1];
    const int b11 = tables.p[j + ly.b1];
    auto at = [](int b, float rx, float ry, float rz) {
        return rx * tables.g3[b][0] + ry * tables.g3[b][1] + rz * tables.g3[b][2];
    };
    const float sx = s_curve(lx.r0);
    const float sy = s_curve(ly.r0);
    auto layer = [&](int bz, float rz) {
        const float a = lerp(sx, at(b00 + bz, lx.r0, ly.r0, rz), at(b10 + bz, lx.r1, ly.r0, rz));
        const float b = lerp(sx, at(b01 + bz, lx.r0, ly.r1, rz), at(b11 + bz, lx.r1, ly.r1, rz));
        return lerp(sy, a, b);
    };
    const float c = layer(lz.b0, lz.r0);
    const float d = layer(lz.b1, lz.r1);
    return lerp(s_curve(lz.r0), c, d);
}

float noise(const Vector3& v, int dimensions)
{
    switch (dimensions) {
    case 0: return 0.0f;
    case 1: return noise1(v.x);
    case 2: return noise2(v.x, v.y);
    default: return noise3(v);
    }
}

float turbulence(const Vector3& v, float frequency)
{
    // An infinite frequency would never halve below 1.
    if (!std::isfinite(frequency))
        return 0.0f;
    float t = 0.0f;
    for (float f = frequency; f >= 1.0f; f *= 0.5f)
        t += std::fabs(noise3(f * v)) / f;
    return t;
}

float bias(float a, float b)
{
    return std::pow(a, std::log(b) / std::log(0.5f));
}

float gain(float a, float b)
{
    const float p = std::log(1.0f - b) / std::log(0.5f);
    if (a < 0.001f)
        return 0.0f;
    if (a > 0.999f)
        return 1.0f;
    if (a < 0.5f)
        return std::pow(2.0f * a, p) / 2.0f;
    return 1.0f - std::pow(2.0f * (1.0f - a), p) / 2.0f;
}

double fbm1(double x, double H, double lacunarity, double octaves)
{
    if (fbm.first || H != fbm.H) {
        fbm.first = false;
        fbm.H = H;
        // Every weight is filled, so a later call with more octaves and the
        // same H never reads a weight that was not computed.
        double f = 1.0;
        for (int i = 0; i < fbm_weight_count; ++i) {
            fbm.weight[i] = std::pow(f, -H);
            f *= lacunarity;
        }
    }
    if (!(octaves <= fbm_max_octaves))
        octaves = octaves > fbm_max_octaves ? fbm_max_octaves : 0.0;  // too many, or NaN
    // The whole octaves, then a partial term with the next weight.
    const double whole = std::trunc(octaves);
    double value = 0.0;
    int i = 0;
    for (; i < whole; ++i) {
        value += noise1(static_cast<float>(x)) * fbm.weight[i];
        x *= lacunarity;
    }
    const double remainder = octaves - whole;
    if (remainder != 0.0)
        value += remainder * noise1(static_cast<float>(x)) * fbm.weight[i];
    return value;
}

}  // namespace vlx
