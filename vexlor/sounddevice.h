#pragma once
// The sound device and its voices. A user hands the device a Sound and
// receives a voice, a playback interface of one of three kinds: plain,
// panned or 3D. The caller owns each voice and deletes it through the
// interface before the device goes. Volumes and gains cross every interface
// in decibels (gain = 10^(dB x 0.05), dB = 20 x log10(gain)); nothing is
// clamped. ALDevice is the one implementation, over OpenAL: each voice is
// one OpenAL source playing the sound's device buffer, and sounds keep an
// ALSound copy per device that lists their voices. Main thread only.

#include "vexlor/matrix4.h"
#include "vexlor/resourcecopies.h"
#include "vexlor/sound.h"
#include "vexlor/vector.h"

#include <AL/alc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlx {

class ALSound;

// Operations of every voice. Voices of one sound are independent: each acts
// on its own source.
class Sound::PlaybackInterface {
public:
    virtual ~PlaybackInterface() = default;

    // The first argument is unused (callers pass 0).
    virtual void play(std::int32_t unused, bool loop) = 0;
    virtual void stop() = 0;
    // Bytes of PCM data of the sound; 0 once the sound is gone.
    virtual std::int32_t length() const = 0;
    virtual bool is_playing() const = 0;
    virtual std::int32_t current_offset() const = 0;
    // Stored only; nothing reads them.
    virtual void set_value_a(std::int32_t value) = 0;
    virtual void set_value_b(std::int32_t value) = 0;
    virtual void set_volume(float decibels) = 0;
    virtual void set_frequency(std::int32_t hertz) = 0;
    virtual void set_pitch(float pitch) = 0;
    virtual float get_volume() const = 0;
    // Sample rate of the data the voice plays; 0 when it has none.
    virtual std::int32_t get_frequency() const = 0;
    virtual float get_pitch() const = 0;
};

class Sound::PlaybackInterfacePan : public virtual Sound::PlaybackInterface {
public:
    virtual void set_pan(float pan) = 0;
    virtual float get_pan() const = 0;
};

// Positions, directions and velocities in world units (centimetres).
class Sound::PlaybackInterface3D : public virtual Sound::PlaybackInterface {
public:
    virtual void set_3d_enabled(bool enabled) = 0;
    virtual bool is_3d_enabled() const = 0;
    virtual void set_cone_inner_angle(std::int32_t degrees) = 0;
    virtual void set_cone_outer_angle(std::int32_t degrees) = 0;
    virtual void set_reference_distance(float distance) = 0;
    virtual void set_max_distance(float distance) = 0;
    virtual void set_gain(float decibels) = 0;
    virtual void set_cone_outer_gain(float decibels) = 0;
    virtual void set_direction(const Vector3& direction) = 0;
    virtual void set_position(const Vector3& position) = 0;
    virtual void set_velocity(const Vector3& velocity) = 0;
    virtual std::int32_t get_cone_inner_angle() const = 0;
    virtual std::int32_t get_cone_outer_angle() const = 0;
    virtual float get_reference_distance() const = 0;
    virtual float get_max_distance() const = 0;
    virtual float get_gain() const = 0;
    virtual float get_cone_outer_gain() const = 0;
    virtual Vector3 get_position() const = 0;
    virtual Vector3 get_direction() const = 0;
    virtual Vector3 get_velocity() const = 0;
};

// The engine's abstract sound output. Each listener operation takes, after
// its value, an integer that the OpenAL device ignores (callers pass 1).
class SoundDevice : public Device {
public:
    ~SoundDevice() override = default;

