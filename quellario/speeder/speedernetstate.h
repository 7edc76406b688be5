#pragma once
// A speeder's state as it travels to the other ends of a network race: the
// racer's pose and progress in the words the wire carries, and the report one
// controller sends (MP_SpeederState carries it). The layouts are binding:
// see networkmessages.h for the envelope around them.

#include <cstdint>

namespace vlx {
class Archive;
}

// One speeder's state: 14 words, 56 bytes on the wire, written word by word.
struct SpeederNetState {
    static constexpr std::uint32_t WIRE_SIZE = 56;

    std::uint32_t reserved = 0;        // word 0: always sent as 0, never read
    std::uint32_t events = 0;          // the sending driver's state flags; receivers ignore them
    float position[3] = {};            // cm
    float orientation[4] = {};         // quaternion x, y, z, w
    float velocity[3] = {};            // cm/s
    std::int32_t turn_count = 0;       // track point's turn count: falls as the racer advances
    float curve_parameter = 0.0f;      // track point's progress distance

    // Little-endian words through the archive's checked reads and writes;
    // a short archive throws its std::range_error.
    void load(vlx::Archive& archive);
    void save(vlx::Archive& archive) const;
};

// What a racer reports of itself, sent to 0 at most every 0.025 s of race
// time.
struct SpeederStateReport {
    std::uint8_t has_previous = 0;
    SpeederNetState previous;
    SpeederNetState current;
    std::int32_t player_id = 0;
    std::int32_t ai_index = 0;
    float time_step = 0.0f;            // s from previous to current
    float time_stamp = 0.0f;           // s of race time at the send
};
