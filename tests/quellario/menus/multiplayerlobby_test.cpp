// The lobby screen: a lobby never entered, the host's entry state, the
// host's update (slot marks, OK, the slots published every second update,
// players who left freed, greeted players that never join sent away), the
// ready flags after set-up and slot steps, a client whose connection drops,
// and a seeded random stream of hostile and ordinary messages that must keep
// the slots and the session in step.

#include "lobbyfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test {
namespace {

// Tests drive a MultiplayerCollectMenu through the fixtures from lobbyfixture.h: a test enters the
// lobby as host or client, adds peers with join or add_peer and connect, acts on the screen's roll
// boxes and buttons, then calls update and reads back the slots, the session records and what each
// peer collected. A peer's collected vectors are read only after a mark call, and effects that
// arrive later are polled with settle until a predicate holds. The skip_next_broadcast flag is
// static, so tests compare against it rather than assume which phase an update is in. free_items
// is the list a row not held by a player shows, in the order OPEN, CLOSED, AI, the same order as
// the SlotState values that lobby_consistent compares against first_visible.
const std::vector<std::string> free_items{"OPEN", "CLOSED", "AI"};

// The lobby is fetched but never entered as host or client, so server() and client() stay null,
// and three updates and a leave must touch neither this other server's handlers nor the slot rows,
// which hold zero items until an entry fills them.
TEST_F(LobbyTest, ALobbyNeverEnteredLeavesAnotherServerAlone)
{
    // A server that is not the lobby's: neither update nor leave may reach it.
    MultiplayerServer other;
    // Sink's on has the signature obj_handler_proc binds to and does nothing; only the
    // registration matters here, found again by its key after leave.
    struct Sink {
        void on(std::int32_t, std::int32_t, vlx::PersistentObject*) {}
    } sink;
    // The key names this one registration, so has_handler can tell whether leave removed it.
    const IoHandlerKey key =
        other.add_handler(MP_TextMessage::CLASS_ID, new obj_handler_proc<Sink>(&sink, &Sink::on));

    MultiplayerCollectMenu& menu = lobby();
    for (int i = 0; i < 3; ++i)
        menu.update();
    menu.leave();
    EXPECT_TRUE(other.has_handler(MP_TextMessage::CLASS_ID, key)) << "leave cleared a server the lobby does not hold";
    EXPECT_EQ(menu.server(), nullptr);
    EXPECT_EQ(menu.client(), nullptr);
    // With no entry the button keeps the text OK; a client entry would show READY instead.
    EXPECT_EQ(menu.ok_button().text().text, "OK");
    for (int i = 0; i < MultiplayerCollectMenu::slot_count; ++i)
        EXPECT_EQ(menu.slot_box(i).item_count(), 0u) << "slot " << i;
    other.clear_handlers();
}

// Adds nothing to HostLobbyTest; it groups the host-side tests and is the base SetupStepTest
// derives from.
class HostScreenTest : public HostLobbyTest {};

TEST_F(HostScreenTest, EnteringHostsSeatsTheHostAloneAndResetsTheSetUp)
{
    RaceSetup& setup = front().race_setup();
    // Values differ from the defaults, so the checks below show that entering reset them rather
    // than left them alone.
    setup.track = 1;
    setup.laps = 7;
    setup.difficulty = 2;
    enter_host();

    EXPECT_TRUE(MultiplayerServer::exists());
    EXPECT_EQ(&MultiplayerServer::instance(), lobby().server());
    // Only the host's own record exists, at index 0, named ACE, carrying the server's own id and
    // already ready.
    ASSERT_EQ(session().size(), 1);
    const SessionPlayer& own = session().player(0);
    EXPECT_EQ(own.pilot_name, "ACE");
    EXPECT_EQ(own.player_id, server().own_id());
    EXPECT_TRUE(own.ready_flag);
    EXPECT_FALSE(own.ai_flag);
    for (const std::string& model : own.models)
        EXPECT_FALSE(model.empty()) << "the host's record carries its equipped models";

    // Slot 0 holds one item, the host's name, not the three free items; the other seven rows show
    // OPEN, so the open count is 8 - 1 = 7.
    EXPECT_EQ(items(lobby().slot_box(0)), std::vector<std::string>{"ACE"});
    EXPECT_EQ(lobby().slots()[0].state, SlotState::PLAYER);
    EXPECT_EQ(lobby().slots()[0].player_id, server().own_id());
    for (int i = 1; i < MultiplayerCollectMenu::slot_count; ++i) {
        EXPECT_EQ(items(lobby().slot_box(i)), free_items) << "slot " << i;
        EXPECT_EQ(shown(lobby().slot_box(i)), "OPEN") << "slot " << i;
        EXPECT_EQ(lobby().slots()[std::size_t(i)].state, SlotState::OPEN) << "slot " << i;
    }
    EXPECT_EQ(lobby().open_slot_count(), 7);

    EXPECT_EQ(items(lobby().track_box()), context()._track_names) << "every track is offered";
    EXPECT_EQ(shown(lobby().track_box()), context()._track_names.at(0));
    // Ten items for one to ten laps; with laps reset to 3 the row shows 3 LAPS.
    EXPECT_EQ(lobby().laps_box().item_count(), 10u);
    EXPECT_EQ(shown(lobby().laps_box()), "3 LAPS");
    // The list runs hardest first, so difficulty 0 is the last item, ROOKIE: difficulty 1 is PRO
    // and 2 is QUELLARIO, the item index being 2 minus the difficulty.
    EXPECT_EQ(items(lobby().difficulty_box()), (std::vector<std::string>{"QUELLARIO", "PRO", "ROOKIE"}));
    EXPECT_EQ(shown(lobby().difficulty_box()), "ROOKIE");
    EXPECT_EQ(setup.track, 0);
    EXPECT_EQ(setup.laps, 3);
    EXPECT_EQ(setup.difficulty, 0);

    EXPECT_EQ(lobby().ok_button().text().text, "OK");
    EXPECT_TRUE(lobby().ok_button().is_selectable()) << "the host alone is ready";
    EXPECT_TRUE(marked(lobby().slot_box(0)));
    const std::vector<std::string> chat = chat_lines(lobby().chat_list());
    EXPECT_EQ(chat, std::vector<std::string>(6, " ")) << "the chat starts with six blank lines";
}

// The host's update publishes the slots on every second call without
// changes (the flag is shared by every lobby of the run, so the pattern is
// checked from wherever it stands); a removal publishes at once.
TEST_F(HostScreenTest, TheSlotsArePublishedOnEverySecondUpdate)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    join("BOLT", &bolt);
    // Marking before the loop means each iteration's difference counts only what that one update
    // sent.
    mark(*bolt);

