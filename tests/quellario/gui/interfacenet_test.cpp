// The front end's network race start hand-shake and race step, with the
// real front end and session ends that keep what they send; and network
// races through play_race: a hosted one, one left by an exception, and a
// client's whose host goes away.

#include "frontendfixture.h"

#include "../net/sessiontestsupport.h"
#include "../race/netracepeers.h"
#include "../race/racenetworksupport.h"
#include "netsprocket/netlayerhooks.h"
#include "quellario/menus/multiplayerraceresultsmenu.h"
#include "quellario/race/race.h"
#include "quellario/track/track.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using test::RecordingClient;
using test::RecordingServer;

// A record the lobby has seated (accepted), unless told otherwise.
SessionPlayer record(std::int32_t player_id, std::int32_t ai_index, bool ai, bool left = false, bool seated = true)
{
    SessionPlayer r = test::net_record(player_id, ai_index, ai);
    r.left_flag = left;
    r.accepted = seated;
    return r;
}

std::vector<std::int32_t> ids(GameSession& session)
{
    std::vector<std::int32_t> found;
    for (std::int32_t i = 0; i < session.size(); ++i)
        found.push_back(session.player(i).player_id);
    return found;
}

class FrontEndNet : public test::FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        layer.emplace();
    }

    void TearDown() override
    {
        field.clear();
        race.reset();
        track.reset();
        if (server && !MultiplayerServer::exists())
            MultiplayerServer::show();
        client.reset();
        server.reset();
        layer.reset();
        FrontEndTest::TearDown();
    }

    // A race of racers with these player ids on the first track.
    Race& build_race(const std::vector<std::int32_t>& player_ids)
    {
        Context& context = game->context();
        track.emplace(context._track_names[0], nullptr);
        RaceSetup setup;
        setup.mode = RaceSetup::single_race;
        race = std::make_unique<Race>(setup, *track, front(), nullptr, nullptr);
        // Computer racers: they report nothing, they only note that the race put them out.
        for (std::int32_t id : player_ids)
            field.add(*race, SpeederController::computer, id, 0, block);
        return *race;
    }
    test::NetRacer& racer(std::int32_t player_id)
    {
        for (auto& r : field.racers)
            if (r->_player_id == player_id)
                return *r;
        throw std::logic_error("no such racer");
    }

    // A hosting server on 127.0.0.1 and a client that it welcomed, which
    // passes on what it sends. The server is hidden: this process plays the
    // client.
    void connect_client()
    {
        netlayer::Options saved = netlayer::options();
        netlayer::Options options = saved;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        netlayer::set_options(options);
        server = std::make_unique<RecordingServer>();
        server->host();
        options.port = server->bound_port();
        netlayer::set_options(options);
        client = std::make_unique<RecordingClient>();
        client->pass_on = true;
        client->initialize("127.0.0.1");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!client->connected() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        netlayer::set_options(saved);
        ASSERT_TRUE(client->connected());
        MultiplayerServer::hide();
    }

    // The game's window has the input focus, so the race reads the input.
    void focus_window()
    {
        SDL_Event focus{};
        focus.type = SDL_ACTIVEEVENT;
        focus.active.gain = 1;
        focus.active.state = SDL_APPINPUTFOCUS;
        front().handle_event(focus);
    }

    // One front-end frame's polls and handler upkeep.
    void deliver(IoInterface& io, std::int32_t sender, const vlx::PersistentObject& object)
    {
        test::deliver(io, sender, sender == -1 ? 0 : -1, object);
        vlx::Timer::instance().update();
        front().update(false);
    }

    std::optional<test::NetLayerScope> layer;
    std::unique_ptr<RecordingServer> server;
    std::unique_ptr<RecordingClient> client;
    std::optional<Track> track;
    std::unique_ptr<Race> race;
    SpeederParameters block = test::new_pilot_parameters();
    test::NetRaceField field;
};

