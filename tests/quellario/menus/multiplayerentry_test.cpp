// The way into a network game over the real front end and real session
// ends on 127.0.0.1: the multiplayer screen's three ways on, the address
// screen (Return as CONNECT, the caret left out, refused addresses failing
// on the connect screen instead of ending the game, one client across
// visits, BACK and the front end's end freeing it) and the connect screen
// (the countdown, the time-out, the 21 updates of a failure text, the one
// join request and its wire order, the host's answer, CANCEL keeping the
// connection).
//
// The connect screen's count is checked by calling its update directly,
// from the frame in which it has become current (it has had no update
// then): a client joining a loopback listener that never accepts stays
// JOINING for as long as the test needs. Hosts that answer are the
// networking tests' TestPeer, which welcomes every HELLO and decodes what
// it receives through the real message classes.

#include "menufixture.h"

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/multiplayerclientconnectmenu.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/networkmessages.h"
#include "quellario/net/sessiontestsupport.h"
#include "quellario/net/testpeer.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "vexlor/archive.h"
#include "vexlor/debugstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace test {
namespace {

constexpr char carriage_return = 13;

// Records the join requests a TestPeer host receives, decoded by the real
// message class, with their senders.
struct RequestLog {
    void listen(nettest::TestPeer& peer)
    {
        peer.add_handler(MP_RequestJoin::CLASS_ID, new obj_handler_proc<RequestLog>(this, &RequestLog::on_request));
    }
    void on_request(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object)
    {
        requests.push_back(dynamic_cast<MP_RequestJoin&>(*object));
        senders.push_back(sender);
        addressees.push_back(addressee);
    }