    std::vector<std::size_t> per_update;
    for (int i = 0; i < 8; ++i) {
        const std::size_t before = bolt->session_infos.size();
        lobby().update();
        mark(*bolt);
        per_update.push_back(bolt->session_infos.size() - before);
        // After an update that sent, the flag is set so the next one stays quiet; after a quiet
        // one it is clear.
        EXPECT_EQ(MultiplayerCollectMenu::skip_next_broadcast(), per_update.back() == 1) << "update " << i;
    }
    // At most one info per update and no two neighbours equal, so the eight counts read
    // 1,0,1,0,... or 0,1,0,1,... from whichever phase the shared flag left.
    for (std::size_t i = 0; i < per_update.size(); ++i) {
        EXPECT_LE(per_update[i], 1u) << "update " << i;
        if (i > 0) {
            EXPECT_NE(per_update[i], per_update[i - 1]) << "updates " << i - 1 << " and " << i << " both "
                                                        << (per_update[i] ? "sent" : "kept quiet");
        }
    }

    // What goes out names every row as it shows, with its mark.
    step_row_to(lobby().slot_box(2), 2);   // AI
    step_row_to(lobby().slot_box(3), 1);   // CLOSED
    // The last info must already show AI and CLOSED with no update in between, so a slot step
    // publishes on its own.
    mark(*bolt);
    ASSERT_FALSE(bolt->session_infos.empty());
    const MP_SessionInfo& info = bolt->session_infos.back();
    const std::vector<std::string> texts(info.slot_text.begin(), info.slot_text.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"ACE", "BOLT", "AI", "CLOSED", "OPEN", "OPEN", "OPEN", "OPEN"}));
    const std::vector<int> ready(info.ready.begin(), info.ready.end());
    // Marks per slot: ACE as host 1, BOLT not yet ready 0, the AI slot 1, CLOSED and the OPEN rows
    // 0.
    EXPECT_EQ(ready, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(HostScreenTest, MarksAndOkFollowTheReadyFlags)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    join("BOLT", &bolt);
    step_row_to(lobby().slot_box(4), 2);   // an AI slot is ready before any race
    lobby().update();
    // OK is selectable only when every seated player is ready, and BOLT's record is not.
    EXPECT_FALSE(lobby().ok_button().is_selectable()) << "BOLT is not ready";
    EXPECT_TRUE(marked(lobby().slot_box(0)));
    EXPECT_FALSE(marked(lobby().slot_box(1)));
    EXPECT_TRUE(marked(lobby().slot_box(4)));
    // Slot 2 is still OPEN, so it carries no mark.
    EXPECT_FALSE(marked(lobby().slot_box(2)));

    // READY from BOLT: the front end's own handler marks the record.
    frame();
    MP_PlayerReady ready;
    // kNSpHostOnly sends to the host alone; settle waits until BOLT's record, index 1, shows
    // ready.
    bolt->send_object(kNSpHostOnly, &ready, nullptr);
    ASSERT_TRUE(settle([&] { return session().player(1).ready_flag; }));
    lobby().update();
    EXPECT_TRUE(lobby().ok_button().is_selectable());
    EXPECT_TRUE(marked(lobby().slot_box(1)));

    // The next publication carries BOLT's mark.
    lobby().update();
    lobby().update();
    mark(*bolt);
    ASSERT_FALSE(bolt->session_infos.empty());
    EXPECT_EQ(bolt->session_infos.back().ready[1], 1);
}

