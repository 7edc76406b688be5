/*
 * Tests the OpenAL device layer against OpenAL Soft's null backend. It covers several voices made
 * from one Sound, decibel conversion, 3D source settings, the sound-off switch, voice groups on
 * the per-device copy, a voice that outlives its sound, output modes and the listener. SetUp puts
 * a one-second 22050 Hz mono 16-bit tone into an in-memory locator and opens a device. Each test
 * then makes its Sound through tone(), so any change to the sound switch must come before that
 * call. Voice counts are compared with the count taken at the end of SetUp.
 */
#include "vexlor/sounddevice.h"

#include "soundfixture.h"
#include "vexlor/soundparser.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace soundtest;
using vlx::ALDevice;
using vlx::ALSound;
using vlx::Sound;

namespace {

// OpenAL Soft picks its backend once per process, at its first use: every
// test of this program uses the null one, which mixes without sound hardware.
const bool null_backend = [] {
    // The last argument 1 overwrites any ALSOFT_DRIVERS already in the environment. The
    // namespace-scope initialiser runs before main, so before any test opens a device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();

// A null-backend device and a one-second mono tone that every voice plays.
class SoundDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Sound is switched on at the start of each test and again in TearDown, so a test that
        // turns it off cannot leak that into the next test.
        vlx::set_sound_enabled(true);
        vlx::register_sound_parsers();
        // 22050 frames of 16-bit mono make 44100 bytes of PCM, which is the length the tests
        // expect from length().
        files.files["tone.wav"] = wav(1, 16, 22050, sine16(1, 22050, 1.0, 440.0));
        device = std::make_unique<ALDevice>();
        // An ASSERT in SetUp ends the test at once if the null device came up without output.
        ASSERT_TRUE(device->has_output());
        // This is taken after the device is open, so the tests measure only the voices they create
        // themselves.
        voices_before = ALSound::voice_count();
    }
    void TearDown() override
    {
        // The Sound holds the parser's raw pointer, so it is destroyed first, and both go before
        // the device.
        sound.reset();
        parser.reset();
        device.reset();
        vlx::set_sound_enabled(true);
    }

    // A sound of the tone (made after the sound switch is set as wanted).
    Sound& tone()
    {
        // The Sound receives the parser's raw pointer, so the parser member has to outlive the
        // sound member.
        parser = std::make_unique<vlx::GeneralSoundParser>("tone.wav", &files);
        sound = std::make_unique<Sound>(parser.get(), 0);
        return *sound;
    }

    static ALfloat source_float(unsigned source, ALenum what)
    {
        // -1 stays in value if OpenAL writes nothing, and no test expects -1.
        ALfloat value = -1.0f;
        alGetSourcef(source, what, &value);
        return value;
    }

    MemoryLocator files;
    std::unique_ptr<ALDevice> device;
    std::unique_ptr<vlx::GeneralSoundParser> parser;
    std::unique_ptr<Sound> sound;
    std::size_t voices_before = 0;
};

TEST_F(SoundDeviceTest, VoicesOfOneSoundAreIndependent)
{
    Sound& s = tone();
    std::unique_ptr<Sound::PlaybackInterface> a(device->create_playback(s));
    std::unique_ptr<Sound::PlaybackInterfacePan> b(device->create_pan_playback(s));
    std::unique_ptr<Sound::PlaybackInterface3D> c(device->create_3d_playback(s));
    // Gets each voice's OpenAL source name through the ALSound voice type; 0 means no source was
    // made.
    auto source = [](Sound::PlaybackInterface* v) { return dynamic_cast<ALSound::PlaybackInterface*>(v)->source(); };
    ASSERT_NE(source(a.get()), 0u);
    ASSERT_NE(source(a.get()), source(b.get()));
    ASSERT_NE(source(b.get()), source(c.get()));
    // length() counts bytes (22050 frames x 2 bytes = 44100), while get_frequency gives the sample
    // rate.
    EXPECT_EQ(a->length(), 44100);
    EXPECT_EQ(c->get_frequency(), 22050);

    // The second argument sets looping, as the AL_LOOPING reads below show. The 3D voice c is
    // never played.
    a->play(0, true);
    b->play(0, false);
    EXPECT_TRUE(a->is_playing());
    EXPECT_TRUE(b->is_playing());
    EXPECT_FALSE(c->is_playing());
    ALint looping = -1;
    alGetSourcei(source(a.get()), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    alGetSourcei(source(b.get()), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);

    // Stopping a leaves b playing, so each voice drives its own source.
    a->stop();
    EXPECT_FALSE(a->is_playing());
    EXPECT_TRUE(b->is_playing());

    // -20 dB becomes a gain of 10^(-20/20) = 0.1. b's gain stays 1.0 and a's pitch stays 1.0, so
    // the settings do not cross between voices.
    a->set_volume(-20.0f);
    b->set_pitch(1.5f);
    EXPECT_NEAR(source_float(source(a.get()), AL_GAIN), 0.1f, 1e-6f);
    EXPECT_NEAR(source_float(source(b.get()), AL_GAIN), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(b->get_pitch(), 1.5f);
    EXPECT_FLOAT_EQ(a->get_pitch(), 1.0f);
    // The three voices created above add exactly three to the global count.
    EXPECT_EQ(ALSound::voice_count(), voices_before + 3);
}

TEST_F(SoundDeviceTest, DecibelsConvertBothWays)
{
    struct {
        float decibels;
        float gain;
    } cases[] = {{0.0f, 1.0f}, {-20.0f, 0.1f}, {-80.0f, 0.0001f}, {-6.0206f, 0.5f}, {6.0206f, 2.0f}};
    std::unique_ptr<Sound::PlaybackInterface3D> voice(device->create_3d_playback(tone()));
    unsigned source = dynamic_cast<ALSound::PlaybackInterface*>(voice.get())->source();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decibels);
        // The tolerance scales with the gain, so the -80 dB case (gain 0.0001) is checked to
        // within 1e-8.
        EXPECT_NEAR(vlx::gain_from_decibels(c.decibels), c.gain, c.gain * 1e-4f);
        EXPECT_NEAR(vlx::decibels_from_gain(c.gain), c.decibels, 1e-3f);
        voice->set_volume(c.decibels);
        EXPECT_NEAR(source_float(source, AL_GAIN), c.gain, c.gain * 1e-4f);
        EXPECT_NEAR(voice->get_volume(), c.decibels, 1e-3f);
        if (c.gain > 1.0f)
            continue;   // OpenAL refuses an outer cone gain above 1
        voice->set_cone_outer_gain(c.decibels);
        EXPECT_NEAR(source_float(source, AL_CONE_OUTER_GAIN), c.gain, c.gain * 1e-4f);
    }
    // A gain of zero maps to minus infinity decibels rather than to some large finite value.
    EXPECT_EQ(vlx::decibels_from_gain(0.0f), -std::numeric_limits<float>::infinity());
}

