// The network race's speeder states: what a locally driven speeder sends
// and how a remote racer's driver takes, checks and shows what arrives.

#include "quellario/drivers/networkspeedercontroller.h"

#include "../race/netracepeers.h"
#include "../speeder/speederrig.h"
#include "quellario/track/trackdescription.h"
#include "vexlor/gamefixture.h"
#include "vexlor/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using test::RecordingIo;
using test::SentMessage;
using test::SendLog;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

vlx::FrameTime at(double t)
{
    vlx::FrameTime frame;
    frame.time = t;
    frame.delta = 1.0 / 60.0;
    return frame;
}

SpeederNetState pose(float x, float y, float z)
{
    SpeederNetState s;
    s.position[0] = x, s.position[1] = y, s.position[2] = z;
    s.orientation[3] = 1.0f;
    s.velocity[0] = 100.0f;
    return s;
}

MP_SpeederState state_of(std::int32_t player_id, std::int32_t ai_index, const SpeederNetState& current,
                         float time_step = 0.1f)
{
    MP_SpeederState m;
    m.player_id = player_id;
    m.ai_index = ai_index;
    m.current = current;
    m.time_step = time_step;
    m.time_stamp = 1000.0f;   // the sender's clock: never compared with ours
    return m;
}

class RemoteRacer : public testing::Test {
protected:
    void SetUp() override
    {
        register_network_messages();
        remote = std::make_unique<NetworkSpeederController>(rig.race, model, "REMOTE", &io);
        remote->_player_id = 3;
        rig.race.controllers.push_back(remote.get());
        rig.place(*remote, 1.0f);
    }

    // What the host relays (sender -1) for racer (3, 0), through the
    // interface's poll.
    void receive(const MP_SpeederState& message, std::int32_t sender = -1)
    {
        test::deliver(io, sender, 0, message);
        io.poll();
    }

    vlx::Vector3 position() const { return remote->_state.position; }

    test::SpeederRig rig;
    test::FakeModel model{rig.block};
    RecordingIo io;
    std::unique_ptr<NetworkSpeederController> remote;
};

TEST_F(RemoteRacer, TakesOnlyItsOwnRacersStatesFromTheHost)
{
    struct Case {
        const char* name;
        std::int32_t sender, player_id, ai_index;
        bool taken;
    };
    for (const Case& c : {Case{"its racer", -1, 3, 0, true}, Case{"another racer", -1, 4, 0, false},
                          Case{"another ai index", -1, 3, 1, false}, Case{"not from the host", 5, 3, 0, false}}) {
        SCOPED_TRACE(c.name);
        remote->_new_state = false;
        receive(state_of(c.player_id, c.ai_index, pose(10, 20, 30)), c.sender);
        EXPECT_EQ(remote->_new_state, c.taken);
    }
    // The remote racer itself never sends.
    remote->update(at(20.0));
    EXPECT_TRUE(io.sent.empty());
}

TEST_F(RemoteRacer, OnTheHostTheSenderNamesTheRacerOnceItIsReadyForThisStart)
{
    test::NetLayerScope layer;
    MultiplayerServer server;
    SessionPlayer three;
    three.player_id = 3;
    server.session().add_player(three);
    struct Case {
        const char* name;
        std::int32_t sender, player_id;
        bool ready;   // the sender's ready message for this start has come
        bool taken;
    };
    for (const Case& c : {Case{"its sender, ready", 3, 9, true, true}, Case{"another sender", 4, 3, true, false},
                          Case{"its sender before its ready message", 3, 3, false, false}}) {
        SCOPED_TRACE(c.name);
        server.session().find_player(3)->ready_flag = c.ready;
        remote->_new_state = false;
        MP_SpeederState m = state_of(c.player_id, 0, pose(1, 2, 3));
        remote->on_speeder_state(c.sender, 0, &m);
        EXPECT_EQ(remote->_new_state, c.taken);
    }
}

TEST_F(RemoteRacer, AnObjectOfAnotherClassIsIgnored)
{
    MP_PlayerReady other;
    remote->on_speeder_state(-1, 0, &other);
    EXPECT_FALSE(remote->_new_state);
}

