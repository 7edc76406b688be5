// The front end's network race step when both session ends exist in one
// process: the server's role is served and the client's is not (no client
// handlers, no client resends, no connection-lost end for the idle client).

#include "frontendfixture.h"

#include "../race/netracepeers.h"
#include "../race/racenetworksupport.h"
#include "quellario/race/race.h"
#include "quellario/track/track.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using test::RecordingClient;
using test::RecordingServer;

SessionPlayer record(std::int32_t player_id, std::int32_t ai_index, bool ai, bool left = false)
{
    SessionPlayer r = test::net_record(player_id, ai_index, ai);
    r.left_flag = left;
    r.accepted = true;
    return r;
}

std::vector<std::int32_t> ids(GameSession& session)
{
    std::vector<std::int32_t> found;
    for (std::int32_t i = 0; i < session.size(); ++i)
        found.push_back(session.player(i).player_id);
    return found;
}

class FrontEndNetRoles : public test::FrontEndTest {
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
        client.reset();
        server.reset();
        layer.reset();
        FrontEndTest::TearDown();
    }

    Race& build_race(const std::vector<std::int32_t>& player_ids)
    {
        Context& context = game->context();
        track.emplace(context._track_names[0], nullptr);
        RaceSetup setup;
        setup.mode = RaceSetup::single_race;
        race = std::make_unique<Race>(setup, *track, front(), nullptr, nullptr);
        for (std::int32_t id : player_ids)
            field.add(*race, SpeederController::computer, id, 0, block);
        return *race;
    }

    // Queues the object on io as sent by sender, then runs one front-end
    // frame's polls and handler upkeep.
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

TEST_F(FrontEndNetRoles, WithBothEndsOnlyTheServersRoleIsServed)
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