TEST_F(SoundDeviceTest, ThreeDVoiceSetsItsSource)
{
    std::unique_ptr<Sound::PlaybackInterface3D> voice(device->create_3d_playback(tone()));
    EXPECT_TRUE(voice->is_3d_enabled());
    voice->set_cone_inner_angle(40);
    voice->set_cone_outer_angle(120);
    voice->set_reference_distance(250.0f);
    voice->set_max_distance(9000.0f);
    // set_gain takes decibels here and reads back as -20.
    voice->set_gain(-20.0f);
    voice->set_position(vlx::Vector3{1.0f, 2.0f, 3.0f});
    voice->set_velocity(vlx::Vector3{4.0f, 5.0f, 6.0f});
    voice->set_direction(vlx::Vector3{0.0f, 0.0f, 1.0f});
    EXPECT_EQ(voice->get_cone_inner_angle(), 40);
    EXPECT_EQ(voice->get_cone_outer_angle(), 120);
    EXPECT_FLOAT_EQ(voice->get_reference_distance(), 250.0f);
    EXPECT_FLOAT_EQ(voice->get_max_distance(), 9000.0f);
    EXPECT_NEAR(voice->get_gain(), -20.0f, 1e-4f);
    EXPECT_FLOAT_EQ(voice->get_position().y, 2.0f);
    EXPECT_FLOAT_EQ(voice->get_velocity().z, 6.0f);
    EXPECT_FLOAT_EQ(voice->get_direction().z, 0.0f);   // not read back
}

TEST_F(SoundDeviceTest, WithSoundOffVoicesExistButPlayNothing)
{
    // The switch is turned off before tone(), so the Sound is built with sound off.
    vlx::set_sound_enabled(false);
    Sound& s = tone();
    std::unique_ptr<Sound::PlaybackInterface> plain(device->create_playback(s));
    std::unique_ptr<Sound::PlaybackInterfacePan> pan(device->create_pan_playback(s));
    std::unique_ptr<Sound::PlaybackInterface3D> positioned(device->create_3d_playback(s));
    for (Sound::PlaybackInterface* voice : {plain.get(), static_cast<Sound::PlaybackInterface*>(pan.get()),
                                            static_cast<Sound::PlaybackInterface*>(positioned.get())}) {
        ASSERT_NE(voice, nullptr);
        // A source of 0 means no OpenAL source was created for this voice.
        EXPECT_EQ(dynamic_cast<ALSound::PlaybackInterface*>(voice)->source(), 0u);
        voice->play(0, true);
        EXPECT_FALSE(voice->is_playing());
        voice->stop();
        voice->set_volume(-6.0f);
        // The volume reads back as 0 even though it was set to -6 dB.
        EXPECT_FLOAT_EQ(voice->get_volume(), 0.0f);
    }
    EXPECT_EQ(s.device_buffer(), 0u);   // no WAV data was loaded
    // The length is still known from the WAV headers: 44100 bytes.
    EXPECT_EQ(s.length(), 44100);
}

