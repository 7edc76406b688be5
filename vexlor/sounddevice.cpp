/*
 * Implements the OpenAL device and its voices. Each create call finds or makes the sound's ALSound
 * copy for this device, builds a voice on it and lists the voice in the copy's group for its kind.
 * Every voice also enters a process-wide registry, which voice_count reads. Each voice setter and
 * getter acts on the voice's source directly and is guarded by a nonzero source. A voice made with
 * sound off, or one whose source was not created, therefore accepts calls and answers defaults.
 * Destruction runs the other way: the voice frees its source, leaves its owner's group if the
 * owner still exists, then leaves the registry.
 */
#include "vexlor/sounddevice.h"

#include "vexlor/debugstream.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace vlx {

namespace {

// Every live OpenAL voice, entered on creation and removed on destruction.
std::vector<const ALSound::PlaybackInterface*>& voice_registry()
{
    static std::vector<const ALSound::PlaybackInterface*> voices;
    return voices;
}

void log_warning(const char* text)
{
    ScopedLogChannel channel("Vexlor:sound", LOG_LEVEL_WARNING);
    log_stream << text << std::endl;
}

// The context attributes: asynchronous mixing, refreshed 5 times a second.
constexpr ALCint kContextAttributes[] = {ALC_SYNC, 0, ALC_REFRESH, 5, 0};

}  // namespace

float gain_from_decibels(float decibels)
{
    // 0 dB gives gain 1, -20 dB gives 0.1 and +6 dB about 2.0.
    return float(std::pow(10.0, double(decibels) * 0.05));
}

float decibels_from_gain(float gain)
{
    // A gain of 0 gives negative infinity, and a negative gain gives NaN.
    return float(20.0 * std::log10(double(gain)));
}

// ---------------------------------------------------------------------------

ALDevice::ALDevice()
{
    _device = alcOpenDevice(nullptr);
    if (!_device) {
        log_warning("Cannot open OpenAL device - running without sound");
        set_sound_enabled(false);
        return;
    }
    // The attribute list ends with the 0 that OpenAL requires after its key/value pairs.
    _context = alcCreateContext(_device, kContextAttributes);
    if (!_context) {
        // The device is nulled after closing so the destructor does not close it a second time.
        alcCloseDevice(_device);
        _device = nullptr;
        log_warning("Cannot create OpenAL context - running without sound");
        set_sound_enabled(false);
        return;
    }
    alcMakeContextCurrent(_context);
}

