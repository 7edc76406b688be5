/*
 * Loads one sound file into a voice on a device that every clip shares through a file-scope
 * pointer, which must be set before any load. Load wires the parser into the sound and then asks
 * the device for a voice; every other call checks the loaded flag first.
 */
#include "quellario/base/soundclip.h"

#include "vexlor/assertion.h"

#include <algorithm>
#include <cmath>

namespace {

vlx::SoundDevice* clip_device = nullptr;

}  // namespace

void SoundClip::set_sound_device(vlx::SoundDevice* device)
{
    clip_device = device;
}

vlx::SoundDevice* SoundClip::sound_device()
{
    return clip_device;
}

SoundClip::SoundClip() : _parser(std::string(), nullptr), _sound(nullptr, 0) {}

SoundClip::SoundClip(vlx::ArchiveLocator* locator, const std::string& file_name, bool flag) : SoundClip()
{
    load(locator, file_name, flag);
}

SoundClip::~SoundClip()
{
    // Only a loaded clip has a voice to stop; deleting a null voice does nothing.
    if (_loaded)
        _voice->stop();
    delete _voice;
}

void SoundClip::load(vlx::ArchiveLocator* locator, const std::string& file_name, bool flag)
{
    if (_loaded)
        return;
    VLX_ASSERT(clip_device, "SoundClip::sound_device() != 0");
    if (!flag)
        _sound.set_mode(2);
    _parser.set_locator(locator);
    _parser.set_file_name(file_name);
    _parser.reopen();
    // The parser is given its file and reopened before the sound takes it as its producer.
    _sound.set_producer(&_parser);
    _sound.reopen();
    // The first voice of the sound on the device opens the parser: the file
    // is found, parsed and, with sound on, uploaded.
    _voice = clip_device->create_playback(_sound);
    // The locator is the caller's and may go after this call.
    _parser.set_locator(nullptr);
    _loaded = true;
}

void SoundClip::play_once()
{
    if (_loaded)
        _voice->play(0, false);
}

void SoundClip::play_looped()
{
    if (_loaded)
        _voice->play(0, true);
}

void SoundClip::stop()
{
    if (_loaded)
        _voice->stop();
}

bool SoundClip::is_playing() const
{
    return _loaded && _voice->is_playing();
}

void SoundClip::set_pitch(float pitch)
{
    if (_loaded)
        _voice->set_pitch(pitch);
}

float SoundClip::get_pitch() const
{
    return _loaded ? _voice->get_pitch() : 0.0f;
}

void SoundClip::set_volume(float level)
{
    if (!_loaded)
        return;
    level = std::min(std::max(level, 0.0f), 1.0f);
    // log10(0) is −infinity, so silence becomes −80 dB; a level of 0.5 gives about −6 dB.
    if (level <= 0.0f)
        level = 0.0001f;
    _voice->set_volume(float(20.0 * std::log10(double(level))));
}
