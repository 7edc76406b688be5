#pragma once
// Sounds: a Sound is the engine's persistent sound resource. It plays the PCM
// data of a SoundProducer it references (usually a GeneralSoundParser that
// names a file) and keeps one copy per sound device (its UploadableResource
// part), made the first time a voice of it is requested on that device.
// Main thread only.

#include "vexlor/persistentobject.h"
#include "vexlor/resourcecopies.h"

#include <cstdint>

namespace vlx {

// Whether sound output is wanted ("--nosound" switches it off). The engine
// does not know the game's start-up settings: the game sets this once, before
// it creates the sound device. Read at every use by the parsers (no WAV data
// is loaded and no OpenAL buffer made while it is off) and by the voices
// (no OpenAL source, no play, no stop). On by default.
bool sound_enabled();
void set_sound_enabled(bool enabled);

// The format of a producer's PCM data.
struct SoundFormat {
    std::int32_t format_tag = 0;
    std::int32_t channels = 0;
    std::int32_t sample_rate = 0;   // Hz
    std::int32_t byte_rate = 0;
    std::int32_t block_align = 0;
    std::uint8_t bits_per_sample = 0;
};

// Source of PCM data. open prepares it, close releases it, reopen is close
// then open; a producer that has nothing yet answers length 0 and device
// buffer 0.
class SoundProducer {
public:
    virtual ~SoundProducer() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void reopen() = 0;
    // Bytes of PCM data.
    virtual std::int32_t length() const = 0;
    // Fills out; leaves it unchanged when the format is unknown.
    virtual void get_format(SoundFormat& out) const = 0;
    // Copies count PCM bytes starting at offset into destination, which has
    // room for count bytes.
    virtual void read(void* destination, std::int32_t count, std::int32_t offset) = 0;
    // The OpenAL buffer that holds the whole sound; 0 when there is none.
    virtual unsigned device_buffer() const = 0;
};

class Sound : public SoundProducer, public PersistentObject, public UploadableResource {
public:
    // The voices a sound device hands out for a sound (sounddevice.h).
    class PlaybackInterface;
    class PlaybackInterfacePan;
    class PlaybackInterface3D;

    static constexpr std::uint32_t kClassId = 0x728871ACu;

    // No producer, mode 0.
    Sound() = default;
    // producer is referenced, not owned; it must outlive the sound's opens.
    Sound(SoundProducer* producer, std::int32_t mode) : _producer(producer), _mode(mode) {}
    // Deletes every per-device copy (the UploadableResource part); the
    // producer is left alone.
    ~Sound() override = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Passed on to the producer; without one they do nothing and length and
    // device_buffer answer 0.
    void open() override;
    void close() override;
    void reopen() override;
    std::int32_t length() const override;
    void get_format(SoundFormat& out) const override;
    void read(void* destination, std::int32_t count, std::int32_t offset) override;
    unsigned device_buffer() const override;

    std::uint32_t class_id() const override { return kClassId; }
    // Payload (no name): int32 mode, int32 reference id of the producer (0
    // for none). A producer of a class that is no SoundProducer stays null.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    SoundProducer* producer() const { return _producer; }
    void set_producer(SoundProducer* producer) { _producer = producer; }
    // Stored and persisted; it changes nothing (the sound clip sets 2).
    std::int32_t mode() const { return _mode; }
    void set_mode(std::int32_t mode) { _mode = mode; }

private:
    SoundProducer* _producer = nullptr;
    std::int32_t _mode = 0;
};

}  // namespace vlx