    virtual std::int32_t output_mode_count() const = 0;
    // Copies entry index into out; an index out of range leaves out untouched.
    virtual void get_output_mode(std::int32_t index, std::int32_t out[2]) const = 0;
    virtual std::int32_t default_output_mode() const = 0;
    virtual std::int32_t current_output_mode() const = 0;
    virtual void set_output_mode(std::int32_t mode) = 0;
    virtual void set_listener_factor_a(float factor, std::int32_t unused) = 0;
    virtual void set_listener_factor_b(float factor, std::int32_t unused) = 0;
    virtual void set_doppler_factor(float factor, std::int32_t unused) = 0;
    virtual void set_listener_orientation(const Matrix4& orientation, std::int32_t unused) = 0;
    virtual void set_listener_position(const Vector3& position, std::int32_t unused) = 0;
    virtual void set_listener_velocity(const Vector3& velocity, std::int32_t unused) = 0;
    // Called once per frame by the frame loops.
    virtual void update() = 0;
    virtual float get_listener_factor_a() const = 0;
    virtual float get_listener_factor_b() const = 0;
    virtual float get_doppler_factor() const = 0;
    virtual Matrix4 get_listener_orientation() const = 0;
    virtual Vector3 get_listener_position() const = 0;
    virtual Vector3 get_listener_velocity() const = 0;
    // New voices of sound, owned by the caller. The first request for a
    // sound on a device opens the sound (its file is read and uploaded).
    virtual Sound::PlaybackInterface* create_playback(Sound& sound) = 0;
    virtual Sound::PlaybackInterfacePan* create_pan_playback(Sound& sound) = 0;
    virtual Sound::PlaybackInterface3D* create_3d_playback(Sound& sound) = 0;
};

class ALDevice : public SoundDevice {
public:
    static constexpr std::array<std::array<std::int32_t, 2>, 8> kOutputModes{{
        {2, 180}, {2, 5}, {2, 10}, {2, 20}, {2, 180}, {4, 0}, {5, 0}, {6, 0},
    }};

    // Opens OpenAL's default output with asynchronous mixing at a refresh of
    // 5 per second and makes its context current. A machine without sound
    // output must still run the game: when no device or context opens, a
    // warning is logged and sound is switched off (set_sound_enabled(false)),
    // as with "--nosound"; has_output then answers false.
    ALDevice();
    // Destroys the context and closes the device. Voices and copies made by
    // this device must be gone before.
    ~ALDevice() override;
    ALDevice(const ALDevice&) = delete;
    ALDevice& operator=(const ALDevice&) = delete;

    bool has_output() const { return _context != nullptr; }

    std::int32_t output_mode_count() const override { return std::int32_t(kOutputModes.size()); }
    void get_output_mode(std::int32_t index, std::int32_t out[2]) const override;
    std::int32_t default_output_mode() const override { return 4; }
    // Nothing sets the output mode: always 0.
    std::int32_t current_output_mode() const override { return 0; }
    void set_output_mode(std::int32_t) override {}
    // Stored; OpenAL is not told.
    void set_listener_factor_a(float factor, std::int32_t) override { _factor_a = factor; }
    void set_listener_factor_b(float, std::int32_t) override {}
    void set_doppler_factor(float factor, std::int32_t unused) override;
    // OpenAL's "at" is the matrix's third row with z negated, "up" the second row.
    void set_listener_orientation(const Matrix4& orientation, std::int32_t unused) override;
    void set_listener_position(const Vector3& position, std::int32_t unused) override;
    void set_listener_velocity(const Vector3& velocity, std::int32_t unused) override;
    void update() override {}
    float get_listener_factor_a() const override { return _factor_a; }
    float get_listener_factor_b() const override { return 0.0f; }
    float get_doppler_factor() const override;
    // The listener is not read back: all zero.
    Matrix4 get_listener_orientation() const override { return Matrix4(); }
    Vector3 get_listener_position() const override { return Vector3(); }
    Vector3 get_listener_velocity() const override { return Vector3(); }
    Sound::PlaybackInterface* create_playback(Sound& sound) override;
    Sound::PlaybackInterfacePan* create_pan_playback(Sound& sound) override;
    Sound::PlaybackInterface3D* create_3d_playback(Sound& sound) override;

private:
    ALSound& copy_of(Sound& sound);

    ALCdevice* _device = nullptr;
    ALCcontext* _context = nullptr;
    float _factor_a = 1.0f;
};

// A sound's copy on one OpenAL device: the sound's voices there, grouped by
// kind. Made with the first voice of the (sound, device) pair; deleted with
// the sound or by release_copy. Its voices outlive it: they lose their owner
// and keep working for stop and destruction.
class ALSound : public HwDependentResource {
public:
    enum Kind : std::int32_t { kPlain = 0, kPan = 1, k3D = 2 };

    class PlaybackInterface;
    class PlaybackInterfacePan;
    class PlaybackInterface3D;

