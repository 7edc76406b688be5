/*
 * Keeps one shared RecordedVoice per created voice, which the voice objects write into and tests
 * read afterwards. Each create_ call builds a record through record(), stores it in _voices, and
 * hands out a heap voice of the matching kind that holds a shared pointer to it; the record points
 * back at the live voice. Deleting a voice clears that back pointer and the playing flag, so the
 * record survives while find and record_of no longer match it. Setters store values and getters
 * read them back; no audio is played.
 */
#include "vexlor/recordingsounddevice.h"

#include "vexlor/archivelocator.h"
#include "vexlor/soundparser.h"

#include <stdexcept>
#include <utility>

namespace test {

// The plain operations every kind of voice records.
class RecordingSoundDevice::Voice : public virtual vlx::Sound::PlaybackInterface {
public:
    // Shares ownership of the record with the device, so the record stays valid as long as either
    // holds it.
    explicit Voice(std::shared_ptr<RecordedVoice> record) : _record(std::move(record)) {}
    // Like a real voice, a deleted one falls silent; that is no stop call.
    ~Voice() override
    {
        // Clearing the back pointer makes find miss this record; stops stays unchanged because a
        // deletion is not a stop.
        _record->voice = nullptr;
        _record->playing = false;
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // The start offset is ignored; each call is counted, so repeated plays show in plays.
    void play(std::int32_t, bool loop) override
    {
        _record->playing = true;
        _record->looping = loop;
        ++_record->plays;
    }
    void stop() override
    {
        _record->playing = false;
        ++_record->stops;
    }
    // Length and offset are always 0, as there is no audio behind the voice.
    std::int32_t length() const override { return 0; }
    bool is_playing() const override { return _record->playing; }
    std::int32_t current_offset() const override { return 0; }
    void set_value_a(std::int32_t value) override { _record->value_a = value; }
    void set_value_b(std::int32_t value) override { _record->value_b = value; }
    void set_volume(float decibels) override { _record->volume = decibels; }
    void set_frequency(std::int32_t hertz) override { _record->frequency = hertz; }
    void set_pitch(float pitch) override { _record->pitch = pitch; }
    float get_volume() const override { return _record->volume; }
    std::int32_t get_frequency() const override { return _record->frequency; }
    float get_pitch() const override { return _record->pitch; }

protected:
    std::shared_ptr<RecordedVoice> _record;
};

class RecordingSoundDevice::PanVoice : public Voice, public vlx::Sound::PlaybackInterfacePan {
public:
    using Voice::Voice;

    void set_pan(float pan) override { _record->pan = pan; }
    float get_pan() const override { return _record->pan; }
};

class RecordingSoundDevice::Voice3D : public Voice, public vlx::Sound::PlaybackInterface3D {
public:
    using Voice::Voice;

    void set_3d_enabled(bool enabled) override { _record->enabled_3d = enabled; }
    bool is_3d_enabled() const override { return _record->enabled_3d; }
    void set_cone_inner_angle(std::int32_t degrees) override { _record->cone_inner_angle = degrees; }
    void set_cone_outer_angle(std::int32_t degrees) override { _record->cone_outer_angle = degrees; }
    void set_reference_distance(float distance) override { _record->reference_distance = distance; }
    void set_max_distance(float distance) override { _record->max_distance = distance; }
    // Gain and volume share one field, so set_gain and set_volume overwrite each other and
    // get_gain returns whichever was set last.
    void set_gain(float decibels) override { _record->volume = decibels; }
    void set_cone_outer_gain(float decibels) override { _record->cone_outer_gain = decibels; }
    void set_direction(const vlx::Vector3& direction) override { _record->direction = direction; }
    void set_position(const vlx::Vector3& position) override { _record->position = position; }
    void set_velocity(const vlx::Vector3& velocity) override { _record->velocity = velocity; }
    std::int32_t get_cone_inner_angle() const override { return _record->cone_inner_angle; }
    std::int32_t get_cone_outer_angle() const override { return _record->cone_outer_angle; }
    float get_reference_distance() const override { return _record->reference_distance; }
    float get_max_distance() const override { return _record->max_distance; }
    float get_gain() const override { return _record->volume; }
    float get_cone_outer_gain() const override { return _record->cone_outer_gain; }
    vlx::Vector3 get_position() const override { return _record->position; }
    vlx::Vector3 get_direction() const override { return _record->direction; }
    vlx::Vector3 get_velocity() const override { return _record->velocity; }
};

RecordedVoice* RecordingSoundDevice::find(const vlx::Sound::PlaybackInterface* voice) const
{
    // A null pointer never matches, even though deleted voices leave null back pointers in their
    // records.
    if (!voice)
        return nullptr;
    // Linear search over every record held; it matches only live voices, by address.
    for (const auto& record : _voices) {
        if (record->voice == voice)
            return record.get();
    }
    return nullptr;
}

RecordedVoice& RecordingSoundDevice::record_of(const vlx::Sound::PlaybackInterface* voice) const
{
    RecordedVoice* record = find(voice);
    // Null, deleted or unknown voices all throw std::logic_error.
    if (!record)
        throw std::logic_error("RecordingSoundDevice: the voice is not a live voice of this device");
    return *record;
}

int RecordingSoundDevice::playing_count() const
{
    // Deleted voices count as not playing because their destructor cleared the flag.
    int count = 0;
    for (const auto& record : _voices)
        count += record->playing ? 1 : 0;
    return count;
}

void RecordingSoundDevice::finish_all()
{
    // Applies to every record, including those whose voice was already deleted.
    for (const auto& record : _voices)
        record->finish();
}

void RecordingSoundDevice::get_output_mode(std::int32_t index, std::int32_t out[2]) const
{
    // Only index 0 fills out; for any other index out is left untouched.
    if (index != 0)
        return;
    out[0] = 2;
    out[1] = 180;
}

vlx::Sound::PlaybackInterface* RecordingSoundDevice::create_playback(vlx::Sound& sound)
{
    std::shared_ptr<RecordedVoice> record = this->record(RecordedVoice::Kind::plain, sound);
    // The caller owns the returned voice; the device keeps only the record.
    auto* voice = new Voice(record);
    record->voice = voice;
    return voice;
}

vlx::Sound::PlaybackInterfacePan* RecordingSoundDevice::create_pan_playback(vlx::Sound& sound)
{
    std::shared_ptr<RecordedVoice> record = this->record(RecordedVoice::Kind::pan, sound);
    auto* voice = new PanVoice(record);
    record->voice = voice;
    return voice;
}

vlx::Sound::PlaybackInterface3D* RecordingSoundDevice::create_3d_playback(vlx::Sound& sound)
{
    std::shared_ptr<RecordedVoice> record = this->record(RecordedVoice::Kind::positional, sound);
    auto* voice = new Voice3D(record);
    record->voice = voice;
    return voice;
}

std::shared_ptr<RecordedVoice> RecordingSoundDevice::record(RecordedVoice::Kind kind, const vlx::Sound& sound)
{
    auto record = std::make_shared<RecordedVoice>();
    record->kind = kind;
    record->sound = &sound;
    // Only names are read here: the sound is not opened, its file not touched.
    if (const auto* parser = dynamic_cast<const vlx::GeneralSoundParser*>(sound.producer())) {
        record->file_name = parser->file_name();
        if (const auto* locator = dynamic_cast<const vlx::FileArchiveLocator*>(parser->locator()))
            record->folder = locator->base();
    }
    // The records kept here are what find, playing_count and finish_all walk.
    _voices.push_back(record);
    return record;
}

}  // namespace test
