/*
 * Tests MultiplayerServer hosting a game on a loopback port, using real MultiplayerClient objects
 * and RawPeer sockets as players. Each fixture starts a host on any free port, then reads the
 * bound port back so that every later join and greeting reaches it. Session records and handler
 * calls come from server->poll() on the test thread, so each helper runs poll inside wait_until
 * and counts records. The tests cover greeting, routing by addressee, message ordering, kicks,
 * bulk removals, disposal and re-hosting, the join time-out, and a host that cannot bind its port.
 */
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "sessiontestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sessiontest;

constexpr std::int32_t kHello = 2;   // the game's greeting kind

class ServerSession : public SessionTest {
protected:
    void SetUp() override
    {
        // SetUp returns early when the base fixture has already failed, so that no host is started
        // on a broken fixture.
        SessionTest::SetUp();
        if (HasFatalFailure())
            return;
        // Port 0 lets the host bind any free port. The real port is set back afterwards so that
        // clients and peers join this server.
        set_port(0);
        server = std::make_unique<MultiplayerServer>();
        server->host();
        set_port(server->bound_port());
    }
    void TearDown() override
    {
        // The server is destroyed before the base TearDown, so it no longer uses anything the base
        // dismantles.
        server.reset();
        SessionTest::TearDown();
    }

    // Polls the server until its session holds n records.
    bool wait_records(std::int32_t n)
    {
        return wait_until([&] {
            // Poll is what turns arrived greetings into session records, so the count only grows
            // while this loop polls.
            server->poll();
            return server->session().size() >= n;
        });
    }

    // Polls the server until the first record of the player is marked left.
    bool wait_left(NSpPlayerID id)
    {
        return wait_until([&] {
            server->poll();
            // A player with no record yet is treated as not left.
            const SessionPlayer* record = server->session().find_player(id);
            return record && record->left_flag;
        });
    }

    // The host's own record and a computer racer of its, which removals of
    // players must leave alone.
    void add_host_and_computer_records()
    {
        SessionPlayer host_record;
        // An id of -1 is the host's own id (see own_id below). The second record is marked as a
        // computer racer by ai_flag and a non-zero ai_index.
        host_record.player_id = -1;
        server->session().add_player(host_record);
        SessionPlayer ai;
        ai.player_id = -1;
        ai.ai_index = 1;
        ai.ai_flag = true;
        server->session().add_player(ai);
    }

    // A connected client whose record is the session's newest; answers its id.
    NSpPlayerID connect(MultiplayerClient& client)
    {
        // Records are appended, so the new player's record sits at index `before`.
        const std::int32_t before = server->session().size();
        client.initialize("127.0.0.1");
        EXPECT_TRUE(wait_until([&] { return client.connected(); }));
        EXPECT_TRUE(wait_records(before + 1));
        return server->session().player(before).player_id;
    }

    // A greeted raw peer whose record is the session's newest; answers its id.
    NSpPlayerID greet(RawPeer& peer)
    {
        const std::int32_t before = server->session().size();
        // greet sends HELLO. Waiting for one HELLO back means the host has welcomed the peer, but
        // its record still needs a poll.
        EXPECT_TRUE(peer.greet());
        EXPECT_TRUE(peer.wait_for(kHello, 1));
        EXPECT_TRUE(wait_records(before + 1));
        return server->session().player(before).player_id;
    }

    std::unique_ptr<MultiplayerServer> server;
};

TEST_F(ServerSession, HostsUnderItsOwnIdAndKeepsTheRaceMark)
{
    EXPECT_TRUE(MultiplayerServer::exists());
    // The host uses -1 as its own player id, matching the records added for the host.
    EXPECT_EQ(server->own_id(), -1);
    EXPECT_FALSE(server->in_race());
    server->set_in_race(true);
    EXPECT_TRUE(server->in_race());
    EXPECT_GT(server->bound_port(), 0);
    // Hosting again while a game runs keeps that game.
    const int port = server->bound_port();
    // host() on a server whose game is already running returns without rebinding.
    server->host();
    EXPECT_EQ(server->bound_port(), port);
}

