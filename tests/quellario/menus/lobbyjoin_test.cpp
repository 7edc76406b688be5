// Who may hold a hosted lobby back: a peer that greets but never asks to
// join holds back neither OK nor the race's start and is sent away in time.
// Against the real lobby, its server on loopback and peers on the layer.

#include "lobbyfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {
namespace {

class LobbyJoinTest : public HostLobbyTest {
protected:
    void ready(LobbyPeer& peer, std::int32_t id)
    {
        frame();   // the front end's ready handler is in place
        MP_PlayerReady message;
        peer.send_object(kNSpHostOnly, &message, nullptr);
        ASSERT_TRUE(settle([&] {
            const SessionPlayer* record = session().find_player(id);
            return record && record->ready_flag;
        }));
    }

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
    MP_PlayerReady message;
    bolt->send_object(kNSpHostOnly, &message, nullptr);
    EXPECT_TRUE(settle([&] { return bolt->count(MP_StartPlaying::CLASS_ID) > 0; }))
        << "the start waits for a stranger";
    EXPECT_TRUE(front().all_players_ready());
}

}  // namespace
}  // namespace test
