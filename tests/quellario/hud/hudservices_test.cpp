/*
 * Tests the HUD's award banner, voice queue, sound effects, alarm and lap-time tables using the
 * HUDFixture's engine clock (`at`), racers, voice queue and recording sound backend. Each test
 * adds racers, builds a HUD with make_hud, sets the clock and calls HUD methods directly, then
 * checks HUD fields and the play records of its sounds. LapTimeTest fills `_lap_times` itself and
 * checks which entries `store_lap_time` writes.
 */
#include "hudfixture.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class HUDServicesTest : public test::HUDFixture {
protected:
    test::RecordedVoice& record_of(const vlx::Sound::PlaybackInterface* voice) { return sounds.record_of(voice); }
    // Turns id into a size_t with no range check, so only ids of existing voices may be passed;
    // effect_record works the same way on `_effects`.
    test::RecordedVoice& voice_record(HUD& hud, int id) { return record_of(hud._voices[std::size_t(id)].voice()); }
    test::RecordedVoice& effect_record(HUD& hud, int id) { return record_of(hud._effects[std::size_t(id)].voice()); }

    // Copies the fixture's queue into a vector so EXPECT_EQ can compare and print the whole queue.
    std::vector<std::int32_t> queued() const { return {voice_queue().begin(), voice_queue().end()}; }

    // The award step at engine time seconds.
    void award_frame(HUD& hud, double seconds)
    {
        // The clock is set before update_award runs, so the step sees the new engine time.
        at(seconds);
        hud.update_award();
    }
};

TEST_F(HUDServicesTest, NiceMoveShowsItsNameForOneAndAHalfSecondsAndQueuesItsVoice)
{
    add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    at(10.0);
    hud->show_award("NICE MOVE", 0);
    EXPECT_STREQ(hud->_award_name, "NICE MOVE");
    EXPECT_EQ(hud->_award_time, 10.0);
    EXPECT_EQ(hud->_award_cash, 0);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{HUD::voice_nice_move});

    for (double t : {10.0, 10.75, 11.5}) {
        award_frame(*hud, t);
        EXPECT_TRUE(hud->_award_text.visible) << t;
        EXPECT_EQ(hud->_award_text.text, "NICE MOVE") << t;
    }
    // The window ends at 10.0 + 1.5: the frame at 11.5 still shows the name and the one at 11.51
    // hides it and clears `_award_name`.
    award_frame(*hud, 11.51);
    EXPECT_FALSE(hud->_award_text.visible);
    EXPECT_EQ(hud->_award_name, nullptr);
    // No counter sounds without a prize.
    EXPECT_EQ(record_of(hud->_count_beep.playback).plays, 0);
    EXPECT_EQ(record_of(hud->_count_end.playback).plays, 0);
}

TEST_F(HUDServicesTest, DaredevilCountsToItsPrizeInFiveDollarStepsThenGoes)
{
    add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    at(1.0);
    hud->show_award("DAREDEVIL", 1000);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{HUD::voice_daredevil});
    const test::RecordedVoice& beep = record_of(hud->_count_beep.playback);
    const test::RecordedVoice& end = record_of(hud->_count_end.playback);

    // Frames of 10 ms see every step: each amount once, in order, with one
    // beep each and the end sound at the prize.
    std::vector<std::string> shown;
    double hidden_at = -1.0;
    // Up to 1100 frames of 10 ms is 11 s, which is past the expected hide time. The loop stops at
    // the first hidden frame and records its offset.
    for (int k = 0; k <= 1100; ++k) {
        const double t = k * 0.01;
        award_frame(*hud, 1.0 + t);
        if (!hud->_award_text.visible) {
            hidden_at = t;
            break;
        }
        // A step lasts several frames, so only changes of the text are recorded; that way each
        // amount is counted once.
        if (shown.empty() || shown.back() != hud->_award_text.text)
            shown.push_back(hud->_award_text.text);
        // While $995 is on screen the end sound must not have played yet.
        if (hud->_award_text.text == "DAREDEVIL\n$995") {
            EXPECT_EQ(end.plays, 0) << t;
        }
        if (k == 500) {   // about $100 a second
            EXPECT_EQ(hud->_award_text.text, "DAREDEVIL\n$495");
        }
    }
    // The amounts are 0, 5, …, 1000: 1000 / 5 = 200 steps, plus the starting $0.
    ASSERT_EQ(shown.size(), 201u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], "DAREDEVIL\n$" + std::to_string(5 * i)) << i;
    // There are 201 amounts but 200 beeps, so the end sound takes the place of the beep at $1000.
    EXPECT_EQ(beep.plays, 200);
    EXPECT_FALSE(beep.looping);
    EXPECT_EQ(end.plays, 1);
    EXPECT_FALSE(end.looping);
        EXPECT_EQ(hud->_award_cash_shown, 1000);
    // Half a second after the last step was due: 200 x 0.050113376 + 0.5.
    EXPECT_NEAR(hidden_at, 10.53, 1e-9);
    EXPECT_EQ(hud->_award_name, nullptr);
}