    std::vector<MP_RequestJoin> requests;
    std::vector<std::int32_t> senders;
    std::vector<std::int32_t> addressees;
};

// The NUL-terminated strings of a payload, in wire order.
std::vector<std::string> payload_strings(const std::uint8_t* bytes, std::uint32_t size)
{
    std::vector<std::string> strings;
    std::string current;
    for (std::uint32_t i = 0; i < size; ++i) {
        if (bytes[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(char(bytes[i]));
        }
    }
    EXPECT_TRUE(current.empty()) << "unterminated string at the end";
    return strings;
}

class MultiplayerEntryTest : public MenuTest {
protected:
    void SetUp() override
    {
        // The networking layer as the game starts it, on loopback with
        // ephemeral host ports; a silent host is never given up on.
        _layer.start(sessiontest::LoopbackLayer::Messages::game, [](netlayer::Options& options) {
            options.connect_timeout_ms = 2000;
            options.silence_timeout_ms = 120000;
        });
        if (HasFatalFailure())
            return;
        MenuTest::SetUp();
    }

    void TearDown() override
    {
        MenuTest::TearDown();   // the front end, and with it the client
        peer.reset();
        silent.reset();
        _layer.stop();
    }

    MultiplayerMenu& entry() { return screen<MultiplayerMenu>(); }
    MultiplayerClientIPAddressMenu& address() { return screen<MultiplayerClientIPAddressMenu>(); }
    MultiplayerClientConnectMenu& connect() { return screen<MultiplayerClientConnectMenu>(); }
    MultiplayerClient& client() { return MultiplayerClient::instance(); }
    std::string status() { return connect().status_label().text().text; }

    // Joins from now on go to this port.
    static void join_port(int port) { sessiontest::LoopbackLayer::set_port(port); }

    // A loopback listener that never accepts: the client stays JOINING.
    void use_silent_host()
    {
        silent = std::make_unique<sessiontest::SilentHost>();
        join_port(silent->port());
    }

    // A host that welcomes every HELLO and records the join requests.
    void use_peer_host()
    {
        peer = std::make_unique<nettest::TestPeer>();
        peer->host("127.0.0.1", 0);
        ASSERT_FALSE(HasFatalFailure());
        join_port(peer->bound_port());
        log.listen(*peer);
    }

    // Frames until the screen switched to has become current (it has had
    // no update yet).
    void frames_until_current(Menu& menu)
    {
        for (int i = 0; i < 500 && front().current_menu() != &menu; ++i)
            frame();
        ASSERT_EQ(front().current_menu(), &menu);
    }

    // On the address screen, settled, with its client.
    void arrive_at_address()
    {
        switch_to(MultiplayerClientIPAddressMenu::id);
        ASSERT_TRUE(MultiplayerClient::exists());
    }

    // CONNECT with the box's text, then frames until the connect screen is
    // current, with its count at 0.
    void connect_and_arrive()
    {
        address().on_button(&address().connect_button());
        ASSERT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
        frames_until_current(connect());
        ASSERT_EQ(connect().update_count(), 0);
    }

    // Calls the connect screen's update until its count is n.
    void update_to(std::int32_t n)
    {
        while (connect().update_count() < n)
            connect().update();
    }

    // Frames (the front end polls the client) with the peer pumped, until
    // the condition holds; false after five seconds.
    bool frames_until(const std::function<bool()>& condition)
    {
        return nettest::wait_until(condition, [&] {
            frame();
            if (peer)
                peer->pump();
        });
    }

    // Through the address screen to a connected client whose request has
    // reached the peer host.
    void reach_requested()
    {
        use_peer_host();
        ASSERT_FALSE(HasFatalFailure());
        arrive_at_address();
        connect_and_arrive();
        ASSERT_TRUE(frames_until([&] { return log.requests.size() == 1; }));
        ASSERT_EQ(status(), "CONNECTED");
        ASSERT_TRUE(connect().request_sent());
    }

    // The peer answers the client's request.
    void answer(std::int32_t accepted)
    {
        const MP_RequestJoinResult result(accepted, accepted ? "WELCOME" : "NO SLOT");
        peer->send_object(log.senders.at(0), &result, nullptr);
    }

    // Waits until the client has the peer's answer queued, without a frame.
    bool answer_queued()
    {
        return nettest::wait_until([&] { return client().queued() > 0; });
    }

    // After a failure text: updates 1 to 20 stay and keep the client, the
    // 21st disconnects it and goes to the address screen.
    void expect_return_on_the_21st(ConnectionState kept)
    {
        const std::int32_t failed_at = connect().update_count();
        for (int i = 1; i <= 20; ++i) {
            connect().update();
            ASSERT_EQ(front().current_id(), MultiplayerClientConnectMenu::id) << "update " << i;
            ASSERT_EQ(client().state(), kept) << "update " << i;
        }
        connect().update();
        EXPECT_EQ(connect().update_count(), failed_at + 21);
        EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
        EXPECT_EQ(client().state(), ConnectionState::IDLE);
        EXPECT_EQ(connect().return_countdown(), -1);
    }

    std::unique_ptr<sessiontest::SilentHost> silent;
    std::unique_ptr<nettest::TestPeer> peer;
    RequestLog log;

private:
    sessiontest::LoopbackLayer _layer;
};

// ---- the multiplayer screen ------------------------------------------------

TEST_F(MultiplayerEntryTest, EntryScreenLeadsOnAndOnlyHostSetsTheMode)
{
    struct Case {
        const char* button;
        MenuId target;
        std::int32_t mode_after;
    };
    const Case cases[] = {
        {"HOST", MultiplayerCollectMenu::id, RaceSetup::network_host},
        {"JOIN", MultiplayerClientIPAddressMenu::id, RaceSetup::single_race},
        {"BACK", MainMenu::id, RaceSetup::single_race},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        switch_to(MultiplayerMenu::id);
        EXPECT_EQ(front().current_menu()->title().text().text, "MULTIPLAYER");
        front().race_setup().mode = RaceSetup::single_race;
        GUIPlainTextButton* pressed = nullptr;
        for (GUIPlainTextButton* button : {&entry().host_button(), &entry().join_button(), &entry().back_button()})
            if (button->text().text == c.button)
                pressed = button;
        ASSERT_NE(pressed, nullptr);
        entry().on_button(pressed);
        EXPECT_EQ(front().current_id(), c.target);
        EXPECT_EQ(front().race_setup().mode, c.mode_after);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), c.target);
    }
}

