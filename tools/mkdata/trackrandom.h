#pragma once
// The sample tracks' own number generator (xorshift32): every track seeds
// its own, so no other builder's numbers move when a track changes, and the
// same build writes the same bytes.

#include <cstdint>

class TrackRandom {
public:
    explicit TrackRandom(std::uint32_t seed) : _state(seed == 0 ? 0x9E3779B9u : seed) {}

    std::uint32_t next()
    {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        return _state;
    }

    // Uniform in [low, high).
    float uniform(float low, float high) { return low + (high - low) * float(next() >> 8) / 16777216.0f; }

private:
    std::uint32_t _state;
};