TEST_F(HUDServicesTest, ALongFrameJumpsToTheCurrentAmountWithOneSound)
{
    std::unique_ptr<HUD> hud = make_hud();
    at(2.0);
    hud->show_award("SUPERSONIC", 250);
    award_frame(*hud, 2.0);
    EXPECT_EQ(hud->_award_text.text, "SUPERSONIC\n$0");
    // One second in, the text jumps straight to $95 without showing the amounts in between. The
    // count is 2 beeps: one for $0 and one for the jump.
    award_frame(*hud, 3.0);
    EXPECT_EQ(hud->_award_text.text, "SUPERSONIC\n$95");
    EXPECT_EQ(record_of(hud->_count_beep.playback).plays, 2);
    // Same amount again: nothing rewritten, nothing played.
    award_frame(*hud, 3.002);
    EXPECT_EQ(record_of(hud->_count_beep.playback).plays, 2);
    EXPECT_TRUE(hud->_award_text.visible);
}

TEST_F(HUDServicesTest, CountingAnAwardAndPlayingVoicesAllocateNothing)
{
    add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    at(1.0);
    hud->show_award("LIKE A BULLET", 2500);
    // The first frame and play_voices run before the counter is read, so only repeated frames,
    // voices, effects and a new award are measured.
    award_frame(*hud, 1.0);
    hud->play_voices();

    const long before = test::heap_allocations();
    for (int k = 1; k <= 50; ++k) {
        award_frame(*hud, 1.0 + k * 0.05);
        hud->play_voices();
        hud->play_effect(4u);
    }
    hud->show_award("NICE MOVE", 0);
    const long after = test::heap_allocations();
    EXPECT_EQ(after, before);
    // An award without a prize shows its name with no amount line.
    EXPECT_EQ(hud->_award_text.text, "NICE MOVE");
}

TEST_F(HUDServicesTest, AnAwardWhileOutOfTheRaceOnlyStoresPrizeAndTime)
{
    test::TestController& player = add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    // A nonzero `_destroyed` marks the player as out of the race. The award then keeps its prize
    // and time but no name, no voice and no text.
    player._destroyed = 1;
    at(4.0);
    hud->show_award("SPEEDFREAK", 100);
    EXPECT_EQ(hud->_award_cash, 100);
    EXPECT_EQ(hud->_award_time, 4.0);
    EXPECT_EQ(hud->_award_name, nullptr);
    EXPECT_TRUE(voice_queue().empty());
    award_frame(*hud, 4.5);
    EXPECT_EQ(hud->_award_text.text, "");
    EXPECT_EQ(record_of(hud->_count_beep.playback).plays, 0);
}

TEST_F(HUDServicesTest, AnUnknownNameOnlyChangesPrizeAndTimeOfTheAwardOnShow)
{
    add_racer("ACE");
    std::unique_ptr<HUD> hud = make_hud();
    at(1.0);
    hud->show_award("NICE MOVE", 0);
    at(1.2);
    // The name is not known, so the earlier name, text and queued voice stay. Only prize and time
    // take the new values.
    hud->show_award("NICE TRY", 100);
    EXPECT_STREQ(hud->_award_name, "NICE MOVE");
    EXPECT_EQ(hud->_award_cash, 100);
    EXPECT_EQ(hud->_award_time, 1.2);
    EXPECT_EQ(hud->_award_text.text, "NICE MOVE");
    EXPECT_EQ(queued(), std::vector<std::int32_t>{HUD::voice_nice_move});
}

