#pragma once
// A sound device for tests: it plays nothing and records what its voices are
// told. Every voice it makes (plain, panned or 3D) writes into a
// RecordedVoice that the device keeps, also after the voice is deleted, so a
// test can look at what a clip or a positional sound did:
//
//     test::RecordingSoundDevice device;
//     SoundClip::set_sound_device(&device);
//     SoundClip clip(&locator, "bump1.wav", false);
//     clip.play_once();
//     const test::RecordedVoice& voice = device.record_of(clip.voice());
//     EXPECT_EQ(voice.plays, 1);
//     EXPECT_FALSE(voice.looping);
//
// Sound files are never read: the device does not open the sound, so the
// file a sound names may be missing or damaged. A one-shot play goes on until
// the test ends it (RecordedVoice::finish). Nothing here is a per-device copy
// of the sound, so the device may go before or after its voices and sounds.

#include "vexlor/matrix4.h"
#include "vexlor/sound.h"
#include "vexlor/sounddevice.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test {

// What one voice was told, in its current state, plus counts of its calls.
struct RecordedVoice {
    enum class Kind { plain, pan, positional };

    Kind kind = Kind::plain;
    const vlx::Sound* sound = nullptr;   // as handed to the device; not owned
    // What the sound named when the voice was made: the file of its
    // GeneralSoundParser and the base path of that parser's locator when it
    // is a FileArchiveLocator (empty otherwise).
    std::string file_name;
    std::string folder;
    // The voice while it lives; null once its owner deleted it.
    const vlx::Sound::PlaybackInterface* voice = nullptr;

    bool playing = false;
    bool looping = false;      // of the last play
    int plays = 0;             // play calls, once and looped
    int stops = 0;             // stop calls, also on a voice that was not playing

    float pitch = 1.0f;
    float volume = 0.0f;       // decibels; a 3D voice's gain is its volume, as on the OpenAL device
    std::int32_t frequency = 0;
    std::int32_t value_a = 0;
    std::int32_t value_b = 0;
    float pan = 0.0f;

    bool enabled_3d = false;
    std::int32_t cone_inner_angle = 360;
    std::int32_t cone_outer_angle = 360;
    float reference_distance = 1.0f;
    float max_distance = 0.0f;
    float cone_outer_gain = 0.0f;   // decibels
    vlx::Vector3 position;
    vlx::Vector3 direction;
    vlx::Vector3 velocity;

    // The volume as a linear level (0 dB is 1.0).
    float level() const { return vlx::gain_from_decibels(volume); }
    // A one-shot play reaches the end of its data; a looped one plays on.
    void finish()
    {
        if (!looping)
            playing = false;
    }
};

class RecordingSoundDevice : public vlx::SoundDevice {
public:
    RecordingSoundDevice() = default;
    RecordingSoundDevice(const RecordingSoundDevice&) = delete;
    RecordingSoundDevice& operator=(const RecordingSoundDevice&) = delete;

    // Every voice made so far, in creation order, deleted ones included.
    const std::vector<std::shared_ptr<RecordedVoice>>& voices() const { return _voices; }
    // The record of a live voice this device made; null for any other.
    RecordedVoice* find(const vlx::Sound::PlaybackInterface* voice) const;
    // As find, but a voice the device did not make throws std::logic_error.
    RecordedVoice& record_of(const vlx::Sound::PlaybackInterface* voice) const;
    // Voices playing now.
    int playing_count() const;
    // Ends every one-shot play, as time passing would.
    void finish_all();
    int update_count() const { return _updates; }

    std::int32_t output_mode_count() const override { return 1; }
    void get_output_mode(std::int32_t index, std::int32_t out[2]) const override;
    std::int32_t default_output_mode() const override { return 0; }
    std::int32_t current_output_mode() const override { return _output_mode; }
    void set_output_mode(std::int32_t mode) override { _output_mode = mode; }
    void set_listener_factor_a(float factor, std::int32_t) override { _factor_a = factor; }
    void set_listener_factor_b(float factor, std::int32_t) override { _factor_b = factor; }
    void set_doppler_factor(float factor, std::int32_t) override { _doppler = factor; }
    void set_listener_orientation(const vlx::Matrix4& orientation, std::int32_t) override { _orientation = orientation; }
    void set_listener_position(const vlx::Vector3& position, std::int32_t) override { _position = position; }
    void set_listener_velocity(const vlx::Vector3& velocity, std::int32_t) override { _velocity = velocity; }
    void update() override { ++_updates; }
    float get_listener_factor_a() const override { return _factor_a; }
    float get_listener_factor_b() const override { return _factor_b; }
    float get_doppler_factor() const override { return _doppler; }
    vlx::Matrix4 get_listener_orientation() const override { return _orientation; }
    vlx::Vector3 get_listener_position() const override { return _position; }
    vlx::Vector3 get_listener_velocity() const override { return _velocity; }
    vlx::Sound::PlaybackInterface* create_playback(vlx::Sound& sound) override;
    vlx::Sound::PlaybackInterfacePan* create_pan_playback(vlx::Sound& sound) override;
    vlx::Sound::PlaybackInterface3D* create_3d_playback(vlx::Sound& sound) override;

private:
    class Voice;
    class PanVoice;
    class Voice3D;

    // A new record of sound for a voice of kind, listed before the voice exists.
    std::shared_ptr<RecordedVoice> record(RecordedVoice::Kind kind, const vlx::Sound& sound);

    // Shared with the voices, which may outlive the device.
    std::vector<std::shared_ptr<RecordedVoice>> _voices;
    std::int32_t _output_mode = 0;
    float _factor_a = 1.0f;
    float _factor_b = 0.0f;
    float _doppler = 1.0f;
    vlx::Matrix4 _orientation;
    vlx::Vector3 _position;
    vlx::Vector3 _velocity;
    int _updates = 0;
};

}  // namespace test
