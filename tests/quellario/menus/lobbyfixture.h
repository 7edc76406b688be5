#pragma once
// The lobby's tests: the real front end over the sample data with the pilot
// ACE, the networking layer on 127.0.0.1 with ephemeral ports, and peers on
// the layer that stand for the other machines: players who join a lobby this
// process hosts, or the host of a lobby this process has joined.
//
//     HostLobbyTest: enter_host() makes the lobby host; connect() greets a
//     peer, join() also sends its join request and waits for the answer.
//     ClientLobbyTest: enter_client() has a peer host, the address screen's
//     client join it and the lobby entered as client.
//
// Every wait polls with a bound; none sleeps blindly. Waits pump the peers
// and poll the session end directly rather than running frames, so that no
// headless time passes while the network catches up.

#include "setupmenufixture.h"

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/net/sessiontestsupport.h"
#include "quellario/net/testpeer.h"
#include "tools/headlessrace/headlesstime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A machine on the other end: records every lobby message it receives, in
// order, with copies of the ones the tests read.
class LobbyPeer : public nettest::TestPeer {
public:
    LobbyPeer()
    {
        record<MP_SessionInfo>(&LobbyPeer::on_session_info);
        record<MP_RaceSetupInfo>(&LobbyPeer::on_setup);
        record<MP_TextMessage>(&LobbyPeer::on_text);
        record<MP_RequestJoinResult>(&LobbyPeer::on_join_result);
        record<MP_StartRace>(&LobbyPeer::on_start_race);
        record<MP_RequestInfo>(&LobbyPeer::on_request_info);
        record<MP_PlayerReady>(&LobbyPeer::on_other);
        record<MP_StartPlaying>(&LobbyPeer::on_other);
        record<MP_TrackInfo>(&LobbyPeer::on_marker);
    }

    struct Got {
        std::uint32_t class_id;
        std::int32_t sender;
    };

    // How many messages of a class arrived.
    std::size_t count(std::uint32_t class_id) const
    {
        std::size_t n = 0;
        for (const Got& g : log)
            n += g.class_id == class_id;
        return n;
    }

    std::vector<Got> log;
    std::vector<MP_SessionInfo> session_infos;
    std::vector<MP_RaceSetupInfo> setups;
    std::vector<std::string> texts;
    std::vector<std::int32_t> join_results;
    std::vector<std::string> join_result_texts;
    std::vector<MP_StartRace> start_races;
    std::vector<std::int32_t> info_requests;
    std::vector<std::int32_t> markers;
    // The sender of the last message (the host peer learns its client's id).
    std::int32_t last_sender = 0;

private:
    template <class Message>
    void record(void (LobbyPeer::*member)(std::int32_t, std::int32_t, vlx::PersistentObject*))
    {
        add_handler(Message::CLASS_ID, new obj_handler_proc<LobbyPeer>(this, member));
    }
    void note(std::int32_t sender, const vlx::PersistentObject& object)
    {
        log.push_back({object.class_id(), sender});
        last_sender = sender;
    }
    void on_session_info(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        session_infos.push_back(dynamic_cast<MP_SessionInfo&>(*object));
    }
    void on_setup(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        setups.push_back(dynamic_cast<MP_RaceSetupInfo&>(*object));
    }
    void on_text(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        texts.push_back(dynamic_cast<MP_TextMessage&>(*object).text);
    }
    void on_join_result(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        const auto& result = dynamic_cast<MP_RequestJoinResult&>(*object);
        join_results.push_back(result.accepted);
        join_result_texts.push_back(result.text);
    }
    void on_start_race(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        start_races.push_back(dynamic_cast<MP_StartRace&>(*object));
    }
    void on_request_info(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        info_requests.push_back(dynamic_cast<MP_RequestInfo&>(*object).what);
    }
    void on_marker(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        note(sender, *object);
        markers.push_back(dynamic_cast<MP_TrackInfo&>(*object).track);
    }
    void on_other(std::int32_t sender, std::int32_t, vlx::PersistentObject* object) { note(sender, *object); }
};

// The front end with the layer started for the test and undone after it.
class LobbyTest : public SetupMenuTest {
protected:
    void SetUp() override
    {
        _layer.start(sessiontest::LoopbackLayer::Messages::game,
                     [](netlayer::Options& options) { options.connect_timeout_ms = 2000; });
        if (HasFatalFailure())
            return;

        SetupMenuTest::SetUp();
        if (HasFatalFailure())
            return;
        pilot()._name = "ACE";
    }