TEST_F(HUDServicesTest, WithoutEnvironmentalAudioNoVoiceIsQueuedAndNoEffectPlays)
{
    std::unique_ptr<HUD> hud = make_hud();
    // The option is changed after make_hud, so the HUD is expected to read it at each call, not
    // once when it is built.
    context->_options._environmental_audio = 0;
    queue_voice(HUD::voice_go);
    hud->show_award("NICE MOVE", 0);
    hud->play_effect(1u);
    EXPECT_TRUE(voice_queue().empty());
    EXPECT_EQ(effect_record(*hud, 1).plays, 0);
    // The award is shown all the same, silently.
    EXPECT_STREQ(hud->_award_name, "NICE MOVE");

    // Turning the option back on lets queue_voice queue again.
    context->_options._environmental_audio = 1;
    queue_voice(HUD::voice_go);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{HUD::voice_go});
}

TEST_F(HUDServicesTest, CountdownVoicesPlayInQueueOrderWithoutOverlap)
{
    std::unique_ptr<HUD> hud = make_hud();
    for (int id : {HUD::voice_three, HUD::voice_two, HUD::voice_one, HUD::voice_go})
        queue_voice(id);

    std::vector<std::string> heard;
    // The 12-round cap ends the loop even if fewer than four voices are ever heard. Each round
    // finishes the current voice so the next can start.
    for (int round = 0; round < 12 && heard.size() < 4; ++round) {
        hud->play_voices();
        // At most one voice may be playing in any round.
        ASSERT_LE(sounds.playing_count(), 1) << round;
        if (hud->_current_voice != HUD::no_voice) {
            test::RecordedVoice& voice = voice_record(*hud, hud->_current_voice);
            ASSERT_TRUE(voice.playing);
            if (heard.empty() || heard.back() != voice.file_name)
                heard.push_back(voice.file_name);
            // A frame later it is still playing: nothing else starts.
            hud->play_voices();
            EXPECT_EQ(voice_record(*hud, hud->_current_voice).file_name, heard.back());
            // Marks playback as ended, which lets the next play_voices take the next queued id.
            voice.finish();
        }
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"three.wav", "two.wav", "one.wav", "go.wav"}));
    for (int id : {HUD::voice_three, HUD::voice_two, HUD::voice_one, HUD::voice_go})
        EXPECT_EQ(voice_record(*hud, id).plays, 1) << id;
    EXPECT_TRUE(voice_queue().empty());
    // With the queue empty and the last voice finished, `_current_voice` goes back to no_voice.
    hud->play_voices();
    EXPECT_EQ(hud->_current_voice, HUD::no_voice);
}

TEST_F(HUDServicesTest, IdsThatNameNoVoiceAreDroppedFromTheQueue)
{
    std::unique_ptr<HUD> hud = make_hud();
    // One play_voices call is expected to drop every id ahead of voice_go, start voice_go and
    // leave 1000 queued until the next call.
    for (int id : {24, 25, -1, INT_MIN, int(HUD::voice_go), 1000})
        voice_queue().push_back(id);
    hud->play_voices();
    EXPECT_EQ(hud->_current_voice, HUD::voice_go);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{1000});
    voice_record(*hud, HUD::voice_go).finish();
    // The finished voice frees the slot, and 1000 is dropped without anything playing.
    hud->play_voices();
    EXPECT_EQ(hud->_current_voice, HUD::no_voice);
    EXPECT_TRUE(voice_queue().empty());
    EXPECT_EQ(sounds.playing_count(), 0);
}