// A step of track, laps or difficulty makes every human but the host not
// ready and publishes the new set-up; a slot step resets nothing.
struct SetupStepCase {
    const char* name;
    int track, laps, difficulty;   // arrow presses on each box
    // The RaceSetup fields expected afterwards, which the last MP_RaceSetupInfo sent must also
    // carry.
    std::int32_t want_track, want_laps, want_difficulty;
};
// gtest calls PrintTo to show a parameter in failure messages, so a failing case is shown by its
// name.
void PrintTo(const SetupStepCase& c, std::ostream* out) { *out << c.name; }

// Worked: laps start at 3 and a positive press lowers them, so +3 goes 3, 2, 1 and wraps to 10,
// while -8 climbs seven presses to 10 and the eighth wraps to 1; track and difficulty stop at
// their ends instead, so -5 on difficulty halts at QUELLARIO, 2.
const SetupStepCase setup_steps[] = {
    {"track forward", 1, 0, 0, 1, 3, 0},
    {"track stops at the first", -1, 0, 0, 0, 3, 0},
    {"one lap more", 0, -1, 0, 0, 4, 0},
    {"one lap less", 0, 1, 0, 0, 2, 0},
    {"laps wrap past 1 LAP to 10 LAPS", 0, 3, 0, 0, 10, 0},
    {"laps wrap past 10 LAPS to 1 LAP", 0, -8, 0, 0, 1, 0},
    {"PRO", 0, 0, -1, 0, 3, 1},
    {"QUELLARIO stops at its end", 0, 0, -5, 0, 3, 2},
    {"ROOKIE stops at its end", 0, 0, 1, 0, 3, 0},
};

// Reuses the host set-up, with one SetupStepCase per instance.
class SetupStepTest : public HostScreenTest, public ::testing::WithParamInterface<SetupStepCase> {};

