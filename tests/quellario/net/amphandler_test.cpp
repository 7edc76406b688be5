#include "quellario/net/amphandler.h"

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"

#include "testpeer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using nettest::Clock;
using nettest::TestPeer;
using nettest::use_address;
using nettest::wait_until;

// A started session manager hosting on 127.0.0.1 at an ephemeral port that
// every later game and join of the test uses, on a clock the test sets.
// Its own address is 127.0.0.5 unless a test says otherwise, so peers can
// come from lower (127.0.0.1), equal and higher (127.0.0.9) addresses.
class AMPHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_network_messages();
        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        _saved_options = netlayer::options();
        use_address("127.0.0.1", 0);
        amp = std::make_unique<AMPHandler>();
        amp->set_time_source([this] { return clock; });
        amp->start();
        amp->set_own_address("127.0.0.5");
        port = amp->server()->bound_port();
        ASSERT_GT(port, 0);
        use_address("127.0.0.1", port);
    }

    void TearDown() override
    {
        peers.clear();
        amp.reset();
        release_openplay();
        netlayer::set_options(_saved_options);
    }

    void report_host(const std::string& address)
    {
        MP_PossibleHostInfo info(address);
        amp->on_possible_host(-1, 0, &info);
    }

    // A peer that joined the manager's server from bind_address and was
    // welcomed; the server's poll has applied its greeting.
    TestPeer& joined_peer(const std::string& bind_address)
    {
        peers.push_back(std::make_unique<TestPeer>());
        TestPeer& peer = *peers.back();
        peer.join(bind_address, "127.0.0.1", port);
        peer.listen();
        EXPECT_TRUE(wait_until([&] { return peer.welcomed; }, [&] { peer.pump(); }));
        const std::int32_t before = amp->server()->session().size();
        EXPECT_TRUE(wait_until([&] { return amp->server()->session().size() > before; },
                               [&] { amp->server()->poll(); }));
        return peer;
    }

    // Sends a join request whose text claims another address, and waits for
    // the answer while only the server side of the manager runs.
    std::int32_t ask_to_join(TestPeer& peer)
    {
        MP_RequestJoin request("QUIB");
        request.reserved = "1.2.3.4";   // not believed: the connection tells who asks
        const std::size_t before = peer.results.size();
        peer.send_object(-1, &request, nullptr);
        EXPECT_TRUE(wait_until([&] { return peer.results.size() > before; }, [&] {
            amp->server()->poll();
            peer.pump();
        }));
        return peer.results.size() > before ? peer.results.back() : -1;
    }

    // A search that tries the reported host at address and takes its
    // accepted answer: the manager ends joined.
    void join_reported_host(const std::string& address)
    {
        report_host(address);
        amp->begin_search();
        amp->join_step();
        MP_RequestJoinResult accepted(AMPHandler::JOIN_ACCEPTED, address);
        amp->on_join_result(-1, 0, &accepted);
        amp->join_step();
    }

    // Runs join_step until the search ends (or the bound passes).
    void finish_search()
    {
        for (int i = 0; i < 10 && amp->state() == AMPHandler::STATE_SEARCHING; ++i)
            amp->join_step();
    }

    // Idle, not taking joiners, empty sessions, whatever the state was.
    void reset_to_idle()
    {
        amp->begin_search();
        finish_search();
        amp->leave_session();
    }

    SessionPlayer filler(std::int32_t player_id, bool left = false)
    {
        SessionPlayer record;
        record.player_id = player_id;
        record.left_flag = left;
        return record;
    }

    double clock = 100.0;
    int port = 0;
    std::unique_ptr<AMPHandler> amp;
    std::vector<std::unique_ptr<TestPeer>> peers;

private:
    netlayer::Options _saved_options;
};

TEST_F(AMPHandlerTest, FindsAnAddressTheLayerAccepts)
{
    const std::string address = AMPHandler::find_own_address();
    NSpAddressReference reference = NSpCreateIPAddressReference(address.c_str(), "2032");
    EXPECT_NE(reference, nullptr) << address;
    NSpReleaseAddressReference(reference);
}