TEST_F(MultiplayerEntryTest, ThePointerAndTheKeysReachTheScreensWhereTheLayoutPutsThem)
{
    use_silent_host();
    switch_to(MultiplayerMenu::id);
    click("MP", "JOIN");
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);

    // Return typed into the focused box, through the front end's events.
    click("JO", "IPADDRESS");
    ASSERT_EQ(front().gui().focus(), &address().address_box());
    key(SDLK_RETURN);
    EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
    EXPECT_EQ(address().address_box().text(), "127.0.0.1");
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(client().state(), ConnectionState::JOINING);

    // CANCEL answers while the screen waits, and not while a failure shows.
    click("CG", "BACK");
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);
    click("JO", "CONNECT");
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerClientConnectMenu::id);
    client().disconnect();
    update_to(connect().update_count() + 1);
    ASSERT_EQ(status(), "CONNECTION FAILED");
    click("CG", "BACK");
    frame();
    EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);

    // Waiting out the failure, then BACK twice leads to the main menu.
    for (int i = 0; i < 200 && front().current_id() != MultiplayerClientIPAddressMenu::id; ++i)
        frame();
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);
    click("JO", "BACK");
    ASSERT_TRUE(step_until_idle());
    EXPECT_FALSE(MultiplayerClient::exists());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerMenu::id);
    click("MP", "BACK");
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), MainMenu::id);
}

// ---- the address screen -----------------------------------------------------

TEST_F(MultiplayerEntryTest, ConnectAndReturnJoinTheTypedAddressWithoutTheCaret)
{
    use_silent_host();
    struct Case {
        const char* name;
        bool caret;
        bool by_return;
    };
    const Case cases[] = {
        {"CONNECT, caret hidden", false, false},
        {"CONNECT, caret shown", true, false},
        {"Return, caret hidden", false, true},
        {"Return, caret shown", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrive_at_address();
        EXPECT_EQ(address().title().text().text, "JOIN");
        EXPECT_EQ(address().prompt_label().text().text, "ENTER HOST ADRESS");
        // What was typed stays across visits; each case starts from it.
        address().address_box().set_text("127.0.0.1");
        for (int i = 0; i < 200 && address().address_box().caret_shown() != c.caret; ++i)
            frame();
        ASSERT_EQ(address().address_box().caret_shown(), c.caret);
        front().race_setup().mode = RaceSetup::single_race;

        if (c.by_return)
            address().address_box().key_typed(carriage_return);
        else
            address().on_button(&address().connect_button());

        // "127.0.0.1|" would have been refused and left the client idle.
        EXPECT_EQ(client().state(), ConnectionState::JOINING);
        EXPECT_EQ(front().race_setup().mode, RaceSetup::network_client);
        EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
        EXPECT_EQ(address().address_box().text(), "127.0.0.1");   // no carriage return taken in
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(status().rfind("CONNECTING... ", 0), 0u) << status();
        connect().on_button(&connect().cancel_button());
        ASSERT_TRUE(step_until_idle());
    }
}

TEST_F(MultiplayerEntryTest, RefusedAddressFailsOnTheConnectScreenAndTheGameGoesOn)
{
    // Each is refused by the networking layer: MultiplayerClient::initialize
    // throws, the address screen logs it and moves on.
    const char* const addresses[] = {"", "HOST", "1.2.3", "256.0.0.1", "1.2.3.4.", "1..2.3", "127.0.0.1 "};
    arrive_at_address();
    MultiplayerClient* const held = address().client();
    for (const char* text : addresses) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        ASSERT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
        address().address_box().set_text(text);
        front().race_setup().mode = RaceSetup::single_race;
        vlx::log_stream.flush();
        const std::size_t logged = log_text().size();
        EXPECT_NO_THROW(address().on_button(&address().connect_button()));
        vlx::log_stream.flush();
        EXPECT_NE(log_text().find("failed to allocate an address ref.", logged), std::string::npos);
        EXPECT_EQ(front().race_setup().mode, RaceSetup::network_client);
        EXPECT_EQ(client().state(), ConnectionState::IDLE);
        ASSERT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
        frames_until_current(connect());
        connect().update();
        EXPECT_EQ(status(), "CONNECTION FAILED");
        EXPECT_FALSE(connect().cancel_button().is_selectable());
        expect_return_on_the_21st(ConnectionState::IDLE);
        ASSERT_TRUE(step_until_idle());
        // The way back finds the same client.
        EXPECT_EQ(address().client(), held);
        EXPECT_EQ(&client(), held);
    }
}