TEST_F(RemoteRacer, ShowsItsGridPlaceUntilTheFirstState)
{
    const vlx::Vector3 grid = position();
    remote->update(at(50.0));
    EXPECT_FLOAT_EQ(position().x, grid.x);
    EXPECT_FLOAT_EQ(position().y, grid.y);
    EXPECT_FLOAT_EQ(position().z, grid.z);
}

// A new state blends from the last frame shown to the state over the stated
// time step; at and after the step's end the speeder stands at the state.
TEST_F(RemoteRacer, BlendsFromTheLastFrameShownOverTheTimeStep)
{
    for (bool with_previous : {false, true}) {
        SCOPED_TRACE(with_previous ? "with a previous state" : "from where it stands");
        const double shown = with_previous ? 40.0 : 20.0;   // the last frame before the state
        remote->update(at(shown));
        const vlx::Vector3 start = with_previous ? vlx::Vector3{-500, 0, 0} : position();
        MP_SpeederState m = state_of(3, 0, pose(1000, 2000, 3000), 0.1f);
        if (with_previous) {
            m.has_previous = 1;
            m.previous = pose(start.x, start.y, start.z);
        }
        receive(m);

        // Half way through the step, half way there.
        remote->update(at(shown + 0.05));
        EXPECT_FLOAT_EQ(remote->_blend_start, float(shown));
        const auto near = [&](float from, float to, float f) { return from + (to - from) * f; };
        const float slack = 0.01f + 1e-4f * std::abs(3000.0f - start.z);
        EXPECT_NEAR(position().x, near(start.x, 1000.0f, 0.5f), slack);
        EXPECT_NEAR(position().z, near(start.z, 3000.0f, 0.5f), slack);

        // Exactly at the blend's end the state itself, and there it stays.
        for (double t : {double(remote->_blend_end), double(remote->_blend_end) + 0.2}) {
            remote->update(at(t));
            EXPECT_EQ(position().x, 1000.0f) << t;
            EXPECT_EQ(position().y, 2000.0f) << t;
            EXPECT_EQ(position().z, 3000.0f) << t;
            EXPECT_EQ(remote->_state.velocity.x, 100.0f) << t;
        }
    }
}