TEST_F(FrontEndNet, WithoutASessionEveryoneIsReady)
{
    EXPECT_TRUE(front().all_players_ready());
    Race& race = build_race({0});
    front().update_race_network(race);   // nothing to drop, nothing to end
    EXPECT_EQ(race._end_state, Race::running);
    EXPECT_FALSE(race._ready);
}

TEST_F(FrontEndNet, TheHostsMarksAreResetAndItsComputerRacersAreReady)
{
    server = std::make_unique<RecordingServer>();
    for (const SessionPlayer& r : {record(-1, 0, false), record(-1, 1, true), record(-1, 2, true)})
        server->session().add_player(r);
    EXPECT_FALSE(front().all_players_ready());
    front().reset_ready_flags();
    EXPECT_TRUE(front().all_players_ready());

    server->session().add_player(record(4, 0, false));
    server->session().player(3).ready_flag = true;
    front().reset_ready_flags();   // a remote human must report again
    EXPECT_FALSE(server->session().player(3).ready_flag);
    EXPECT_FALSE(front().all_players_ready());
}

// Each ready message marks its sender; the last one brings the start to
// everyone, and so does any repeat after it.
TEST_F(FrontEndNet, TheLastReadyPlayerStartsTheRace)
{
    server = std::make_unique<RecordingServer>();
    for (const SessionPlayer& r : {record(-1, 0, false), record(-1, 1, true), record(1, 0, false), record(2, 0, false)})
        server->session().add_player(r);
    front().reset_ready_flags();
    const MP_PlayerReady ready;
    struct Step {
        const char* name;
        std::int32_t sender;
        std::size_t starts;   // MP_StartPlaying sent so far
    };
    for (const Step& s : {Step{"a player without a record", 9, 0}, Step{"player 1", 1, 0}, Step{"player 1 again", 1, 0},
                          Step{"player 2, the last", 2, 1}, Step{"player 2 after the start", 2, 2}}) {
        SCOPED_TRACE(s.name);
        deliver(*server, s.sender, ready);
        EXPECT_EQ(server->addressees(MP_StartPlaying::CLASS_ID), std::vector<std::int32_t>(s.starts, 0));
    }
    EXPECT_EQ(server->session().find_player(9), nullptr);
    EXPECT_TRUE(front().all_players_ready());
}

// Registered once per session end; registered afresh after the handlers were
// cleared (by the lobby, by a race's end).
TEST_F(FrontEndNet, HandlersAreRegisteredOnceAndAgainAfterAClear)
{
    server = std::make_unique<RecordingServer>();
    server->session().add_player(record(1, 0, false));
    const MP_PlayerReady ready;
    front().register_net_handlers();
    front().register_net_handlers();
    deliver(*server, 1, ready);   // one handler: one start
    EXPECT_EQ(server->of_class(MP_StartPlaying::CLASS_ID).size(), 1u);

    server->clear_handlers();
    server->sent.clear();
    deliver(*server, 1, ready);   // the frame's poll comes first: nobody listens yet
    EXPECT_TRUE(server->sent.empty());
    deliver(*server, 1, ready);
    EXPECT_EQ(server->of_class(MP_StartPlaying::CLASS_ID).size(), 1u);
}

