/*
 * Drives SpeederSounds against a recording sound device, which keeps each voice's file, folder,
 * level, pitch, play and stop counts and looping state, so every test checks what would have been
 * heard. The fixture installs that device for SoundClip before any set is built. It also attaches
 * two positional engine sounds that share one sound; positional sets drive those instead of
 * loading clips. A local set (local flag 1) loads its clips in the constructor, starts its loops
 * in start(), follows throttle and speed through update_engine_sound (which also moves the gear),
 * and goes quiet in stop(). The engine-sound and silence options in the headless context decide
 * whether start() runs the engine.
 */
#include "quellario/speeder/speedersounds.h"

#include "quellario/base/soundclip.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/random.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/sound3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Clip = SpeederSounds::Clip;
using test::RecordedVoice;

// Levels cross the voice in decibels; compare them relative to their size.
void expect_level(const RecordedVoice& voice, float level)
{
    // The tolerance scales with the expected value: a level of 0.3 may differ by 3e-5, while the
    // 0.00001 floor must match within 1e-9.
    EXPECT_NEAR(voice.level(), level, level * 1e-4f);
}

// Members are destroyed in reverse order, so engine_1 and engine_2 go before the device they were
// attached to.
class SpeederSoundsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clips load through this device, so it must be installed before make_set runs. TearDown
        // clears it because the device is a fixture member and dies with the fixture.
        SoundClip::set_sound_device(&device);
        // With 0 a set never starts and with 1 or 2 it does, as OptionsSilenceTheSet shows, so 1
        // lets running_local_set succeed.
        context._options._engine_sound = 1;
        // Attaching gives each positional sound a recorded voice for positional() to look up;
        // PositionalSoundsWithoutVoiceAreSkipped covers the unattached case.
        for (vlx::SoundObject3D* positional : {&engine_1, &engine_2}) {
            positional->set_sound(&engine_sound);
            positional->attach(device, false);
        }
    }
    void TearDown() override { SoundClip::set_sound_device(nullptr); }

    // The flag selects the kind of set: 1 loads the shared clips, 0 loads nothing and drives the
    // two positional sounds instead.
    std::unique_ptr<SpeederSounds> make_set(int local)
    {
        return std::make_unique<SpeederSounds>(&engine_1, &engine_2, local);
    }
    // A local set whose engine runs.
    std::unique_ptr<SpeederSounds> running_local_set()
    {
        auto set = make_set(1);
        set->start();
        // This only holds while the engine-sound option is nonzero and silence is off, which SetUp
        // arranges.
        EXPECT_TRUE(set->_running);
        return set;
    }
    // Tests keep the returned reference and read it again after later calls, such as the boom and
    // wind records across several engine updates.
    const RecordedVoice& voice(const SpeederSounds& set, Clip clip) const
    {
        return device.record_of(set.clip(clip).voice());
    }
    const RecordedVoice& positional(const vlx::SoundObject3D& sound) const
    {
        return device.record_of(sound.voice());
    }
    // Counts every plain voice on the device, not just one set's, so a test that builds several
    // sets sees all of them.
    int plain_voices_playing() const
    {
        int count = 0;
        for (const auto& record : device.voices())
            count += record->kind == RecordedVoice::Kind::plain && record->playing ? 1 : 0;
        return count;
    }

    // Tests write its options (_engine_sound, _silence) to change how a set behaves on start and
    // on one-shot plays.
    HeadlessContext context;
    test::RecordingSoundDevice device;
    vlx::Sound engine_sound;
    vlx::SoundObject3D engine_1;
    vlx::SoundObject3D engine_2;
};