TEST_F(HUDServicesTest, WithRaceEventsOffQueuedVoicesAreDroppedAndThePlayingOneGoesOn)
{
    std::unique_ptr<HUD> hud = make_hud();
    queue_voice(HUD::voice_checkpoint);
    hud->play_voices();
    ASSERT_EQ(hud->_current_voice, HUD::voice_checkpoint);

    // Race events are turned off while the checkpoint voice is still playing.
    context->_options._race_events = 0;
    queue_voice(HUD::voice_in_the_lead);
    hud->play_voices();
    EXPECT_TRUE(voice_queue().empty());
    // Voices already queued are discarded, but the playing one is neither stopped nor cut.
    EXPECT_TRUE(voice_record(*hud, HUD::voice_checkpoint).playing);
    EXPECT_EQ(voice_record(*hud, HUD::voice_checkpoint).stops, 0);
    voice_record(*hud, HUD::voice_checkpoint).finish();
    queue_voice(HUD::voice_final_lap);
    // After the checkpoint voice ends, a newly queued voice is also dropped and never played.
    hud->play_voices();
    EXPECT_TRUE(voice_queue().empty());
    EXPECT_EQ(voice_record(*hud, HUD::voice_in_the_lead).plays, 0);
    EXPECT_EQ(voice_record(*hud, HUD::voice_final_lap).plays, 0);
}

TEST_F(HUDServicesTest, AnEffectAlreadyPlayingIsNotRestarted)
{
    std::unique_ptr<HUD> hud = make_hud();
    // Effect 1 is the one SpeederDisplay::zone_cooling reaches, as the cast call below shows.
    test::RecordedVoice& cooler = effect_record(*hud, 1);
    hud->play_effect(1u);
    // A second request while the effect is still playing does not restart it.
    hud->play_effect(1u);
    EXPECT_EQ(cooler.plays, 1);
    EXPECT_FALSE(cooler.looping);
    cooler.finish();
    // The speeders' entry reaches the same effect.
    static_cast<SpeederDisplay&>(*hud).play_effect(SpeederDisplay::zone_cooling);
    EXPECT_EQ(cooler.plays, 2);

    // Ids past the last effect, also negative ones from the speeders, play nothing.
    hud->play_effect(6u);
    hud->play_effect(~0u);
    static_cast<SpeederDisplay&>(*hud).play_effect(-1);
    // The one playing sound is the cooler started above; none of the three out-of-range requests
    // added a sound.
    EXPECT_EQ(sounds.playing_count(), 1);
}

TEST_F(HUDServicesTest, StopAlarmStopsOnlyASoundingAlarm)
{
    std::unique_ptr<HUD> hud = make_hud();
    test::RecordedVoice& alarm = record_of(hud->_alarm.playback);

    // The flag is set by hand while the playback is idle, so stop_alarm is expected to leave both
    // the flag and the playback alone.
    hud->_alarm_on = true;   // started, but its playback has ended
    hud->stop_alarm();
    EXPECT_TRUE(hud->_alarm_on);
    EXPECT_EQ(alarm.stops, 0);

    // Starting the recorded playback directly makes the alarm sound, so now stop_alarm stops it
    // and clears the flag.
    hud->_alarm.playback->play(0, true);
    hud->stop_alarm();
    EXPECT_FALSE(hud->_alarm_on);
    EXPECT_FALSE(alarm.playing);
    EXPECT_EQ(alarm.stops, 1);
}

// Lap-time tables as the standings step builds them: per racer
// checkpoints_per_lap x laps entries, nothing stored.
class LapTimeTest : public HUDServicesTest {
protected:
    void SetUp() override
    {
        HUDServicesTest::SetUp();
        player = &add_racer("ACE");
        rival = &add_racer("BOB");
        hud = make_hud();
        // The outsider is built without add_racer and after make_hud, so no lap table ever names
        // it.
        outsider = std::make_unique<test::HUDRacer>(speeder_race, SpeederController::computer, "EVE");
    }

    // Replaces the tables with two new ones: player at index 0, rival at index 1. Every entry
    // keeps its default state, which stored treats as empty.
    void build_tables(int checkpoints, int laps)
    {
        hud->_lap_times.clear();
        for (SpeederController* controller : {static_cast<SpeederController*>(player),
                                              static_cast<SpeederController*>(rival)}) {
            auto* table = new HUD::LapTimeTable;
            table->controller = controller;
            table->checkpoints_per_lap = checkpoints;
            for (int i = 0; i < checkpoints * laps; ++i)
                table->entries.emplace_back(new HUD::LapTimeEntry);
            hud->_lap_times.emplace_back(table);
        }
    }