TEST_F(ServerSession, RepeatedHelloRepeatsTheWelcomeButMakesOneRecord)
{
    RawPeer peer;
    const NSpPlayerID id = greet(peer);
    // A second HELLO from the same peer is answered with a second welcome. wait_for counts two
    // HELLOs in total.
    ASSERT_EQ(peer.send(kNSpHostOnly, kHello, nullptr, 0), kNMNoError);
    ASSERT_TRUE(peer.wait_for(kHello, 2));
    // The second HELLO was handled before its welcome left; nothing more is queued for it.
    server->poll();
    // The repeated greeting did not add a record: the peer still has exactly one, under its first
    // id.
    ASSERT_EQ(server->session().size(), 1);
    EXPECT_EQ(server->session().player(0).player_id, id);
    for (const PeerMessage& message : peer.messages) {
        // Every welcome comes from the host with an empty payload.
        if (message.what == kHello) {
            EXPECT_EQ(message.from, kNSpHostOnly);
            EXPECT_TRUE(message.payload.empty());
        }
    }
}

TEST_F(ServerSession, SendsReachOnePlayerEveryPlayerOrTheHostOnly)
{
    MultiplayerClient client;
    const NSpPlayerID client_id = connect(client);
    RawPeer peer;
    const NSpPlayerID peer_id = greet(peer);
    ASSERT_NE(client_id, peer_id);

    Recorder at_host, at_client;
    at_host.listen(*server);
    at_client.listen(client);
    // Each lambda polls only the side it checks, because handlers run only inside that side's
    // poll.
    auto client_got = [&](std::size_t n) {
        return wait_until([&] {
            client.poll();
            return at_client.seen.size() >= n;
        });
    };
    auto host_got = [&](std::size_t n) {
        return wait_until([&] {
            server->poll();
            return at_host.seen.size() >= n;
        });
    };

    NumberMessage message(1);
    server->send_object(client_id, &message);
    ASSERT_TRUE(client_got(1));
    message.number = 2;
    server->send_object(kNSpAllPlayers, &message);
    ASSERT_TRUE(client_got(2));
    message.number = 3;
    // Number 3 is addressed to the raw peer alone, so it must show up in peer.numbers() and never
    // at the client.
    server->send_object(peer_id, &message);

    // A client's message reaches the host whatever its addressee.
    message.number = 4;
    client.send_object(kNSpAllPlayers, &message);
    ASSERT_TRUE(host_got(1));
    const std::vector<std::uint8_t> envelope = number_envelope(kNSpHostOnly, 5);
    // A raw envelope sent with the junk flag, as kind 1 with the number inside, is still delivered
    // to the host's handler.
    peer.send(kNSpHostOnly, 1, envelope.data(), static_cast<std::uint32_t>(envelope.size()), kNSpSendFlag_Junk);
    ASSERT_TRUE(host_got(2));

    // A closing message to each, so that nothing else can still be on its way.
    message.number = 6;
    // Messages to one player arrive in order, so once 6 has arrived, any stray earlier send would
    // already have been recorded.
    server->send_object(kNSpAllPlayers, &message);
    ASSERT_TRUE(client_got(3));
    ASSERT_TRUE(wait_until([&] {
        peer.pump();
        return peer.numbers().size() >= 3;
    }));

    // Worked result: the client got its own 1, the broadcast 2 and the closing 6, while the peer
    // got 2, 3 and 6.
    EXPECT_EQ(at_client.numbers(), (std::vector<std::int32_t>{1, 2, 6}));
    EXPECT_EQ(peer.numbers(), (std::vector<std::int32_t>{2, 3, 6}));
    ASSERT_EQ(at_host.seen.size(), 2u);
    EXPECT_EQ(at_host.seen[0].number, 4);
    EXPECT_EQ(at_host.seen[0].sender, client_id);
    // The host sees the addressee the client wrote (all players), even though client sends only
    // ever reach the host.
    EXPECT_EQ(at_host.seen[0].addressee, kNSpAllPlayers);
    EXPECT_EQ(at_host.seen[1].number, 5);
    EXPECT_EQ(at_host.seen[1].sender, peer_id);
    EXPECT_EQ(at_host.seen[1].addressee, kNSpHostOnly);
}

