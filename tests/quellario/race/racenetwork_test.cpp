// The race's network play on a real race, with session ends that keep what
// they send: the host's relay of speeder states, the finish and out reports
// both ways, the local player's own report and the removal of a racer.

#include "racefixture.h"

#include "netracepeers.h"
#include "racenetworksupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using test::Payload;
using test::RecordingClient;
using test::RecordingServer;
using test::SendLog;
using test::SentMessage;

// Reports that carry a NaN or an infinity are among the ones the handlers must refuse, so the bad
// cases build them from these.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using Racer = test::NetRacer;

// Wraps a kind and its bytes as a client would send them; the byte count is narrowed to the 32-bit
// length the message takes.
MP_ClientMessage client_message(std::int32_t kind, const std::vector<std::uint8_t>& data)
{
    MP_ClientMessage m;
    m.kind = kind;
    m.set_data(data.data(), static_cast<std::int32_t>(data.size()));
    return m;
}

MP_ServerMessage server_message(std::int32_t kind, const std::vector<std::uint8_t>& data)
{
    MP_ServerMessage m;
    m.kind = kind;
    m.set_data(data.data(), static_cast<std::int32_t>(data.size()));
    return m;
}

// Five 4-byte words in the order the host reads them: race time, best lap, top speed, laps,
// distance. That makes 20 bytes, which is why the one-byte-short and one-byte-long copies below
// are named 19 and 21 bytes.
std::vector<std::uint8_t> finish_report(float time, float best, float top, std::int32_t laps, float distance)
{
    return Payload().f32(time).f32(best).f32(top).i32(laps).f32(distance).bytes;
}

// The host (-1) with a computer racer (-1, 1) and three clients 1, 2, 3;
// or a client whose session holds the host, its computer racer and the
// clients 2 and 3. The race runs on a session end that keeps its sends.
class NetRace : public test::RaceFixture {
protected:
    // The layer scope and the first track of the context are set up for every test; the race
    // itself waits for build, since host and client need different session ends.
    void SetUp() override
    {
        RaceFixture::SetUp();
        layer.emplace();
        track.emplace(context->_track_names.at(0), nullptr);
    }

    // The network goes before the layer scope, the reverse of SetUp, so that no handler or session
    // end outlives the layer.
    void TearDown() override
    {
        reset_network();
        layer.reset();
        RaceFixture::TearDown();
    }

    // No race, no racers, no session end.
    void reset_network()
    {
        // A test that never called build has no session end, and io() is then null.
        if (io())
            io()->clear_handlers();
        race.reset();
        field.clear();
        server.reset();
        client.reset();
    }

    // The host's session end when one was built, otherwise the client's; null before build.
    IoInterface* io() const
    {
        if (server)
            return server.get();
        return client.get();
    }
    // Both recording ends are send logs, so the tests read what was sent through one type
    // whichever side they built.
    test::SendLog& sends() { return server ? static_cast<SendLog&>(*server) : static_cast<SendLog&>(*client); }
    GameSession& session() { return server ? server->session() : client->session(); }

    // The session end must exist before its session is filled, and the race takes io() at
    // construction, so the steps keep this order. The racers are seated only after the race
    // exists, because each one is pushed onto its controllers.
    void build(bool host)
    {
        if (host)
            server = std::make_unique<RecordingServer>();
        else
            client = std::make_unique<RecordingClient>();
        // Five records on the host and four on a client, whose own record is not in its list.
        const std::vector<SessionPlayer> records = test::net_session_records(host);
        for (const SessionPlayer& r : records)
            session().add_player(r);
        front_end.setup.mode = host ? RaceSetup::network_host : RaceSetup::network_client;
        race = std::make_unique<Race>(front_end.setup, *track, front_end, io(), nullptr);
        field.seat(*race, records, host, block);
        race->_humans_racing = 4;   // the host and three clients, or a client's view of them
    }

    // The local player is skipped because on the host it shares id -1 with the host's record. A
    // miss throws, which gtest reports as a failure of the test.
    Racer& racer(std::int32_t player_id, std::int32_t ai_index = 0)
    {
        for (auto& r : field.racers)
            if (r->_player_id == player_id && r->_ai_index == ai_index && r->k != SpeederController::player)
                return *r;
        throw std::logic_error("no such racer");
    }
    // seat adds the local player first, so the front racer is always it.
    Racer& player() { return *field.racers.front(); }

