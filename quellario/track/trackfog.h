#pragma once
// The fog along a track: keys of colour and density at positions on the
// centre curve, read from the track's "fog.txt" when the track is built, and
// the per-frame blend between the two keys around a curve position that sets
// the rendering environment's fog and the device's clear colour, so that the
// background fades into the fog. Positions are curve parameters of the
// curve's first path (integer part: segment). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace vlx {
class RenderDevice;
}

struct FogKey {
    float position;        // curve parameter
    float density;         // exponential fog density
    std::uint8_t red, green, blue;
};

// Reads "fog.txt" from track_folder ("Tracks\<F>\", relative to the data
// directory), keys in file order; nothing sorts or checks their positions.
// Throws std::runtime_error "Track::Track - Could not find fog.txt" when the
// file is missing, one naming the file for a key count that is negative or
// more than the file could hold, and the configuration reader's errors for a
// damaged file or a missing or mistyped value.
std::vector<FogKey> load_fog_keys(const std::string& track_folder);

// Sets the environment's fog (switch on, colour, density) and the device's
// clear colour for the curve position; lap_segments is the segment count of
// one lap. No keys: nothing changes. One key: its values as they stand (a
// negative density too). Otherwise a blend, not clamped in h, from the last
// key at or before the position to the next (across the lap end after the
// last key); channels are clamped to 0..255 and a negative blended density
// becomes 1e-9. Throws vlx::AssertionException without a
// RenderingEnvironment. Allocates nothing.
void update_fog(const std::vector<FogKey>& keys, int lap_segments, vlx::RenderDevice& device, float position);