TEST_F(RemoteRacer, HostileStatesAreDroppedOrBroughtBackOnTheTrack)
{
    const float segments = static_cast<float>(rig.curve().paths[0].segment_count());
    struct Case {
        const char* name;
        void (*spoil)(MP_SpeederState&);
        bool taken;
        float parameter;   // as taken
        std::int32_t turns;
    };
    const Case cases[] = {
        {"NaN position", [](MP_SpeederState& m) { m.current.position[1] = nan; }, false, 0, 0},
        {"infinite velocity", [](MP_SpeederState& m) { m.current.velocity[2] = -inf; }, false, 0, 0},
        {"NaN quaternion", [](MP_SpeederState& m) { m.current.orientation[0] = nan; }, false, 0, 0},
        {"NaN curve parameter", [](MP_SpeederState& m) { m.current.curve_parameter = nan; }, false, 0, 0},
        {"infinite time step", [](MP_SpeederState& m) { m.time_step = inf; }, false, 0, 0},
        {"NaN in the previous state",
         [](MP_SpeederState& m) {
             m.has_previous = 1;
             m.previous.position[0] = nan;
         },
         false, 0, 0},
        {"parameter before the start", [](MP_SpeederState& m) { m.current.curve_parameter = -7.0f; }, true, 0, 0},
        {"parameter past the end", [](MP_SpeederState& m) { m.current.curve_parameter = 1e9f; }, true, -1, 0},
        {"turn count leaps ahead", [](MP_SpeederState& m) { m.current.turn_count = -50; }, true, 1.5f, -1},
        {"turn count leaps back", [](MP_SpeederState& m) { m.current.turn_count = 1 << 30; }, true, 1.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote->_new_state = false;
        remote->_to.turn_count = 0;
        SpeederNetState s = pose(5, 6, 7);
        s.curve_parameter = 1.5f;
        MP_SpeederState m = state_of(3, 0, s);
        c.spoil(m);
        receive(m);
        ASSERT_EQ(remote->_new_state, c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(remote->_to.curve_parameter, c.parameter < 0 ? segments : c.parameter);
        EXPECT_EQ(remote->_to.turn_count, c.turns);
    }
}

TEST_F(RemoteRacer, TheQuaternionIsNormalised)
{
    struct Case {
        float q[4];
        float expected[4];
    };
    for (const Case& c : {Case{{0, 0, 0, 0}, {0, 0, 0, 1}}, Case{{0, 4, 0, 3}, {0, 0.8f, 0, 0.6f}}}) {
        SpeederNetState s = pose(0, 0, 0);
        std::copy(c.q, c.q + 4, s.orientation);
        receive(state_of(3, 0, s));
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(remote->_to.orientation[i], c.expected[i]) << i;
        remote->update(at(99.0));
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(remote->_state.orientation.m[i]));
    }
}

// A remote racer's update ranks the field too: finished racers ahead, then
// fewer turns, or the same turns and further along; destroyed ones behind.
// The two places are always 1 and 2.
TEST_F(RemoteRacer, RacePositionCountsTheOthersAhead)
{
    double time = 30.0;
    test::TestController& other = rig.add();
    struct Case {
        const char* name;
        std::int32_t other_state;
        std::uint8_t other_destroyed;
        std::int32_t other_turns;
        float other_param;
        std::int32_t own_state;
        std::int32_t expected;
    };
    for (const Case& c : {Case{"other behind", 1, 0, 0, 0.5f, 1, 1}, Case{"other further along", 1, 0, 0, 3.0f, 1, 2},
                          Case{"other a lap ahead", 1, 0, -1, 0.1f, 1, 2}, Case{"other finished", 2, 0, 0, 0.1f, 1, 2},
                          Case{"other destroyed", 2, 1, -1, 3.0f, 1, 1},
                          Case{"this one finished, alone ahead", 1, 0, 0, 0.5f, 2, 1}}) {
        SCOPED_TRACE(c.name);
        other._race_state = c.other_state;
        other._destroyed = c.other_destroyed;
        other._track_point.wraps = c.other_turns;
        other._track_point.param = c.other_param;
        remote->_race_state = c.own_state;
        remote->_track_point.wraps = 0;
        remote->_track_point.param = 1.0f;
        time += 0.02;   // the field is ranked once per frame
        remote->update(at(time));
        EXPECT_EQ(remote->_race_position, c.expected);
        EXPECT_EQ(other._race_position, 3 - c.expected);
    }
}

TEST_F(RemoteRacer, FinishReportsExceptForTheHostsComputerRacers)
{
    for (std::int32_t host_opponent : {0, 1}) {
        rig.race.reported.clear();
        remote->_retired = 0;
        remote->_host_opponent = host_opponent;
        remote->finish();
        EXPECT_EQ(remote->_retired, 1);
        EXPECT_EQ(rig.race.reported.size(), host_opponent ? 0u : 1u);
    }
}

// ---- what a locally driven speeder sends -------------------------------

class StateSending : public testing::Test {
protected:
    void SetUp() override
    {
        register_network_messages();
        driver = &rig.add();
        driver->_io = &io;
        driver->_player_id = 7;
        driver->_ai_index = 2;
    }

    test::SpeederRig rig;
    RecordingIo io;
    test::TestController* driver = nullptr;
};

TEST_F(StateSending, AtMostOneStatePerIntervalToEveryPlayer)
{
    const float first = 1.0f;
    struct Frame {
        float t;
        bool sent;
    };
    const Frame frames[] = {{first, true},
                            {first + 0.025f, false},   // exactly one interval later
                            {first + 1.0f / 60.0f, false},
                            {first + 2.0f / 60.0f, true},
                            {first + 2.0f / 60.0f + 0.01f, false}};
    std::size_t sends = 0;
    for (const Frame& f : frames) {
        driver->send_state(f.t);
        sends += f.sent;
        ASSERT_EQ(io.sent.size(), sends) << f.t;
    }
    for (const SentMessage& m : io.sent) {
        EXPECT_EQ(m.addressee, 0);
        EXPECT_EQ(m.class_id, MP_SpeederState::CLASS_ID);
    }
}

TEST_F(StateSending, OnlyTheFirstStateCarriesAPreviousOneAndBothBlocksAgree)
{
    driver->_events = speeder_event::contact | speeder_event::in_score_gate;
    driver->_track_point.wraps = -1;
    driver->_track_point.param = 2.5f;
    // The stamp is the race clock, which runs behind the frame clock by
    // the start's countdown.
    rig.race.clock = 0.5;
    driver->send_state(4.0f);
    rig.race.clock = 1.5;
    driver->send_state(5.0f);
    ASSERT_EQ(io.sent.size(), 2u);

    // The first envelope: the flag, then the previous block with word 0 zero.
    const std::vector<std::uint8_t>& bytes = io.sent[0].envelope;
    ASSERT_EQ(bytes.size(), 8u + 129u);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 9, bytes.begin() + 13), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(io.sent[1].envelope.size(), 8u + 73u);

    const auto first = SendLog::decode<MP_SpeederState>(io.sent[0]);
    EXPECT_EQ(0, std::memcmp(&first->previous, &first->current, sizeof(SpeederNetState)));
    EXPECT_EQ(first->current.events, driver->_events);
    EXPECT_EQ(first->current.turn_count, -1);
    EXPECT_EQ(first->current.curve_parameter, 2.5f);
    EXPECT_EQ(first->player_id, 7);
    EXPECT_EQ(first->ai_index, 2);
    EXPECT_EQ(first->time_step, 0.025f);
    EXPECT_EQ(first->time_stamp, 0.5f);
    const auto second = SendLog::decode<MP_SpeederState>(io.sent[1]);
    EXPECT_EQ(second->has_previous, 0);
    EXPECT_EQ(second->time_stamp, 1.5f);
    EXPECT_EQ(driver->_sends, 2);
}

