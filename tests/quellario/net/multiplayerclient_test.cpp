#include "quellario/net/datablock.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "sessiontestsupport.h"

#include <SDL/SDL_thread.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sessiontest;

// Shows what the tests need to see of the receiver: whether its thread runs
// and which one it is.
class ProbeClient : public MultiplayerClient {
public:
    // The receive thread calls virtual operations: it stops while this
    // object is still whole.
    ~ProbeClient() override { stop_receiving(); }

    using DirectPlayMessageReceiver::receiving;
    Uint32 receive_thread() const { return SDL_GetThreadID(_thread); }
};

class ClientSession : public SessionTest {
protected:
    // A hosting server; joins are pointed at its port.
    std::unique_ptr<MultiplayerServer> start_server()
    {
        set_port(0);
        auto server = std::make_unique<MultiplayerServer>();
        server->host();
        set_port(server->bound_port());
        return server;
    }

    static bool wait_state(const MultiplayerClient& client, ConnectionState state)
    {
        return wait_until([&] { return client.state() == state; });
    }

    // Polls the server until its session holds n records.
    static bool wait_records(MultiplayerServer& server, std::int32_t n)
    {
        return wait_until([&] {
            server.poll();
            return server.session().size() >= n;
        });
    }

    // Joins the server on 127.0.0.1; true once the client is welcomed and
    // the server holds `records` records.
    static bool join(MultiplayerClient& client, MultiplayerServer& server, std::int32_t records = 1)
    {
        client.initialize("127.0.0.1");
        return wait_state(client, ConnectionState::CONNECTED) && wait_records(server, records);
    }
};

TEST(MakePascalString, LengthByteThenCharactersCutToTheNameSize)
{
    struct Case {
        const char* text;
        std::string expected;   // the length byte, then the characters
    };
    const std::string long_text(40, 'x');
    const Case cases[] = {
        {nullptr, std::string(1, '\0')},
        {"", std::string(1, '\0')},
        {"Quellario", std::string(1, '\x09') + "Quellario"},
        {"Quellarios", std::string(1, '\x0A') + "Quellarios"},
        {long_text.c_str(), std::string(1, '\x1F') + std::string(31, 'x')},
    };
    for (const Case& c : cases) {
        unsigned char buffer[pascal_string_size + 8];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        EXPECT_EQ(make_pascal_string(c.text, buffer), buffer);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.expected.size()), c.expected)
            << (c.text ? c.text : "(null)");
        // Nothing is written past the characters, and never past 32 bytes.
        EXPECT_EQ(buffer[c.expected.size()], 0xEE);
    }
}

TEST_F(ClientSession, NewClientIsIdleAndDisconnectWithoutGameOnlyStaysIdle)
{
    MultiplayerClient client;
    EXPECT_TRUE(MultiplayerClient::exists());
    EXPECT_EQ(client.state(), ConnectionState::IDLE);
    EXPECT_TRUE(client.disconnected());
    client.disconnect();
    client.cancel_join();
    EXPECT_EQ(client.state(), ConnectionState::IDLE);
    EXPECT_EQ(client.session().size(), 0);
}

TEST_F(ClientSession, HandshakeConnectsAndTheHostRecordsTheNewPlayer)
{
    auto server = start_server();
    MultiplayerClient client;
    client.initialize("127.0.0.1");
    EXPECT_NE(client.state(), ConnectionState::IDLE);
    ASSERT_TRUE(wait_state(client, ConnectionState::CONNECTED));
    EXPECT_TRUE(client.connected());
    EXPECT_FALSE(client.disconnected());

    // The record comes from the main thread's poll, not the receive thread.
    EXPECT_EQ(server->session().size(), 0);
    ASSERT_TRUE(wait_records(*server, 1));
    const SessionPlayer& record = server->session().player(0);
    EXPECT_EQ(record.pilot_name, "NEW PLAYER");
    EXPECT_EQ(record.status_text, "...");
    EXPECT_GT(record.player_id, 0);
    EXPECT_EQ(record.ai_index, 0);
    EXPECT_FALSE(record.left_flag);
    EXPECT_FALSE(record.accepted);
    EXPECT_EQ(server->peer_address(record.player_id), "127.0.0.1");
}

