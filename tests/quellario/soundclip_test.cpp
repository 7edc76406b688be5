/*
 * Drives SoundClip against a real OpenAL device on the null backend, with WAV files served from
 * memory. SetUp gives every SoundClip one shared device and TearDown takes it back, so each test
 * starts with a fresh device. The clip's voice is read back through OpenAL to check its gain,
 * looping and length. The cases cover an empty clip, volume levels, play/stop/loop/pitch, a
 * repeated load, bad files, sound switched off and loading with no device.
 */
#include "quellario/base/soundclip.h"

#include "vexlor/assertion.h"
#include "vexlor/soundfixture.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace soundtest;

namespace {

// OpenAL Soft picks its backend once per process: the null one here.
const bool null_backend = [] {
    // Runs during static initialisation, before any test opens a device, because the backend is
    // chosen at the first open; the bool only gives the lambda a place to run.
    setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();

class SoundClipTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Sound is switched back on first, so a test that turned it off cannot carry that into the
        // next one.
        vlx::set_sound_enabled(true);
        vlx::register_sound_parsers();
        device = std::make_unique<vlx::ALDevice>();
        ASSERT_TRUE(device->has_output());
        // The device is set once for every SoundClip, and clips loaded after this point use it.
        SoundClip::set_sound_device(device.get());
        files.files["menu_in.wav"] = wav(1, 16, 22050, sine16(1, 22050, 1.0, 660.0));
        files.files["bump1.wav"] = wav(1, 8, 8000, ramp(800));
    }
    void TearDown() override
    {
        // The shared pointer is cleared before the device is destroyed, so no clip is left
        // pointing at a freed device between tests.
        SoundClip::set_sound_device(nullptr);
        device.reset();
        vlx::set_sound_enabled(true);
    }

    static float gain_of(const SoundClip& clip)
    {
        auto* voice = dynamic_cast<vlx::ALSound::PlaybackInterface*>(clip.voice());
        // Starts at -1, so a read that leaves it untouched cannot pass as a real gain.
        ALfloat gain = -1.0f;
        alGetSourcef(voice->source(), AL_GAIN, &gain);
        return gain;
    }

    MemoryLocator files;
    std::unique_ptr<vlx::ALDevice> device;
};

TEST_F(SoundClipTest, EmptyClipDoesNothing)
{
    SoundClip clip;
    EXPECT_FALSE(clip.loaded());
    clip.play_once();
    clip.play_looped();
    clip.stop();
    clip.set_pitch(2.0f);
    clip.set_volume(0.5f);
    EXPECT_FALSE(clip.is_playing());
    EXPECT_EQ(clip.get_pitch(), 0.0f);
    EXPECT_EQ(clip.voice(), nullptr);
}

TEST_F(SoundClipTest, VolumeIsALinearLevel)
{
    SoundClip clip(&files, "menu_in.wav", false);
    ASSERT_TRUE(clip.loaded());
    // Levels above 1 give a gain of 1, and zero or below give 0.0001 rather than 0; levels in
    // range pass straight through.
    struct {
        float level;
        float gain;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, 0.0001f}, {-1.0f, 0.0001f}, {-5.0f, 0.0001f},
                 {0.3f, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        clip.set_volume(c.level);
        // The tolerance is relative to the expected gain, so 0.0001 is checked to within 1e-8.
        EXPECT_NEAR(gain_of(clip), c.gain, c.gain * 1e-4f);
    }
    clip.set_volume(0.5f);
    // The voice reports the same level on its own scale: -6.0206 is 20·log10(0.5).
    EXPECT_NEAR(clip.voice()->get_volume(), -6.0206f, 1e-3f);
}

TEST_F(SoundClipTest, PlaysOnceLoopsStopsAndPitches)
{
    SoundClip clip;
    clip.load(&files, "menu_in.wav", false);
    clip.play_once();
    EXPECT_TRUE(clip.is_playing());
    clip.stop();
    EXPECT_FALSE(clip.is_playing());
    clip.play_looped();
    EXPECT_TRUE(clip.is_playing());
    ALint looping = 0;
    alGetSourcei(dynamic_cast<vlx::ALSound::PlaybackInterface*>(clip.voice())->source(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    clip.set_pitch(1.25f);
    EXPECT_FLOAT_EQ(clip.get_pitch(), 1.25f);
    // 44100 is the length of menu_in.wav, which lets the next test tell it apart from bump1.wav.
    EXPECT_EQ(clip.voice()->length(), 44100);
}

TEST_F(SoundClipTest, SecondLoadChangesNothing)
{
    SoundClip clip;
    clip.load(&files, "menu_in.wav", false);
    vlx::Sound::PlaybackInterface* voice = clip.voice();
    clip.load(&files, "bump1.wav", true);
    // The second load is ignored, so the voice and its length stay those of menu_in.wav.
    EXPECT_EQ(clip.voice(), voice);
    EXPECT_EQ(clip.voice()->length(), 44100);
}

TEST_F(SoundClipTest, MissingOrDamagedFilesLoadSilent)
{
    files.files["broken.wav"] = riff({chunk("fmt ", fmt_body(1, 8, 8000)), chunk("data", ramp(8), 100000)});
    // A missing file, the damaged WAV, a name with no extension and an .mp3 each load without
    // throwing and count as loaded, with an empty voice on which play, volume and stop do nothing.
    for (const char* name : {"nothing_here.wav", "broken.wav", "no_extension", "tone.mp3"}) {
        SCOPED_TRACE(name);
        SoundClip clip;
        ASSERT_NO_THROW(clip.load(&files, name, false));
        EXPECT_TRUE(clip.loaded());
        EXPECT_EQ(clip.voice()->length(), 0);
        clip.play_once();
        clip.set_volume(0.7f);
        clip.stop();
        EXPECT_FALSE(clip.is_playing());
    }
}

TEST_F(SoundClipTest, WithSoundOffNothingPlays)
{
    // Sound is turned off before the load: the data is still read, but playing does nothing.
    vlx::set_sound_enabled(false);
    SoundClip clip(&files, "menu_in.wav", false);
    EXPECT_TRUE(clip.loaded());
    EXPECT_EQ(clip.voice()->length(), 44100);
    clip.play_looped();
    EXPECT_FALSE(clip.is_playing());
}

TEST_F(SoundClipTest, LoadingWithoutASoundDeviceIsAProgrammingError)
{
    SoundClip::set_sound_device(nullptr);
    SoundClip clip;
    // The load throws before the clip is marked loaded.
    EXPECT_THROW(clip.load(&files, "menu_in.wav", false), vlx::AssertionException);
    EXPECT_FALSE(clip.loaded());
}

}  // namespace
