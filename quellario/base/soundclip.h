#pragma once
// SoundClip: the game's named sound effect, one file played through one plain
// voice of the game's sound device, once or looped. The front end, the
// head-up display, the speeders and the race's announcer use clips. A clip
// whose file is missing or damaged loads and stays silent. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/sound.h"
#include "vexlor/sounddevice.h"
#include "vexlor/soundparser.h"

#include <string>

class SoundClip {
public:
    // The device every clip plays on. The game context sets it when it
    // publishes the sound device and clears it (null) before the device goes.
    static void set_sound_device(vlx::SoundDevice* device);
    static vlx::SoundDevice* sound_device();

    // An empty clip; every operation but load does nothing on it.
    SoundClip();
    // As load.
    SoundClip(vlx::ArchiveLocator* locator, const std::string& file_name, bool flag);
    // Stops and deletes the voice, then the sound's per-device copies, then
    // the parser with its buffer and archive.
    ~SoundClip();
    SoundClip(const SoundClip&) = delete;
    SoundClip& operator=(const SoundClip&) = delete;

    // Finds file_name through locator (not owned; used during the call only)
    // and makes the clip's voice on the sound device. flag false sets the
    // sound's mode to 2 (no effect). A loaded clip ignores further calls.
    // Loading with no sound device set throws vlx::AssertionException.
    void load(vlx::ArchiveLocator* locator, const std::string& file_name, bool flag);

    void play_once();
    void play_looped();
    void stop();
    // False when not loaded.
    bool is_playing() const;
    void set_pitch(float pitch);
    // 0.0 when not loaded.
    float get_pitch() const;
    // A linear level, clamped to [0, 1] (0 or less becomes 0.0001), handed to
    // the voice in decibels: the device's gain is the level itself.
    void set_volume(float level);

    bool loaded() const { return _loaded; }
    vlx::Sound::PlaybackInterface* voice() const { return _voice; }

private:
    bool _loaded = false;
    vlx::GeneralSoundParser _parser;                  // destroyed after the sound
    vlx::Sound _sound;
    vlx::Sound::PlaybackInterface* _voice = nullptr;  // owned
};