TEST_F(MultiplayerEntryTest, OneClientAcrossVisitsUntilBack)
{
    use_peer_host();
    arrive_at_address();
    MultiplayerClient* const first = address().client();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&client(), first);

    // Back from the connect screen by CANCEL, connected, and after a failure.
    connect_and_arrive();
    ASSERT_TRUE(frames_until([&] { return connect().request_sent(); }));
    connect().on_button(&connect().cancel_button());
    ASSERT_TRUE(step_until_idle());
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);
    EXPECT_EQ(address().client(), first);
    EXPECT_EQ(client().state(), ConnectionState::CONNECTED);

    address().address_box().set_text("NO HOST");
    connect_and_arrive();
    update_to(1);
    expect_return_on_the_21st(ConnectionState::IDLE);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(address().client(), first);
    EXPECT_EQ(&client(), first);

    // BACK destroys it; the next entry makes a new one.
    address().on_button(&address().back_button());
    EXPECT_FALSE(MultiplayerClient::exists());
    EXPECT_EQ(address().client(), nullptr);
    EXPECT_EQ(front().current_id(), MultiplayerMenu::id);
    ASSERT_TRUE(step_until_idle());
    arrive_at_address();
    EXPECT_NE(address().client(), nullptr);
    EXPECT_EQ(&client(), address().client());
}

TEST_F(MultiplayerEntryTest, FrontEndShutdownFreesTheHeldClient)
{
    struct Case {
        const char* name;
        bool visit;     // the address screen entered: it holds a client
        bool joined;    // and the client is connected to a host
    };
    const Case cases[] = {
        {"never entered", false, false},
        {"held, idle", true, false},
        {"held, connected", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!interface)
            build();
        ASSERT_TRUE(step_until_idle());
        if (c.visit)
            arrive_at_address();
        if (c.joined) {
            use_peer_host();
            connect_and_arrive();
            ASSERT_TRUE(frames_until([&] { return client().connected(); }));
        }
        EXPECT_EQ(MultiplayerClient::exists(), c.visit);
        interface.reset();
        EXPECT_FALSE(MultiplayerClient::exists());
        peer.reset();
    }
}

// ---- the connect screen -----------------------------------------------------

TEST_F(MultiplayerEntryTest, CountdownWhileJoiningThenTimeOut)
{
    use_silent_host();
    arrive_at_address();
    connect_and_arrive();
    EXPECT_EQ(connect().title().text().text, "FINDING HOST");
    EXPECT_EQ(status(), "CONNECTING... 200");   // the entry text
    EXPECT_TRUE(connect().cancel_button().is_selectable());

    struct Case {
        std::int32_t update;
        const char* status;
    };
    const Case cases[] = {
        {1, "CONNECTING... 200"},   {19, "CONNECTING... 200"}, {20, "CONNECTING... 199"},
        {39, "CONNECTING... 199"},  {40, "CONNECTING... 198"}, {2000, "CONNECTING... 100"},
        {3980, "CONNECTING... 1"},  {3999, "CONNECTING... 1"}, {4000, "CONNECTION FAILED"},
        {4001, "CONNECTION FAILED"},
    };
    for (const Case& c : cases) {
        update_to(c.update);
        EXPECT_EQ(status(), c.status) << "update " << c.update;
        EXPECT_EQ(client().state(), ConnectionState::JOINING) << "update " << c.update;
    }
    EXPECT_TRUE(connect().finished());
    EXPECT_FALSE(connect().cancel_button().is_selectable());
    EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);

    // 4000 showed the failure, 4001 was the first update after it.
    update_to(4020);
    EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
    EXPECT_EQ(client().state(), ConnectionState::JOINING);
    connect().update();
    EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
    EXPECT_EQ(client().state(), ConnectionState::IDLE);

    // A second entry starts again from 0 with CANCEL alive.
    ASSERT_TRUE(step_until_idle());
    connect_and_arrive();
    EXPECT_EQ(status(), "CONNECTING... 200");
    EXPECT_TRUE(connect().cancel_button().is_selectable());
    EXPECT_FALSE(connect().finished());
    EXPECT_FALSE(connect().request_sent());
    EXPECT_EQ(connect().return_countdown(), -1);
    update_to(1);
    EXPECT_EQ(status(), "CONNECTING... 200");
}