TEST_P(SetupStepTest, ASetUpStepUnreadiesTheClientsAndPublishes)
{
    const SetupStepCase& c = GetParam();
    enter_host();
    LobbyPeer* bolt = nullptr;
    join("BOLT", &bolt);
    frame();
    MP_PlayerReady ready;
    bolt->send_object(kNSpHostOnly, &ready, nullptr);
    ASSERT_TRUE(settle([&] { return session().player(1).ready_flag; }));

    // A slot step first: BOLT stays ready.
    step_row_to(lobby().slot_box(5), 1);
    // A slot step publishes but leaves every ready flag as it was.
    EXPECT_TRUE(session().player(1).ready_flag) << "a slot step reset a ready flag";

    // Marking here makes before count only the set-ups sent by the presses below.
    mark(*bolt);
    const std::size_t before = bolt->setups.size();
    // Presses go track, then laps, then difficulty, each box stepped its case's signed number of
    // times.
    step(lobby().track_box(), c.track);
    step(lobby().laps_box(), c.laps);
    step(lobby().difficulty_box(), c.difficulty);
    const RaceSetup& setup = front().race_setup();
    EXPECT_EQ(setup.track, c.want_track);
    EXPECT_EQ(setup.laps, c.want_laps);
    EXPECT_EQ(setup.difficulty, c.want_difficulty);
    // Even a press against a stop, such as +1 on ROOKIE, leaves BOLT not ready.
    EXPECT_FALSE(session().player(1).ready_flag);
    EXPECT_TRUE(session().player(0).ready_flag) << "the host stays ready";

    mark(*bolt);
    // A press that hits a stop still publishes: track -1 keeps track 0 yet sends one set-up, so
    // presses is 1 for that case.
    const int presses = std::abs(c.track) + std::abs(c.laps) + std::abs(c.difficulty);
    ASSERT_EQ(bolt->setups.size() - before, std::size_t(presses)) << "one publication per press";
    const MP_RaceSetupInfo& sent = bolt->setups.back();
    EXPECT_EQ(sent.track, c.want_track);
    EXPECT_EQ(sent.laps, c.want_laps);
    EXPECT_EQ(sent.difficulty, c.want_difficulty);
}

// Test names take only letters, digits and underscores, so the generator replaces every other
// character with an underscore, turning "track forward" into track_forward.
INSTANTIATE_TEST_SUITE_P(Steps, SetupStepTest, ::testing::ValuesIn(setup_steps),
                         [](const ::testing::TestParamInfo<SetupStepCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(HostScreenTest, TwoPlayersLeavingInOneIntervalFreeBothSlotsWithOnePublication)
{
    enter_host();
    LobbyPeer* dan = nullptr;
    // BOLT, CAT and DAN take slots 1, 2 and 3 in join order, as the row checks below expect.
    const std::int32_t bolt_id = join("BOLT");
    const std::int32_t cat_id = join("CAT");
    join("DAN", &dan);
    ASSERT_EQ(session().size(), 4);
    const std::int32_t open_before = lobby().open_slot_count();
    // Arranges the next update's phase so that a publication from it must come from the removals.
    quiet_next_update();

    // peers[0] and peers[1] belong to BOLT and CAT, the first two joined, so resetting them ends
    // those two games.
    peers[0].reset();   // BOLT's and CAT's games end
    peers[1].reset();
    // Waits until both records carry left_flag, so one update sees both departures together.
    ASSERT_TRUE(settle([&] {
        const SessionPlayer* bolt = session().find_player(bolt_id);
        const SessionPlayer* cat = session().find_player(cat_id);
        return bolt && bolt->left_flag && cat && cat->left_flag;
    }));
    mark(*dan);
    const std::size_t before = dan->session_infos.size();
    lobby().update();
    mark(*dan);

    EXPECT_EQ(dan->session_infos.size() - before, 1u) << "one publication at once";
    EXPECT_TRUE(MultiplayerCollectMenu::skip_next_broadcast()) << "a removal's publication is not the regular one";
    // Both freed slots count again: the five OPEN before become seven.
    EXPECT_EQ(lobby().open_slot_count(), open_before + 2);
    for (int i : {1, 2}) {
        EXPECT_EQ(lobby().slots()[std::size_t(i)].state, SlotState::OPEN) << "slot " << i;
        EXPECT_EQ(lobby().slots()[std::size_t(i)].player_id, -1) << "slot " << i;
        EXPECT_EQ(items(lobby().slot_box(i)), free_items) << "slot " << i;
        EXPECT_EQ(shown(lobby().slot_box(i)), "OPEN") << "slot " << i;
    }
    EXPECT_EQ(shown(lobby().slot_box(3)), "DAN");
    // Removed records leave the session, so DAN moves from index 3 to index 1 while keeping slot
    // 3.
    ASSERT_EQ(session().size(), 2);
    EXPECT_EQ(session().player(1).pilot_name, "DAN");
    const std::vector<std::string> texts(dan->session_infos.back().slot_text.begin(),
                                         dan->session_infos.back().slot_text.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"ACE", "OPEN", "OPEN", "DAN", "OPEN", "OPEN", "OPEN", "OPEN"}));
}