TEST_F(SpeederSoundsTest, LocalSetLoadsTheSharedClipsWithTheirVolumes)
{
    struct {
        Clip clip;
        const char* file;
        float volume;
    } table[] = {
        {SpeederSounds::clip_engine_1, "speed_2.wav", 0.3f},    {SpeederSounds::clip_engine_2, "speed_3.wav", 0.3f},
        {SpeederSounds::clip_attach, "attach.wav", 0.3f},       {SpeederSounds::clip_cooler, "cooler.wav", 0.3f},
        {SpeederSounds::clip_booster, "booster.wav", 1.0f},     {SpeederSounds::clip_gear_up, "gear_up.wav", 0.2f},
        {SpeederSounds::clip_gear_down, "gear_down.wav", 0.2f}, {SpeederSounds::clip_sonic_boom, "sonic_boom.wav", 1.0f},
        {SpeederSounds::clip_wind, "wind.wav", 0.1f},           {SpeederSounds::clip_roll, "roll_loop.wav", 0.4f},
        {SpeederSounds::clip_explosion, "explosion.wav", 1.0f}, {SpeederSounds::clip_bump_1, "bump1.wav", 0.8f},
        {SpeederSounds::clip_bump_2, "bump2.wav", 0.8f},        {SpeederSounds::clip_bump_3, "bump3.wav", 0.8f},
        {SpeederSounds::clip_impact_1, "impact1.wav", 0.8f},    {SpeederSounds::clip_impact_2, "impact2.wav", 0.8f},
        {SpeederSounds::clip_impact_3, "impact3.wav", 0.8f},
    };
    // Adding a clip without a row breaks the build, so every clip's file and volume stays checked.
    static_assert(sizeof(table) / sizeof(table[0]) == SpeederSounds::clip_count, "one row per clip");

    // The positional sounds attached in SetUp already own voices, so the count is compared against
    // this baseline.
    std::size_t before = device.voices().size();
    auto set = make_set(1);
    // Construction alone loads one voice per clip; nothing plays until a later call.
    EXPECT_EQ(device.voices().size(), before + SpeederSounds::clip_count);
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        ASSERT_TRUE(set->clip(row.clip).loaded());
        const RecordedVoice& v = voice(*set, row.clip);
        EXPECT_EQ(v.kind, RecordedVoice::Kind::plain);
        EXPECT_EQ(v.file_name, row.file);
        EXPECT_EQ(v.folder, "Speeders\\Shared\\");
        EXPECT_EQ(v.sound->mode(), 2);
        expect_level(v, row.volume);
        EXPECT_EQ(v.plays, 0);
    }
    // A fresh set is in gear 0, stopped, subsonic, attached and not rolling; gear 0 is what lets
    // the first update move up without a shift sound.
    EXPECT_EQ(set->_gear, 0);
    EXPECT_FALSE(set->_running);
    EXPECT_FALSE(set->_supersonic);
    EXPECT_FALSE(set->_detached);
    EXPECT_EQ(set->_roll, 0.0f);
}

// Each row is the next engine update of one set: the gear it lands in, the
// fraction within that gear, and the shift sounds heard so far.
TEST_F(SpeederSoundsTest, GearsShiftUpAtTheirBoundsAndDownOnlyAtTheLowerOnes)
{
    struct {
        float speed;
        int gear;
        float fraction;
        int ups;
        int downs;
    } steps[] = {
        {0.0f, 1, 0.0f, 0, 0},                  // gear 0 to 1 is silent
        {2777.7f, 1, 2777.7f / 2777.7778f, 0, 0},
        {2777.7778f, 2, 277.7778f / 3055.5557f, 1, 0},
        {2600.0f, 2, 100.0f / 3055.5557f, 1, 0}, // between the bounds: stays
        {2500.1f, 2, 0.1f / 3055.5557f, 1, 0},
        {2500.0f, 1, 2500.0f / 2777.7778f, 1, 1},
        {5555.5557f, 3, 555.5557f / 8888.889f, 2, 1},   // two gears up at once: one sound
        {13888.889f, 4, 1388.889f / 9722.223f, 3, 1},
        {22222.223f, 5, 2777.778f / 13555.555f, 4, 1},
        {32999.0f, 5, 13554.555f / 13555.555f, 4, 1},
        {33000.0f, 6, 1.0f, 4, 1},              // the top gear has its own sounds
        {31500.0f, 6, 1.0f, 4, 1},
        {31000.0f, 5, 11555.555f / 13555.555f, 4, 2},
        {1000.0f, 1, 1000.0f / 2777.7778f, 4, 3},
        {-10.0f, 0, 0.0f, 4, 4},
    };
    auto set = running_local_set();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.speed);
        // The fraction runs from the gear's downshift bound, not from the speed at which the gear
        // was entered. In gear 2 the rows fit (speed − 2500) / 3055.5557, so 2600 gives about
        // 0.0327 even though gear 2 starts only at 2777.7778. In the top gear it is 1.
        float fraction = set->update_gear(step.speed);
        EXPECT_EQ(set->_gear, step.gear);
        EXPECT_NEAR(fraction, step.fraction, 1e-4f);
        EXPECT_EQ(voice(*set, SpeederSounds::clip_gear_up).plays, step.ups);
        EXPECT_EQ(voice(*set, SpeederSounds::clip_gear_down).plays, step.downs);
        // Ends every playing voice, so the next shift starts from silence and each one adds
        // exactly one play.
        device.finish_all();
    }
}

