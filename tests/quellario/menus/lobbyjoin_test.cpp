// Who may hold a hosted lobby back or speak in it: a peer that greets but
// never asks to join holds back neither OK nor the race's start and is sent
// away in time; every seated player goes by a name of its own; and a chat
// line is relayed only when it reads as one seated player's, the sender's.
// Against the real lobby, its server on loopback and peers on the layer.

#include "lobbyfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {
namespace {

class LobbyJoinTest : public HostLobbyTest {
protected:
    // Whether the host still has a connection for the player.
    bool connected(std::int32_t id) { return !server().peer_address(id).empty(); }
};

TEST_F(LobbyJoinTest, APeerThatNeverAsksToJoinHoldsNothingBackAndIsSentAway)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    ready(*bolt, bolt_id);
    LobbyPeer& stranger = add_peer();
    const std::int32_t stranger_id = connect(stranger);   // greeted, never asks to join
    ASSERT_NE(stranger_id, 0);
    lobby().update();

    // Its own ready mark changes nothing; with or without it, OK waits only
    // for the seated players, who are ready.
    EXPECT_TRUE(front().all_players_ready());
    EXPECT_TRUE(lobby().ok_button().is_selectable()) << "a stranger held OK back";

    // Bounded: the lobby sends it away, and the host drops its connection.
    advance_headless_time(MultiplayerCollectMenu::join_timeout + 0.5);
    lobby().update();
    EXPECT_TRUE(settle([&] { return !connected(stranger_id); })) << "the stranger is still connected";
    lobby().update();
    EXPECT_EQ(session().find_player(stranger_id), nullptr);
    EXPECT_TRUE(connected(bolt_id));

    // A stranger that turns up once the race has begun is no racer: the
    // start's wait for everyone's ready mark does not wait for it.
    LobbyPeer& latecomer = add_peer();
    ASSERT_NE(connect(latecomer), 0);
    lobby().on_button(&lobby().ok_button());
    ASSERT_TRUE(settle([&] { return !bolt->start_races.empty(); })) << "OK started nothing";
    // The race's first steps: the front end's handlers, every human to report.
    front().register_net_handlers();
    front().reset_ready_flags();
    LobbyPeer& during_start = add_peer();
    ASSERT_NE(connect(during_start), 0);
    EXPECT_FALSE(front().all_players_ready()) << "BOLT has not reported";
    const std::size_t starts = bolt->count(MP_StartPlaying::CLASS_ID);   // the lobby's ready sent one too
    MP_PlayerReady message;
    bolt->send_object(kNSpHostOnly, &message, nullptr);
    EXPECT_TRUE(settle([&] { return bolt->count(MP_StartPlaying::CLASS_ID) > starts; }))
        << "the start waits for a stranger";
    EXPECT_TRUE(front().all_players_ready());
}