// A greeted player who never sends a join request holds no place: the
// update sends it away once ten seconds have passed since it was seen, and
// entering the lobby again sends it away at once.
TEST_F(HostScreenTest, AGreetedPlayerThatNeverJoinsIsSentAwayAfterTenSeconds)
{
    enter_host();
    // Both peers connect and are greeted but have sent no join request yet.
    LobbyPeer& silent = add_peer();
    const std::int32_t silent_id = connect(silent);
    LobbyPeer* late = &add_peer();
    const std::int32_t late_id = connect(*late);
    // Worked: 6 + 3.5 = 9.5 seconds leaves the silent record in place, and the further 1.0 makes
    // 10.5, past ten.
    lobby().update();

    advance_headless_time(6.0);
    lobby().update();
    // LATE's request arrives after 6 seconds, inside the ten.
    request_join(*late, "LATE");   // joins in time
    advance_headless_time(3.5);
    lobby().update();
    const SessionPlayer* waiting = session().find_player(silent_id);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->left_flag) << "sent away before ten seconds";

    advance_headless_time(1.0);
    lobby().update();
    // The check follows two updates, so it holds whether the record goes on the first or the
    // second.
    lobby().update();
    EXPECT_EQ(session().find_player(silent_id), nullptr) << "still there after ten seconds";
    ASSERT_NE(session().find_player(late_id), nullptr) << "a player who joined was sent away";
    EXPECT_FALSE(session().find_player(late_id)->left_flag);
    EXPECT_EQ(shown(lobby().slot_box(1)), "LATE");
    // ACE and LATE hold slots, so 8 - 2 = 6 are OPEN.
    EXPECT_EQ(lobby().open_slot_count(), 6);
}

TEST_F(HostScreenTest, EnteringAgainSendsAwayGreetedPlayersThatNeverJoined)
{
    enter_host();
    join("BOLT");
    LobbyPeer& silent = add_peer();
    const std::int32_t silent_id = connect(silent);
    // The host, BOLT and the silent greeted record.
    ASSERT_EQ(session().size(), 3);

    switch_to(main_menu_id);
    // The mode is set before switching back, so the lobby is entered as host again.
    front().race_setup().mode = RaceSetup::network_host;
    switch_to(MultiplayerCollectMenu::id);
    lobby().update();

    EXPECT_EQ(session().find_player(silent_id), nullptr);
    ASSERT_EQ(session().size(), 2);
    EXPECT_EQ(shown(lobby().slot_box(1)), "BOLT");
    for (int i = 2; i < MultiplayerCollectMenu::slot_count; ++i)
        EXPECT_EQ(lobby().slots()[std::size_t(i)].state, SlotState::OPEN) << "slot " << i;
    // ACE and BOLT seated, so 6 OPEN.
    EXPECT_EQ(lobby().open_slot_count(), 6);

    // Once more away and back: the handlers are there once, not once per entry.
    switch_to(main_menu_id);
    front().race_setup().mode = RaceSetup::network_host;
    switch_to(MultiplayerCollectMenu::id);
    LobbyPeer* cat = nullptr;
    join("CAT", &cat);
    mark(*cat);
    // Exactly one join result and one announcement; a handler registered on each entry would
    // answer more than once.
    EXPECT_EQ(cat->join_results, std::vector<std::int32_t>{1});
    EXPECT_EQ(cat->texts, std::vector<std::string>{"-SERVER: CAT JOINED THE GAME"});
    const std::vector<std::string> chat = chat_lines(lobby().chat_list());
    EXPECT_EQ(std::count(chat.begin(), chat.end(), "-SERVER: CAT JOINED THE GAME"), 1);
    // ACE, BOLT and CAT seated, so 5 OPEN.
    EXPECT_EQ(lobby().open_slot_count(), 5);
}

