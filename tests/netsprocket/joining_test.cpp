// Joining a game: each reason for a denial, a host that cannot be reached or
// does not answer, the cap on connections still awaiting their answer, and
// honest joiners getting in while a stranger holds connections open.

#include "netlayertest.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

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

// Connections that have not sent a whole join request are capped (eight per
// address, sixteen in all), but a newcomer is never turned away: the stalest
// of them makes room, one that sent nothing before one part-way through.
TEST_F(Joining, ConnectionsAwaitingTheirJoinAreCappedAndTheStalestMakesRoom)
{
    NSpGameReference game = host();
    auto open_from = [&](const char* source) { return std::make_unique<RawPeer>(_port, 0, source); };
    std::vector<std::unique_ptr<RawPeer>> first;   // 127.0.0.2
    for (int i = 0; i < 8; ++i)
        first.push_back(open_from("127.0.0.2"));
    // The ninth from that address replaces its oldest.
    first.push_back(open_from("127.0.0.2"));
    EXPECT_TRUE(first[0]->closed_by_peer(2000ms)) << "the oldest of the address kept its place";

    // Part of a request is more than nothing: the next newcomer replaces the
    // oldest silent one, not the one part-way through.
    ASSERT_TRUE(first[1]->send({40, 0, 0, 0, 0x01, 'Q', 'L'}));
    first.push_back(open_from("127.0.0.2"));
    EXPECT_TRUE(first[2]->closed_by_peer(2000ms)) << "the oldest silent one kept its place";
    for (std::size_t i = 3; i < first.size(); ++i)
        EXPECT_FALSE(first[i]->closed_by_peer(0ms)) << i;

    // Another address fills the list to sixteen (one of its nine joins).
    std::vector<std::unique_ptr<RawPeer>> second;  // 127.0.0.3
    for (int i = 0; i < 8; ++i)
        second.push_back(open_from("127.0.0.3"));
    ASSERT_TRUE(raw_join(*second[7]));  // the last of them answered: fifteen wait
    second.push_back(open_from("127.0.0.3"));

    // Full: an honest joiner gets in all the same, and exactly one stale
    // connection goes for it: a silent one, not the one part-way through.
    std::vector<RawPeer*> waiting;
    for (std::size_t i = 3; i < first.size(); ++i)
        waiting.push_back(first[i].get());
    for (std::size_t i = 0; i < second.size(); ++i)
        if (i != 7)
            waiting.push_back(second[i].get());
    ASSERT_EQ(waiting.size(), 15u);
    NSpGameReference client = nullptr;
    EXPECT_EQ(join_approved(client), 2);
    int dropped = 0;
    for (RawPeer* peer : waiting)
        dropped += peer->closed_by_peer(0ms) ? 1 : 0;
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(first[1]->closed_by_peer(100ms)) << "the connection part-way through its request was dropped";
    EXPECT_FALSE(next_message(game, 20ms));
}

// A stranger holds sixteen idle connections from the joiners' own address and
// opens a new one whenever the host drops one (its time-out, or room made for
// a newcomer), while honest players join one after another: at least 95 % of
// them get in, each within two seconds.
class JoiningUnderAttack : public NetLayerTest {
    void adjust(netlayer::Options& options) override { options.join_timeout_ms = 1000; }
};

TEST_F(JoiningUnderAttack, HonestJoinersGetInWhileAStrangerHoldsSixteenConnections)
{
    host();
    std::atomic<bool> stop{false};
    std::atomic<int> renewed{0};
    std::thread attacker([&] {
        std::vector<std::unique_ptr<RawPeer>> held;
        for (int i = 0; i < 16; ++i)
            held.push_back(std::make_unique<RawPeer>(_port));
        // One new connection every 20 ms at most: a brisker stranger than
        // one that waits for the time-out, and a bounded one.
        while (!stop.load()) {
            for (auto& peer : held) {
                if (peer->closed_by_peer(0ms)) {
                    peer = std::make_unique<RawPeer>(_port);
                    ++renewed;
                    break;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(100ms);  // the sixteen are held

    // Twenty joins spread over one and a half time-outs.
    constexpr int joins = 20;
    int approved = 0;
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < joins; ++i) {
        const auto start = std::chrono::steady_clock::now();
        NSpGameReference client = join();
        Message answer = next_message(client, 2000ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (answer && answer->what == kNSpJoinApproved) {
            ++approved;
            slowest = std::max(slowest, took);
        }
        answer.reset();
        NSpGame_Dispose(client, 0);
        std::this_thread::sleep_for(75ms);
    }
    stop = true;
    attacker.join();

    std::cout << "honest joins approved under attack: " << approved << " of " << joins << ", slowest "
              << slowest.count() << " ms; the stranger renewed " << renewed.load() << " connections\n";
    EXPECT_GE(approved, joins - 1) << "fewer than 95 % got in";
    EXPECT_LE(slowest, 2000ms);
    EXPECT_GT(renewed.load(), 0) << "the stranger's connections were never renewed: no attack ran";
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
