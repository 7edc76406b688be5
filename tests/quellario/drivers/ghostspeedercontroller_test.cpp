// The tutorial's ghost over small hand-made recordings: the replay's times
// and blend, samples skipped in one frame, the recorded events, the loop and
// its one report, and the recordings it refuses.

#include "quellario/drivers/ghostspeedercontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "tests/support/allocationcounter.h"
#include "vexlor/archive.h"

#include "../speeder/speederrig.h"
#include "vectorstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using vlx::Vector3;

// One recorded frame as these tests build it; recording() writes every field except yaw as it
// stands, and turns yaw into an orientation matrix, so a default Sample is at time 0 with identity
// orientation and all engine values zero.
struct Sample {
    float time = 0.0f;
    Vector3 position;
    float thrust = 0.0f;
    float speed = 0.0f;
    std::uint32_t events = 0;
    float booster_load = 0.0f;
    float heat = 0.0f;
    float cooler_time = 0.0f;
    float fuel = 0.0f;
    float yaw = 0.0f;   // the orientation: a turn about the up axis
};

// Appends the value's raw bytes in the machine's own layout, so the floats read back exactly as
// written.
void put(std::vector<unsigned char>& bytes, const void* value, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(value);
    bytes.insert(bytes.end(), p, p + size);
}

void put_float(std::vector<unsigned char>& bytes, float value) { put(bytes, &value, sizeof value); }

// The file's 108 bytes of each sample, field by field.
std::vector<unsigned char> recording(const std::vector<Sample>& samples)
{
    // Worked size: time 4 + position 12 + matrix 64 + thrust, speed, events, booster load, heat,
    // cooler time and fuel at 4 each = 108 bytes, which is why sample k starts at offset 108 * k.
    std::vector<unsigned char> bytes;
    for (const Sample& s : samples) {
        put_float(bytes, s.time);
        put_float(bytes, s.position.x);
        put_float(bytes, s.position.y);
        put_float(bytes, s.position.z);
        // Rows 0 and 2 are (c, 0, -n) and (n, 0, c), a turn about the up axis with row 1 kept as
        // up and no translation part; yaw 0 gives the identity matrix.
        const float c = std::cos(s.yaw), n = std::sin(s.yaw);
        const float rows[16] = {c, 0, -n, 0, 0, 1, 0, 0, n, 0, c, 0, 0, 0, 0, 1};
        for (float v : rows)
            put_float(bytes, v);
        put_float(bytes, s.thrust);
        put_float(bytes, s.speed);
        put(bytes, &s.events, sizeof s.events);
        put_float(bytes, s.booster_load);
        put_float(bytes, s.heat);
        put_float(bytes, s.cooler_time);
        put_float(bytes, s.fuel);
    }
    return bytes;
}

// Sets only time, position and speed; thrust, heat, fuel, events and yaw stay zero.
Sample at(float time, Vector3 position, float speed = 0.0f)
{
    Sample s;
    s.time = time;
    s.position = position;
    s.speed = speed;
    return s;
}

