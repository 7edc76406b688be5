// Joining a game: each reason for a denial, a host that cannot be reached or
// does not answer, and the cap on connections still awaiting their answer.

#include "netlayertest.h"

namespace {

using namespace nettest;
using nsp_internal::FrameType;

class Joining : public NetLayerTest {};

TEST_F(Joining, EachDenialReasonReachesTheJoinerAndTheConnectionCloses)
{
    NSpGameReference game = host(2, "secret");
    NSpGameReference member = nullptr;
    ASSERT_EQ(join_approved(member, "secret"), 1);  // the game is now full (2 with the host)

    const unsigned char name[] = {3, 'r', 'a', 'w'};
    const unsigned char right[] = {6, 's', 'e', 'c', 'r', 'e', 't'};
    const unsigned char wrong[] = {6, 's', 'e', 'c', 'r', 'e', 'T'};
    auto join_frame = [&](std::uint32_t game_id, const unsigned char* password) {
        Bytes frame;
        nsp_internal::append_join(frame, game_id, name, password, 0);
        return frame;
    };
    Bytes bad_magic = join_frame(nsp_game_id, right);
    bad_magic[5] = 'X';
    Bytes bad_version = join_frame(nsp_game_id, right);
    bad_version[9] = 2;
    struct Case {
        const char* name;
        Bytes join;
        std::int32_t reason;
    } cases[] = {
        {"magic", bad_magic, kNSpJoinDeniedVersion},
        {"version", bad_version, kNSpJoinDeniedVersion},
        {"game id", join_frame(nsp_four_char_code("QuLr"), right), kNSpJoinDeniedWrongGame},
        {"password", join_frame(nsp_game_id, wrong), kNSpJoinDeniedPassword},
        {"no password", join_frame(nsp_game_id, nullptr), kNSpJoinDeniedPassword},
        {"full", join_frame(nsp_game_id, right), kNSpJoinDeniedFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(_port);
        ASSERT_TRUE(peer.send(c.join));
        Bytes answer;
        ASSERT_TRUE(peer.receive_frame(answer));
        EXPECT_EQ(answer, (Bytes{5, 0, 0, 0, 0x03, static_cast<std::uint8_t>(c.reason), 0, 0, 0}));
        EXPECT_TRUE(peer.closed_by_peer());
    }

    // Through the API the joiner gets kNSpJoinDenied carrying the reason; the
    // host hears nothing of refused joiners.
    NSpGameReference refused = join("wrong!");
    Message denied = next_message(refused);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);
    EXPECT_EQ(payload_i32(*denied), kNSpJoinDeniedPassword);
    EXPECT_EQ(NSpMessage_SendTo(refused, kNSpHostOnly, 1, nullptr, 0, kNSpSendFlag_Normal), kNSpSendFailedErr);

    NSpGameReference latecomer = join("secret");
    denied = next_message(latecomer);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);
    EXPECT_EQ(payload_i32(*denied), kNSpJoinDeniedFull);
    EXPECT_FALSE(next_message(game, 50ms));
}

TEST_F(Joining, JoinReturnsAtOnceAndARefusedConnectIsDenied)
{
    const int port = unused_port();
    const auto start = std::chrono::steady_clock::now();
    NSpGameReference client = join(nullptr, port);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    ASSERT_NE(client, nullptr);
    Message denied = next_message(client, 6000ms);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);
    EXPECT_EQ(payload_i32(*denied), kNSpJoinDeniedUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
    EXPECT_EQ(NSpGame_Dispose(client, 0), kNMNoError);
}

TEST_F(Joining, TheJoinCarriesTheGameIdNameAndPasswordAndTheHostAnswers)
{
    RawHost fake;
    NSpGameReference client = join("pw", fake.port());
    std::unique_ptr<RawPeer> peer = fake.accept();
    ASSERT_TRUE(peer);
    Bytes frame;
    ASSERT_TRUE(peer->receive_frame(frame));
    Bytes expected;
    const unsigned char name[] = {9, 'Q', 'u', 'e', 'l', 'l', 'a', 'r', 'i', 'o'};
    const unsigned char password[] = {2, 'p', 'w'};
    nsp_internal::append_join(expected, nsp_game_id, name, password, 0);
    EXPECT_EQ(frame, expected);

    // Data before the answer is a broken host: the joiner gives up.
    Bytes data;
    nsp_internal::append_data(data, 1, 5, 0, nullptr, 0);
    ASSERT_TRUE(peer->send(data));
    Message denied = next_message(client);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);
    EXPECT_EQ(payload_i32(*denied), kNSpJoinDeniedUnreachable);
    EXPECT_TRUE(peer->closed_by_peer());
}

TEST_F(Joining, AtMostSixteenConnectionsAwaitTheirJoin)
{
    NSpGameReference game = host();
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 16; ++i)
        silent.push_back(std::make_unique<RawPeer>(_port));
    RawPeer seventeenth(_port);
    EXPECT_TRUE(seventeenth.closed_by_peer());
    // Those that wait keep their place...
    for (auto& peer : silent)
        EXPECT_FALSE(peer->closed_by_peer(0ms));

    // ...and an honest joiner is turned away while they do.
    NSpGameReference turned_away = join();
    Message denied = next_message(turned_away);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);

    // Once one of them joins properly and another goes, there is room again.
    EXPECT_EQ(raw_join(*silent[0]), 1);
    silent[1]->close();
    NSpGameReference client = nullptr;
    EXPECT_EQ(join_approved(client), 2);
    EXPECT_FALSE(next_message(game, 20ms));
}

class JoiningWithShortTimeouts : public NetLayerTest {
    void adjust(netlayer::Options& options) override
    {
        options.join_timeout_ms = 200;
        options.silence_timeout_ms = 300;
        options.heartbeat_idle_ms = 50;
    }
};

TEST_F(JoiningWithShortTimeouts, SilentConnectionsAndUnansweredJoinsTimeOut)
{
    host();
    RawPeer silent(_port);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.closed_by_peer());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

    // Half a join request and then nothing: the same.
    RawPeer stalled(_port);
    ASSERT_TRUE(stalled.send({40, 0, 0, 0, 0x01, 'Q', 'L'}));
    EXPECT_TRUE(stalled.closed_by_peer());

    // A host that takes the connection but never answers the join.
    RawHost mute;
    NSpGameReference client = join(nullptr, mute.port());
    std::unique_ptr<RawPeer> peer = mute.accept();
    ASSERT_TRUE(peer);
    Message denied = next_message(client);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->what, kNSpJoinDenied);
    EXPECT_EQ(payload_i32(*denied), kNSpJoinDeniedUnreachable);
}

}  // namespace