TEST_F(ServerSession, APlayersRecordFramesAllItsMessages)
{
    // The peer greets and talks at once, then leaves: each of its messages
    // is handled while its record exists and is not yet marked left.
    struct Witness {
        // framed turns false, and stays false, as soon as a number is handled while its sender has
        // no record or is already marked left.
        void on_number(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
        {
            const SessionPlayer* record = server->session().find_player(sender);
            numbers.push_back(dynamic_cast<NumberMessage&>(*object).number);
            framed = framed && record && !record->left_flag;
        }
        MultiplayerServer* server = nullptr;
        std::vector<std::int32_t> numbers;
        bool framed = true;
    } witness;
    witness.server = server.get();
    server->add_handler(NumberMessage::CLASS_ID, new obj_handler_proc<Witness>(&witness, &Witness::on_number));

    RawPeer peer;
    // The peer must be approved by the layer before it can send HELLO.
    ASSERT_TRUE(peer.wait_for(kNSpJoinApproved, 1));
    ASSERT_EQ(peer.send(kNSpHostOnly, kHello, nullptr, 0), kNMNoError);
    std::vector<std::int32_t> sent;
    for (std::int32_t n = 0; n < 30; ++n) {
        const std::vector<std::uint8_t> envelope = number_envelope(kNSpHostOnly, n);
        ASSERT_EQ(peer.send(kNSpHostOnly, 1, envelope.data(), static_cast<std::uint32_t>(envelope.size())),
                  kNMNoError);
        sent.push_back(n);
    }
    // All thirty numbers and the leave are in flight before the first poll, so ordering against
    // the record's lifetime is what gets tested.
    peer.leave();

    ASSERT_TRUE(wait_records(1));
    const NSpPlayerID id = server->session().player(0).player_id;
    ASSERT_TRUE(wait_left(id));
    EXPECT_EQ(witness.numbers, sent);
    EXPECT_TRUE(witness.framed);
    EXPECT_EQ(server->session().size(), 1);
}

TEST_F(ServerSession, MessagesOfAPlayerThatHasNotGreetedAreDropped)
{
    Recorder at_host;
    at_host.listen(*server);
    RawPeer peer;
    ASSERT_TRUE(peer.wait_for(kNSpJoinApproved, 1));
    const std::vector<std::uint8_t> early = number_envelope(kNSpHostOnly, 1);
    // This number arrives before any greeting and must never reach a handler.
    peer.send(kNSpHostOnly, 1, early.data(), static_cast<std::uint32_t>(early.size()));
    // A BYE from a stranger changes nothing either.
    peer.send(kNSpHostOnly, 3, nullptr, 0);
    greet(peer);
    const std::vector<std::uint8_t> late = number_envelope(kNSpHostOnly, 2);
    peer.send(kNSpHostOnly, 1, late.data(), static_cast<std::uint32_t>(late.size()));

    ASSERT_TRUE(wait_until([&] {
        server->poll();
        return !at_host.seen.empty();
    }));
    // Only the number sent after the greeting is delivered.
    EXPECT_EQ(at_host.numbers(), std::vector<std::int32_t>{2});
    ASSERT_EQ(server->session().size(), 1);
    EXPECT_FALSE(server->session().player(0).left_flag);
}

TEST_F(ServerSession, KickSendsWhatWasQueuedFirstThenRemovesThePlayer)
{
    MultiplayerClient client;
    const NSpPlayerID id = connect(client);
    Recorder at_client;
    at_client.listen(client);

    std::vector<std::int32_t> sent;
    NumberMessage message;
    for (std::int32_t n = 0; n < 200; ++n) {
        message.number = n;
        // Two hundred messages are queued before the kick. The client must still receive all of
        // them, in order, before it goes idle.
        server->send_object(id, &message);
        sent.push_back(n);
    }
    server->kick_player(id);
    // kick_player marks the record left itself, without waiting for a poll.
    EXPECT_TRUE(server->session().player(0).left_flag);   // at once, no poll needed

    ASSERT_TRUE(wait_until([&] { return client.state() == ConnectionState::IDLE; }));
    // The client went idle before dispatching. Polling afterwards still hands over what was
    // queued.
    client.poll();
    EXPECT_EQ(at_client.numbers(), sent);
}

TEST_F(ServerSession, KicksByIdWithoutRecordAndByExactName)
{
    RawPeer first, second;
    const NSpPlayerID first_id = greet(first);
    greet(second);
    // Once the first record is removed, the second peer's record is the only one left, at index 0.
    server->session().player(1).pilot_name = "Bea";

    // The lobby dropped the first record already; the player still goes.
    server->session().remove_player(0);
    server->kick_player(first_id);
    EXPECT_TRUE(first.wait_for(kNSpGameTerminated, 1));

    // Names must match exactly: a prefix ("Be") and a trailing space ("Bea ") kick nobody.
    server->kick_player_by_name("Be");
    server->kick_player_by_name("Bea ");
    EXPECT_FALSE(server->session().player(0).left_flag);
    server->kick_player_by_name("Bea");
    EXPECT_TRUE(server->session().player(0).left_flag);
    EXPECT_TRUE(second.wait_for(kNSpGameTerminated, 1));
}

TEST_F(ServerSession, RemoveAllPlayersSparesHostAiAndLeftRecordsThenEmptiesTheSession)
{
    MultiplayerClient client;
    connect(client);
    RawPeer marked;
    greet(marked);
    // Records the removal must leave alone: the host's, an AI racer, and a
    // player already marked left (still connected here, so a wrong removal shows).
    server->session().player(1).left_flag = true;
    add_host_and_computer_records();

    server->remove_all_players();
    // Even the spared records are removed from the session, so it ends up empty.
    EXPECT_EQ(server->session().size(), 0);
    EXPECT_TRUE(wait_until([&] { return client.state() == ConnectionState::IDLE; }));

    // The spared player still receives, and was never told to go.
    NumberMessage message(9);
    server->send_object(kNSpAllPlayers, &message);
    ASSERT_TRUE(wait_until([&] {
        marked.pump();
        return !marked.numbers().empty();
    }));
    // The peer that was already marked left was not sent a termination, and still receives
    // broadcasts.
    EXPECT_EQ(marked.count(kNSpGameTerminated), 0u);
}

TEST_F(ServerSession, KickUnacceptedRemovesOnlyGreetedStrangers)
{
    MultiplayerClient client;
    connect(client);
    RawPeer stranger;
    const NSpPlayerID stranger_id = greet(stranger);
    // Layout: 0 is the accepted client, 1 is the greeted stranger, and 2 and 3 are the host and AI
    // records, which must stay.
    server->session().player(0).accepted = true;
    add_host_and_computer_records();

    server->kick_unaccepted();
    EXPECT_TRUE(stranger.wait_for(kNSpGameTerminated, 1));
    EXPECT_TRUE(server->session().find_player(stranger_id)->left_flag);
    EXPECT_FALSE(server->session().player(0).left_flag);
    EXPECT_FALSE(server->session().player(2).left_flag);
    EXPECT_FALSE(server->session().player(3).left_flag);
    EXPECT_TRUE(client.connected());
}

TEST_F(ServerSession, DestroyingWithQueuedMessagesEndsTheGameForPlayers)
{
    RawPeer peer;
    greet(peer);
    Recorder never;
    never.listen(*server);
    for (std::int32_t n = 0; n < 20; ++n) {
        const std::vector<std::uint8_t> envelope = number_envelope(kNSpHostOnly, n);
        peer.send(kNSpHostOnly, 1, envelope.data(), static_cast<std::uint32_t>(envelope.size()));
    }
    // Twenty messages sit undispatched in the server's queue when it is destroyed.
    ASSERT_TRUE(wait_until([&] { return server->queued() >= 20; }));
    server.reset();
    EXPECT_FALSE(MultiplayerServer::exists());
    EXPECT_TRUE(peer.wait_for(kNSpGameTerminated, 1));
    // Destruction does not dispatch the queue, and players are told that the game has ended.
    EXPECT_TRUE(never.seen.empty());
}

TEST_F(ServerSession, DisposeEndsTheGameOnceAndHostStartsAnother)
{
    MultiplayerClient client;
    connect(client);
    server->dispose_game();
    // Disposal unbinds the port, which reads back as 0.
    EXPECT_EQ(server->bound_port(), 0);
    EXPECT_TRUE(wait_until([&] { return client.state() == ConnectionState::IDLE; }));
    // A second dispose with no game running must do nothing.
    server->dispose_game();

    // Re-hosting uses a fresh free port, so the client is pointed at the new one.
    set_port(0);
    server->host();
    ASSERT_GT(server->bound_port(), 0);
    set_port(server->bound_port());
    client.initialize("127.0.0.1");
    EXPECT_TRUE(wait_until([&] { return client.connected(); }));
}

// A joined player must greet within the layer's join time-out: one that
// never does holds one of the game's places, in no slot the lobby could clear.
class ServerSessionShortJoin : public ServerSession {
protected:
    void adjust_options(netlayer::Options& options) const override
    {
        ServerSession::adjust_options(options);
        // 300 ms keeps the test short. The checks below allow margins around this value.
        options.join_timeout_ms = 300;
    }
};

TEST_F(ServerSessionShortJoin, APlayerThatNeverGreetsIsRemovedInTimeAndOneThatGreetsStays)
{
    // Start time of the test, used to prove that the silent peer was not removed before its
    // time-out.
    const auto start = std::chrono::steady_clock::now();
    RawPeer silent;
    ASSERT_TRUE(silent.wait_for(kNSpJoinApproved, 1));
    RawPeer honest;
    const NSpPlayerID honest_id = greet(honest);

    // Up to 3000 ms is allowed for the removal to show up.
    ASSERT_TRUE(silent.wait_for(kNSpGameTerminated, 1, 3000)) << "a player that never greeted is still in the game";
    // 250 ms rather than 300 leaves room for timing differences between the two clocks involved.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "removed before its time";
    // Past another time-out the greeted player is still in.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    honest.pump();
    EXPECT_EQ(honest.count(kNSpGameTerminated), 0u);
    // A non-empty peer address means the host still holds the honest peer's connection.
    EXPECT_FALSE(server->peer_address(honest_id).empty());
    server->poll();
    ASSERT_EQ(server->session().size(), 1);
    EXPECT_EQ(server->session().player(0).player_id, honest_id);
    EXPECT_FALSE(server->session().player(0).left_flag);
}

// ServerFailures has no hosting SetUp, so each test builds its own server.
class ServerFailures : public SessionTest {};

TEST_F(ServerFailures, HostOnABusyPortThrowsAndTheServerStays)
{
    // The SilentHost keeps the port bound, so this server cannot host on it.
    SilentHost busy;
    set_port(busy.port());
    MultiplayerServer server;
    try {
        server.host();
        FAIL() << "hosting on a busy port succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "MultiplayerServer::host() Failed to start host mode.");
    }
    EXPECT_TRUE(MultiplayerServer::exists());
    // After the failed host() the server keeps no port, but it stays usable.
    EXPECT_EQ(server.bound_port(), 0);
    // The failed game is disposed before hosting again on a free port.
    server.dispose_game();

    // A free port later works with the same server.
    set_port(0);
    server.host();
    EXPECT_GT(server.bound_port(), 0);
}

}  // namespace