    // At most one group per kind, in order of first use; a group goes with
    // its last voice.
    struct VoiceGroup {
        std::int32_t kind;
        std::vector<PlaybackInterface*> voices;   // creation order; not owned
    };

    explicit ALSound(Sound& sound) : _sound(&sound) {}
    // Clears the owner of every voice still listed.
    ~ALSound() override;

    Sound& sound() const { return *_sound; }
    const std::vector<VoiceGroup>& groups() const { return _groups; }

    // Live OpenAL voices of the process (the voice registry).
    static std::size_t voice_count();

private:
    friend class ALDevice;
    friend class PlaybackInterface;

    void add_voice(std::int32_t kind, PlaybackInterface* voice);
    void remove_voice(PlaybackInterface* voice);

    Sound* _sound;
    std::vector<VoiceGroup> _groups;
};

// The OpenAL voice: the plain operations of all three kinds. With sound off
// it has no source; play and stop do nothing, queries answer defaults.
class ALSound::PlaybackInterface : public virtual Sound::PlaybackInterface {
public:
    // A voice that is not positioned (plain and panned) is part of what the
    // player hears as the display: its source sits on the listener (relative
    // to it, at distance 0), so it plays at its own gain wherever the
    // listener moves. A positioned (3D) voice sits in the world.
    explicit PlaybackInterface(ALSound& owner, bool positioned = false);
    // With sound on: stops and deletes the source. Leaves its owner's group.
    ~PlaybackInterface() override;
    PlaybackInterface(const PlaybackInterface&) = delete;
    PlaybackInterface& operator=(const PlaybackInterface&) = delete;

    void play(std::int32_t unused, bool loop) override;
    void stop() override;
    std::int32_t length() const override;
    bool is_playing() const override;
    std::int32_t current_offset() const override { return 0; }
    void set_value_a(std::int32_t value) override { _value_a = value; _changed = true; }
    void set_value_b(std::int32_t value) override { _value_b = value; _changed = true; }
    void set_volume(float decibels) override;
    void set_frequency(std::int32_t) override {}
    void set_pitch(float pitch) override;
    float get_volume() const override;
    std::int32_t get_frequency() const override;
    float get_pitch() const override;

    ALSound* owner() const { return _owner; }
    // The OpenAL source name; 0 for none.
    unsigned source() const { return _source; }

protected:
    ALSound* _owner;
    unsigned _source = 0;

private:
    friend class ALSound;

    std::int32_t _value_a = 0;
    std::int32_t _value_b = 0;
    bool _changed = false;
};

class ALSound::PlaybackInterfacePan : public ALSound::PlaybackInterface, public Sound::PlaybackInterfacePan {
public:
    explicit PlaybackInterfacePan(ALSound& owner) : ALSound::PlaybackInterface(owner) {}

    void set_pan(float) override {}
    float get_pan() const override { return 0.0f; }
};

class ALSound::PlaybackInterface3D : public ALSound::PlaybackInterface, public Sound::PlaybackInterface3D {
public:
    // A positioned voice: its source stands at world positions.
    explicit PlaybackInterface3D(ALSound& owner);

    void set_3d_enabled(bool enabled) override { _3d_enabled = enabled; }
    bool is_3d_enabled() const override { return _3d_enabled; }
    void set_cone_inner_angle(std::int32_t degrees) override;
    void set_cone_outer_angle(std::int32_t degrees) override;
    void set_reference_distance(float distance) override;
    void set_max_distance(float distance) override;
    void set_gain(float decibels) override { set_volume(decibels); }
    void set_cone_outer_gain(float decibels) override;
    void set_direction(const Vector3& direction) override;
    void set_position(const Vector3& position) override;
    void set_velocity(const Vector3& velocity) override;
    std::int32_t get_cone_inner_angle() const override;
    std::int32_t get_cone_outer_angle() const override;
    float get_reference_distance() const override;
    float get_max_distance() const override;
    float get_gain() const override { return get_volume(); }
    float get_cone_outer_gain() const override;
    Vector3 get_position() const override;
    // Not read back: (0, 0, 0).
    Vector3 get_direction() const override { return Vector3(); }
    Vector3 get_velocity() const override;

private:
    bool _3d_enabled = false;
};

// The unit conversions of every sound interface.
float gain_from_decibels(float decibels);
float decibels_from_gain(float gain);

}  // namespace vlx