    // Indices of the entries of table that hold something.
    static std::vector<int> stored(const HUD::LapTimeTable& table)
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < table.entries.size(); ++i)
            if (table.entries[i]->lap != -1 || table.entries[i]->time != -1.0)
                out.push_back(int(i));
        return out;
    }

    void TearDown() override
    {
        hud.reset();
        outsider.reset();
        HUDServicesTest::TearDown();
    }

    test::TestController* player = nullptr;
    test::TestController* rival = nullptr;
    std::unique_ptr<test::HUDRacer> outsider;   // in no table
    std::unique_ptr<HUD> hud;
};

TEST_F(LapTimeTest, StoresAPassAtLapTimesCheckpointsPlusCheckpoint)
{
    struct Case {
        const char* what;
        int laps;   // of the race
        int lap;
        unsigned checkpoint;
        int index;  // stored at; -1 nothing
    };
    // The index is turns × 5 + checkpoint, where a negative lap gives turns as its negation.
    // Worked examples: lap -2, checkpoint 3 gives 2 × 5 + 3 = 13; lap 1, checkpoint 4 gives 9.
    // With 2 laps the table has only 10 entries, so 13 is out of range. Checkpoint 5 is refused
    // even though index 5 exists. The INT_MIN and INT_MAX laps are refused as well.
    const Case cases[] = {
        {"third lap", 3, -2, 3, 13},
        {"first lap", 3, 0, 0, 0},
        {"positive lap", 3, 1, 4, 9},
        {"lap past the race", 2, -2, 3, -1},
        {"checkpoint past the lap", 3, 0, 5, -1},
        {"checkpoint far past the lap", 3, -1, 0xffffffffu, -1},
        {"most negative lap", 3, INT_MIN, 1, -1},
        {"largest lap", 3, INT_MAX, 1, -1},
    };
    for (const Case& c : cases) {
        build_tables(5, c.laps);
        // 61.5 is exact as a float, so the double comparisons below can use EXPECT_EQ.
        hud->store_lap_time(rival, c.lap, c.checkpoint, 61.5f);
        const HUD::LapTimeTable& table = *hud->_lap_times[1];
        EXPECT_TRUE(stored(*hud->_lap_times[0]).empty()) << c.what;
        if (c.index < 0) {
            EXPECT_TRUE(stored(table).empty()) << c.what;
            EXPECT_EQ(table.last_index, -1) << c.what;
            continue;
        }
        EXPECT_EQ(stored(table), std::vector<int>{c.index}) << c.what;
        EXPECT_EQ(table.last_index, c.index) << c.what;
        // The entry's lap is stored as a positive turn count whatever the sign passed in.
        EXPECT_EQ(table.entries[std::size_t(c.index)]->lap, c.lap < 0 ? -c.lap : c.lap) << c.what;
        EXPECT_EQ(table.entries[std::size_t(c.index)]->time, 61.5) << c.what;
    }
}

TEST_F(LapTimeTest, IgnoresARacerWithoutATableAndTakesTheSpeedersCalls)
{
    build_tables(5, 3);
    // A controller with no table, and a null one, change no table.
    hud->store_lap_time(&outsider->controller, -1, 2, 20.0f);
    hud->store_lap_time(nullptr, -1, 2, 20.0f);
    EXPECT_TRUE(stored(*hud->_lap_times[0]).empty());
    EXPECT_TRUE(stored(*hud->_lap_times[1]).empty());

    // The controllers' entry: turns, checkpoint and the race clock.
    SpeederDisplay& display = *hud;
    // Lap -1, checkpoint 2 lands at 1 × 5 + 2 = 7, in the player's table only.
    display.store_lap_time(*player, -1, 2, 30.25);
    EXPECT_EQ(stored(*hud->_lap_times[0]), std::vector<int>{7});
    EXPECT_EQ(hud->_lap_times[0]->entries[7]->time, 30.25);
    EXPECT_EQ(hud->_lap_times[0]->last_index, 7);
    // A checkpoint of -1 writes nothing, and index 7 stays the only written entry.
    display.store_lap_time(*player, 0, -1, 31.0);
    EXPECT_EQ(stored(*hud->_lap_times[0]), std::vector<int>{7});

    // A later pass of the same checkpoint overwrites it.
    hud->store_lap_time(player, -1, 2, 90.0f);
    EXPECT_EQ(hud->_lap_times[0]->entries[7]->time, 90.0);
    EXPECT_TRUE(stored(*hud->_lap_times[1]).empty());
}

}  // namespace