// Which end the rest of the game sees, and what each mode does to the state.
TEST_F(AMPHandlerTest, ModesShowTheirEndAndSetTheirState)
{
    struct Step {
        const char* name;
        std::function<void(AMPHandler&)> run;
        bool server_shown;
        bool client_shown;
        AMPHandler::State state;
        bool accepting;
    };
    const Step steps[] = {
        {"start", [](AMPHandler&) {}, false, false, AMPHandler::STATE_IDLE, false},
        {"disable", [](AMPHandler& a) { a.disable(); }, false, false, AMPHandler::STATE_OFF, false},
        {"search from off", [](AMPHandler& a) { a.begin_search(); }, true, true, AMPHandler::STATE_SEARCHING, true},
        {"disable again", [](AMPHandler& a) { a.disable(); }, true, true, AMPHandler::STATE_OFF, true},
        {"leave keeps off", [](AMPHandler& a) { a.leave_session(); }, false, false, AMPHandler::STATE_OFF, false},
        {"host", [](AMPHandler& a) { a.become_host(); }, true, false, AMPHandler::STATE_OFF, true},
        {"client", [](AMPHandler& a) { a.become_client(); }, false, true, AMPHandler::STATE_OFF, false},
        {"search", [](AMPHandler& a) { a.begin_search(); }, true, true, AMPHandler::STATE_SEARCHING, true},
        {"leave", [](AMPHandler& a) { a.leave_session(); }, false, false, AMPHandler::STATE_IDLE, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(*amp);
        EXPECT_EQ(MultiplayerServer::exists(), step.server_shown);
        EXPECT_EQ(MultiplayerClient::exists(), step.client_shown);
        EXPECT_EQ(amp->state(), step.state);
        EXPECT_EQ(amp->accept_joins(), step.accepting);
    }
    EXPECT_TRUE(AMPHandler::exists());
    amp.reset();
    EXPECT_FALSE(AMPHandler::exists());
    EXPECT_FALSE(MultiplayerServer::exists());
    EXPECT_FALSE(MultiplayerClient::exists());
}

TEST_F(AMPHandlerTest, ASearchWithoutCandidatesEndsAtOnceReadyToHost)
{
    amp->begin_search();
    EXPECT_EQ(amp->track(), -1);
    amp->join_step();
    EXPECT_EQ(amp->state(), AMPHandler::STATE_SEARCHING);
    EXPECT_EQ(amp->events(), (std::deque<std::int32_t>{AMPHandler::EVENT_EXHAUSTED}));
    amp->join_step();
    EXPECT_EQ(amp->state(), AMPHandler::STATE_IDLE);
    EXPECT_TRUE(amp->accept_joins());
    EXPECT_EQ(amp->current_host(), "");
    // Further polls outside a search change nothing.
    amp->poll();
    EXPECT_EQ(amp->state(), AMPHandler::STATE_IDLE);
}

TEST_F(AMPHandlerTest, CandidatesAreTriedLowestAddressFirstOncePerValue)
{
    for (const char* reported : {"10.0.0.10", "10.0.0.1", "10.0.0.2", "010.0.0.1", "10.0.0.2", "127.0.0.5",
                                 "127.0.00.5", "abc", "10.0.0.256", "", "1.2.3"})
        report_host(reported);
    // Plain duplicates, this machine (by value) and texts that are no address
    // are not kept; "010.0.0.1" is a different text of a known value and is.
    EXPECT_EQ(amp->candidate_hosts(), (std::vector<std::string>{"10.0.0.10", "10.0.0.1", "10.0.0.2", "010.0.0.1"}));

    amp->begin_search();
    EXPECT_EQ(amp->host_queue(), (std::deque<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.10"}));
}

// Reports come from peers: a flood of distinct addresses is capped.
TEST_F(AMPHandlerTest, ReportedHostsAreCapped)
{
    for (int i = 0; i < 300; ++i)
        report_host("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200));
    EXPECT_EQ(amp->candidate_hosts().size(), AMPHandler::MAX_HOSTS);
}

TEST_F(AMPHandlerTest, CancelGoesBeforeQueuedEventsAndIsDroppedOutsideASearch)
{
    peers.push_back(std::make_unique<TestPeer>());
    TestPeer& host = *peers.back();
    host.host("127.0.0.3", port);
    use_address("127.0.0.1", port);

    amp->cancel_search();   // outside a search: dropped by the next start
    report_host("127.0.0.3");
    amp->begin_search();
    EXPECT_EQ(amp->events(), (std::deque<std::int32_t>{AMPHandler::EVENT_BEGIN}));
    amp->join_step();
    EXPECT_EQ(amp->current_host(), "127.0.0.3");
    ASSERT_TRUE(wait_until([&] { return amp->client()->state() == ConnectionState::CONNECTED; },
                           [&] { host.pump(); }));

    MP_RequestJoinResult refused(AMPHandler::JOIN_REFUSED, "127.0.0.3");
    amp->on_join_result(-1, 0, &refused);
    amp->cancel_search();
    EXPECT_EQ(amp->events(),
              (std::deque<std::int32_t>{AMPHandler::EVENT_CANCEL, AMPHandler::EVENT_NEXT_HOST}));
    amp->join_step();
    EXPECT_EQ(amp->state(), AMPHandler::STATE_IDLE);
    EXPECT_EQ(amp->current_host(), "");
    EXPECT_FALSE(amp->request_sent());
    EXPECT_EQ(amp->client()->state(), ConnectionState::IDLE) << "a cancel leaves the host it was connected to";
}

// The answer to our request, as the host being tried gives it.
TEST_F(AMPHandlerTest, AnswersMoveTheSearchOn)
{
    struct Case {
        const char* name;
        const char* own;
        std::int32_t code;
        const char* text;   // the answering host's own address
        std::deque<std::int32_t> events;
        const char* next_host;   // current_host after the next attempt starts
        bool accepting;
    };
    const Case cases[] = {
        {"refused", "127.0.0.5", AMPHandler::JOIN_REFUSED, "127.0.0.3", {AMPHandler::EVENT_NEXT_HOST}, "127.0.0.7",
         true},
        {"full", "127.0.0.5", AMPHandler::JOIN_FULL, "127.0.0.3", {AMPHandler::EVENT_NEXT_HOST}, "127.0.0.7", true},
        // Busy: the higher address asks the same host again, before any other.
        {"busy, higher", "127.0.0.5", AMPHandler::JOIN_BUSY, "127.0.0.3", {AMPHandler::EVENT_RETRY_LATER},
         "127.0.0.3", true},
        // Busy: the lower address moves on.
        {"busy, lower", "127.0.0.1", AMPHandler::JOIN_BUSY, "127.0.0.3", {AMPHandler::EVENT_RETRY_LATER},
         "127.0.0.7", true},
        {"another host's answer", "127.0.0.5", AMPHandler::JOIN_ACCEPTED, "127.0.0.7", {}, "127.0.0.3", true},
        {"unknown code", "127.0.0.5", 9, "127.0.0.3", {}, "127.0.0.3", true},
        {"accepted", "127.0.0.5", AMPHandler::JOIN_ACCEPTED, "127.0.0.3", {AMPHandler::EVENT_ACCEPTED}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        amp->set_own_address(c.own);
        report_host("127.0.0.3");
        report_host("127.0.0.7");
        amp->begin_search();
        amp->join_step();
        ASSERT_EQ(amp->current_host(), "127.0.0.3");

        MP_RequestJoinResult result(c.code, c.text);
        amp->on_join_result(-1, 0, &result);
        EXPECT_EQ(amp->events(), c.events);
        EXPECT_EQ(amp->accept_joins(), c.accepting);
        // Run the queued events until the next attempt has begun (or the
        // search ended).
        while (!amp->events().empty() && amp->state() == AMPHandler::STATE_SEARCHING)
            amp->join_step();
        if (c.code == AMPHandler::JOIN_ACCEPTED && c.events.size() == 1) {
            EXPECT_EQ(amp->state(), AMPHandler::STATE_JOINED);
            // Outside a search answers are ignored.
            MP_RequestJoinResult late(AMPHandler::JOIN_REFUSED, "127.0.0.3");
            amp->on_join_result(-1, 0, &late);
            EXPECT_TRUE(amp->events().empty());
        }
        EXPECT_EQ(amp->current_host(), c.next_host);
        amp->leave_session();
    }
}

// A peer joins our server from its own address and asks to be taken in.
// The answer depends on our state and on the peer's connection address.
TEST_F(AMPHandlerTest, JoinRequestsAreAnsweredByStateAndByTheConnectionsAddress)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* peer_address;
        std::int32_t answer;
        AMPHandler::State state_after;
    };
    const Case cases[] = {
        {"searching, lower", [this] { amp->begin_search(); }, "127.0.0.1",
         AMPHandler::JOIN_REFUSED, AMPHandler::STATE_SEARCHING},
        {"searching, equal", [this] { amp->begin_search(); }, "127.0.0.5", AMPHandler::JOIN_BUSY,
         AMPHandler::STATE_SEARCHING},
        {"searching, higher", [this] { amp->begin_search(); }, "127.0.0.9", AMPHandler::JOIN_BUSY,
         AMPHandler::STATE_SEARCHING},
        {"off", [this] { amp->disable(); }, "127.0.0.1", AMPHandler::JOIN_BUSY,
         AMPHandler::STATE_OFF},
        {"idle, not accepting", [] {}, "127.0.0.1", AMPHandler::JOIN_REFUSED,
         AMPHandler::STATE_IDLE},
        {"idle, accepting", [this] { amp->become_host(); }, "127.0.0.9",
         AMPHandler::JOIN_ACCEPTED, AMPHandler::STATE_HOSTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        TestPeer& peer = joined_peer(c.peer_address);
        EXPECT_EQ(ask_to_join(peer), c.answer);
        EXPECT_EQ(peer.result_texts.back(), "127.0.0.5");
        EXPECT_EQ(amp->state(), c.state_after);
        if (c.answer == AMPHandler::JOIN_REFUSED && c.state_after == AMPHandler::STATE_SEARCHING) {
            // The lower machine should host: it is queued under the address
            // its connection comes from, not the one its request claims.
            ASSERT_FALSE(amp->host_queue().empty());
            EXPECT_EQ(amp->host_queue().back(), "127.0.0.1");
        }
        if (c.answer == AMPHandler::JOIN_REFUSED && c.state_after == AMPHandler::STATE_IDLE) {
            EXPECT_EQ(amp->server()->session().size(), 0) << "the refused player's record goes";
        }
        peers.clear();
        reset_to_idle();
    }
}

// The session may hold eight records after purging, the joiner's included.
TEST_F(AMPHandlerTest, AHostTakesEightRecordsAndRefusesTheNinth)
{
    struct Case {
        int others;
        int left;
        std::int32_t answer;
    };
    const Case cases[] = {
        {7, 0, AMPHandler::JOIN_ACCEPTED},
        {7, 3, AMPHandler::JOIN_ACCEPTED},   // left records are purged before counting
        {8, 0, AMPHandler::JOIN_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others * 10 + c.left);
        amp->become_host();
        TestPeer& peer = joined_peer("127.0.0.9");
        GameSession& session = amp->server()->session();
        for (int i = 0; i < c.others; ++i)
            session.add_player(filler(-1));
        for (int i = 0; i < c.left; ++i)
            session.add_player(filler(900 + i, true));
        EXPECT_EQ(ask_to_join(peer), c.answer);
        EXPECT_EQ(session.size(), c.others + 1);
        peers.clear();
        reset_to_idle();
    }
}

// Limits of one attempt, on the injected clock: a join still pending after
// 2.0 s and a request unanswered after 4.0 s give up on the host.
TEST_F(AMPHandlerTest, AttemptsGiveUpAtTheirLimitsAndNotBefore)
{
    // 127.0.0.3 hosts and welcomes but never answers a join request.
    peers.push_back(std::make_unique<TestPeer>());
    TestPeer& silent_host = *peers.back();
    silent_host.host("127.0.0.3", port);
    // 127.0.0.4 hosts but never lets the join finish: it is not even pumped.
    peers.push_back(std::make_unique<TestPeer>());
    TestPeer& stuck_host = *peers.back();
    stuck_host.host("127.0.0.4", port);
    use_address("127.0.0.1", port);

    report_host("127.0.0.4");
    report_host("127.0.0.3");
    report_host("127.0.0.6");
    amp->begin_search();

    // Joining 127.0.0.3 first (lowest address): wait, on the test's clock,
    // for the welcome, then for the request to go out.
    clock = 10.0;
    amp->join_step();
    ASSERT_EQ(amp->current_host(), "127.0.0.3");
    ASSERT_TRUE(wait_until([&] { return amp->request_sent(); }, [&] {
        silent_host.pump();
        amp->poll();
    }));
    EXPECT_TRUE(amp->events().empty());

    // The request went out with the clock at 10.0.
    clock = 13.9;
    amp->join_step();
    EXPECT_TRUE(amp->events().empty()) << "3.9 s after the request";
    clock = 14.0;
    amp->join_step();
    EXPECT_EQ(amp->events(), (std::deque<std::int32_t>{AMPHandler::EVENT_NEXT_HOST}));
    EXPECT_EQ(amp->client()->state(), ConnectionState::IDLE) << "the unanswered host is left";

    // Next, 127.0.0.4, which never finishes the join.
    clock = 30.0;
    amp->join_step();
    ASSERT_EQ(amp->current_host(), "127.0.0.4");
    EXPECT_EQ(amp->client()->state(), ConnectionState::JOINING);
    clock = 31.9;
    amp->join_step();
    EXPECT_TRUE(amp->events().empty()) << "1.9 s after the attempt began";
    clock = 32.0;
    amp->join_step();
    EXPECT_EQ(amp->events(), (std::deque<std::int32_t>{AMPHandler::EVENT_NEXT_HOST}));

    // Then 127.0.0.6, where nobody listens: the failed join moves on at once,
    // and with no candidate left the search ends ready to host.
    amp->join_step();
    ASSERT_EQ(amp->current_host(), "127.0.0.6");
    ASSERT_TRUE(wait_until([&] { return amp->state() == AMPHandler::STATE_IDLE; }, [&] { amp->poll(); }));
    EXPECT_TRUE(amp->accept_joins());
}

// set_track announces only while hosting or idle. The peer receives what was
// sent in order, so a track sent in a wrong state would show up between.
TEST_F(AMPHandlerTest, TheTrackIsAnnouncedOnlyWhileHostingOrIdle)
{
    TestPeer& peer = joined_peer("127.0.0.9");
    amp->set_track(1);                    // idle: announced
    EXPECT_EQ(amp->track(), 1);
    amp->begin_search();
    amp->set_track(2);                    // searching: nothing
    EXPECT_EQ(amp->track(), -1);
    amp->disable();
    amp->set_track(3);                    // off: nothing
    amp->leave_session();                 // stays off
    amp->become_host();
    amp->set_track(4);                    // still off
    EXPECT_EQ(amp->track(), -1);

    // Joined: through an accepted answer from a host being tried.
    join_reported_host("127.0.0.3");
    ASSERT_EQ(amp->state(), AMPHandler::STATE_JOINED);
    amp->set_track(5);                    // joined: nothing

    // Hosting: the search ran out and the peer was taken in.
    amp->leave_session();
    amp->begin_search();
    amp->cancel_search();
    finish_search();
    ASSERT_EQ(amp->state(), AMPHandler::STATE_IDLE);
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    ASSERT_EQ(amp->state(), AMPHandler::STATE_HOSTING);
    amp->set_track(6);
    EXPECT_EQ(amp->track(), 6);

    ASSERT_TRUE(wait_until([&] { return peer.tracks.size() == 2; }, [&] { peer.pump(); }));
    EXPECT_EQ(peer.tracks, (std::vector<std::int32_t>{1, 6}));
}

// Only MP_RequestInfo 3 is answered, and only once there is a track. A join
// request answered after the questions shows they were all handled.
TEST_F(AMPHandlerTest, TheTrackIsToldOnlyToThoseWhoAskForIt)
{
    amp->begin_search();
    finish_search();
    TestPeer& peer = joined_peer("127.0.0.9");
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    amp->become_host();   // the host set answers MP_RequestInfo

    auto ask = [&](std::int32_t what) {
        MP_RequestInfo request;
        request.what = what;
        peer.send_object(-1, &request, nullptr);
    };
    ask(3);   // no track yet: no answer
    ask(0);
    ask(1);
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    EXPECT_TRUE(peer.tracks.empty());

    amp->set_track(6);   // to every player
    ask(2);
    ask(3);              // answered with the track
    ask(4);
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    EXPECT_EQ(peer.tracks, (std::vector<std::int32_t>{6, 6}));
}

TEST_F(AMPHandlerTest, AStartMessageRebuildsTheClientsSessionWhenJoined)
{
    MP_StartRace message;
    message.count = 2;
    message.grid_position = 4;
    message.racers[0].pilot_name = "ANNA";
    message.racers[0].models = {"m0", "m1", "m2", "m3"};
    message.racers[0].pilot_skin = "PS";
    message.racers[0].speeder_skin = "SS";
    message.racers[0].player_id = 7;
    message.racers[0].status_text = "not taken";
    message.racers[1].pilot_name = "BOT";
    message.racers[1].player_id = -1;
    message.racers[1].ai_index = 2;
    message.racers[1].grid_position = 3;
    message.racers[1].ai_flag = true;

    GameSession& session = amp->client()->session();
    session.add_player(filler(99));
    amp->on_start_race(-1, 0, &message);   // not joined: ignored
    EXPECT_EQ(session.size(), 1);

    // Joined through an accepted answer.
    join_reported_host("127.0.0.3");
    ASSERT_EQ(amp->state(), AMPHandler::STATE_JOINED);

    session.add_player(filler(99));
    amp->on_start_race(-1, 0, &message);
    ASSERT_EQ(session.size(), 2);
    const SessionPlayer& human = session.player(0);
    EXPECT_EQ(human.pilot_name, "ANNA");
    EXPECT_EQ(human.models, (std::array<std::string, 4>{"m0", "m1", "m2", "m3"}));
    EXPECT_EQ(human.pilot_skin, "PS");
    EXPECT_EQ(human.speeder_skin, "SS");
    EXPECT_EQ(human.player_id, 7);
    EXPECT_EQ(human.status_text, "");
    EXPECT_FALSE(human.ready_flag);
    const SessionPlayer& ai = session.player(1);
    EXPECT_EQ(ai.ai_index, 2);
    EXPECT_EQ(ai.grid_position, 3);
    EXPECT_TRUE(ai.ai_flag);
    EXPECT_TRUE(ai.ready_flag);
    EXPECT_EQ(amp->grid_position(), 4);

    MP_StartRace empty;
    empty.count = 0;
    empty.grid_position = 1;
    amp->on_start_race(-1, 0, &empty);
    EXPECT_EQ(session.size(), 0);
    EXPECT_EQ(amp->grid_position(), 1);

    MP_TrackInfo track;
    track.track = 5;
    amp->on_track_info(-1, 0, &track);
    EXPECT_EQ(amp->track(), 5);
}

// A name whose roster number names no pilot of this machine changes nothing
// (this test has no roster at all).
TEST_F(AMPHandlerTest, ANameWithAnUnknownPilotNumberIsIgnored)
{
    amp->begin_search();
    finish_search();
    TestPeer& peer = joined_peer("127.0.0.9");
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    amp->become_host();
    for (std::int32_t number : {-1, 0, 5, 1 << 30}) {
        MP_SetName name("MALLORY", number);
        peer.send_object(-1, &name, nullptr);
    }
    ASSERT_EQ(ask_to_join(peer), AMPHandler::JOIN_ACCEPTED);
    GameSession& session = amp->server()->session();
    ASSERT_EQ(session.size(), 1);
    EXPECT_EQ(session.player(0).pilot_name, "NEW PLAYER");
    EXPECT_FALSE(session.player(0).ready_flag);
}

TEST_F(AMPHandlerTest, HandlersRejectOtherMessageClasses)
{
    MP_Ping other;
    EXPECT_THROW(amp->on_request_join(1, -1, &other), std::bad_cast);
    EXPECT_THROW(amp->on_possible_host(1, -1, &other), std::bad_cast);
    EXPECT_THROW(amp->on_set_name(1, -1, &other), std::bad_cast);
    // The others look at their state first: outside it they ignore anything.
    EXPECT_NO_THROW(amp->on_join_result(-1, 0, &other));
    EXPECT_NO_THROW(amp->on_track_info(-1, 0, &other));

    report_host("127.0.0.3");
    amp->begin_search();
    amp->join_step();
    EXPECT_THROW(amp->on_join_result(-1, 0, &other), std::bad_cast);
    MP_RequestJoinResult accepted(AMPHandler::JOIN_ACCEPTED, "127.0.0.3");
    amp->on_join_result(-1, 0, &accepted);
    amp->join_step();
    ASSERT_EQ(amp->state(), AMPHandler::STATE_JOINED);
    EXPECT_THROW(amp->on_track_info(-1, 0, &other), std::bad_cast);
    EXPECT_THROW(amp->on_start_race(-1, 0, &other), std::bad_cast);
    // Those hold the lock while they cast; it is released on the way out.
    std::int32_t seen = -1;
    std::thread other_thread([&] { seen = amp->try_state(); });
    other_thread.join();
    EXPECT_EQ(seen, AMPHandler::STATE_JOINED);
}

TEST_F(AMPHandlerTest, TryStateDoesNotWaitForAnotherThreadsLock)
{
    amp->disable();
    EXPECT_EQ(amp->try_state(), AMPHandler::STATE_OFF);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> guard(amp->mutex());
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(wait_until([&] { return holding.load(); }));
    EXPECT_EQ(amp->try_state(), 1);
    release = true;
    holder.join();
    EXPECT_EQ(amp->try_state(), AMPHandler::STATE_OFF);
    EXPECT_EQ(amp->wait_idle_status(), 0);
}


// --- The election between two machines ------------------------------------------

// Lines from a pipe; a line cut by a time-out is kept for the next call.
class LineReader {
public:
    explicit LineReader(int fd) : _fd(fd) {}

    // The next line, waiting at most the bound; "" on time-out or end.
    std::string next(std::chrono::milliseconds bound)
    {
        const auto deadline = Clock::now() + bound;
        do {
            pollfd ready{_fd, POLLIN, 0};
            if (::poll(&ready, 1, 1) <= 0)
                continue;
            char c = 0;
            if (::read(_fd, &c, 1) != 1)
                return "";
            if (c == '\n') {
                std::string line;
                line.swap(_partial);
                return line;
            }
            _partial += c;
        } while (Clock::now() < deadline);
        return "";
    }

private:
    int _fd;
    std::string _partial;
};

void write_line(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

double steady_seconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Polls the manager until it settles (joined or hosting), or the bound passes.
bool settle(AMPHandler& amp, std::chrono::seconds bound, const std::function<bool()>& also = [] { return true; })
{
    return wait_until(
        [&] {
            const AMPHandler::State state = amp.state();
            return (state == AMPHandler::STATE_JOINED || state == AMPHandler::STATE_HOSTING) && also();
        },
        [&] { amp.poll(); }, bound);
}

// The second machine, at 127.0.0.2, in a forked child: hosts on an ephemeral
// port and tells the parent which, starts again on another port when told the
// parent could not have that one too, searches when told, reports the state it
// settles in and keeps answering until the parent is done. Exit status 0 when
// it ran to the end.
[[noreturn]] void second_machine(int to_parent, int from_parent)
{
    int status = 1;
    try {
        register_network_messages();
        initialize_openplay(nullptr);
        LineReader parent(from_parent);
        for (bool again = true; again;) {
            again = false;
            use_address("127.0.0.2", 0);
            AMPHandler amp;
            amp.set_time_source(steady_seconds);
            amp.start();
            amp.set_own_address("127.0.0.2");
            const int port = amp.server()->bound_port();
            use_address("127.0.0.2", port);
            MP_PossibleHostInfo other("127.0.0.1");
            amp.on_possible_host(-1, 0, &other);
            write_line(to_parent, std::to_string(port));
            const std::string order = parent.next(std::chrono::seconds(10));
            if (order == "again") {
                again = true;
            } else if (order == "search") {
                amp.begin_search();
                settle(amp, std::chrono::seconds(20));
                write_line(to_parent, std::to_string(amp.state()));
                // Keep the connection served until the parent has looked.
                std::string done;
                wait_until([&] { return !(done = parent.next(std::chrono::milliseconds(1))).empty(); },
                           [&] { amp.poll(); }, std::chrono::seconds(20));
                status = done == "done" ? 0 : 2;
            }
        }
        release_openplay();
    } catch (...) {
        status = 3;
    }
    _exit(status);
}

// Two machines search at once, each knowing the other: the one with the lower
// address ends up hosting and the other joins it.
TEST(AMPHandlerElection, TheLowerAddressHostsAndTheOtherJoinsIt)
{
    int down[2];   // parent -> child
    int up[2];     // child -> parent
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(down[1]);
        ::close(up[0]);
        second_machine(up[1], down[0]);
    }
    ::close(down[0]);
    ::close(up[1]);

    register_network_messages();
    ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
    const netlayer::Options saved = netlayer::options();

    // Both machines need one port; the one the second machine was given can
    // be held on 127.0.0.1 by another program, so it is asked for another.
    LineReader second(up[0]);
    std::unique_ptr<AMPHandler> started;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        const std::string port_text = second.next(std::chrono::seconds(10));
        ASSERT_FALSE(port_text.empty()) << "the second machine did not start";
        use_address("127.0.0.1", std::stoi(port_text));
        try {
            started = std::make_unique<AMPHandler>();
            started->set_time_source(steady_seconds);
            started->start();
        } catch (const std::exception&) {
            started.reset();
            write_line(down[1], "again");
        }
    }
    ASSERT_TRUE(started) << "no port was free on both addresses";
    std::string child_state;
    {
        AMPHandler& amp = *started;
        amp.set_own_address("127.0.0.1");
        MP_PossibleHostInfo other("127.0.0.2");
        amp.on_possible_host(-1, 0, &other);

        amp.begin_search();
        write_line(down[1], "search");
        const bool settled = settle(amp, std::chrono::seconds(20), [&] {
            if (child_state.empty())
                child_state = second.next(std::chrono::milliseconds(1));
            return !child_state.empty();
        });
        EXPECT_TRUE(settled);
        EXPECT_EQ(amp.state(), AMPHandler::STATE_HOSTING);
        EXPECT_EQ(child_state, std::to_string(AMPHandler::STATE_JOINED));
        // The joiner's record is in the host's session.
        amp.poll();
        EXPECT_GE(amp.server()->session().size(), 1);
        write_line(down[1], "done");
        started.reset();
    }
    release_openplay();
    netlayer::set_options(saved);

    int status = 0;
    const bool ended = wait_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, {},
                                  std::chrono::seconds(10));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(down[1]);
    ::close(up[0]);
}

}  // namespace