TEST_F(SoundDeviceTest, VoiceGroupsFollowTheVoices)
{
    Sound& s = tone();
    auto* first = device->create_playback(s);
    auto* positioned = device->create_3d_playback(s);
    auto* second = device->create_playback(s);
    // find_copy gives the ALSound that this device keeps for the Sound; the voice groups live on
    // it.
    auto* copy = dynamic_cast<ALSound*>(s.find_copy(device.get()));
    ASSERT_NE(copy, nullptr);
    // Encodes each group as kind x 10 + voice count. The initial {2, 21} is two plain voices in
    // kind 0 and one 3D voice in kind 2. The two plain voices share a group even though the 3D
    // voice was created between them.
    auto kinds = [copy] {
        std::vector<std::int32_t> k;
        for (const auto& group : copy->groups())
            k.push_back(group.kind * 10 + std::int32_t(group.voices.size()));
        return k;
    };
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{2, 21}));   // kind x 10 + voices

    delete first;
    // Deleting a voice removes it from its group, leaving the plain group with one voice.
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{1, 21}));
    delete second;
    // A group that loses its last voice is removed.
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{21}));
    auto* pan = device->create_pan_playback(s);
    auto* third = device->create_playback(s);
    // The pan voice forms kind 1. The new plain voice gets a fresh kind 0 group after it.
    EXPECT_EQ(kinds(), (std::vector<std::int32_t>{21, 11, 1}));   // a new group goes last
    EXPECT_EQ(dynamic_cast<ALSound*>(s.find_copy(device.get())), copy);   // one copy per device

    delete positioned;
    delete pan;
    delete third;
    // Once every voice is deleted, no groups remain and the voice count is back to its starting
    // value.
    EXPECT_TRUE(copy->groups().empty());
    EXPECT_EQ(ALSound::voice_count(), voices_before);
}

// A voice deleted after its sound still stops and frees its own source.
TEST_F(SoundDeviceTest, VoiceOutlivesItsSound)
{
    std::unique_ptr<Sound::PlaybackInterface> voice(device->create_playback(tone()));
    auto* al_voice = dynamic_cast<ALSound::PlaybackInterface*>(voice.get());
    unsigned source = al_voice->source();
    voice->play(0, true);
    // Destroys the Sound while its voice is still playing and looping.
    sound.reset();
    // The voice's owner becomes null, after which length and frequency read 0.
    EXPECT_EQ(al_voice->owner(), nullptr);
    EXPECT_EQ(voice->length(), 0);
    EXPECT_EQ(voice->get_frequency(), 0);
    voice.reset();
    // Deleting the voice deletes its OpenAL source even though its sound is gone.
    EXPECT_FALSE(alIsSource(source));
    EXPECT_EQ(ALSound::voice_count(), voices_before);
}

TEST_F(SoundDeviceTest, OutputModesAndListenerFactors)
{
    // There are 8 output modes, and index 4 is the default.
    EXPECT_EQ(device->output_mode_count(), 8);
    EXPECT_EQ(device->default_output_mode(), 4);
    struct {
        std::int32_t index;
        std::int32_t a, b;
    } cases[] = {{0, 2, 180}, {3, 2, 20}, {4, 2, 180}, {7, 6, 0}, {8, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases) {
        std::int32_t out[2] = {-1, -1};
        device->get_output_mode(c.index, out);
        EXPECT_EQ(out[0], c.a) << c.index;
        EXPECT_EQ(out[1], c.b) << c.index;
    }

    EXPECT_FLOAT_EQ(device->get_listener_factor_a(), 1.0f);
    device->set_listener_factor_a(1.69f, 1);
    device->set_listener_factor_b(0.01f, 1);
    EXPECT_FLOAT_EQ(device->get_listener_factor_a(), 1.69f);
    // Factor b was set to 0.01 but reads back as 0.
    EXPECT_FLOAT_EQ(device->get_listener_factor_b(), 0.0f);
    device->set_doppler_factor(3.0f, 1);
    EXPECT_FLOAT_EQ(device->get_doppler_factor(), 3.0f);
}

TEST_F(SoundDeviceTest, ListenerFollowsTheMatrix)
{
    struct {
        const char* label;
        vlx::Matrix4 matrix;
        float at_up[6];
    } cases[] = {
        {"identity", vlx::Matrix4::identity(), {0, 0, -1, 0, 1, 0}},
        {"turned", [] {
             vlx::Matrix4 m;
             m(0, 0) = 0; m(0, 2) = -1;   // x axis to -z
             m(1, 1) = 1;                 // y stays
             m(2, 0) = 1;                 // z axis to +x
             m(3, 3) = 1;
             return m;
         }(), {1, 0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        device->set_listener_orientation(c.matrix, 1);
        ALfloat at_up[6] = {};
        alGetListenerfv(AL_ORIENTATION, at_up);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(at_up[i] + 0.0f, c.at_up[i] + 0.0f) << i;
    }
    device->set_listener_position(vlx::Vector3{1, 2, 3}, 1);
    ALfloat position[3] = {};
    alGetListenerfv(AL_POSITION, position);
    // OpenAL receives the position, while the device's own getter still reads 0.
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_FLOAT_EQ(device->get_listener_position().z, 0.0f);   // not read back
}

}  // namespace