TEST_F(StateSending, AnAttachedSpeederSendsAndKeepsItsRideVelocity)
{
    driver->_attached = 1;
    driver->_ride_speed = 3000.0f;
    driver->_state.velocity = vlx::Vector3{1, 2, 3};
    const vlx::Vector3 ride = driver->ride_velocity();

    test::TestController& offline = rig.add();
    offline._attached = 1;
    offline._ride_speed = 3000.0f;
    offline._state.velocity = vlx::Vector3{1, 2, 3};
    offline.send_state(1.0f);
    EXPECT_EQ(offline._state.velocity.x, 1.0f);   // nothing sent, nothing changed
    EXPECT_EQ(offline._sends, 0);

    driver->send_state(1.0f);
    EXPECT_FLOAT_EQ(driver->_state.velocity.x, ride.x);
    EXPECT_FLOAT_EQ(driver->_state.velocity.z, ride.z);
    const auto sent = SendLog::decode<MP_SpeederState>(io.sent.at(0));
    EXPECT_FLOAT_EQ(sent->current.velocity[2], ride.z);
}

TEST_F(StateSending, ACheckpointPassedGoesOutInTheStateOfItsFrame)
{
    driver->send_state(1.0f);
    ASSERT_EQ(io.sent.size(), 1u);
    // Within the interval, and no checkpoint: nothing.
    driver->send_state(1.01f);
    EXPECT_EQ(io.sent.size(), 1u);
    // A checkpoint passed in this frame: its state goes out at once, once.
    driver->_race_state = SpeederController::racing;
    driver->pass_checkpoint(0, 0, 1.02);
    driver->send_state(1.02f);
    EXPECT_EQ(io.sent.size(), 2u);
    driver->send_state(1.03f);
    EXPECT_EQ(io.sent.size(), 2u);
}

// ---- both ends of a race record a racer's checkpoints alike ------------