// ---- the client's update --------------------------------------------------------

class ClientScreenTest : public ClientLobbyTest {};

TEST_F(ClientScreenTest, ReadyShowsOnTheButtonUntilTheNextSetUp)
{
    enter_client();
    // A client's button reads READY, where the host's reads OK.
    EXPECT_EQ(lobby().ok_button().text().text, "READY");
    lobby().update();
    EXPECT_TRUE(lobby().ok_button().is_selectable());
    EXPECT_FALSE(lobby().ok_button().is_checked());

    lobby().on_button(&lobby().ok_button());
    EXPECT_TRUE(lobby().own_ready());
    lobby().update();
    // Once ready the button is checked and not selectable, so READY cannot go out twice and the
    // host counts exactly one MP_PlayerReady.
    EXPECT_FALSE(lobby().ok_button().is_selectable());
    EXPECT_TRUE(lobby().ok_button().is_checked());
    ASSERT_TRUE(settle([&] { return host->count(MP_PlayerReady::CLASS_ID) == 1; }));

    MP_RaceSetupInfo setup;
    setup.track = 1;
    setup.laps = 5;
    setup.difficulty = 1;
    // A set-up from the host clears own_ready, so the button can be pressed again.
    from_host(setup);
    EXPECT_FALSE(lobby().own_ready()) << "a new set-up asks for READY again";
    lobby().update();
    EXPECT_TRUE(lobby().ok_button().is_selectable());
    EXPECT_FALSE(lobby().ok_button().is_checked());
}

TEST_F(ClientScreenTest, AConnectionLostWhileReadyLeavesOnceForTheAddressScreen)
{
    enter_client();
    lobby().on_button(&lobby().ok_button());
    lobby().update();
    peers.clear();   // the host's game ends
    // host is cleared together with peers, so nothing uses it after its game has ended.
    host = nullptr;
    ASSERT_TRUE(settle([&] { return !client().connected(); }));

    // Sounds played so far are set aside, so only the switch's sounds are compared.
    const std::size_t sounds = menu_sounds.size();
    // Five updates after the drop must still switch only once, giving one out and one in sound.
    for (int i = 0; i < 5; ++i)
        lobby().update();
    EXPECT_TRUE(lobby().lost_connection());
    EXPECT_TRUE(lobby().ok_button().is_checked());
    EXPECT_FALSE(lobby().ok_button().is_selectable());
    // The switch itself takes effect only once the steps run; step_until_idle must report success.
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
    EXPECT_EQ(screen<MultiplayerClientIPAddressMenu>().client(), &client()) << "the address screen keeps the client";
    EXPECT_EQ(sounds_after(sounds), (std::vector<std::string>{"menu_out.wav", "menu_in.wav"})) << "one switch";
}

// ---- a seeded random stream into a host lobby ------------------------------------