TEST_F(ClientSession, JoinsThatFailEndFailedWithoutAGame)
{
    // Every way a join can fail at the far end: the host's denials and a host
    // that is not there.
    const std::int32_t reasons[] = {1, 2, 3, 4};
    for (std::int32_t reason : reasons) {
        DenyingHost host(reason);
        set_port(host.port());
        MultiplayerClient client;
        client.initialize("127.0.0.1");
        EXPECT_TRUE(wait_state(client, ConnectionState::FAILED)) << "reason " << reason;
        EXPECT_TRUE(client.disconnected());
        EXPECT_FALSE(client.connected());
        // A later disconnect only goes back to IDLE.
        client.disconnect();
        EXPECT_EQ(client.state(), ConnectionState::IDLE);
    }

    set_port(closed_port());
    MultiplayerClient client;
    client.initialize("127.0.0.1");
    EXPECT_TRUE(wait_state(client, ConnectionState::FAILED)) << "refused connect";
    EXPECT_TRUE(client.disconnected());
}

TEST_F(ClientSession, AddressTextTheLayerRefusesThrowsAndKeepsTheThread)
{
    ProbeClient client;
    for (const char* text : {"", "quellarios.example", "256.0.0.1", "127.0.0"}) {
        try {
            client.initialize(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "MultiplayerClient::initialize() failed to allocate an address ref.");
        }
        EXPECT_EQ(client.state(), ConnectionState::IDLE);
        EXPECT_TRUE(client.receiving());
    }
}

TEST_F(ClientSession, HostDisposingOfItsGameLeavesTheClientIdle)
{
    auto server = start_server();
    MultiplayerClient client;
    client.initialize("127.0.0.1");
    ASSERT_TRUE(wait_state(client, ConnectionState::CONNECTED));

    server->dispose_game();
    EXPECT_TRUE(wait_state(client, ConnectionState::IDLE));
    EXPECT_TRUE(client.disconnected());
    // A second disposal, and the destruction after it, change nothing.
    server->dispose_game();
    server.reset();
    EXPECT_EQ(client.state(), ConnectionState::IDLE);
}

TEST_F(ClientSession, ClientThatLeavesIsMarkedLeftOnTheHost)
{
    auto server = start_server();
    MultiplayerClient client;
    ASSERT_TRUE(join(client, *server));

    client.disconnect();
    EXPECT_EQ(client.state(), ConnectionState::IDLE);
    EXPECT_TRUE(wait_until([&] {
        server->poll();
        return server->session().player(0).left_flag;
    }));
    EXPECT_EQ(server->session().size(), 1);
}

TEST_F(ClientSession, ObjectMessagesTravelBothWaysInOrderThroughPoll)
{
    auto server = start_server();
    MultiplayerClient client;
    ASSERT_TRUE(join(client, *server));
    const NSpPlayerID id = server->session().player(0).player_id;

    Recorder at_host, at_client;
    at_host.listen(*server);
    at_client.listen(client);

    std::vector<std::int32_t> up, down;
    for (std::int32_t n = 0; n < 50; ++n) {
        NumberMessage message(n);
        client.send_object(kNSpHostOnly, &message);
        up.push_back(n);
        message.number = 1000 + n;
        server->send_object(id, &message);
        down.push_back(1000 + n);
    }
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        client.poll();
        return at_host.seen.size() >= up.size() && at_client.seen.size() >= down.size();
    }));
    EXPECT_EQ(at_host.numbers(), up);
    EXPECT_EQ(at_client.numbers(), down);
    for (const Seen& seen : at_host.seen) {
        EXPECT_EQ(seen.sender, id);
        EXPECT_EQ(seen.addressee, kNSpHostOnly);
    }
    for (const Seen& seen : at_client.seen) {
        EXPECT_EQ(seen.sender, kNSpHostOnly);
        EXPECT_EQ(seen.addressee, id);
    }

    // A ready envelope goes to the addressee written in it.
    BlobDataBlock block;
    const std::vector<std::uint8_t> bytes = number_envelope(kNSpHostOnly, 77);
    block.write(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    client.send_block(&block);
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        return at_host.seen.size() > up.size();
    }));
    EXPECT_EQ(at_host.seen.back().number, 77);
    EXPECT_EQ(at_host.seen.back().sender, id);
}