    // Hands object to the race's handler of its class, through poll.
    void receive(std::int32_t sender, const vlx::PersistentObject& object)
    {
        // The object is addressed to the host (-1) or to the client (0). Nothing reaches a handler
        // until poll dispatches what was delivered.
        test::deliver(*io(), sender, server ? -1 : 0, object);
        io()->poll();
    }

    // The host handles speeder states and client messages; a client handles only server messages.
    // Tests that call a handler directly, or that only send, skip this.
    void listen()
    {
        if (server) {
            server->add_handler(MP_SpeederState::CLASS_ID,
                                new obj_handler_proc<Race>(race.get(), &Race::on_speeder_state));
            server->add_handler(MP_ClientMessage::CLASS_ID,
                                new obj_handler_proc<Race>(race.get(), &Race::on_client_message));
        } else {
            client->add_handler(MP_ServerMessage::CLASS_ID,
                                new obj_handler_proc<Race>(race.get(), &Race::on_server_message));
        }
    }

    // Moves the fixture's counter on by the timer's ticks, rounded to the nearest. At a frequency
    // of 1000 ticks a second, 0.5 s adds 500.
    void advance(double seconds)
    {
        counter += std::llround(seconds * double(vlx::Timer::instance().frequency()));
    }

    // Optional so that SetUp can build it and TearDown can drop it after the network is gone.
    std::optional<test::NetLayerScope> layer;
    std::unique_ptr<RecordingServer> server;
    std::unique_ptr<RecordingClient> client;
    // Every racer's model is built from this one block of parameters.
    SpeederParameters block = test::new_pilot_parameters();
    test::NetRaceField field;
};

// ---- the host --------------------------------------------------------------