    void TearDown() override
    {
        // BACK ends a hosted game and deletes the lobby's server; the
        // address screen deletes the client with the front end.
        if (interface && lobby_built() && lobby().server())
            lobby().on_button(&lobby().back_button());
        peers.clear();
        SetupMenuTest::TearDown();
        _layer.stop();
    }

    bool lobby_built() { return front().find_menu(MultiplayerCollectMenu::id) != nullptr; }
    MultiplayerCollectMenu& lobby() { return screen<MultiplayerCollectMenu>(); }

    // A new peer, kept until the end of the test (or until the test resets
    // it: the peer's game ends, the host learns that the player left).
    LobbyPeer& add_peer()
    {
        peers.push_back(std::make_unique<LobbyPeer>());
        return *peers.back();
    }
    void pump_peers()
    {
        for (auto& peer : peers)
            if (peer)
                peer->pump();
    }

    // Pumps every peer and polls the running session end until done holds
    // (false after five seconds). No frames: no headless time passes.
    bool settle(const std::function<bool()>& done)
    {
        return nettest::wait_until(done, [&] {
            pump_peers();
            if (MultiplayerServer::exists())
                MultiplayerServer::instance().poll();
            if (MultiplayerClient::exists())
                MultiplayerClient::instance().poll();
        });
    }

    // The texts of a list box's items.
    static std::vector<std::string> chat_lines(GUIListBox& list) { return items(list); }
    // Whether a row's single shown row is marked (checked).
    static bool marked(GUIListBox& box)
    {
        GUIToggleTextButton* row = box.item_button(0);
        return row && row->is_checked();
    }

    std::vector<std::unique_ptr<LobbyPeer>> peers;

private:
    sessiontest::LoopbackLayer _layer;
};

// The lobby entered as host by ACE, and peers that join it.
class HostLobbyTest : public LobbyTest {
protected:
    // Sets network host mode and switches to the lobby, which creates and
    // hosts the server.
    void enter_host()
    {
        front().race_setup().mode = RaceSetup::network_host;
        switch_to(MultiplayerCollectMenu::id);
        ASSERT_NE(lobby().server(), nullptr);
        port = lobby().server()->bound_port();
        ASSERT_GT(port, 0);
    }

    MultiplayerServer& server() { return *lobby().server(); }
    GameSession& session() { return server().session(); }

    // Joins a peer to the host's game and waits for its greeted record;
    // answers its player id.
    std::int32_t connect(LobbyPeer& peer)
    {
        const std::int32_t before = session().size();
        peer.join("127.0.0.1", "127.0.0.1", port);
        EXPECT_TRUE(settle([&] { return peer.welcomed && session().size() > before; }))
            << "no greeted record for a joining peer";
        return session().size() > before ? session().player(session().size() - 1).player_id : 0;
    }

    // A new peer that greets and asks to join as pilot; waits for the
    // answer. Answers the peer's player id.
    std::int32_t join(const std::string& pilot, LobbyPeer** made = nullptr)
    {
        LobbyPeer& peer = add_peer();
        if (made)
            *made = &peer;
        const std::int32_t id = connect(peer);
        request_join(peer, pilot);
        return id;
    }

    void request_join(LobbyPeer& peer, const std::string& pilot)
    {
        const std::size_t answers = peer.join_results.size();
        MP_RequestJoin request(pilot);
        request.pilot_skin = "SKIN " + pilot;
        request.speeder_skin = "PAINT " + pilot;
        request.models = {"M0 " + pilot, "M1 " + pilot, "M2 " + pilot, "M3 " + pilot};
        peer.send_object(kNSpHostOnly, &request, nullptr);
        EXPECT_TRUE(settle([&] { return peer.join_results.size() > answers; })) << "no answer to " << pilot;
    }

    // The peer declares itself ready; waits for the front end's handler to
    // mark its record.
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

    // Hands a message to the server as if sender had sent it (no network,
    // no greeting check); the next poll gives it to the lobby.
    void inject(std::int32_t sender, const vlx::PersistentObject& message, std::int32_t addressee = kNSpHostOnly)
    {
        const IoEnvelope envelope = IoInterface::build_envelope(addressee, message);
        FixedDataBlock view(envelope.data(), envelope.size());
        server().enqueue_incoming(&view, sender);
        server().poll();
    }