// The host's invariants: the count of OPEN slots, every PLAYER slot on a
// present human record that was seated (the host's own in slot 0), no
// player seated twice, and every row in the form its state asks for.
::testing::AssertionResult lobby_consistent(MultiplayerCollectMenu& lobby, MultiplayerServer& server)
{
    int open = 0;
    std::vector<std::int32_t> seated;
    for (int i = 0; i < MultiplayerCollectMenu::slot_count; ++i) {
        const LobbySlot& slot = lobby.slots()[std::size_t(i)];
        GUIRollBox& row = lobby.slot_box(i);
        std::ostringstream where;
        where << "slot " << i << ": ";
        if (slot.state == SlotState::OPEN)
            ++open;
        if (slot.state != SlotState::PLAYER) {
            // A free row has the three free items and shows the one at its state's index: OPEN 0,
            // CLOSED 1, AI 2.
            if (row.item_count() != 3 || row.first_visible() != std::uint32_t(slot.state))
                return ::testing::AssertionFailure() << where.str() << "a free row not in its form";
            continue;
        }
        // Slot 0 must hold the host's own id and the single name item.
        if (i == 0) {
            if (slot.player_id != server.own_id() || row.item_count() != 1)
                return ::testing::AssertionFailure() << where.str() << "not the host's own";
            continue;
        }
        const SessionPlayer* record = server.session().find_racer(slot.player_id, 0);
        if (!record)
            return ::testing::AssertionFailure() << where.str() << "player " << slot.player_id << " has no record";
        // A seated id needs a record that was accepted and is not an AI; a greeted-only or forged
        // id fails here.
        if (!record->accepted || record->ai_flag)
            return ::testing::AssertionFailure() << where.str() << "player " << slot.player_id << " never joined";
        // seated gathers ids from earlier rows, so a repeat shows one player in two slots.
        if (std::count(seated.begin(), seated.end(), slot.player_id))
            return ::testing::AssertionFailure() << where.str() << "player " << slot.player_id << " seated twice";
        seated.push_back(slot.player_id);
        // A player's row is the three free items plus the name at index 3, and it shows the name.
        if (row.item_count() != 4 || row.first_visible() != 3 || row.item(3) != record->pilot_name)
            return ::testing::AssertionFailure() << where.str() << "the row does not show " << record->pilot_name;
    }
    // The OPEN rows counted here must equal the lobby's own count.
    if (open != lobby.open_slot_count())
        return ::testing::AssertionFailure() << open << " OPEN slots, open_slot_count " << lobby.open_slot_count();
    return ::testing::AssertionSuccess();
}

// Runs the host set-up once per seed.
class RandomStreamTest : public HostLobbyTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomStreamTest, KeepsTheSlotsAndTheSessionInStep)
{
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // pick(n) gives 0 to n-1 by modulo, and mt19937 output is fixed for a seed, so each seed
    // replays the same stream.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };

    enter_host();
    // One real player sees what the host sends; the others are greeted
    // records made as the server's receive thread makes them, and messages
    // handed to the server as if they had come over the wire.
    LobbyPeer* watcher = nullptr;
    // Besides WATCH, the senders include the host's own id, 0 and 4242, ids with no joined player
    // behind them.
    std::vector<std::int32_t> senders{join("WATCH", &watcher), server().own_id(), 0, 4242};
    // Greeted records get ids from 100 upwards, each added to the senders.
    std::int32_t next_id = 100;
    // Names include an empty one, the server's chat prefix, the host's own name, 40 letters and a
    // duplicate of the greeted default.
    const std::vector<std::string> names{"BOLT", "CAT", "", "-SERVER", "ACE", std::string(40, 'Q'), "NEW PLAYER"};
    auto some_name = [&] { return names[std::size_t(pick(int(names.size())))]; };
    auto some_sender = [&] { return senders[std::size_t(pick(int(senders.size())))]; };
    // An id without a record yields NOBODY, so forged chat lines still get a name.
    auto name_of = [&](std::int32_t id) {
        const SessionPlayer* record = session().find_player(id);
        return record ? record->pilot_name : std::string("NOBODY");
    };

