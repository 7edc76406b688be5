#pragma once
// The tutorial's driver: replays a recorded run instead of steering. Each
// frame it finds the two recorded samples around the replay time, blends
// their position and orientation, copies the engine values of the latest
// sample read (thrust, heat, booster, cooler, events) into the base and
// moves the speeder model itself. The base's per-frame step never runs, so
// no laps, zones or heat of its own, only the expiry of its messages (the
// tutorial's texts); the collision step still calls the base's prepare_step
// and collide, whose effects the next frame overwrites.
//
// Lifetime: one race start. The archive belongs to the caller and outlives
// the controller; the controller only reads and seeks it. Main thread only.
// A steady frame allocates nothing.
//
// File (no header): samples of 108 bytes, little-endian 32-bit values:
//     time (float, seconds of frame time), position (3 floats, cm),
//     orientation (16 floats, rows 0 to 2 the axes, row 3 (0, 0, 0, 1)),
//     thrust, speed (cm/s), event flags (uint32), booster load time left,
//     heat, cooler time left, booster fuel (floats).
// Bytes after the last whole sample are never read.

#include "quellario/speeder/speedercontroller.h"

#include <cstdint>
#include <limits>
#include <string>

namespace vlx {
class Archive;
}

class GhostSpeederController : public SpeederController {
public:
    static constexpr std::uint32_t sample_size = 108;
    // The loop length until the first rewind: the replay time is the frame
    // time itself.
    static constexpr float no_loop = std::numeric_limits<float>::max();

    // Checks the whole recording, then reads its first sample. A file of
    // fewer than two whole samples, a value that is not finite, times that
    // do not strictly increase or a last time of 0 or less throw
    // std::runtime_error naming the archive, so that every replay ends its
    // search and nothing is taken modulo 0. The speeder starts attached.
    GhostSpeederController(SpeederRace& race, SpeederModel& speeder, std::string name, vlx::Archive& archive);

    void update(const vlx::FrameTime& frame) override;
    // A replay has nothing to settle.
    void finish() override {}
    int kind() const override { return ghost; }

    vlx::Archive& _archive;             // not owned
    std::int32_t _sample_count = 0;
    std::int32_t _samples_read = 0;     // across rewinds
    float _loop_length = no_loop;
    float _from_time = 0.0f;            // keyframes A (from) and B (to)
    float _to_time = 0.0f;
    SpeederState _from_state;           // position and orientation only
    SpeederState _to_state;
    float _from_speed = 0.0f;
    float _to_speed = 0.0f;

private:
    // Reads the next sample into keyframe B and the base's engine values.
    void read_sample();
    bool last_sample_read() const { return _samples_read % _sample_count == 0; }
    // Back to the first sample once the replay passed the last one.
    void rewind();
    void play_recorded_events();
};