TEST_F(NetRace, TheHostRelaysAStateToEveryOtherHumanNeverBackToItsSenderOrItself)
{
    build(true);
    listen();
    struct Case {
        const char* name;
        std::int32_t sender;
        float x;
        std::vector<std::int32_t> to;
    };
    // A sender without a session record is ignored, and so is a state whose position is NaN; each
    // of the other cases goes to the two clients other than its sender.
    const Case cases[] = {
        {"from client 1", 1, 10.0f, {2, 3}},
        {"from client 3", 3, 10.0f, {1, 2}},
        {"from a player without a record", 9, 10.0f, {}},
        {"holding a NaN", 2, nan, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->sent.clear();
        MP_SpeederState state;
        state.has_previous = 1;
        state.player_id = 77;   // forged: the relay names the sender
        state.ai_index = 5;
        state.current.position[0] = c.x;
        // A unit quaternion, so that the only invalid number in any case is the NaN position.
        state.current.orientation[3] = 1.0f;
        state.time_step = 0.025f;
        receive(c.sender, state);
        // The recipients of the states sent, in order: never the sender, never the host itself and
        // never its computer racer.
        EXPECT_EQ(server->addressees(MP_SpeederState::CLASS_ID), c.to);
        // Each relayed state is rewritten with the sender's id, AI index 0 and no previous state,
        // whatever the sender put in it.
        for (const SentMessage& m : server->sent) {
            const auto relayed = SendLog::decode<MP_SpeederState>(m);
            EXPECT_EQ(relayed->player_id, c.sender);
            EXPECT_EQ(relayed->ai_index, 0);
            EXPECT_EQ(relayed->has_previous, 0);
            EXPECT_EQ(relayed->current.position[0], c.x);
        }
    }
}

TEST_F(NetRace, TheHostRelaysAtMostOneStatePerSenderPerInterval)
{
    build(true);
    listen();
    MP_SpeederState state;
    state.current.orientation[3] = 1.0f;
    const auto flood = [&](std::int32_t sender, int states) {
        server->sent.clear();
        for (int i = 0; i < states; ++i)
            test::deliver(*server, sender, -1, state);
        server->poll();
        return server->sent.size() / 2;   // each state goes to two players
    };
    // The first burst gets relay_burst states through. The second, with no time passed, gets none,
    // while sender 2 still has its own share. One relay_interval later exactly one more passes,
    // and after a whole second a full burst passes again.
    EXPECT_EQ(flood(1, 20), std::size_t(Race::relay_burst));
    EXPECT_EQ(flood(1, 20), 0u);
    EXPECT_EQ(flood(2, 1), 1u);   // every sender has its own share
    advance(Race::relay_interval);
    EXPECT_EQ(flood(1, 20), 1u);
    advance(1.0);
    EXPECT_EQ(flood(1, 20), std::size_t(Race::relay_burst));
}

TEST_F(NetRace, AClientsFinishCountsOnceAndOnlyWithPlausibleNumbers)
{
    build(true);
    listen();
    struct Bad {
        const char* name;
        std::int32_t kind;
        std::vector<std::uint8_t> data;
    };
    const std::vector<std::uint8_t> good = finish_report(95.5f, 40.25f, 9000.0f, 2, 0.5f);
    std::vector<std::uint8_t> short_report(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> long_report = good;
    long_report.push_back(0);
    const Bad bad[] = {
        {"19 bytes", 1, short_report},
        {"21 bytes", 1, long_report},
        {"no data", 1, {}},
        {"NaN race time", 1, finish_report(nan, 40, 9000, 2, 0.5f)},
        {"race time 0", 1, finish_report(0, 40, 9000, 2, 0.5f)},
        {"negative race time", 1, finish_report(-2, 40, 9000, 2, 0.5f)},
        {"negative best lap", 1, finish_report(95, -1, 9000, 2, 0.5f)},
        {"infinite top speed", 1, finish_report(95, 40, inf, 2, 0.5f)},
        {"negative distance", 1, finish_report(95, 40, 9000, 2, -0.5f)},
        {"laps beyond the race", 1, finish_report(95, 40, 9000, 3, 0.5f)},
        {"negative laps", 1, finish_report(95, 40, 9000, -1, 0.5f)},
        {"out with data", 2, {1}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        receive(1, client_message(b.kind, b.data));
        // A refused report sends nothing and leaves the record's race time at -1 (no result) and
        // the racer unfinished.
        EXPECT_TRUE(server->sent.empty());
        EXPECT_EQ(session().find_racer(1, 0)->race_time, -1.0f);
        EXPECT_EQ(racer(1).finishes, 0);
    }

    receive(1, client_message(Race::client_finished, good));
    const SessionPlayer& one = *session().find_racer(1, 0);
    EXPECT_EQ(one.race_time, 95.5f);
    EXPECT_EQ(one.best_lap, 40.25f);
    EXPECT_EQ(one.top_speed, 9000.0f);
    EXPECT_EQ(one.laps, 2);
    EXPECT_EQ(one.distance, 0.5f);
    // The finish is announced to 2 and 3 but not to its own sender; then each of the three human
    // clients is sent its place. sent.at(2) is therefore the place sent to client 1.
    EXPECT_EQ(server->addressees(MP_ServerMessage::CLASS_ID), (std::vector<std::int32_t>{2, 3, 1, 2, 3}));
    const auto announced = SendLog::decode<MP_ServerMessage>(server->sent.at(0));
    EXPECT_EQ(announced->kind, Race::server_finished);
    ASSERT_EQ(announced->length(), Race::finish_report_size);
    // Words 0 and 1 name the racer (id and AI index), and the client's race time follows in word
    // 2.
    EXPECT_EQ(test::word_i32(*announced, 0), 1);
    EXPECT_EQ(test::word_i32(*announced, 1), 0);
    EXPECT_EQ(test::word_f32(*announced, 2), 95.5f);
    // Every human client hears its place; the finished one is first.
    const auto place = SendLog::decode<MP_ServerMessage>(server->sent.at(2));
    EXPECT_EQ(place->kind, Race::server_position);
    EXPECT_EQ(test::word_i32(*place, 0), 1);
    EXPECT_EQ(racer(1).finishes, 1);
    // A finisher is out but not marked as left; drop_speeder is what marks a racer as left.
    EXPECT_EQ(racer(1)._race_state, SpeederController::out);
    EXPECT_FALSE(racer(1)._left);
    SpeederController::rank_field(*race, 1.0);
    EXPECT_EQ(racer(1)._race_position, 1);   // the only one finished
    // One human fewer is still racing: from 4 down to 3.
    EXPECT_EQ(race->_humans_racing, 3);

    // A second report, finish or out, changes nothing.
    server->sent.clear();
    // Once a record has a result, neither a second finish nor an out changes it or sends anything.
    receive(1, client_message(Race::client_finished, finish_report(50.0f, 20.0f, 9000.0f, 2, 0.5f)));
    receive(1, client_message(Race::client_out, {}));
    EXPECT_TRUE(server->sent.empty());
    EXPECT_EQ(session().find_racer(1, 0)->race_time, 95.5f);
    EXPECT_EQ(racer(1).finishes, 1);
}

TEST_F(NetRace, AClientOutIsAnnouncedAndItsSpeederDestroyed)
{
    build(true);
    listen();
    // Id 9 has no record, so its out is ignored.
    receive(9, client_message(Race::client_out, {}));   // no record: nothing
    EXPECT_TRUE(server->sent.empty());

    receive(2, client_message(Race::client_out, {}));   // arrives as one 0 byte
    // -2 marks a racer as out, where a finish stores its time.
    EXPECT_EQ(session().find_racer(2, 0)->race_time, -2.0f);
    // Sent to the other human clients, 1 and 3, never back to 2.
    EXPECT_EQ(server->addressees(MP_ServerMessage::CLASS_ID), (std::vector<std::int32_t>{1, 3}));
    const auto announced = SendLog::decode<MP_ServerMessage>(server->sent.at(0));
    EXPECT_EQ(announced->kind, Race::server_out);
    ASSERT_EQ(announced->length(), Race::out_report_size);
    EXPECT_EQ(test::word_i32(*announced, 0), 2);
    Racer& two = racer(2);
    // An out destroys the remote speeder: flagged and marked with the destroyed event, its heat
    // zeroed, one explosion on its model and one finish reported.
    EXPECT_EQ(two._destroyed, 1);
    EXPECT_EQ(two._race_state, SpeederController::out);
    EXPECT_NE(two._events & speeder_event::destroyed, 0u);
    EXPECT_EQ(two._heat, 0.0f);
    EXPECT_EQ(static_cast<test::FakeModel&>(two.speeder()).explosions, 1);
    EXPECT_EQ(two.finishes, 1);
}

// After a restart a client races the old start on for a moment; all it sends
// before its ready message for the new start belongs to the old one.
TEST_F(NetRace, TheHostTakesNothingFromAClientBeforeItsReadyMessageForThisStart)
{
    build(true);
    listen();
    // The client has not yet sent its ready message for this start.
    session().find_racer(1, 0)->ready_flag = false;
    MP_SpeederState state;
    state.current.orientation[3] = 1.0f;
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    // A state, a finish and an out must all be dropped while the sender is not ready.
    const Case cases[] = {
        {"a state", [&] { receive(1, state); }},
        {"a finish", [&] { receive(1, client_message(Race::client_finished, finish_report(95, 40, 9000, 1, 0.5f))); }},
        {"an out", [&] { receive(1, client_message(Race::client_out, {})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        EXPECT_TRUE(server->sent.empty());
        EXPECT_EQ(session().find_racer(1, 0)->race_time, -1.0f);
        EXPECT_EQ(racer(1).finishes, 0);
    }

    // Its ready message came: the same state is relayed.
    session().find_racer(1, 0)->ready_flag = true;
    // The same state, sent once the flag is set, now reaches clients 2 and 3.
    receive(1, state);
    EXPECT_EQ(server->addressees(MP_SpeederState::CLASS_ID), (std::vector<std::int32_t>{2, 3}));
}

TEST_F(NetRace, HandlersIgnoreObjectsOfAnotherClass)
{
    build(true);
    MP_PlayerReady other;
    // Called directly with an object of another class, so listen is not needed; each handler must
    // send nothing.
    race->on_speeder_state(1, -1, &other);
    race->on_client_message(1, -1, &other);
    EXPECT_TRUE(server->sent.empty());
}

TEST_F(NetRace, TheHostsOwnResultGoesToEveryHumanClient)
{
    struct Case {
        const char* name;
        bool destroyed;
        bool own_record;
        std::int32_t kind;   // 0: nothing sent
    };
    for (const Case& c : {Case{"finished", false, true, Race::server_finished},
                          Case{"finished without its record", false, false, 0},
                          Case{"destroyed", true, true, Race::server_out}}) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh host race, since a finish is reported only once.
        reset_network();
        build(true);
        // Without the host's own record, its finish finds nothing to store and sends nothing.
        if (!c.own_record)
            session().remove_player(0);
        race->_race_time = 80.0;
        player()._destroyed = c.destroyed;
        player()._best_lap = 39.0;
        player()._top_speed = 8000.0f;
        // The local player's finish goes through report_speeder_event, which sends the host's
        // result.
        player().finish();
        if (c.kind == 0) {
            EXPECT_TRUE(server->sent.empty());
            continue;
        }
        // To the human clients only; the computer racer (-1, 1) is not sent anything.
        EXPECT_EQ(server->addressees(MP_ServerMessage::CLASS_ID), (std::vector<std::int32_t>{1, 2, 3}));
        const auto sent = SendLog::decode<MP_ServerMessage>(server->sent.at(0));
        EXPECT_EQ(sent->kind, c.kind);
        EXPECT_EQ(test::word_i32(*sent, 0), -1);
        // The host's own record holds -2 when it was destroyed and its race time when it finished.
        EXPECT_EQ(session().find_racer(-1, 0)->race_time, c.destroyed ? -2.0f : 80.0f);
        if (!c.destroyed) {
            EXPECT_EQ(test::word_f32(*sent, 2), 80.0f);
        }
    }
}

TEST_F(NetRace, DropSpeederFinishesARacingRacerOnce)
{
    build(true);
    // 42 matches no racer, so nobody is finished.
    race->drop_speeder(42);   // nobody
    for (auto& r : field.racers)
        EXPECT_EQ(r->finishes, 0);

    // A second drop of the same racer must not finish it again or count it twice.
    for (int round = 0; round < 2; ++round) {
        race->drop_speeder(3);
        Racer& three = racer(3);
        EXPECT_EQ(three.finishes, 1);
        EXPECT_EQ(three._race_state, SpeederController::out);
        EXPECT_TRUE(three._left);
        SpeederController::rank_field(*race, 1.0 + round);
        // On the host the field holds five controllers: the player, the computer racer and three
        // clients. A dropped racer ranks last among them.
        EXPECT_EQ(three._race_position, race->controller_count());   // behind all still racing
        EXPECT_EQ(race->_humans_racing, 3);
    }
}

// ---- a client ----------------------------------------------------------------

TEST_F(NetRace, AClientTakesTheHostsOrdersFromTheHostOnly)
{
    build(false);
    listen();
    // A restart from client 2 is ignored because only the host (-1) gives orders; an order that
    // carries data is ignored too.
    receive(2, server_message(Race::server_restart, {}));   // not the host
    receive(-1, server_message(Race::server_restart, {5}));   // an order with data
    // 0 means no end is pending.
    EXPECT_EQ(race->_pending_end, 0);
    EXPECT_TRUE(player()._messages.empty());

    // An older message is placed first, so that the restart notice has to go in front of it.
    player()._messages.push_back({"CHECKPOINT 1", 1e9f});
    receive(-1, server_message(Race::server_restart, {}));
    EXPECT_EQ(race->_pending_end, Race::restart);
    EXPECT_EQ(race->_pending_end_frames, Race::pending_end_delay);
    ASSERT_EQ(player()._messages.size(), 2u);
    EXPECT_EQ(player()._messages.front().text, "RESTARTING RACE");

    // A later order neither changes nor puts off the end.
    race->_pending_end_frames = 3;
    receive(-1, server_message(Race::server_abort, {}));
    EXPECT_EQ(race->_pending_end, Race::restart);
    EXPECT_EQ(race->_pending_end_frames, 3);
    // The later order still shows its notice, even though the pending end stays a restart.
    EXPECT_EQ(player()._messages.front().text, "ABORTING RACE");
}

TEST_F(NetRace, AClientTakesEachRacersFirstReportOnly)
{
    build(false);
    listen();
    const auto finished = [](std::int32_t id, std::int32_t ai, float time) {
        // Id, AI index, race time, best lap and top speed make 20 bytes; the 16-byte report below
        // lacks the last word.
        return server_message(Race::server_finished, Payload().i32(id).i32(ai).f32(time).f32(30).f32(7000).bytes);
    };
    struct Bad {
        const char* name;
        MP_ServerMessage message;
    };
    const Bad bad[] = {
        {"16 bytes", server_message(Race::server_finished, Payload().i32(2).i32(0).f32(1).f32(2).bytes)},
        {"NaN race time", finished(2, 0, nan)},
        {"race time 0", finished(2, 0, 0.0f)},
        {"out with 4 bytes", server_message(Race::server_out, Payload().i32(2).bytes)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        receive(-1, b.message);
        EXPECT_EQ(session().find_racer(2, 0)->race_time, -1.0f);
        EXPECT_EQ(racer(2).finishes, 0);
    }

    receive(-1, finished(2, 0, 70.0f));
    receive(-1, finished(2, 0, 60.0f));                               // a second report
    // An out after a finish leaves the stored time of 70 and the single finish as they are.
    receive(-1, server_message(Race::server_out, Payload().i32(2).i32(0).bytes));
    EXPECT_EQ(session().find_racer(2, 0)->race_time, 70.0f);
    EXPECT_EQ(racer(2).finishes, 1);
    SpeederController::rank_field(*race, 1.0);
    EXPECT_EQ(racer(2)._race_position, 1);   // the only one finished
    EXPECT_EQ(race->_humans_racing, 3);

    // The host's computer racer: its record only.
    receive(-1, finished(-1, 1, 75.0f));
    EXPECT_EQ(session().find_racer(-1, 1)->race_time, 75.0f);
    EXPECT_EQ(racer(-1, 1).finishes, 0);

    receive(-1, server_message(Race::server_out, Payload().i32(3).i32(0).bytes));
    EXPECT_EQ(session().find_racer(3, 0)->race_time, -2.0f);
    EXPECT_EQ(racer(3)._destroyed, 1);
    EXPECT_EQ(racer(3).finishes, 1);

    // Places are the results screen's business.
    receive(-1, server_message(Race::server_position, Payload().i32(1).bytes));
    EXPECT_TRUE(client->sent.empty());
}

TEST_F(NetRace, TheClientsPlayerReportsItsOwnResultToTheHost)
{
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "finished");
        reset_network();
        build(false);
        race->_race_time = 123.5;
        Racer& me = player();
        me._destroyed = destroyed;
        me._best_lap = 50.0;
        me._top_speed = 9000.0f;
        // These track-point values drive the laps and distance words of the report checked below:
        // laps 2 and distance 0.75.
        me._track_point.wraps = -1;
        me._track_point.param = 0.75f;
        me.finish();
        ASSERT_EQ(client->addressees(MP_ClientMessage::CLASS_ID), (std::vector<std::int32_t>{-1}));
        const auto report = SendLog::decode<MP_ClientMessage>(client->sent.at(0));
        if (destroyed) {
            EXPECT_EQ(report->kind, Race::client_out);
            // An out carries no data; a client sends it as one zero byte, the same one the host
            // receives.
            EXPECT_EQ(report->length(), 1);   // empty travels as one 0 byte
            // An out stores -2 as the final time; a finish stores the race time instead.
            EXPECT_EQ(race->_final_time, -2.0);
            continue;
        }
        EXPECT_EQ(report->kind, Race::client_finished);
        ASSERT_EQ(report->length(), Race::finish_report_size);
        EXPECT_EQ(test::word_f32(*report, 0), 123.5f);
        EXPECT_EQ(test::word_f32(*report, 1), 50.0f);
        EXPECT_EQ(test::word_f32(*report, 2), 9000.0f);
        EXPECT_EQ(test::word_i32(*report, 3), 2);
        EXPECT_EQ(test::word_f32(*report, 4), 0.75f);
        EXPECT_EQ(race->_final_time, 123.5);
    }
}

}  // namespace