TEST_F(MultiplayerEntryTest, ClientIdleOrFailedShowsConnectionFailed)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;   // points the join somewhere, or breaks it
        ConnectionState state;
    };
    std::unique_ptr<sessiontest::DenyingHost> denying;
    const Case cases[] = {
        {"join denied", [&] {
             denying = std::make_unique<sessiontest::DenyingHost>(kNSpJoinDeniedFull);
             join_port(denying->port());
         }, ConnectionState::FAILED},
        {"nobody listening", [&] { join_port(sessiontest::closed_port()); }, ConnectionState::FAILED},
        {"disconnected meanwhile", [&] { use_silent_host(); }, ConnectionState::IDLE},
    };
    arrive_at_address();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        connect_and_arrive();
        if (c.state == ConnectionState::IDLE)
            client().disconnect();
        ASSERT_TRUE(nettest::wait_until([&] { return client().state() == c.state; }));
        connect().update();
        EXPECT_EQ(status(), "CONNECTION FAILED");
        EXPECT_FALSE(connect().cancel_button().is_selectable());
        expect_return_on_the_21st(c.state);
        ASSERT_TRUE(step_until_idle());
    }
}

TEST_F(MultiplayerEntryTest, OneJoinRequestWithThePilotsFieldsInWireOrder)
{
    struct Case {
        const char* name;
        int stripped_kind;   // this kind's part answers no "model"; -1: none
    };
    const Case cases[] = {{"complete pilot", -1}, {"body without a model", 0}, {"seat without a model", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A speeder's installed copy answers no names, like a part without
        // a "model" property.
        const SpeederComponent* original = pilot().equipped(c.stripped_kind < 0 ? 0 : c.stripped_kind);
        ASSERT_NE(original, nullptr);
        std::unique_ptr<SpeederComponent> stripped;
        if (c.stripped_kind >= 0) {
            stripped = std::make_unique<SpeederComponent>(*original);
            ASSERT_EQ(stripped->string_property("model"), "NOT FOUND");
            pilot().equip(stripped.get());
            ASSERT_EQ(pilot().equipped(c.stripped_kind), stripped.get());
        }

        log = RequestLog();
        reach_requested();
        // No second request however long the screen waits.
        for (int i = 0; i < 40; ++i) {
            frame();
            peer->pump();
        }
        ASSERT_EQ(log.requests.size(), 1u);
        EXPECT_EQ(status(), "CONNECTED");
        EXPECT_EQ(log.addressees[0], -1);

        const MP_RequestJoin& request = log.requests[0];
        std::vector<std::string> models(4);
        for (int kind = 0; kind < 4; ++kind) {
            models[std::size_t(kind)] = kind == c.stripped_kind
                                            ? std::string("NOT FOUND")
                                            : pilot().equipped(kind)->string_property("model");
            EXPECT_NE(models[std::size_t(kind)], "") << kind;
            EXPECT_EQ(request.models[std::size_t(kind)], models[std::size_t(kind)]) << "kind " << kind;
        }
        ASSERT_NE(pilot().pilot_skin(), nullptr);
        ASSERT_NE(pilot().speeder_skin(), nullptr);
        EXPECT_EQ(request.pilot_name, pilot()._name);
        EXPECT_EQ(request.pilot_skin, pilot().pilot_skin()->name());
        EXPECT_EQ(request.speeder_skin, pilot().speeder_skin()->name());
        EXPECT_EQ(request.reserved, "");

        // The strings as the message class lays them out on the wire.
        const IoEnvelope envelope = IoInterface::build_envelope(-1, request);
        ASSERT_GE(envelope.size(), IoInterface::ENVELOPE_HEADER_SIZE);
        std::uint32_t class_id = 0;
        std::memcpy(&class_id, envelope.data(), 4);
        EXPECT_EQ(class_id, MP_RequestJoin::CLASS_ID);
        const std::vector<std::string> expected{pilot()._name,
                                                pilot().pilot_skin()->name(),
                                                pilot().speeder_skin()->name(),
                                                models[1],
                                                models[0],
                                                models[3],
                                                models[2],
                                                ""};
        EXPECT_EQ(payload_strings(envelope.data() + IoInterface::ENVELOPE_HEADER_SIZE,
                                  envelope.size() - IoInterface::ENVELOPE_HEADER_SIZE),
                  expected);

        // Back to the address screen, keeping the client, for the next case.
        connect().on_button(&connect().cancel_button());
        ASSERT_TRUE(step_until_idle());
        address().on_button(&address().back_button());
        ASSERT_TRUE(step_until_idle());
        pilot().equip(original);
        peer.reset();
    }
}

TEST_F(MultiplayerEntryTest, HostsAnswerLeadsToTheLobbyOrShowsJoinFailed)
{
    struct Case {
        std::int32_t accepted;
        MenuId goes_to;
        const char* status;
    };
    const Case cases[] = {
        {1, MultiplayerCollectMenu::id, "CONNECTED"},
        {0, MultiplayerClientConnectMenu::id, "JOIN FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted);
        log = RequestLog();
        reach_requested();
        ASSERT_FALSE(HasFatalFailure());
        answer(c.accepted);
        ASSERT_TRUE(answer_queued());
        // What the front end's update does first; without its menu update,
        // so the failure's count starts here.
        client().poll();
        EXPECT_EQ(front().current_id(), c.goes_to);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(client().state(), ConnectionState::CONNECTED);
        if (c.accepted) {
            // The lobby carries on as a client.
            EXPECT_EQ(front().race_setup().mode, RaceSetup::network_client);
            EXPECT_TRUE(connect().cancel_button().is_selectable());
        } else {
            EXPECT_FALSE(connect().cancel_button().is_selectable());
            EXPECT_EQ(connect().return_countdown(), 20);
            expect_return_on_the_21st(ConnectionState::CONNECTED);
        }
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(),
                  c.accepted ? MultiplayerCollectMenu::id : MultiplayerClientIPAddressMenu::id);
        switch_to(MultiplayerClientIPAddressMenu::id);
        address().on_button(&address().back_button());
        ASSERT_TRUE(step_until_idle());
        peer.reset();
    }
}

TEST_F(MultiplayerEntryTest, AcceptanceWhileAFailureShowsIsIgnored)
{
    struct Case {
        const char* name;
        bool by_refusal;   // else the time-out after "CONNECTED"
        const char* status;
    };
    const Case cases[] = {
        {"time-out after CONNECTED", false, "CONNECTION FAILED"},
        {"refused, then accepted", true, "JOIN FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = RequestLog();
        reach_requested();
        ASSERT_FALSE(HasFatalFailure());
        if (c.by_refusal) {
            // Both answers arrive before the screen's next update.
            answer(0);
            answer(1);
            ASSERT_TRUE(nettest::wait_until([&] { return client().queued() >= 2; }));
            client().poll();
        } else {
            update_to(connect().timeout_updates());
            answer(1);
            ASSERT_TRUE(answer_queued());
            client().poll();
        }
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
        expect_return_on_the_21st(ConnectionState::CONNECTED);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);
        address().on_button(&address().back_button());
        ASSERT_TRUE(step_until_idle());
        peer.reset();
    }
}

TEST_F(MultiplayerEntryTest, CancelKeepsTheConnectionAndDropsTheAnswerHandler)
{
    struct Case {
        const char* name;
        bool peer_host;   // else a host that never accepts
        ConnectionState kept;
    };
    const Case cases[] = {
        {"while joining", false, ConnectionState::JOINING},
        {"after CONNECTED", true, ConnectionState::CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.peer_host) {
            log = RequestLog();
            reach_requested();
        } else {
            use_silent_host();
            arrive_at_address();
            connect_and_arrive();
            update_to(5);
        }
        ASSERT_FALSE(HasFatalFailure());
        connect().on_button(&connect().cancel_button());
        EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
        ASSERT_TRUE(step_until_idle());
        EXPECT_EQ(client().state(), c.kept);
        EXPECT_EQ(connect().return_countdown(), -1);
        if (c.peer_host) {
            // The answer handler went with the screen: a late acceptance
            // leads nowhere.
            answer(1);
            ASSERT_TRUE(answer_queued());
            for (int i = 0; i < 10; ++i)
                frame();
            EXPECT_EQ(client().queued(), 0u);
            EXPECT_EQ(front().current_menu()->class_id(), MultiplayerClientIPAddressMenu::id);
            EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
        }
        address().on_button(&address().back_button());
        ASSERT_TRUE(step_until_idle());
        peer.reset();
        silent.reset();
    }
}

TEST_F(MultiplayerEntryTest, OnlyTheHostsAnswerOfTheRightClassCounts)
{
    use_silent_host();
    arrive_at_address();
    connect_and_arrive();
    update_to(3);
    const MP_RequestJoinResult accept(1, "");
    for (std::int32_t sender : {0, 1, 7}) {
        connect().on_join_result(sender, 0, const_cast<MP_RequestJoinResult*>(&accept));
        EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id) << "sender " << sender;
    }
    MP_RequestInfo other;
    EXPECT_THROW(connect().on_join_result(-1, 0, &other), std::bad_cast);
    EXPECT_EQ(front().current_id(), MultiplayerClientConnectMenu::id);
}

}  // namespace
}  // namespace test