    // The stream must reach the states worth checking: players seated,
    // kicked and gone.
    int most_seated = 0;
    int kicks = 0;
    std::int32_t most_records = 0;
    // 400 steps; ASSERT_TRUE below stops the test at the first inconsistent state.
    for (int step_index = 0; step_index < 400; ++step_index) {
        SCOPED_TRACE("step " + std::to_string(step_index));
        // Kinds 0 to 12: 1-2 and 7-8 count double, and 10 and 11 fall to the default, time
        // passing.
        const int what = pick(13);
        try {
            switch (what) {
            case 12: {   // a greeted player asks to join
                // Only the first greeted record that is neither accepted nor gone asks.
                for (std::int32_t i = 0; i < session().size(); ++i) {
                    const SessionPlayer& record = session().player(i);
                    if (!record.accepted && !record.left_flag) {
                        // Three times in four the name follows the id, otherwise one from the
                        // hostile list.
                        MP_RequestJoin request(pick(4) ? "PILOT " + std::to_string(record.player_id) : some_name());
                        inject(record.player_id, request);
                        break;
                    }
                }
                break;
            }
            case 0: {   // a new greeted player, while the game has room
                // Records stop growing at nine, one more than the eight slots.
                if (session().size() < 9) {
                    SessionPlayer greeted;
                    greeted.pilot_name = "NEW PLAYER";
                    greeted.status_text = "...";
                    greeted.player_id = next_id;
                    session().add_player(greeted);
                    senders.push_back(next_id++);
                }
                break;
            }
            case 1:
            case 2: {   // a join request, from anyone
                MP_RequestJoin request(some_name());
                request.models = {"A", "B", "C", "D"};
                inject(some_sender(), request);
                break;
            }
            case 3: {   // a chat line, honest or forged
                const std::int32_t sender = some_sender();
                const std::string lines[] = {name_of(sender) + ": HI", "-" + name_of(sender) + " WAVES",
                                             "-SERVER: KICKED PLAYER ACE", "ACE: I QUIT", "",
                                             name_of(sender) + ": " + std::string(80, 'X')};
                // Half the lines go to everyone with 0, half to the host alone.
                inject(sender, MP_TextMessage(lines[pick(6)]), pick(2) ? 0 : kNSpHostOnly);
                break;
            }
            case 4: {   // an information request
                MP_RequestInfo request;
                // Worked: pick(5) - 1 gives -1 to 3, so -1 is a kind below zero.
                request.what = pick(5) - 1;
                inject(some_sender(), request);
                break;
            }
            case 5: {   // ready
                inject(some_sender(), MP_PlayerReady());
                break;
            }
            case 6: {   // a player leaves, as the server's receive thread marks it
                // max keeps pick's argument positive: with only the host record, pick(1) is 0,
                // index is 1, not below size 1, so nothing is marked.
                const std::int32_t index = 1 + pick(std::max(1, session().size() - 1));
                if (index < session().size())
                    session().player(index).left_flag = true;
                break;
            }
            case 7:
            case 8: {   // the host steps a slot row, kicks included
                // Stepping a seated player's row can kick that player, which the kick count below
                // looks for.
                step(lobby().slot_box(pick(MultiplayerCollectMenu::slot_count)), pick(2) ? 1 : -1);
                break;
            }
            case 9: {   // the host steps a set-up box
                GUIRollBox* boxes[] = {&lobby().track_box(), &lobby().laps_box(), &lobby().difficulty_box()};
                step(*boxes[pick(3)], pick(2) ? 1 : -1);
                break;
            }
            default: {   // time passes
                // 0, 1.5, 3 or 4.5 seconds, then an update.
                advance_headless_time(pick(4) * 1.5);
                lobby().update();
                break;
            }
            }
            // The server is polled after every step, so what the step handed it is handled before
            // the checks.
            server().poll();
        } catch (const std::exception& error) {
            // An exception fails the test with the step and kind that raised it.
            FAIL() << "step " << step_index << " (kind " << what << ") threw: " << error.what();
        }
        ASSERT_TRUE(lobby_consistent(lobby(), server())) << "after kind " << what;
        // Peers take in what was sent, so the watcher's connection keeps up with the host.
        pump_peers();
        int seated = 0;
        for (const LobbySlot& slot : lobby().slots())
            seated += slot.state == SlotState::PLAYER;
        most_seated = std::max(most_seated, seated);
        most_records = std::max(most_records, session().size());
        const std::vector<std::string> chat = chat_lines(lobby().chat_list());
        // A kick counts only when the newest chat line is a kick notice and the step was a slot
        // step, so the forged line from kind 3 is not counted.
        if (!chat.empty() && chat.back().rfind("-SERVER: KICKED PLAYER", 0) == 0 && (what == 7 || what == 8))
            ++kicks;
    }
    EXPECT_NE(watcher, nullptr);
    // Thresholds show that each seed reached seated players, a crowded session and at least one
    // kick.
    EXPECT_GE(most_seated, 3) << "the stream seated too few players to mean much";
    EXPECT_GE(most_records, 6);
    EXPECT_GE(kicks, 1) << "the stream kicked nobody";
}

// Four fixed seeds, each reproducible from the seed in the scoped trace.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomStreamTest, ::testing::Values(1u, 2u, 3u, 20261214u));

}  // namespace
}  // namespace test