// A seated player's name, the host's included, is not given to a second
// player: the join is refused and the peer sent away, so that its lines can
// never show as the seated player's. A name freed by a player who left may
// be taken again.
TEST_F(LobbyJoinTest, ANameASeatedPlayerGoesByIsRefusedToASecondJoiner)
{
    enter_host();   // ACE
    LobbyPeer* bolt = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    struct Case {
        const char* name;
        const char* pilot;
        std::int32_t want;
    } cases[] = {
        {"a joined player's name", "BOLT", 0},
        {"the host's name", "ACE", 0},
        {"a name of its own", "CAT", 1},
        {"a name that begins another", "BOL", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyPeer* peer = nullptr;
        const std::int32_t id = join(c.pilot, &peer);
        ASSERT_EQ(peer->join_results, std::vector<std::int32_t>{c.want});
        const SessionPlayer* record = session().find_player(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->accepted, c.want == 1);
        if (c.want)
            continue;
        EXPECT_TRUE(record->left_flag);
        EXPECT_TRUE(settle([&] { return !connected(id); })) << "the refused peer stays connected";
        // What it says as the seated pilot is not relayed.
        MP_TextMessage forged(std::string(c.pilot) + ": I QUIT");
        peer->send_object(kNSpAllPlayers, &forged, nullptr);
    }
    mark(*bolt);
    lobby().update();
    int bolts = 0;
    for (int i = 0; i < MultiplayerCollectMenu::slot_count; ++i)
        bolts += shown(lobby().slot_box(i)) == "BOLT";
    EXPECT_EQ(bolts, 1);
    for (const std::string& line : bolt->texts)
        EXPECT_EQ(line.find("I QUIT"), std::string::npos) << line;

    // BOLT leaves: its name is free again.
    for (auto& peer : peers)
        if (peer.get() == bolt)
            peer.reset();
    ASSERT_TRUE(settle([&] {
        const SessionPlayer* record = session().find_player(bolt_id);
        return record && record->left_flag;
    }));
    lobby().update();
    LobbyPeer* second = nullptr;
    join("BOLT", &second);
    EXPECT_EQ(second->join_results, std::vector<std::int32_t>{1});
}

// Names are compared as the lobby shows them: in capitals, without the
// spaces around them, a run of inner spaces as one. A look-alike of any
// seated player's name, the host's or a joiner's, is refused just as the
// same name is; a name that shows differently is a name of its own.
TEST_F(LobbyJoinTest, ANameThatShowsAsASeatedPlayersIsRefusedToo)
{
    pilot()._name = "HOSTA";
    enter_host();
    LobbyPeer* bolt = nullptr;
    join(" BIG  BOLT ", &bolt);
    ASSERT_EQ(bolt->join_results, std::vector<std::int32_t>{1});
    struct Case {
        const char* pilot;
        std::int32_t want;
    } cases[] = {
        {" HOSTA ", 0},
        {"HOSTA ", 0},
        {" HOSTA", 0},
        {"   HOSTA   ", 0},
        {"hosta", 0},
        {"HostA ", 0},
        {"BIG BOLT", 0},       // the seated joiner's name, shown with one space
        {"big   bolt", 0},
        {" BIG  BOLT ", 0},
        {"HOST A", 1},         // an inner space shows
        {"HOSTAA", 1},
        {"BIGBOLT", 1},
        {"BIG BOLTS", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.pilot + "\"");
        LobbyPeer* peer = nullptr;
        const std::int32_t id = join(c.pilot, &peer);
        EXPECT_EQ(peer->join_results, std::vector<std::int32_t>{c.want});
        const SessionPlayer* record = session().find_player(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->accepted, c.want == 1);
        if (c.want)
            continue;
        EXPECT_TRUE(record->left_flag);
        EXPECT_TRUE(settle([&] { return !connected(id); })) << "the refused peer stays connected";
    }
    lobby().update();
    int seated = 0;
    for (const LobbySlot& slot : lobby().slots())
        seated += slot.state == SlotState::PLAYER;
    EXPECT_EQ(seated, 6) << "the host, BIG BOLT and four names of their own";
}

// A line is the seated player's whose name it reads as, the longest such
// name: relayed only when that is the sender. A name that runs on into a
// longer one, or that holds ": ", cannot borrow the other's voice.
TEST_F(LobbyJoinTest, AChatLineIsRelayedOnlyWhenItIsTheSendersAlone)
{
    enter_host();   // ACE
    LobbyPeer* a = nullptr;
    LobbyPeer* ab = nullptr;
    LobbyPeer* ace_2 = nullptr;
    join("A", &a);
    join("A: B", &ab);
    join("ACE 2", &ace_2);
    mark(*a);
    const std::size_t before = a->texts.size();
    struct Line {
        LobbyPeer* from;
        std::string text;
        bool relayed;
    };
    const Line lines[] = {
        {a, "A: HELLO", true},
        {a, "A: B: HELLO", false},        // the line of "A: B", not A's "B: HELLO"
        {ab, "A: B: HELLO", true},
        {a, "-A: B WAVES", false},
        {a, "-ACE WAVES", false},         // the host's
        {a, "-ACE 2 WAVES", false},
        {ace_2, "-ACE 2 WAVES", true},    // ACE 2's, though it begins as ACE's does
        {ace_2, "ACE 2: HI", true},
        {a, "-AB", true},
    };
    std::vector<std::string> want;
    for (const Line& line : lines) {
        MP_TextMessage message(line.text);
        line.from->send_object(kNSpAllPlayers, &message, nullptr);
        if (line.relayed)
            want.push_back(line.text);
    }
    ASSERT_TRUE(settle([&] { return a->texts.size() >= before + want.size(); }));
    mark(*a);
    // Lines of different senders may arrive in either order.
    std::vector<std::string> relayed(a->texts.begin() + std::ptrdiff_t(before), a->texts.end());
    std::sort(relayed.begin(), relayed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(relayed, want);
}

}  // namespace
}  // namespace test