TEST_F(ClientSession, SendsOutsideAGameAreDroppedWithoutCompletion)
{
    struct Counter : IoCompletionHandler {
        void completed() override { ++count; }
        int count = 0;
    } counter;
    MultiplayerClient client;
    NumberMessage message(1);
    client.send_object(kNSpHostOnly, &message, &counter);
    EXPECT_EQ(counter.count, 0);

    auto server = start_server();
    client.initialize("127.0.0.1");
    ASSERT_TRUE(wait_state(client, ConnectionState::CONNECTED));
    client.send_object(kNSpHostOnly, &message, &counter);
    EXPECT_EQ(counter.count, 1);
}

TEST_F(ClientSession, InitializeAgainLeavesTheOldGameAndRejoinsOnTheSameThread)
{
    auto server = start_server();
    const int server_port = server->bound_port();

    SilentHost silent;   // the first join stays pending
    ProbeClient client;
    set_port(silent.port());
    client.initialize("127.0.0.1");
    EXPECT_EQ(client.state(), ConnectionState::JOINING);
    EXPECT_FALSE(client.disconnected());
    const Uint32 thread = client.receive_thread();

    // While joining, then twice while connected: each initialize leaves the
    // game it was in, and the host sees every old player leave.
    set_port(server_port);
    for (std::int32_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(join(client, *server, round)) << "round " << round;
        EXPECT_EQ(client.receive_thread(), thread);
    }

    EXPECT_TRUE(wait_until([&] {
        server->poll();
        return server->session().player(0).left_flag && server->session().player(1).left_flag;
    }));
    GameSession& session = server->session();
    ASSERT_EQ(session.size(), 3);
    EXPECT_FALSE(session.player(2).left_flag);
    EXPECT_LT(session.player(0).player_id, session.player(1).player_id);
    EXPECT_LT(session.player(1).player_id, session.player(2).player_id);
}

TEST_F(ClientSession, DestroyingAClientWithQueuedMessagesLeavesCleanly)
{
    auto server = start_server();
    {
        ProbeClient client;
        ASSERT_TRUE(join(client, *server));
        Recorder never;
        never.listen(client);
        NumberMessage message(5);
        for (int i = 0; i < 20; ++i)
            server->send_object(kNSpAllPlayers, &message);
        ASSERT_TRUE(wait_until([&] { return client.queued() >= 20; }));
        // Destroyed unpolled: the queued blocks go undispatched (the leak
        // checkers see to the rest).
    }
    EXPECT_FALSE(MultiplayerClient::exists());
    EXPECT_TRUE(wait_until([&] {
        server->poll();
        return server->session().player(0).left_flag;
    }));
}

TEST_F(ClientSession, DestroyingAClientWhileJoiningStopsEverything)
{
    // The join is still pending when the client goes: the game is left and
    // the thread joined without waiting for an answer.
    SilentHost silent;
    set_port(silent.port());
    {
        MultiplayerClient client;
        client.initialize("127.0.0.1");
        EXPECT_EQ(client.state(), ConnectionState::JOINING);
    }
    EXPECT_FALSE(MultiplayerClient::exists());
}

}  // namespace