ALDevice::~ALDevice()
{
    if (_context) {
        // Another context may have been made current since; this one is released only if it is
        // current, so it is never destroyed while current.
        if (alcGetCurrentContext() == _context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(_context);
    }
    if (_device)
        alcCloseDevice(_device);
}

void ALDevice::get_output_mode(std::int32_t index, std::int32_t out[2]) const
{
    if (index < 0 || index >= output_mode_count())
        return;
    out[0] = kOutputModes[std::size_t(index)][0];
    out[1] = kOutputModes[std::size_t(index)][1];
}

void ALDevice::set_doppler_factor(float factor, std::int32_t)
{
    if (_context)
        alDopplerFactor(factor);
}

void ALDevice::set_listener_orientation(const Matrix4& m, std::int32_t)
{
    // The six floats are "at" followed by "up", the order AL_ORIENTATION expects.
    const ALfloat at_up[6] = {m(2, 0), m(2, 1), -m(2, 2), m(1, 0), m(1, 1), m(1, 2)};
    if (_context)
        alListenerfv(AL_ORIENTATION, at_up);
}

void ALDevice::set_listener_position(const Vector3& position, std::int32_t)
{
    const ALfloat v[3] = {position.x, position.y, position.z};
    if (_context)
        alListenerfv(AL_POSITION, v);
}

void ALDevice::set_listener_velocity(const Vector3& velocity, std::int32_t)
{
    const ALfloat v[3] = {velocity.x, velocity.y, velocity.z};
    if (_context)
        alListenerfv(AL_VELOCITY, v);
}

float ALDevice::get_doppler_factor() const
{
    ALfloat factor = 1.0f;
    if (_context)
        alGetFloatv(AL_DOPPLER_FACTOR, &factor);
    return factor;
}

ALSound& ALDevice::copy_of(Sound& sound)
{
    // An existing copy for this device is reused, so each (sound, device) pair has one ALSound and
    // one call to open.
    if (auto* copy = dynamic_cast<ALSound*>(sound.find_copy(this)))
        return *copy;
    // The copy stays in a unique_ptr while open runs, so it is freed if open throws. Once
    // attach_copy hands it to the sound, the pointer is released.
    auto copy = std::make_unique<ALSound>(sound);
    sound.open();
    sound.attach_copy(copy.get(), this);
    return *copy.release();
}

Sound::PlaybackInterface* ALDevice::create_playback(Sound& sound)
{
    ALSound& copy = copy_of(sound);
    auto* voice = new ALSound::PlaybackInterface(copy);
    // The kind selects the group. The pan and 3D creators repeat these steps with their own kind.
    copy.add_voice(ALSound::kPlain, voice);
    return voice;
}

Sound::PlaybackInterfacePan* ALDevice::create_pan_playback(Sound& sound)
{
    ALSound& copy = copy_of(sound);
    auto* voice = new ALSound::PlaybackInterfacePan(copy);
    copy.add_voice(ALSound::kPan, voice);
    return voice;
}

Sound::PlaybackInterface3D* ALDevice::create_3d_playback(Sound& sound)
{
    ALSound& copy = copy_of(sound);
    auto* voice = new ALSound::PlaybackInterface3D(copy);
    copy.add_voice(ALSound::k3D, voice);
    return voice;
}

// ---------------------------------------------------------------------------

ALSound::~ALSound()
{
    // Voices outlive their copy. Clearing _owner stops their destructors from calling remove_voice
    // on a freed ALSound.
    for (VoiceGroup& group : _groups)
        for (PlaybackInterface* voice : group.voices)
            voice->_owner = nullptr;
}

std::size_t ALSound::voice_count()
{
    return voice_registry().size();
}

void ALSound::add_voice(std::int32_t kind, PlaybackInterface* voice)
{
    // A linear search: there are at most three groups, one per kind.
    auto group = std::find_if(_groups.begin(), _groups.end(), [kind](const VoiceGroup& g) { return g.kind == kind; });
    if (group == _groups.end())
        group = _groups.insert(_groups.end(), VoiceGroup{kind, {}});
    group->voices.push_back(voice);
}

void ALSound::remove_voice(PlaybackInterface* voice)
{
    // Stops at the first match, so the loop never advances an iterator invalidated by the erases.
    // A voice absent from every group leaves the groups unchanged.
    for (auto group = _groups.begin(); group != _groups.end(); ++group) {
        auto found = std::find(group->voices.begin(), group->voices.end(), voice);
        if (found == group->voices.end())
            continue;
        group->voices.erase(found);
        if (group->voices.empty())
            _groups.erase(group);
        return;
    }
}

// ---------------------------------------------------------------------------

ALSound::PlaybackInterface::PlaybackInterface(ALSound& owner, bool positioned) : _owner(&owner)
{
    // Registered before any early return, so the destructor's erase always finds the entry, even
    // for a voice without a source.
    voice_registry().push_back(this);
    if (!sound_enabled())
        return;
    // Every method treats a source name of 0 as no source.
    alGenSources(1, &_source);
    if (_source == 0)
        return;
    // The buffer comes from the owner's sound, which copy_of opened before the first voice was
    // made.
    alSourcei(_source, AL_BUFFER, ALint(owner.sound().device_buffer()));
    // OpenAL places every source in the world, at the origin unless moved;
    // the race's listener rides with the camera kilometres from there, so a
    // voice left at the origin would fade to nothing with distance.
    if (!positioned)
        alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
}

ALSound::PlaybackInterface::~PlaybackInterface()
{
    // A source made while sound was on is freed whatever the switch says now.
    if (_source != 0) {
        // The source is stopped before deletion. The voice then leaves its owner's group, unless
        // the owner is already gone and has cleared _owner.
        alSourceStop(_source);
        alDeleteSources(1, &_source);
    }
    if (_owner)
        _owner->remove_voice(this);
    auto& voices = voice_registry();
    voices.erase(std::find(voices.begin(), voices.end(), this));
}

void ALSound::PlaybackInterface::play(std::int32_t, bool loop)
{
    // Looping is set on each play, so the same voice can alternate between one-shot and looping
    // plays.
    if (!sound_enabled() || _source == 0)
        return;
    alSourcei(_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(_source);
}

void ALSound::PlaybackInterface::stop()
{
    if (sound_enabled() && _source != 0)
        alSourceStop(_source);
}

std::int32_t ALSound::PlaybackInterface::length() const
{
    return _owner ? _owner->sound().length() : 0;
}

bool ALSound::PlaybackInterface::is_playing() const
{
    if (_source == 0)
        return false;
    ALint state = AL_STOPPED;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void ALSound::PlaybackInterface::set_volume(float decibels)
{
    // Decibels are converted to a linear gain, so -6 dB sets AL_GAIN to about 0.5.
    if (_source != 0)
        alSourcef(_source, AL_GAIN, gain_from_decibels(decibels));
}

void ALSound::PlaybackInterface::set_pitch(float pitch)
{
    if (_source != 0)
        alSourcef(_source, AL_PITCH, pitch);
}

float ALSound::PlaybackInterface::get_volume() const
{
    ALfloat gain = 1.0f;
    if (_source != 0)
        alGetSourcef(_source, AL_GAIN, &gain);
    return decibels_from_gain(gain);
}

std::int32_t ALSound::PlaybackInterface::get_frequency() const
{
    // The rate is read from the buffer attached to the source; a source with no buffer answers 0.
    if (_source == 0 || !_owner)
        return 0;
    ALint buffer = 0;
    alGetSourcei(_source, AL_BUFFER, &buffer);
    ALint frequency = 0;
    if (buffer != 0)
        alGetBufferi(ALuint(buffer), AL_FREQUENCY, &frequency);
    return frequency;
}

float ALSound::PlaybackInterface::get_pitch() const
{
    ALfloat pitch = 1.0f;
    if (_source != 0)
        alGetSourcef(_source, AL_PITCH, &pitch);
    return pitch;
}

// ---------------------------------------------------------------------------

ALSound::PlaybackInterface3D::PlaybackInterface3D(ALSound& owner) : ALSound::PlaybackInterface(owner, true)
{
    // The flag is only stored and read back through is_3d_enabled; OpenAL is not told.
    set_3d_enabled(true);
}

void ALSound::PlaybackInterface3D::set_cone_inner_angle(std::int32_t degrees)
{
    if (_source != 0)
        alSourcei(_source, AL_CONE_INNER_ANGLE, degrees);
}

void ALSound::PlaybackInterface3D::set_cone_outer_angle(std::int32_t degrees)
{
    if (_source != 0)
        alSourcei(_source, AL_CONE_OUTER_ANGLE, degrees);
}

void ALSound::PlaybackInterface3D::set_reference_distance(float distance)
{
    if (_source != 0)
        alSourcef(_source, AL_REFERENCE_DISTANCE, distance);
}

void ALSound::PlaybackInterface3D::set_max_distance(float distance)
{
    if (_source != 0)
        alSourcef(_source, AL_MAX_DISTANCE, distance);
}

void ALSound::PlaybackInterface3D::set_cone_outer_gain(float decibels)
{
    // Converted like the volume: the default 0 dB keeps full gain outside the cone.
    if (_source != 0)
        alSourcef(_source, AL_CONE_OUTER_GAIN, gain_from_decibels(decibels));
}

void ALSound::PlaybackInterface3D::set_direction(const Vector3& direction)
{
    if (_source != 0)
        alSource3f(_source, AL_DIRECTION, direction.x, direction.y, direction.z);
}

void ALSound::PlaybackInterface3D::set_position(const Vector3& position)
{
    if (_source != 0)
        alSource3f(_source, AL_POSITION, position.x, position.y, position.z);
}

void ALSound::PlaybackInterface3D::set_velocity(const Vector3& velocity)
{
    if (_source != 0)
        alSource3f(_source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

std::int32_t ALSound::PlaybackInterface3D::get_cone_inner_angle() const
{
    ALint degrees = 360;
    if (_source != 0)
        alGetSourcei(_source, AL_CONE_INNER_ANGLE, &degrees);
    return degrees;
}

std::int32_t ALSound::PlaybackInterface3D::get_cone_outer_angle() const
{
    ALint degrees = 360;
    if (_source != 0)
        alGetSourcei(_source, AL_CONE_OUTER_ANGLE, &degrees);
    return degrees;
}

float ALSound::PlaybackInterface3D::get_reference_distance() const
{
    ALfloat distance = 1.0f;
    if (_source != 0)
        alGetSourcef(_source, AL_REFERENCE_DISTANCE, &distance);
    return distance;
}

float ALSound::PlaybackInterface3D::get_max_distance() const
{
    ALfloat distance = std::numeric_limits<float>::max();
    if (_source != 0)
        alGetSourcef(_source, AL_MAX_DISTANCE, &distance);
    return distance;
}

float ALSound::PlaybackInterface3D::get_cone_outer_gain() const
{
    ALfloat gain = 0.0f;
    if (_source != 0)
        alGetSourcef(_source, AL_CONE_OUTER_GAIN, &gain);
    // With no source the gain stays 0.0, which converts to negative infinity decibels.
    return decibels_from_gain(gain);
}

Vector3 ALSound::PlaybackInterface3D::get_position() const
{
    ALfloat v[3] = {0.0f, 0.0f, 0.0f};
    if (_source != 0)
        alGetSourcefv(_source, AL_POSITION, v);
    return Vector3{v[0], v[1], v[2]};
}

Vector3 ALSound::PlaybackInterface3D::get_velocity() const
{
    ALfloat v[3] = {0.0f, 0.0f, 0.0f};
    if (_source != 0)
        alGetSourcefv(_source, AL_VELOCITY, v);
    return Vector3{v[0], v[1], v[2]};
}

}  // namespace vlx
