#pragma once
// Scene-graph nodes that tie a scene to the sound device. A SoundObject3D is
// a positional sound: it references a Sound, owns one 3D voice of it and
// moves the voice with its world transform. A SoundListener3D is the ears: it
// moves the device's listener with its world transform. Both are controllers
// of the per-frame work list and pass positions to the device at most 25
// times a second (every 0.04 s of frame time). Main thread only.

#include "vexlor/controller.h"
#include "vexlor/object3d.h"
#include "vexlor/sound.h"
#include "vexlor/sounddevice.h"

#include <cstdint>

namespace vlx {

class SoundObject3D : public Object3D, public Controller {
public:
    static constexpr std::uint32_t kClassId = 0x75DD3382u;
    static constexpr float kRefreshSeconds = 0.04f;

    // The persisted voice parameters, one 24-byte block in streams.
    struct Parameters {
        std::int32_t cone_inner_angle = 360;     // degrees
        std::int32_t cone_outer_angle = 360;     // degrees
        float reference_distance = 1.0f;         // world units (centimetres)
        float max_distance = 1.0e6f;             // world units
        float gain = 0.0f;                       // decibels
        float cone_outer_gain = 0.0f;            // decibels
    };

    // No sound, no voice.
    SoundObject3D() = default;
    SoundObject3D(const SoundObject3D&) = delete;
    // Copies the Object3D part (Object3D::assign: the copy has no parent),
    // the sound reference, the parameters and the timer; the copy keeps its
    // own voice state (none on a fresh object) and has no pending start.
    SoundObject3D& operator=(const SoundObject3D& other);
    // Deletes the voice; the sound is not deleted.
    ~SoundObject3D() override;

    std::uint32_t class_id() const override { return kClassId; }
    // The Object3D payload, the 24-byte block, the sound's reference id (0
    // for none; a referenced object that is no Sound leaves no sound).
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Creates the voice on device and applies the parameters; with start,
    // the voice starts looping at the first refresh. Without a sound it does
    // nothing. A second attach replaces the first voice (deleting it).
    void attach(SoundDevice& device, bool start);
    // Every 0.04 s of frame time: the voice's position (world translation),
    // velocity (0) and direction (the world matrix's third row), then a
    // pending start. Nothing without a voice.
    void update(const FrameTime& frame) override;

    Sound* sound() const { return _sound; }
    void set_sound(Sound* sound) { _sound = sound; }
    // Owned by the object; its users start, stop and pitch it directly.
    Sound::PlaybackInterface3D* voice() const { return _voice; }
    Parameters parameters;

private:
    Sound* _sound = nullptr;                      // not owned
    Sound::PlaybackInterface3D* _voice = nullptr; // owned
    float _timer = 0.0f;                          // seconds since the last refresh
    bool _start_pending = false;
};

class SoundListener3D : public Object3D, public Controller {
public:
    static constexpr std::uint32_t kClassId = 0x35B60759u;
    static constexpr float kRefreshSeconds = 0.04f;

    SoundListener3D() = default;
    SoundListener3D(const SoundListener3D&) = delete;
    SoundListener3D& operator=(const SoundListener3D&) = delete;

    std::uint32_t class_id() const override { return kClassId; }
    // The Object3D payload, then three 32-bit words carried unread.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Restarts the timer and drives device's listener (null detaches); sets
    // the listener factors 1.69 and 0.01 and the Doppler factor 3.0. The
    // device is not owned and must outlive the listener's updates.
    void attach(SoundDevice* device);
    // Every 0.04 s of frame time: the listener's position (world
    // translation), velocity (0) and orientation (the world matrix).
    void update(const FrameTime& frame) override;

    SoundDevice* device() const { return _device; }
    std::uint32_t reserved[3] = {0, 0, 0};

private:
    SoundDevice* _device = nullptr;   // not owned
    float _timer = 0.0f;
};

}  // namespace vlx