// Every departed human is dropped and removed in one step, each announced;
// a computer racer marked left stays; a player the lobby never seated goes.
TEST_F(FrontEndNet, TheHostDropsEveryDepartedHumanInOneStep)
{
    server = std::make_unique<RecordingServer>();
    for (const SessionPlayer& r : {record(-1, 0, false), record(1, 0, false, true), record(-1, 1, true, true),
                                   record(2, 0, false), record(3, 0, false, true), record(4, 0, false, false, false)})
        server->session().add_player(r);
    Race& race = build_race({-1, 1, 2, 3});
    front().update_race_network(race);
    EXPECT_EQ(ids(server->session()), (std::vector<std::int32_t>{-1, -1, 2}));
    EXPECT_EQ(server->addressees(MP_ClientDisconnect::CLASS_ID), (std::vector<std::int32_t>{0, 0, 0}));
    std::vector<std::int32_t> announced;
    for (const test::SentMessage& m : server->of_class(MP_ClientDisconnect::CLASS_ID))
        announced.push_back(test::SendLog::decode<MP_ClientDisconnect>(m)->player_id);
    EXPECT_EQ(announced, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(racer(1).finishes, 1);
    EXPECT_EQ(racer(3).finishes, 1);
    EXPECT_EQ(racer(2).finishes, 0);
    EXPECT_EQ(racer(-1).finishes, 0);
}

TEST_F(FrontEndNet, AClientTakesTheHostsNoticesAndDropsEveryDepartedRacer)
{
    client = std::make_unique<RecordingClient>();
    for (const SessionPlayer& r : {record(-1, 0, false), record(-1, 1, true), record(2, 0, false), record(3, 0, false)})
        client->session().add_player(r);
    EXPECT_FALSE(front().all_players_ready());

    MP_ClientDisconnect gone;
    gone.player_id = 2;
    deliver(*client, 5, MP_StartPlaying());   // not from the host
    deliver(*client, 5, gone);
    EXPECT_FALSE(front().all_players_ready());
    EXPECT_FALSE(client->session().find_player(2)->left_flag);

    deliver(*client, -1, MP_StartPlaying());
    EXPECT_TRUE(front().all_players_ready());
    deliver(*client, -1, gone);
    EXPECT_TRUE(client->session().find_player(2)->left_flag);
    client->session().player(1).left_flag = true;   // a computer racer counts here too

    // Never connected, so the connection is gone: the wait ends with 3.
    Race& race = build_race({0, -1, 2, 3});
    front().update_race_network(race);
    EXPECT_EQ(ids(client->session()), (std::vector<std::int32_t>{-1, 3}));
    EXPECT_EQ(racer(2).finishes, 1);
    EXPECT_TRUE(race._ready);
    EXPECT_EQ(race._end_state, Race::connection_lost);
    EXPECT_TRUE(client->sent.empty());   // a client announces nothing
}

// A client whose join failed (no host on the port) counts as disconnected:
// the race it waits in ends as a lost connection at the first step, and no
// ready message goes out.
TEST_F(FrontEndNet, AClientWhoseJoinFailedEndsTheRaceAsLost)
{
    const netlayer::Options saved = netlayer::options();
    netlayer::Options options = saved;
    options.bind_address = "127.0.0.1";
    options.port = sessiontest::closed_port();
    netlayer::set_options(options);
    client = std::make_unique<RecordingClient>();
    client->initialize("127.0.0.1");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client->state() != ConnectionState::FAILED && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    netlayer::set_options(saved);
    ASSERT_EQ(client->state(), ConnectionState::FAILED);
    client->session().add_player(record(-1, 0, false));

    Race& race = build_race({0, -1});
    front().set_race_started(false);
    front().finish_run();
    advance_headless_time(6.0);   // past the ready message's interval
    front().update_race_network(race);
    EXPECT_TRUE(race._ready);
    EXPECT_EQ(race._end_state, Race::connection_lost);
    EXPECT_TRUE(client->sent.empty());
}

// A connected client repeats its ready message strictly more than 5 s
// apart while the race waits, and never once it runs.
TEST_F(FrontEndNet, AWaitingClientRepeatsItsReadyMessage)
{
    connect_client();
    if (HasFatalFailure())
        return;

    Race& race = build_race({0});
    front().set_race_started(false);
    front().finish_run();   // the race's loading screen ends a front-end run
    struct Step {
        double after;   // seconds since the last step
        bool started;
        std::size_t readies;
    };
    for (const Step& s : {Step{0.0, false, 0}, Step{5.0, false, 0}, Step{0.01, false, 1}, Step{4.0, false, 1},
                          Step{1.5, false, 2}, Step{10.0, true, 2}}) {
        advance_headless_time(s.after);
        front().set_race_started(s.started);
        front().update_race_network(race);
        EXPECT_EQ(client->addressees(MP_PlayerReady::CLASS_ID), std::vector<std::int32_t>(s.readies, -1))
            << "after " << s.after;
    }
    EXPECT_EQ(race._end_state, Race::running);
    MultiplayerServer::show();
}

// A hosted race with a computer racer and no client: the host is ready at
// once, starts everyone, races, records its own and its computer racer's
// results in the session and leaves no handler behind.
TEST_F(FrontEndNet, AHostedRaceRunsAndLeavesNoHandlerBehind)
{
    server = std::make_unique<RecordingServer>();
    SessionPlayer own = record(-1, 0, false);
    own.pilot_name = "TESTER";
    SessionPlayer computer = record(-1, 1, true);
    computer.pilot_name = "CPU 1";
    computer.models = {"no such model", "", "", ""};   // the kind's first component stands in
    computer.grid_position = 1;
    server->session().add_player(own);
    server->session().add_player(computer);

    Context& context = game->context();
    focus_window();
    device().on_present = [this] { input.mouse_mask = 1; };   // full thrust all race long

    RaceSetup setup;
    setup.mode = RaceSetup::network_host;
    setup.track = 0;
    setup.laps = 1;
    game->play_race(setup, front());
    device().on_present = nullptr;

    EXPECT_EQ(server->addressees(MP_StartPlaying::CLASS_ID), std::vector<std::int32_t>{0});
    EXPECT_FALSE(server->of_class(MP_SpeederState::CLASS_ID).empty());
    for (const test::SentMessage& m : server->sent)
        EXPECT_EQ(m.addressee, 0) << "nobody to tell but everyone";
    EXPECT_GT(server->session().find_racer(-1, 0)->race_time, 0.0f);
    EXPECT_GT(context._pilots[0]._last_race_time, 0.0f);
    EXPECT_TRUE(server->session().find_racer(-1, 1)->ready_flag);   // ready marks back to the AI flags
    EXPECT_FALSE(server->session().find_racer(-1, 0)->ready_flag);

    // The race and its drivers are gone: a state or a report now finds no
    // handler at all.
    MP_SpeederState state;
    state.current.orientation[3] = 1.0f;
    server->sent.clear();
    test::deliver(*server, 1, -1, state);
    test::deliver(*server, 1, -1, MP_ClientMessage());
    server->poll();
    EXPECT_TRUE(server->sent.empty());
}

// The host ends a race before anyone finished (as ABORT does): its results
// screen shows that race, not the results the session still held from the
// race before.
TEST_F(FrontEndNet, AnAbortedHostedRaceShowsItsOwnResultsNotTheRaceBefore)
{
    server = std::make_unique<RecordingServer>();
    SessionPlayer own = record(-1, 0, false);
    own.pilot_name = "TESTER";
    SessionPlayer computer = record(-1, 1, true);
    computer.pilot_name = "CPU 1";
    computer.grid_position = 1;
    // What the race before left in the records.
    own.race_time = 61.5f, own.best_lap = 20.5f, own.top_speed = 9000.0f, own.laps = 3, own.distance = 2.0f;
    computer.race_time = 63.0f, computer.best_lap = 21.0f, computer.top_speed = 8000.0f, computer.laps = 3;
    server->session().add_player(own);
    server->session().add_player(computer);

    focus_window();
    // The window's close during the countdown ends the race as ABORT does;
    // nobody has finished.
    int frames = 0;
    device().on_present = [&] {
        if (++frames == 20) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    RaceSetup setup;
    setup.mode = RaceSetup::network_host;
    setup.track = 0;
    setup.laps = 3;
    game->play_race(setup, front());
    device().on_present = nullptr;

    // The screen the race asked for, as it fills itself on entry.
    auto* results = dynamic_cast<MultiplayerRaceResultsMenu*>(front().find_menu(MultiplayerRaceResultsMenu::id));
    ASSERT_NE(results, nullptr);
    results->enter();
    ASSERT_EQ(results->player_list().item_count(), 2u);
    for (std::uint32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(results->player_list().item(row));
        EXPECT_EQ(results->track_time_list().item(row), " ");
        EXPECT_EQ(results->top_speed_list().item(row), "DID NOT FINISH");
    }
    for (std::int32_t i = 0; i < server->session().size(); ++i) {
        const SessionPlayer& r = server->session().player(i);
        EXPECT_EQ(r.race_time, -1.0f) << r.pilot_name;
        EXPECT_EQ(r.laps, 0) << r.pilot_name;
    }
}

// A handler of the test's own on the session end: it notes that it was
// deleted and, when told to, fails.
class ProbeHandler : public IoObjectHandler {
public:
    ProbeHandler(bool& deleted, bool fails) : _deleted(deleted), _fails(fails) {}
    ~ProbeHandler() override { _deleted = true; }
    void handle(std::int32_t, std::int32_t, vlx::PersistentObject*) override
    {
        if (_fails)
            throw std::runtime_error("a handler failed");
    }

private:
    bool& _deleted;
    bool _fails;
};

// However an exception leaves a hosted race, it reaches play_race's caller
// and no handler outlives the race: not the race's, its drivers', the front
// end's hand-shake nor any other the session end held.
TEST_F(FrontEndNet, ARaceLeftByAnExceptionLeavesNoHandlerBehind)
{
    struct Case {
        const char* name;
        bool remote_player;   // a client who is not ready: the race waits for it
        const char* error;
    };
    for (const Case& c : {Case{"a handler fails before the start", true, "a handler failed"},
                          Case{"the device fails in the race", false, "the device is lost"}}) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<RecordingServer>();
        SessionPlayer own = record(-1, 0, false);
        own.pilot_name = "TESTER";
        server->session().add_player(own);
        if (c.remote_player) {
            SessionPlayer remote = record(1, 0, false);
            remote.pilot_name = "GUEST";
            remote.grid_position = 1;
            server->session().add_player(remote);
        }
        bool deleted = false;
        const IoHandlerKey key = server->add_handler(MP_Ping::CLASS_ID, new ProbeHandler(deleted, c.remote_player));

        long race_frames = 0;
        device().on_present = [&] {
            if (!Context::instance()._frame_time)
                return;   // not in the race yet
            ++race_frames;
            if (c.remote_player && race_frames == 10)
                test::deliver(*server, 1, -1, MP_Ping());   // the race's next poll runs the handler
            if (!c.remote_player && race_frames == 2000)
                throw std::runtime_error("the device is lost");
        };
        RaceSetup setup;
        setup.mode = RaceSetup::network_host;
        setup.track = 0;
        setup.laps = 1;
        try {
            game->play_race(setup, front());
            ADD_FAILURE() << "play_race returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        device().on_present = nullptr;

        EXPECT_TRUE(deleted);
        EXPECT_FALSE(server->has_handler(MP_Ping::CLASS_ID, key));
        MP_SpeederState state;
        state.current.orientation[3] = 1.0f;
        server->sent.clear();
        test::deliver(*server, 1, -1, state);
        test::deliver(*server, 1, -1, MP_ClientMessage());
        test::deliver(*server, 1, -1, MP_PlayerReady());
        test::deliver(*server, 1, -1, MP_Ping());
        EXPECT_NO_THROW(server->poll());
        EXPECT_TRUE(server->sent.empty());
        server.reset();
    }
}

// The host goes away while a client races: it ends its game, or it removes
// the player. The client's race ends at its next frame with the connection
// lost, the pilot's record keeps a start that did not finish, and the
// client goes to the address screen instead of the results. (A fixture per
// way: the address screen the front end then enters would make a client of
// its own.)
class HostGoneInTheRace : public FrontEndNet, public testing::WithParamInterface<bool> {};

TEST_P(HostGoneInTheRace, TheClientGoesToTheAddressScreen)
{
    constexpr MenuId address_screen = 0x286D3A1150712F18ull;
    const bool removed = GetParam();
    connect_client();
    if (HasFatalFailure())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server->session().size() == 0 && std::chrono::steady_clock::now() < until) {
        server->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server->session().size(), 1);
    const std::int32_t client_id = server->session().player(0).player_id;
    // The host is ready: the race starts at once.
    SessionPlayer host = record(-1, 0, false);
    host.pilot_name = "HOST";
    host.ready_flag = true;
    client->session().add_player(host);

    focus_window();
    long race_frames = 0;
    long frames_after = 0;   // presented once the host was gone
    bool gone = false;
    // 40 s of frames into the race: long past the go, with the clock running.
    device().on_present = [&] {
        if (gone)
            ++frames_after;
        if (!Context::instance()._frame_time || gone || ++race_frames < 2000)
            return;
        if (removed)
            server->kick_player(client_id);
        else
            server->dispose_game();
        gone = true;
        // The race's next frame must see the loss: give the receive thread its time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!client->disconnected() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    RaceSetup setup;
    setup.mode = RaceSetup::network_client;
    setup.track = 0;
    setup.laps = 1;
    setup.grid_slot = 1;
    game->play_race(setup, front());
    device().on_present = nullptr;

    EXPECT_TRUE(gone) << "the race ended before the host went away";
    EXPECT_TRUE(client->disconnected());
    EXPECT_LE(frames_after, 1) << "the race went on without its host";
    EXPECT_EQ(front().current_id(), address_screen);
    const PilotRecord& pilot = game->context()._pilots[0];
    EXPECT_EQ(pilot._last_race_time, -1.0f);
    EXPECT_EQ(pilot._last_position, 8);
    MultiplayerServer::show();
}

INSTANTIATE_TEST_SUITE_P(Ways, HostGoneInTheRace, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& way) {
                             return way.param ? "TheHostRemovesThePlayer" : "TheHostEndsItsGame";
                         });

// Both session ends in one process: the server's role is served and the
// client's is not (no client handlers, no client resends, no
// connection-lost end for the idle client).
TEST_F(FrontEndNet, WithBothEndsOnlyTheServersRoleIsServed)
{
    server = std::make_unique<RecordingServer>();
    client = std::make_unique<RecordingClient>();   // never connected: its state is idle
    ASSERT_TRUE(MultiplayerServer::exists());
    ASSERT_TRUE(MultiplayerClient::exists());
    for (const SessionPlayer& r : {record(-1, 0, false), record(1, 0, false), record(3, 0, false, true)})
        server->session().add_player(r);
    for (const SessionPlayer& r : {record(-1, 0, false), record(2, 0, false, true)})
        client->session().add_player(r);

    // Readiness is the server's list's: the client's, all ready, does not count.
    front().reset_ready_flags();
    client->session().player(0).ready_flag = true;
    client->session().player(1).ready_flag = true;
    EXPECT_FALSE(front().all_players_ready());

    // No client handler: the host's start leaves the client's marks alone.
    client->session().player(0).ready_flag = false;
    deliver(*client, -1, MP_StartPlaying());
    EXPECT_FALSE(client->session().player(0).ready_flag);

    // The host's handler: player 1's ready message starts everyone (the
    // departed player 3 still counts until the race step drops it).
    server->session().player(2).ready_flag = true;
    deliver(*server, 1, MP_PlayerReady());
    EXPECT_EQ(server->addressees(MP_StartPlaying::CLASS_ID), (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(front().all_players_ready());

    // The race step: the host drops its departed human and announces it; the
    // client's departed record stays, the idle client ends nothing, and no
    // ready message goes out however long the race waits.
    Race& race = build_race({-1, 1, 2, 3});
    front().set_race_started(false);
    front().finish_run();
    for (double wait : {0.0, 6.0, 6.0}) {
        advance_headless_time(wait);
        front().update_race_network(race);
    }
    EXPECT_EQ(ids(server->session()), (std::vector<std::int32_t>{-1, 1}));
    EXPECT_EQ(server->addressees(MP_ClientDisconnect::CLASS_ID), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(ids(client->session()), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_TRUE(client->sent.empty());
    EXPECT_EQ(race._end_state, Race::running);
}

}  // namespace