// A racer driven on one end (its own race clock) and shown on another,
// whose race clock started later and whose frames come at a lower rate, so
// that several states arrive between two of its frames (more than it keeps,
// after a stall). Each end records the racer's checkpoints; both must hold
// the same passes at the same times, the times of the racer's own end.
class TwoEnds : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        register_network_messages();
        std::string text;
        for (float position : checkpoints) {
            char line[48];
            std::snprintf(line, sizeof line, "%.3f checkpoint\r\n", double(position));
            text += line;
        }
        std::filesystem::create_directories(data("tracks/Two_Ends"));
        test::write_file(data("tracks/Two_Ends/Two_Ends.txt"), text);
        description = std::make_unique<TrackDescription>("Two Ends");
        sender_end.race.track_.description = description.get();
        shown_end.race.track_.description = description.get();
        sender_end.race.laps = 3;
        shown_end.race.laps = 3;

        racer = &sender_end.add();
        racer->_io = &sent;
        racer->_player_id = 4;
        racer->_race_state = SpeederController::racing;
        remote = std::make_unique<NetworkSpeederController>(shown_end.race, model, "RACER", &received);
        remote->_player_id = 4;
        shown_end.race.controllers.push_back(remote.get());
    }

    // The passes an end recorded for one controller: turn count,
    // checkpoint, race time as the display keeps it (a float).
    static std::vector<std::tuple<int, int, float>> passes(const test::FakeRace& race,
                                                           const SpeederController* controller)
    {
        std::vector<std::tuple<int, int, float>> out;
        for (const test::FakeDisplay::LapTime& t : race.display_.lap_times)
            if (t.controller == controller)
                out.emplace_back(t.turns, t.checkpoint, static_cast<float>(t.time));
        return out;
    }

    const std::vector<float> checkpoints{0.5f, 4.0f, 8.0f, 11.9f};
    std::unique_ptr<TrackDescription> description;
    test::SpeederRig sender_end;
    test::SpeederRig shown_end;
    RecordingIo sent;       // the racer's end: what it sends
    RecordingIo received;   // the other end: what arrives, as the host relays it
    test::FakeModel model{shown_end.block};
    test::TestController* racer = nullptr;
    std::unique_ptr<NetworkSpeederController> remote;
};

struct FrameRatio {
    const char* name;
    int sender_frames;   // of the racer's end per frame of the other end
};
void PrintTo(const FrameRatio& c, std::ostream* out) { *out << c.name; }

class TwoEndsAtRatio : public TwoEnds, public testing::WithParamInterface<FrameRatio> {};

INSTANTIATE_TEST_SUITE_P(Ratios, TwoEndsAtRatio,
                         testing::Values(FrameRatio{"half_the_rate", 2},
                                         FrameRatio{"a_stall_longer_than_the_states_kept",
                                                    int(2 * NetworkSpeederController::progress_capacity + 3)}),
                         [](const testing::TestParamInfo<FrameRatio>& info) { return info.param.name; });

TEST_P(TwoEndsAtRatio, BothEndsRecordTheRacersCheckpointsAtItsOwnRaceTime)
{
    const int ratio = GetParam().sender_frames;
    constexpr double sender_frame = 1.0 / 60.0;
    constexpr double countdown = 4.0;        // the racer's race clock starts 4 s into its frames
    constexpr double later_start = 0.35;     // the other end's race clock runs this much behind
    constexpr double step = 0.061;           // path units a frame: every checkpoint in its own frame
    std::size_t forwarded = 0;
    double distance = 0.1;
    const double lap = test::oval_segments;
    double frame_time = countdown;
    // The other end's frame: it takes all that arrived since its last.
    const auto show = [&] {
        for (; forwarded < sent.sent.size(); ++forwarded) {
            const std::vector<std::uint8_t>& bytes = sent.sent[forwarded].envelope;
            FixedDataBlock view(bytes.data(), bytes.size());
            received.enqueue_incoming(&view, -1);
        }
        received.poll();
        shown_end.race.clock = frame_time - countdown - later_start;
        remote->update(vlx::FrameTime{frame_time, ratio * sender_frame, false});
    };
    for (int n = 0; distance < 2.2 * lap; ++n) {
        frame_time = countdown + n * sender_frame;
        const double laps = std::floor(distance / lap);
        racer->_track_point.wraps = -static_cast<std::int32_t>(laps);
        racer->_track_point.param = static_cast<float>(distance - laps * lap);
        sender_end.race.clock = frame_time - countdown;
        racer->update(vlx::FrameTime{frame_time, sender_frame, false});
        distance += step;

        if (n % ratio == ratio - 1)
            show();
    }
    show();

    const auto own = passes(sender_end.race, racer);
    const auto shown = passes(shown_end.race, remote.get());
    // Two whole laps and a bit: every checkpoint twice, the first ones thrice.
    ASSERT_EQ(own.size(), 2 * checkpoints.size() + 1);
    EXPECT_EQ(shown, own);
}

}  // namespace