    // A marker from the server to every player; waits until the peer has it.
    // Whatever the server sent before it has then arrived too.
    void mark(LobbyPeer& peer)
    {
        MP_TrackInfo marker;
        marker.track = ++_marker;
        server().send_object(kNSpAllPlayers, &marker);
        EXPECT_TRUE(settle([&] { return !peer.markers.empty() && peer.markers.back() == _marker; }))
            << "marker " << _marker << " did not arrive";
    }

    // Makes sure the next update without a removal would send nothing, so
    // that what the update after it sends is the removal's doing.
    void quiet_next_update()
    {
        if (!MultiplayerCollectMenu::skip_next_broadcast())
            lobby().update();
        ASSERT_TRUE(MultiplayerCollectMenu::skip_next_broadcast());
    }

    // The slot states, in order.
    std::vector<SlotState> states()
    {
        std::vector<SlotState> result;
        for (const LobbySlot& slot : lobby().slots())
            result.push_back(slot.state);
        return result;
    }
    int count_open()
    {
        int n = 0;
        for (const LobbySlot& slot : lobby().slots())
            n += slot.state == SlotState::OPEN;
        return n;
    }

    // A row stepped to a given item, as an arrow press ends: shown, selected,
    // reported to the lobby.
    void step_row_to(GUIRollBox& box, std::uint32_t row)
    {
        box.scroll_to(row);
        box.select(row);
        lobby().on_list(&box, row);
    }

    int port = 0;

private:
    std::int32_t _marker = 0;
};

// The lobby entered as client by ACE, with a peer hosting the game.
class ClientLobbyTest : public LobbyTest {
protected:
    // A peer hosts; the address screen makes the client, which joins the
    // peer's game; then the lobby is entered in client mode and its two
    // information requests are awaited.
    void enter_client()
    {
        LobbyPeer& peer = add_peer();
        host = &peer;
        peer.host("127.0.0.1", 0);
        ASSERT_GT(peer.bound_port(), 0);
        nettest::use_address("127.0.0.1", peer.bound_port());
        switch_to(MultiplayerClientIPAddressMenu::id);
        ASSERT_TRUE(MultiplayerClient::exists());
        client().initialize("127.0.0.1");
        ASSERT_TRUE(settle([&] { return client().connected(); })) << "the client did not connect";
        front().race_setup().mode = RaceSetup::network_client;
        switch_to(MultiplayerCollectMenu::id);
        ASSERT_EQ(lobby().client(), &client());
        ASSERT_TRUE(settle([&] { return peer.info_requests.size() >= 2; }));
        client_id = peer.last_sender;
        watch_markers();
    }

    MultiplayerClient& client() { return MultiplayerClient::instance(); }

    // Sends from the host peer to the client and waits until the client's
    // queue has taken it and a poll has handed it to the lobby.
    void from_host(const vlx::PersistentObject& message)
    {
        host->send_object(kNSpAllPlayers, &message, nullptr);
        // A marker after it: once the marker is back, the message was polled.
        MP_TrackInfo marker;
        marker.track = ++_marker;
        host->send_object(kNSpAllPlayers, &marker, nullptr);
        EXPECT_TRUE(settle([&] { return _marker_seen == _marker; })) << "the host's message did not arrive";
    }

    // Hands a message to the client as if sender had sent it.
    void inject(std::int32_t sender, const vlx::PersistentObject& message, std::int32_t addressee = 0)
    {
        const IoEnvelope envelope = IoInterface::build_envelope(addressee, message);
        FixedDataBlock view(envelope.data(), envelope.size());
        client().enqueue_incoming(&view, sender);
        client().poll();
    }

    // Listens for the markers on the client (after the lobby's handlers).
    void watch_markers()
    {
        client().add_handler(MP_TrackInfo::CLASS_ID,
                             new obj_handler_proc<ClientLobbyTest>(this, &ClientLobbyTest::on_marker));
    }
    void on_marker(std::int32_t, std::int32_t, vlx::PersistentObject* object)
    {
        _marker_seen = dynamic_cast<MP_TrackInfo&>(*object).track;
    }

    LobbyPeer* host = nullptr;
    std::int32_t client_id = 0;

private:
    std::int32_t _marker = 0;
    std::int32_t _marker_seen = 0;
};

}  // namespace test
