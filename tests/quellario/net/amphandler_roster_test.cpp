/*
 * Tests how a host fills a joining peer's session record when that peer names itself with a pilot
 * number from this machine's roster. SetUp loads the sample data and builds a context with one
 * fully fitted pilot. It then starts a session manager on a clock fixed at zero. accept_peer runs
 * a search with no candidates, lets a test peer join the manager's server and makes the manager
 * host. sync sends a join request and waits for its answer, so everything the peer sent before it
 * has been handled.
 */
#include "quellario/net/amphandler.h"

#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/context/context.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "testpeer.h"
#include "vexlor/engineclasses.h"
#include "vexlor/modelfixture.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// A host's session manager with this machine's pilot roster: the sample
// data's context, one pilot fitted with the last component of each kind and
// the last skin of each category, so that every field has its own value.
class AMPHandlerRosterTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        register_network_messages();
        test::provide_sample_data(dirs.data(), {"common", "speeders", "skins", "pilot", "fx"}, false);
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));
        // The context is built only after the sample data and the user Savegames and Common
        // folders are in place.
        context.emplace();

        const SpeederResourceDatabase& database = *context->_resource_database;
        context->_pilots.resize(1);
        PilotRecord& pilot = context->_pilots[0];
        for (int kind = 0; kind < component_kind_count; ++kind)
            pilot.equip(database.components(ComponentKind(kind)).back());
        pilot.set_speeder_skin(database.skins(speeder_skins).back());
        pilot.set_pilot_skin(database.skins(pilot_skins).back());

        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        // Kept so TearDown can put back the net layer's options after use_address changes the
        // address used.
        saved_options = netlayer::options();
        nettest::use_address("127.0.0.1", 0);
        amp = std::make_unique<AMPHandler>();
        // The time never moves from 0.0, so no time limit of a join attempt can run out during a
        // test.
        amp->set_time_source([] { return 0.0; });
        amp->start();
        amp->set_own_address("127.0.0.5");
        port = amp->server()->bound_port();
    }

    void TearDown() override
    {
        // The peer and the manager go before OpenPlay is released, and the context goes last.
        peer.reset();
        amp.reset();
        release_openplay();
        netlayer::set_options(saved_options);
        context.reset();
        RenderFixture::TearDown();
    }

    // A peer taken in by the manager, which now hosts; answers once every
    // message the peer sent before has been handled.
    void accept_peer()
    {
        amp->begin_search();
        // With no reported hosts, the first step queues the exhausted event and the next ends the
        // search idle and accepting joins; three steps are a bound.
        for (int i = 0; i < 3 && amp->state() == AMPHandler::STATE_SEARCHING; ++i)
            amp->join_step();
        peer = std::make_unique<nettest::TestPeer>();
        peer->join("127.0.0.9", "127.0.0.1", port);
        peer->listen();
        ASSERT_TRUE(nettest::wait_until([&] { return peer->welcomed; }, [&] { peer->pump(); }));
        sync();
        // The join request sent by sync was accepted, and that acceptance is what moved the
        // manager to hosting.
        ASSERT_EQ(amp->state(), AMPHandler::STATE_HOSTING);
        amp->become_host();
    }

    void sync()
    {
        MP_RequestJoin request("QUIB");
        // Messages on one connection arrive in order, so a new result means every earlier message
        // was handled first.
        const std::size_t before = peer->results.size();
        peer->send_object(-1, &request, nullptr);
        ASSERT_TRUE(nettest::wait_until([&] { return peer->results.size() > before; }, [&] {
            // Only the server's poll applies the peer's messages, so both sides are pumped.
            amp->server()->poll();
            peer->pump();
        }));
    }

    std::optional<Context> context;
    std::unique_ptr<AMPHandler> amp;
    std::unique_ptr<nettest::TestPeer> peer;
    int port = 0;
    netlayer::Options saved_options;
};

TEST_F(AMPHandlerRosterTest, ANameFillsTheSendersRecordFromThisMachinesPilot)
{
    accept_peer();
    // Pilot number 1 is past the only roster entry (index 0), so the record keeps its default
    // name.
    MP_SetName unknown("NOBODY", 1);   // the roster has one pilot
    peer->send_object(-1, &unknown, nullptr);
    sync();
    GameSession& session = amp->server()->session();
    ASSERT_EQ(session.size(), 1);
    EXPECT_EQ(session.player(0).pilot_name, "NEW PLAYER");

    // Set beforehand so the test shows that a valid name clears it.
    session.player(0).ai_flag = true;
    MP_SetName name("MALLORY", 0);
    peer->send_object(-1, &name, nullptr);
    sync();
    const SessionPlayer& record = session.player(0);
    const PilotRecord& pilot = context->_pilots[0];
    EXPECT_EQ(record.pilot_name, "MALLORY");
    EXPECT_FALSE(record.ai_flag);
    EXPECT_TRUE(record.ready_flag);
    for (int kind = 0; kind < component_kind_count; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(record.models[std::size_t(kind)], pilot.equipped(kind)->string_property("model"));
        // A non-empty model keeps the equality above from passing on two empty strings.
        EXPECT_FALSE(record.models[std::size_t(kind)].empty());
    }
    EXPECT_EQ(record.pilot_skin, pilot.pilot_skin()->name());
    EXPECT_EQ(record.speeder_skin, pilot.speeder_skin()->name());
    // Distinct skins catch the pilot and speeder skins being swapped.
    EXPECT_NE(record.pilot_skin, record.speeder_skin);
}

}  // namespace