TEST_F(SpeederSoundsTest, FirstEngineUpdateMovesOutOfGearZeroWithoutAShiftSound)
{
    struct {
        float speed;
        int gear;
    } cases[] = {{0.0f, 1}, {1000.0f, 1}, {15000.0f, 4}, {32000.0f, 5}, {-1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // A new set for each case, so every update is the first one out of gear 0.
        auto set = running_local_set();
        set->update_engine_sound(1.0f, c.speed);
        EXPECT_EQ(set->_gear, c.gear);
        EXPECT_EQ(voice(*set, SpeederSounds::clip_gear_up).plays, 0);
        EXPECT_EQ(voice(*set, SpeederSounds::clip_gear_down).plays, 0);
        EXPECT_EQ(voice(*set, SpeederSounds::clip_sonic_boom).plays, 0);
    }
}

TEST_F(SpeederSoundsTest, TopGearBoomsOnceAndWindsUntilItIsLeft)
{
    auto set = running_local_set();
    // Reaches gear 5 first, so the jump to 33000 is a real shift into the top gear and not the
    // silent first move.
    set->update_engine_sound(1.0f, 30000.0f);
    const RecordedVoice& boom = voice(*set, SpeederSounds::clip_sonic_boom);
    const RecordedVoice& wind = voice(*set, SpeederSounds::clip_wind);
    const RecordedVoice& up = voice(*set, SpeederSounds::clip_gear_up);

    // Entering the top gear plays the boom once and starts the looping wind, but no gear-up sound.
    set->update_engine_sound(1.0f, 33000.0f);
    EXPECT_TRUE(set->_supersonic);
    EXPECT_EQ(boom.plays, 1);
    EXPECT_FALSE(boom.looping);
    EXPECT_TRUE(wind.playing);
    EXPECT_TRUE(wind.looping);
    EXPECT_EQ(up.plays, 0);

    device.finish_all();   // the boom ends; the wind loops on
    // All three speeds keep the top gear, because it is left only at 31000 or below; 31000.5 still
    // holds.
    for (float speed : {34000.0f, 50000.0f, 31000.5f}) {
        set->update_engine_sound(1.0f, speed);
        EXPECT_EQ(boom.plays, 1);
        EXPECT_EQ(wind.plays, 1);
        EXPECT_TRUE(wind.playing);
    }

    // Leaving the top gear stops the wind, clears _supersonic and counts as an ordinary downshift
    // to gear 5.
    set->update_engine_sound(1.0f, 31000.0f);
    EXPECT_FALSE(set->_supersonic);
    EXPECT_EQ(set->_gear, 5);
    EXPECT_FALSE(wind.playing);
    EXPECT_EQ(voice(*set, SpeederSounds::clip_gear_down).plays, 1);

    set->update_engine_sound(1.0f, 33000.0f);
    EXPECT_EQ(boom.plays, 2);
    // Back up while that boom still sounds: it is not cut off and restarted;
    // the wind starts again.
    set->update_engine_sound(1.0f, 30000.0f);
    set->update_engine_sound(1.0f, 33000.0f);
    EXPECT_EQ(boom.plays, 2);
    // One wind play for each of the three entries into the top gear.
    EXPECT_EQ(wind.plays, 3);
    EXPECT_TRUE(wind.playing);
}

TEST_F(SpeederSoundsTest, EngineRollAndLoadFollowThrottleSpeedAndGear)
{
    struct {
        bool detached;
        float throttle;
        float speed;
        float roll;
        int gear;
        float load;
        float pitch_1;
        float pitch_2;
        float level_1;
        float level_2;
        float roll_pitch;
        float roll_level;
    } cases[] = {
        // attached: the fraction within gear 2 raises the pitch
        {false, 1.0f, 4000.0f, 0.0f, 2, 1500.0f / 3055.5557f, 1.0f + 0.4f * 1500.0f / 3055.5557f,
         1.0f + 4000.0f * 0.26f / 33000.0f, 0.3f, 0.2f * 4000.0f / 33000.0f + 0.1f, 1.0f, 0.0001f},
        {false, 0.5f, 4000.0f, 0.5f, 2, 0.5f * 1500.0f / 3055.5557f, 1.0f + 0.2f * 1500.0f / 3055.5557f,
         1.0f + 4000.0f * 0.26f / 33000.0f, 0.2f, 0.2f * 4000.0f / 33000.0f + 0.1f, 1.2f, 0.1f},
        // detached: the throttle alone
        {true, 0.5f, 4000.0f, 1.0f, 2, 0.5f, 1.2f, 1.0f + 4000.0f * 0.26f / 33000.0f, 0.2f,
         0.2f * 4000.0f / 33000.0f + 0.1f, 1.4f, 0.2f},
        {true, 2.0f, 0.0f, 0.0f, 1, 1.0f, 1.3f, 1.0f, 0.3f, 0.1f, 1.0f, 0.0001f},
        {true, -1.0f, 0.0f, 0.0f, 1, 0.0f, 0.9f, 1.0f, 0.1f, 0.1f, 1.0f, 0.0001f},
        // levels top out at 0.3; a level at or below 0 becomes the floor
        {false, 1.0f, 30000.0f, 0.0f, 5, 10555.555f / 13555.555f, 1.3f + 0.4f * 10555.555f / 13555.555f,
         1.0f + 30000.0f * 0.26f / 33000.0f, 0.3f, 0.2f * 30000.0f / 33000.0f + 0.1f, 1.0f, 0.0001f},
        {false, 1.0f, -20000.0f, 0.0f, 0, 0.0f, 0.8f, 1.0f - 20000.0f * 0.26f / 33000.0f, 0.3f, 0.00001f, 1.0f,
         0.0001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " throttle " << c.throttle);
        auto set = running_local_set();
        // Written directly: when detached, the clamped throttle becomes the load in place of
        // throttle × gear fraction; 2.0 gives 1 and −1 gives 0.
        set->_detached = c.detached;
        // Across the rows, the roll pitch is 1 + 0.4 × roll and the roll level is 0.2 × roll. A
        // roll of 0 lands on the 0.0001 floor, which is higher than the engine's 0.00001.
        set->set_roll(c.roll);
        set->update_engine_sound(c.throttle, c.speed);
        EXPECT_EQ(set->_gear, c.gear);
        EXPECT_NEAR(set->_engine_load, c.load, 1e-5f);
        // The rows fit a base pitch of 0.7 + 0.1 × gear plus 0.4 × load: gear 0 gives 0.8, gear 1
        // gives 0.9 and gear 5 gives 1.3.
        EXPECT_NEAR(voice(*set, SpeederSounds::clip_engine_1).pitch, c.pitch_1, 1e-5f);
        EXPECT_NEAR(voice(*set, SpeederSounds::clip_engine_2).pitch, c.pitch_2, 1e-5f);
        // The engine_1 level follows the throttle, not the load: 0.1 + 0.2 × throttle, so 0.5
        // gives 0.2 in both the attached and the detached case.
        expect_level(voice(*set, SpeederSounds::clip_engine_1), c.level_1);
        expect_level(voice(*set, SpeederSounds::clip_engine_2), c.level_2);
        EXPECT_NEAR(voice(*set, SpeederSounds::clip_roll).pitch, c.roll_pitch, 1e-6f);
        expect_level(voice(*set, SpeederSounds::clip_roll), c.roll_level);
    }
}

TEST_F(SpeederSoundsTest, TopGearFadesEngineAndBoosterBetween31000And33000)
{
    struct {
        float speed;
        float fade;
    } cases[] = {{33000.0f, 0.00001f}, {50000.0f, 0.00001f}, {32000.0f, 0.5f},
                 {31500.0f, 0.75f},    {32800.0f, 0.1f},     {31002.0f, 0.999f}};
    auto set = running_local_set();
    // The set must be in the top gear first, because the fade only applies there and speeds down
    // to 31000.5 do not leave it.
    set->update_engine_sound(1.0f, 33000.0f);
    ASSERT_TRUE(set->_supersonic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        set->update_engine_sound(1.0f, c.speed);
        ASSERT_EQ(set->_gear, SpeederSounds::top_gear);
        // Each engine level takes the smaller of its usual level and the fade, while the booster
        // takes the fade itself.
        expect_level(voice(*set, SpeederSounds::clip_engine_1), std::min(0.3f, c.fade));
        float speed_level = std::min(0.2f * c.speed / 33000.0f + 0.1f, 0.3f);
        expect_level(voice(*set, SpeederSounds::clip_engine_2), std::min(speed_level, c.fade));
        expect_level(voice(*set, SpeederSounds::clip_booster), c.fade);
    }
}

// The fade is only applied in the top gear: without this, a drop straight
// from the silent range below 31000 cm/s (a crash) left the booster at the
// floor for the rest of the race.
TEST_F(SpeederSoundsTest, LeavingTheTopGearGivesTheBoosterItsLevelBack)
{
    auto set = running_local_set();
    // A first update straight to 34000 still lands in the top gear, which puts the booster on the
    // 0.00001 floor.
    set->update_engine_sound(1.0f, 34000.0f);
    expect_level(voice(*set, SpeederSounds::clip_booster), 0.00001f);
    // 20000 is gear 5, so one update drops straight out of the top gear; the booster goes back to
    // its loaded volume of 1.0.
    set->update_engine_sound(1.0f, 20000.0f);
    EXPECT_FALSE(set->_supersonic);
    expect_level(voice(*set, SpeederSounds::clip_booster), 1.0f);
    expect_level(voice(*set, SpeederSounds::clip_engine_2), 0.2f * 20000.0f / 33000.0f + 0.1f);
}

TEST_F(SpeederSoundsTest, StartLoopsEngineAndRollStopSilencesAllButTheExplosion)
{
    auto set = running_local_set();
    for (Clip clip : {SpeederSounds::clip_engine_1, SpeederSounds::clip_engine_2, SpeederSounds::clip_roll}) {
        EXPECT_TRUE(voice(*set, clip).playing);
        EXPECT_TRUE(voice(*set, clip).looping);
    }
    // A local set plays only its three looping clips at start and never touches the positional
    // sounds.
    EXPECT_EQ(plain_voices_playing(), 3);
    EXPECT_FALSE(positional(engine_1).playing);

    set->update_engine_sound(1.0f, 33000.0f);   // boom and wind
    set->play_booster();
    set->play_attach();
    set->play_cooler();
    set->play_speeder_impact();
    set->play_obstacle_impact();
    set->play_explosion();
    // 11 = 3 loops + boom + wind + booster + attach + cooler + one bump + one impact + explosion.
    EXPECT_EQ(plain_voices_playing(), 11);

    set->stop();
    EXPECT_FALSE(set->_running);
    // Only the explosion survives stop(), and each positional sound still receives one stop even
    // though neither was playing.
    EXPECT_EQ(plain_voices_playing(), 1);
    EXPECT_TRUE(voice(*set, SpeederSounds::clip_explosion).playing);
    EXPECT_EQ(positional(engine_1).stops, 1);
    EXPECT_EQ(positional(engine_2).stops, 1);

    // A stopped set no longer follows the engine.
    set->update_engine_sound(1.0f, 1000.0f);
    EXPECT_EQ(set->_gear, SpeederSounds::top_gear);
}

TEST_F(SpeederSoundsTest, OptionsSilenceTheSet)
{
    struct {
        int engine_sound;
        bool silence;
        bool starts;
        bool events;   // the set's one-shot sounds play (once running where they need it)
    } cases[] = {
        {0, false, false, false},
        {0, true, false, false},
        {1, true, false, true},    // Silence is the speeder's to check for events
        {1, false, true, true},
        {2, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine sound " << c.engine_sound << " silence " << c.silence);
        context._options._engine_sound = c.engine_sound;
        context._options._silence = c.silence;
        auto set = make_set(1);
        set->start();
        EXPECT_EQ(set->_running, c.starts);
        EXPECT_EQ(plain_voices_playing(), c.starts ? 3 : 0);
        set->update_engine_sound(1.0f, 15000.0f);
        // 15000 falls in gear 4 only when the set runs; a set that never started ignores engine
        // updates and stays in gear 0.
        EXPECT_EQ(set->_gear, c.starts ? 4 : 0);
        // Running: the fraction is (15000 − 12500)/9722.223 ≈ 0.257, so the pitch is about 1.303.
        // Not running, the clip keeps pitch 1.0.
        EXPECT_NEAR(voice(*set, SpeederSounds::clip_engine_1).pitch, c.starts ? 1.2f + 0.4f * 2500.0f / 9722.223f : 1.0f,
                    1e-5f);
        set->stop();

        set->play_attach();
        set->play_cooler();
        set->play_speeder_impact();
        set->play_obstacle_impact();
        set->play_explosion();
        EXPECT_EQ(plain_voices_playing(), c.events ? 5 : 0);
        // Set by hand because stop() cleared it and, in some cases, start() never set it.
        set->_running = true;   // the booster also needs a running engine
        set->play_booster();
        EXPECT_EQ(voice(*set, SpeederSounds::clip_booster).playing, c.events);
    }
}

TEST_F(SpeederSoundsTest, PositionalSetDrivesItsTwoEngineSoundsAndPlaysNoClip)
{
    context._options._engine_sound = 2;
    std::size_t before = device.voices().size();
    auto set = make_set(0);
    // A positional set creates no voices; the clip objects exist but report not loaded.
    EXPECT_EQ(device.voices().size(), before);   // loads nothing
    EXPECT_FALSE(set->clip(SpeederSounds::clip_engine_1).loaded());

    set->start();
    EXPECT_TRUE(set->_running);
    for (const vlx::SoundObject3D* sound : {&engine_1, &engine_2}) {
        EXPECT_TRUE(positional(*sound).playing);
        EXPECT_TRUE(positional(*sound).looping);
    }

    struct {
        float speed;
        float level;
        float pitch_2;
    } cases[] = {{0.0f, 0.1f, 1.0f},       {4125.0f, 0.2f, 1.13f},   {8250.0f, 0.3f, 1.26f},
                 {20000.0f, 0.3f, 1.26f},  {-500.0f, 0.1f, 1.0f - 500.0f * 0.26f / 8250.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        set->update_engine_sound(1.0f, c.speed);
        // engine_1's pitch follows its level: at 4125 the level is 0.2, so 0.2/0.3 × 0.4 + 1.1 ≈
        // 1.367.
        EXPECT_NEAR(positional(engine_1).pitch, c.level / 0.3f * 0.4f + 1.1f, 1e-5f);
        EXPECT_NEAR(positional(engine_2).pitch, c.pitch_2, 1e-5f);
        expect_level(positional(engine_1), c.level);
        expect_level(positional(engine_2), c.level);
        EXPECT_EQ(set->_gear, 0);
    }
    // A positional set never keeps a gear, so even 40000 returns fraction 0.
    EXPECT_EQ(set->update_gear(40000.0f), 0.0f);
    EXPECT_EQ(set->_gear, 0);

    set->play_booster();
    set->play_attach();
    set->play_cooler();
    set->play_speeder_impact();
    set->play_obstacle_impact();
    set->play_explosion();
    // One-shot plays on a positional set open no voice at all.
    EXPECT_EQ(device.voices().size(), before);

    set->stop();
    EXPECT_FALSE(positional(engine_1).playing);
    EXPECT_FALSE(positional(engine_2).playing);
}

// When the local player finishes, the controller stops the set, makes it
// positional and starts it again: the loaded clips stay silent from then on.
TEST_F(SpeederSoundsTest, FinishedPlayersSetTurnsPositional)
{
    auto set = running_local_set();
    set->update_engine_sound(1.0f, 10000.0f);
    set->stop();
    // Written directly, in place of whatever the controller does, to turn the set positional
    // between stop and start.
    set->_local = 0;
    set->start();
    EXPECT_EQ(plain_voices_playing(), 0);
    EXPECT_TRUE(positional(engine_1).playing);
    float pitch = voice(*set, SpeederSounds::clip_engine_1).pitch;
    set->update_engine_sound(1.0f, 8250.0f);
    // 8250 puts the level at its 0.3 cap, so the pitch is 0.3/0.3 × 0.4 + 1.1 = 1.5.
    EXPECT_NEAR(positional(engine_1).pitch, 1.5f, 1e-5f);
    // The loaded clip is no longer updated once the set is positional.
    EXPECT_EQ(voice(*set, SpeederSounds::clip_engine_1).pitch, pitch);
    set->play_cooler();
    EXPECT_EQ(plain_voices_playing(), 0);
}

TEST_F(SpeederSoundsTest, PositionalSoundsWithoutVoiceAreSkipped)
{
    context._options._engine_sound = 2;
    vlx::SoundObject3D unattached;
    // A null pointer and a sound with no voice; start, update and stop must get through both and
    // leave the set stopped.
    for (vlx::SoundObject3D* sound : {static_cast<vlx::SoundObject3D*>(nullptr), &unattached}) {
        SpeederSounds set(sound, sound, 0);
        set.start();
        set.update_engine_sound(1.0f, 5000.0f);
        set.stop();
        EXPECT_FALSE(set._running);
    }
}

// A hit picks one of its three clips by the engine generator, and is not
// heard while one of the three still sounds.
TEST_F(SpeederSoundsTest, OneHitSoundAtATime)
{
    struct {
        const char* name;
        void (SpeederSounds::*play)();
        Clip first;
    } kinds[] = {{"bump", &SpeederSounds::play_speeder_impact, SpeederSounds::clip_bump_1},
                 {"impact", &SpeederSounds::play_obstacle_impact, SpeederSounds::clip_impact_1}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto set = make_set(1);
        int rounds = 0;
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            // Seeding, drawing and reseeding predicts the set's choice: rand() % 3 picks the
            // index, and the reseed hands the set that same first draw.
            vlx::srand(seed);
            int expected = vlx::rand() % 3;
            vlx::srand(seed);
            ((*set).*kind.play)();
            ((*set).*kind.play)();
            int plays = 0;
            for (int i = 0; i < 3; ++i) {
                // Relies on the three clips of a kind being consecutive after the first.
                const RecordedVoice& v = voice(*set, Clip(kind.first + i));
                EXPECT_EQ(v.playing, i == expected);
                plays += v.plays;
            }
            // The second call in each round adds nothing because the first hit still sounds, so
            // the total grows by exactly one per round.
            EXPECT_EQ(plays, ++rounds);
            // Ends the hit so the next round may play again.
            device.finish_all();
        }
    }
}

TEST_F(SpeederSoundsTest, AttachAndCoolerRestartBoosterDoesNot)
{
    auto set = make_set(1);
    set->play_attach();
    // Attach and detach share one clip, so detach restarts the attach sound.
    set->play_detach();
    const RecordedVoice& attach = voice(*set, SpeederSounds::clip_attach);
    EXPECT_EQ(attach.plays, 2);
    EXPECT_EQ(attach.stops, 1);   // the second restarts the first
    set->play_cooler();
    set->play_cooler();
    EXPECT_EQ(voice(*set, SpeederSounds::clip_cooler).plays, 2);
    EXPECT_EQ(voice(*set, SpeederSounds::clip_cooler).stops, 1);

    const RecordedVoice& booster = voice(*set, SpeederSounds::clip_booster);
    set->play_booster();
    // The booster needs a running engine and, unlike attach and cooler, is not restarted while it
    // plays.
    EXPECT_EQ(booster.plays, 0);   // the engine is not running
    set->start();
    set->play_booster();
    set->play_booster();
    EXPECT_EQ(booster.plays, 1);
    EXPECT_TRUE(set->booster_playing());
    set->stop_booster();
    EXPECT_FALSE(booster.playing);
    EXPECT_EQ(booster.stops, 1);
    set->stop_booster();          // only a playing booster is stopped
    EXPECT_EQ(booster.stops, 1);

    // Stopping the booster needs no engine sound option.
    set->play_booster();
    context._options._engine_sound = 0;
    set->stop_booster();
    EXPECT_FALSE(booster.playing);
}

}  // namespace
