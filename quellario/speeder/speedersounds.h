#pragma once
// What a speeder sounds like. The local player's speeder plays 17 plain
// clips of "Speeders\Shared\": a two-layer engine whose pitch follows a
// six-gear model, a sonic boom and wind above the top gear, gear changes,
// booster, cooler, attach, roll, bumps, impacts and the explosion. Every
// other speeder is heard only through its two positional engine sounds.
// The options ("Audio Options.Engine Sound", "Audio Options.Silence") are
// read from the SpeederContext at each call. Main thread only.

#include "quellario/base/soundclip.h"
#include "vexlor/archivelocator.h"

#include <array>
#include <cstdint>

class SpeederResourceDatabase;

namespace vlx {
class SoundObject3D;
}

class SpeederSounds {
public:
    enum Clip {
        clip_engine_1,    // "speed_2.wav", looped, pitch by gear
        clip_engine_2,    // "speed_3.wav", looped, pitch by speed
        clip_attach,
        clip_cooler,
        clip_booster,
        clip_gear_up,
        clip_gear_down,
        clip_sonic_boom,
        clip_wind,        // looped in gear 6
        clip_roll,        // looped
        clip_explosion,
        clip_bump_1,      // three bumps: contact with another speeder
        clip_bump_2,
        clip_bump_3,
        clip_impact_1,    // three impacts: an obstacle
        clip_impact_2,
        clip_impact_3,
        clip_count
    };
    static constexpr std::uint8_t top_gear = 6;

    // The database is not used. The two positional engine sounds are the
    // speeder's, which outlives the set. A local set loads its clips now,
    // which needs SoundClip's sound device.
    SpeederSounds(const SpeederResourceDatabase& database, vlx::SoundObject3D* speed_sound_1,
                  vlx::SoundObject3D* speed_sound_2, int local);
    // The same; for users without a catalogue (the set needs nothing of it).
    SpeederSounds(vlx::SoundObject3D* speed_sound_1, vlx::SoundObject3D* speed_sound_2, int local);
    SpeederSounds(const SpeederSounds&) = delete;
    SpeederSounds& operator=(const SpeederSounds&) = delete;

    void start();
    void stop();
    // throttle: thrust over the block's thrust; speed in cm/s.
    void update_engine_sound(float throttle, float speed);
    // Moves the gear by speed (cm/s), with the shift sounds, and answers the
    // fraction within the new gear: 0 in gear 0, 1 in the top gear, 0 for a
    // positional set (whose gear never moves).
    float update_gear(float speed);
    void set_roll(float roll) { _roll = roll; }

    void play_booster();
    void stop_booster();
    void play_attach();
    void play_detach();
    void play_cooler();
    void play_speeder_impact();
    void play_obstacle_impact();
    // "explosion.wav" once (local sets, Engine Sound not 0, like every event
    // sound of the set); the speeder checks its sound mode and Silence.
    void play_explosion();

    bool booster_playing() const { return _clips[clip_booster].is_playing(); }
    const SoundClip& clip(Clip index) const { return _clips[index]; }

    float _engine_load = 0.0f;   // read by the head-up display
    float _roll = 0.0f;
    std::uint8_t _gear = 0;      // read by the head-up display
    bool _detached = false;      // the engine pitch follows the throttle alone
    bool _running = false;
    bool _supersonic = false;
    int _local;                  // 1: the local player's plain clips

private:
    bool is_local() const { return _local == 1; }
    bool engine_sound_on() const;
    // A one-shot event clip from its start (local sets with engine sound).
    void restart(Clip index);
    // One of the three clips from first on, unless one of them still sounds.
    void play_one_of(int first);

    std::array<vlx::FileArchiveLocator, clip_count> _locators;
    std::array<SoundClip, clip_count> _clips;
    vlx::SoundObject3D* _speed_sound_1;
    vlx::SoundObject3D* _speed_sound_2;
};