// Absolute tolerance of 1e-3 per component, with `what` naming the failing case.
void expect_near(const Vector3& a, const Vector3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

class Ghost : public testing::Test {
protected:
    // Must run before frame(); the bytes, archive, model and ghost are kept as members so they
    // last through every later frame, and the ghost is added to the race's controllers.
    void load(const std::vector<Sample>& samples)
    {
        bytes = recording(samples);
        archive = test::reader(bytes, "Tracks\\TEST\\ghost.bin");
        model = std::make_unique<test::FakeModel>(rig.block);
        ghost = std::make_unique<GhostSpeederController>(rig.race, *model, "PLAYER 1", *archive);
        rig.race.controllers.push_back(ghost.get());
    }

    // Times are absolute, not steps: each call sets the frame time outright and runs exactly one
    // update.
    void frame(double time, double delta = 1.0 / 60.0)
    {
        vlx::FrameTime f;
        f.time = time;
        f.delta = delta;
        ghost->update(f);
    }

    test::SpeederRig rig;
    std::vector<unsigned char> bytes;
    std::unique_ptr<vlx::Archive> archive;
    std::unique_ptr<test::FakeModel> model;
    std::unique_ptr<GhostSpeederController> ghost;
};

TEST_F(Ghost, ShowsEachSampleAtItsTimeAndTheLinearBlendBetween)
{
    Sample turned = at(30.0f, {100.0f, 200.0f, 0.0f}, 3000.0f);
    turned.yaw = 0.5f;
    load({at(10.0f, {0.0f, 0.0f, 0.0f}, 0.0f), at(20.0f, {100.0f, 0.0f, 0.0f}, 1000.0f), turned});
    EXPECT_EQ(ghost->kind(), SpeederController::ghost);
    EXPECT_EQ(ghost->_sample_count, 3);
    EXPECT_EQ(ghost->_attached, 1);

    struct Case {
        double time;
        Vector3 position;
        float speed;
        float yaw_blend;   // how much of the turned orientation shows
    };
    // Worked blend at 22.5: a quarter of the way from 20 to 30, so y = 200 * 0.25 = 50, speed =
    // 1000 + 0.25 * 2000 = 1500, and a quarter of the turned orientation.
    const Case cases[] = {
        {5.0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},   // before the first sample: the first sample
        {10.0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
        {15.0, {50.0f, 0.0f, 0.0f}, 500.0f, 0.0f},
        {20.0, {100.0f, 0.0f, 0.0f}, 1000.0f, 0.0f},
        {22.5, {100.0f, 50.0f, 0.0f}, 1500.0f, 0.25f},
        {30.0, {100.0f, 200.0f, 0.0f}, 3000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::string what = "at " + std::to_string(c.time);
        frame(c.time);
        expect_near(ghost->_state.position, c.position, what);
        EXPECT_FLOAT_EQ(ghost->_speed, c.speed) << what;
        EXPECT_FLOAT_EQ(ghost->_ride_speed, c.speed) << what;
        // Rows blend linearly, without re-orthonormalising.
        const float x = (1.0f - c.yaw_blend) + c.yaw_blend * std::cos(0.5f);
        const float z = c.yaw_blend * std::sin(0.5f);
        expect_near(ghost->_state.axis(0), {x, 0.0f, -z}, what + " row 0");
        expect_near(ghost->_state.axis(2), {z, 0.0f, x}, what + " row 2");
        expect_near(ghost->_state.velocity, {}, what + " velocity");
        EXPECT_EQ(ghost->_state.owner, ghost.get()) << what;

        // The model hovers round the state with the base's wobble.
        const double t = c.time;
        // Offsets along the state's own axes with amplitudes 8, 10 and 5 and rates 2, 2.7 and 1
        // per second of frame time, not of replay time.
        const Vector3 wobble = ghost->_state.axis(0) * float(std::cos(2.0 * t) * 8.0) +
                               ghost->_state.axis(1) * float(std::sin(2.7 * t) * 10.0) +
                               ghost->_state.axis(2) * float(std::sin(t) * 5.0);
        expect_near(model->model.position, ghost->_state.position + wobble, what + " model");
        EXPECT_EQ(model->model.local_matrix.m[0], ghost->_state.orientation.m[0]) << what;
    }
    // Time 30 equals the last sample's time, which still counts as inside the last interval.
    EXPECT_TRUE(rig.race.reported.empty()) << "the last interval plays before any rewind";
}

TEST_F(Ghost, FrameThatJumpsSeveralSamplesTakesTheLastOnesEngineValues)
{
    std::vector<Sample> samples;
    for (int i = 0; i < 6; ++i) {
        // Sample i sits at time i + 1, so values tagged with index 4 belong to the sample at time
        // 5.
        Sample s = at(float(i + 1), {float(i) * 10.0f, 0.0f, 0.0f});
        s.thrust = 100.0f * float(i);
        s.heat = 10.0f * float(i);
        s.fuel = 1.0f + float(i);
        s.booster_load = 0.5f * float(i);
        s.cooler_time = 2.0f * float(i);
        samples.push_back(s);
    }
    samples[2].events = speeder_event::cooler_on;   // skipped: never shown
    samples[4].events = speeder_event::cooler_on | speeder_event::detached;
    load(samples);

    frame(1.0);
    EXPECT_EQ(ghost->_samples_read, 1);
    // 4.5 lies between the samples at times 4 and 5; the engine values expected are those of index
    // 4 (thrust 400, heat 40, fuel 5, booster load 2, cooler time 8), the interval's end, not a
    // blend.
    frame(4.5);   // reads samples 1 to 4 in one frame
    EXPECT_EQ(ghost->_samples_read, 5);
    EXPECT_FLOAT_EQ(ghost->_thrust, 400.0f);
    EXPECT_FLOAT_EQ(ghost->_heat, 40.0f);
    EXPECT_FLOAT_EQ(ghost->_fuel, 5.0f);
    EXPECT_FLOAT_EQ(ghost->_booster_load, 2.0f);
    EXPECT_FLOAT_EQ(ghost->_cooler_time, 8.0f);
    // Only index 4's cooler_on shows: a second burst would mean the skipped sample at time 3 had
    // been shown too.
    EXPECT_EQ(model->cooler_bursts, 1);
    // Strength is the shown heat as a fraction of the limit: 40 / max_heat.
    EXPECT_FLOAT_EQ(model->cooler_strength, 40.0f / rig.block.max_heat);
    EXPECT_EQ(model->detach_sounds, 1);
    EXPECT_EQ(ghost->_attached, 0);

    // No new sample is read at 4.7, so the events are cleared and fire nothing again.
    frame(4.7);   // the same interval: the events were shown once
    EXPECT_EQ(model->cooler_bursts, 1);
    EXPECT_EQ(model->detach_sounds, 1);
    EXPECT_EQ(ghost->_events, 0u);
}

TEST_F(Ghost, RecordedEventsMoveTheModelAndAGhostIsNeverDestroyed)
{
    Sample attach = at(2.0f, {});
    attach.events = speeder_event::attached | speeder_event::destroyed | speeder_event::in_score_gate;
    load({at(1.0f, {}), attach, at(3.0f, {})});
    // Starting detached with a boost running makes the attach sound and the countdown observable.
    ghost->_attached = 0;
    ghost->_mega_boost_time = 0.02;

    frame(1.5, 0.015);
    EXPECT_EQ(model->attach_sounds, 1);
    EXPECT_EQ(ghost->_attached, 1);
    // The destroyed bit is dropped while attached and score-gate stay.
    EXPECT_EQ(ghost->_events, speeder_event::attached | speeder_event::in_score_gate);
    // Countdown: 0.02 - 0.015 = 0.005, then 0.005 - 0.015 stops at 0 in the next frame.
    EXPECT_NEAR(ghost->_mega_boost_time, 0.005, 1e-9);
    frame(1.6, 0.015);
    EXPECT_EQ(ghost->_mega_boost_time, 0.0) << "the countdown stops at 0";
    EXPECT_EQ(ghost->_events, speeder_event::in_score_gate) << "the score-gate bit outlives the frame";
    EXPECT_EQ(model->attach_sounds, 1);
}

TEST_F(Ghost, FirstSampleAtTimeZeroShiftsInTheFirstFrame)
{
    load({at(0.0f, {0.0f, 0.0f, 0.0f}), at(2.0f, {0.0f, 0.0f, 40.0f})});
    // Before any frame both interval ends equal the first sample's time of 0.
    EXPECT_EQ(ghost->_from_time, ghost->_to_time);
    frame(0.0);
    EXPECT_EQ(ghost->_samples_read, 2);
    expect_near(ghost->_state.position, {}, "at 0");
    frame(0.5);
    // Half a second into the 2-second interval: 40 * 0.5 / 2 = 10.
    expect_near(ghost->_state.position, {0.0f, 0.0f, 10.0f}, "at 0.5");
    EXPECT_TRUE(rig.race.reported.empty());
}

TEST_F(Ghost, LoopsAfterTheLastSampleAndReportsOnce)
{
    load({at(1.0f, {0.0f, 0.0f, 0.0f}), at(2.0f, {100.0f, 0.0f, 0.0f}), at(3.0f, {300.0f, 0.0f, 0.0f})});

    frame(2.5);   // the last interval plays
    expect_near(ghost->_state.position, {200.0f, 0.0f, 0.0f}, "at 2.5");
    EXPECT_EQ(ghost->_loop_length, GhostSpeederController::no_loop);
    EXPECT_TRUE(rig.race.reported.empty());

    frame(3.25);   // past the last sample: back to the first
    // The loop length is the last sample's time, 3, not the span 3 - 1 = 2; replay time 0.25 comes
    // before the first sample, so the first sample shows.
    EXPECT_EQ(ghost->_loop_length, 3.0f);
    ASSERT_EQ(rig.race.reported.size(), 1u);
    EXPECT_EQ(rig.race.reported.front(), ghost.get());
    expect_near(ghost->_state.position, {}, "rewound");
    EXPECT_EQ(ghost->_samples_read, 4);

    frame(4.5);   // replay time 1.5
    // Replay time 4.5 - 3 = 1.5, halfway from 0 to 100.
    expect_near(ghost->_state.position, {50.0f, 0.0f, 0.0f}, "second loop at 1.5");
    // About 930 frames across several loops must leave the allocation count unchanged.
    const long allocations = test::heap_allocations();
    for (double t = 4.5; t < 20.0; t += 1.0 / 60.0)
        frame(t);
    EXPECT_EQ(test::heap_allocations(), allocations) << "replaying and looping allocate nothing";
    EXPECT_EQ(rig.race.reported.size(), 1u) << "later loops report nothing";
    // 23.5 - 7 * 3 = 2.5, halfway from 100 to 300.
    frame(3.0 * 7 + 2.5);
    expect_near(ghost->_state.position, {200.0f, 0.0f, 0.0f}, "eighth loop at 2.5");
}

TEST_F(Ghost, ReadsOnlyWholeSamples)
{
    bytes = recording({at(1.0f, {}), at(2.0f, {5.0f, 0.0f, 0.0f})});
    // 107 bytes are one short of a third sample, so the tail is ignored and the count stays 2.
    bytes.resize(bytes.size() + 107, 0xFF);
    archive = test::reader(bytes, "ghost.bin");
    model = std::make_unique<test::FakeModel>(rig.block);
    GhostSpeederController replay(rig.race, *model, "PLAYER 1", *archive);
    EXPECT_EQ(replay._sample_count, 2);
    vlx::FrameTime f;
    f.time = 2.0;
    replay.update(f);
    expect_near(replay._state.position, {5.0f, 0.0f, 0.0f}, "second sample");
}

TEST(GhostRecording, BadFilesAreRefusedNamingTheFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Sample bad_heat = at(2.0f, {});
    bad_heat.heat = inf;
    Sample bad_yaw = at(2.0f, {});
    bad_yaw.yaw = nan;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    std::vector<unsigned char> one_and_a_half = recording({at(1.0f, {}), at(2.0f, {})});
    // 108 + 54 bytes: one whole sample and half of another.
    one_and_a_half.resize(108 + 54);
    // Offsets in the messages follow 108 * k: sample 1 at 108, sample 2 at 216.
    const Case cases[] = {
        {"empty", {}, "fewer than two whole samples"},
        {"one sample", recording({at(1.0f, {})}), "fewer than two whole samples"},
        {"one and a half", one_and_a_half, "fewer than two whole samples"},
        {"NaN position", recording({at(1.0f, {nan, 0.0f, 0.0f}), at(2.0f, {})}), "sample 0 at offset 0 holds"},
        {"infinite heat", recording({at(1.0f, {}), bad_heat}), "sample 1 at offset 108 holds"},
        {"NaN orientation", recording({at(1.0f, {}), bad_yaw}), "not a finite number"},
        {"NaN time", recording({at(1.0f, {}), at(nan, {})}), "not a finite number"},
        {"same time", recording({at(1.0f, {}), at(2.0f, {}), at(2.0f, {})}), "sample 2 at offset 216 is not later"},
        {"going back", recording({at(3.0f, {}), at(2.0f, {})}), "sample 1 at offset 108 is not later"},
        {"ends at 0", recording({at(-2.0f, {}), at(0.0f, {})}), "the last sample's time is not above 0"},
        {"all negative", recording({at(-2.0f, {}), at(-1.0f, {})}), "the last sample's time is not above 0"},
    };
    test::SpeederRig rig;
    test::FakeModel model(rig.block);
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = c.bytes;
        auto archive = test::reader(bytes, "Tracks\\SKY_TOWN\\ghost.bin");
        try {
            GhostSpeederController ghost(rig.race, model, "PLAYER 1", *archive);
            // Reached only when the constructor returns instead of throwing.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Every refusal must name the file it was read from as well as the reason.
            EXPECT_NE(text.find("Tracks\\SKY_TOWN\\ghost.bin"), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        }
    }
}

TEST(GhostRecording, NegativeTimesBeforeTheLoopStillReplay)
{
    test::SpeederRig rig;
    test::FakeModel model(rig.block);
    // Negative times are accepted as long as they rise and the last one is above 0.
    std::vector<unsigned char> bytes =
        recording({at(-4.0f, {}), at(-2.0f, {10.0f, 0.0f, 0.0f}), at(2.0f, {50.0f, 0.0f, 0.0f})});
    auto archive = test::reader(bytes);
    GhostSpeederController ghost(rig.race, model, "PLAYER 1", *archive);
    vlx::FrameTime f;
    for (double t : {1.0, 2.5, 3.0}) {
        f.time = t;
        ghost.update(f);   // ends: the rewind finds 0 inside (-2, 2)
    }
    EXPECT_EQ(rig.race.reported.size(), 1u);
    // The loop length is again the last time, 2, so frame 3.0 plays replay time 1.
    EXPECT_EQ(ghost._loop_length, 2.0f);
    // Time 1 lies three quarters of the way from -2 to 2: 10 + 0.75 * 40 = 40.
    expect_near(ghost._state.position, {40.0f, 0.0f, 0.0f}, "replay time 1 in (-2, 2)");
}

}  // namespace
