// The lobby's exchange: seating joining players (and refusing them), kicks,
// the chat on both ends (with the host's check against forged lines), the
// start of the race on the host and on a client, the lobby rebuilt after a
// race, and the client's handlers taking only well-formed messages from the
// host.

#include "lobbyfixture.h"

#include "quellario/menus/gomenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace test {
namespace {

// The three entries every row that holds no player offers: a seated player's row has these
// followed by the pilot's name, and a kicked player's row falls back to exactly these three.
const std::vector<std::string> free_items{"OPEN", "CLOSED", "AI"};

// Turns a case description into a name that gtest accepts for a parameterised test, replacing each
// character that is not a letter or digit with an underscore, so "the first open slot" becomes
// "the_first_open_slot".
std::string case_name(const char* text)
{
    std::string name;
    for (const char* c = text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// An empty subclass that gives the host-side tests a fixture name of their own; each parameterised
// host suite below derives from it as well as from WithParamInterface.
class HostExchangeTest : public HostLobbyTest {};

// ---- seating ------------------------------------------------------------------

struct SeatCase {
    // Printed by PrintTo and turned into the test's name by case_name, so it must be unique among
    // seat_cases.
    const char* name;
    std::vector<std::uint32_t> rows;   // rows stepped to in slots 1, 2, ... before the join
    int seat;                          // the slot BOLT gets; -1 refused
};
// gtest calls this overload to print a parameter, so a failure report shows the case's name
// instead of a byte dump of the struct.
void PrintTo(const SeatCase& c, std::ostream* out) { *out << c.name; }

// A row of 1 makes a slot CLOSED and 2 makes it AI, as indexes into free_items; slot 0 is the
// host's. For example {2, 1, 2} turns slots 1 to 3 into AI, CLOSED and AI, so the first OPEN slot
// is 4. The last case fills all seven slots from 1 to 7, leaving no OPEN slot.
const SeatCase seat_cases[] = {
    {"the first open slot", {}, 1},
    {"past a closed slot", {1}, 2},
    {"never an AI slot", {2, 1, 2}, 4},
    {"the last slot", {1, 2, 1, 2, 1, 2}, 7},
    {"refused when every slot is taken", {1, 1, 2, 1, 2, 2, 1}, -1},
};

class SeatTest : public HostExchangeTest, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(SeatTest, AJoinSitsInTheFirstOpenSlotOrIsRefusedAndSentAway)
{
    const SeatCase& c = GetParam();
    enter_host();
    // Slot i + 1 because slot 0 always holds the host and has no row to step.
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        step_row_to(lobby().slot_box(int(i) + 1), c.rows[i]);
    // Snapshots taken before the join, so a refusal can be shown to change no slot and an
    // acceptance to change exactly one.
    const std::vector<SlotState> before = states();
    const std::int32_t open_before = lobby().open_slot_count();

    LobbyPeer* bolt = nullptr;
    const std::int32_t id = join("BOLT", &bolt);
    // Exactly one answer reaches the joiner whether it is seated or refused, and in both cases its
    // text is empty; only the number tells them apart.
    ASSERT_EQ(bolt->join_results.size(), 1u);
    EXPECT_EQ(bolt->join_result_texts.back(), "");
    // The record exists even for a refused player, so a refusal is seen on the record's left flag,
    // not on a missing record.
    const SessionPlayer* record = session().find_player(id);
    ASSERT_NE(record, nullptr);

    if (c.seat < 0) {
        // 0 is the refusal answer, 1 (checked below) the acceptance.
        EXPECT_EQ(bolt->join_results.back(), 0);
        EXPECT_TRUE(record->left_flag) << "a refused player is sent away";
        EXPECT_EQ(states(), before);
        EXPECT_EQ(lobby().open_slot_count(), 0);
        // A refused join must announce nothing, so no chat line mentions a join.
        for (const std::string& line : chat_lines(lobby().chat_list()))
            EXPECT_EQ(line.find("JOINED"), std::string::npos) << line;
        // The refused record survives until the lobby's next update removes it, and that removal
        // still leaves every slot as it was.
        lobby().update();
        EXPECT_EQ(session().find_player(id), nullptr) << "the record goes on the next update";
        EXPECT_EQ(states(), before);
        return;
    }
    EXPECT_EQ(bolt->join_results.back(), 1);
    EXPECT_TRUE(record->accepted);
    EXPECT_FALSE(record->left_flag);
    EXPECT_EQ(record->pilot_name, "BOLT");
    // The appearance fields are checked against the strings the fixture's join uses for this
    // pilot, such as "SKIN BOLT" for BOLT.
    EXPECT_EQ(record->pilot_skin, "SKIN BOLT");
    EXPECT_EQ(record->speeder_skin, "PAINT BOLT");
    EXPECT_EQ(record->models, (std::array<std::string, 4>{"M0 BOLT", "M1 BOLT", "M2 BOLT", "M3 BOLT"}));

    // Only the chosen slot changes, from OPEN to PLAYER; every other slot keeps the state it had
    // before.
    std::vector<SlotState> want = before;
    want[std::size_t(c.seat)] = SlotState::PLAYER;
    EXPECT_EQ(states(), want);
    EXPECT_EQ(lobby().slots()[std::size_t(c.seat)].player_id, id);
    // A seated row offers the three free entries followed by the pilot's name, and shows the name.
    EXPECT_EQ(items(lobby().slot_box(c.seat)), (std::vector<std::string>{"OPEN", "CLOSED", "AI", "BOLT"}));
    EXPECT_EQ(shown(lobby().slot_box(c.seat)), "BOLT");
    // An accepted join uses up exactly one OPEN slot.
    EXPECT_EQ(lobby().open_slot_count(), open_before - 1);

    mark(*bolt);
    ASSERT_FALSE(bolt->session_infos.empty());
    // The published session info names the joiner in the same slot the host seated it in.
    EXPECT_EQ(bolt->session_infos.back().slot_text[std::size_t(c.seat)], "BOLT");
    // The joiner's only chat text is the server's join notice, which the host's own chat list
    // shows as well.
    EXPECT_EQ(bolt->texts, std::vector<std::string>{"-SERVER: BOLT JOINED THE GAME"});
    EXPECT_EQ(chat_lines(lobby().chat_list()).back(), "-SERVER: BOLT JOINED THE GAME");
}

// Names each case by passing its description through case_name.
INSTANTIATE_TEST_SUITE_P(Seats, SeatTest, ::testing::ValuesIn(seat_cases),
                         [](const ::testing::TestParamInfo<SeatCase>& info) { return case_name(info.param.name); });

TEST_F(HostExchangeTest, ARepeatedJoinIsAcceptedWithoutASecondSeat)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    const std::int32_t id = join("BOLT", &bolt);
    // A second join request from an already seated player is answered with acceptance again, so
    // both answers below are 1.
    request_join(*bolt, "BOLT");
    ASSERT_EQ(bolt->join_results, (std::vector<std::int32_t>{1, 1}));
    int seats = 0;
    for (const LobbySlot& slot : lobby().slots())
        seats += slot.state == SlotState::PLAYER && slot.player_id == id;
    EXPECT_EQ(seats, 1);
    // Seven seats are open before any join; one join leaves six, and the repeat must not take a
    // seventh.
    EXPECT_EQ(lobby().open_slot_count(), 6);
    EXPECT_FALSE(session().find_player(id)->left_flag);

    // The host's own id asking to join changes nothing either.
    inject(server().own_id(), MP_RequestJoin("MALLORY"));
    EXPECT_EQ(lobby().open_slot_count(), 6);
    // Slot 0 still offers only the host's name, and the host's record keeps its pilot name.
    EXPECT_EQ(items(lobby().slot_box(0)), std::vector<std::string>{"ACE"});
    EXPECT_EQ(session().player(0).pilot_name, "ACE");
}

TEST_F(HostExchangeTest, AJoinWithoutAGreetedRecordIsRefusedQuietly)
{
    enter_host();
    const std::vector<SlotState> before = states();
    const std::size_t lines = lobby().chat_list().item_count();
    // Neither 4242 nor 0 has a record from a greeting, so the request must be dropped without
    // seating, chat or a new record.
    for (std::int32_t sender : {4242, 0}) {
        EXPECT_NO_THROW(inject(sender, MP_RequestJoin("EVE"))) << "sender " << sender;
        EXPECT_EQ(states(), before);
        EXPECT_EQ(lobby().open_slot_count(), 7);
        // Only the host's own record remains.
        EXPECT_EQ(session().size(), 1);
        EXPECT_EQ(lobby().chat_list().item_count(), lines) << "nobody joined";
    }
}

// A kick frees no place: the slot becomes CLOSED, whether the player was
// seated by a join or by the rebuild after a race; the record goes on the
// next update, which publishes at once.
struct KickCase {
    const char* name;
    // When true, the host leaves to the main menu and enters the lobby again, so BOLT's seat comes
    // from the rebuild rather than from the join.
    bool after_race;
};
void PrintTo(const KickCase& c, std::ostream* out) { *out << c.name; }

class KickTest : public HostExchangeTest, public ::testing::WithParamInterface<KickCase> {};

// BOLT sits in slot 1 and CAT in slot 2; CAT watches what the other players receive about the
// kick.
TEST_P(KickTest, SteppingAPlayersRowKicksItAndClosesTheSlot)
{
    enter_host();
    LobbyPeer* cat = nullptr;
    const std::int32_t bolt_id = join("BOLT");
    join("CAT", &cat);
    if (GetParam().after_race) {
        switch_to(main_menu_id);
        front().race_setup().mode = RaceSetup::network_host;
        switch_to(MultiplayerCollectMenu::id);
        // The rebuild puts BOLT back into slot 1 with the same four entries a join gives.
        ASSERT_EQ(items(lobby().slot_box(1)), (std::vector<std::string>{"OPEN", "CLOSED", "AI", "BOLT"}));
    }
    quiet_next_update();
    mark(*cat);
    const std::size_t texts_before = cat->texts.size();
    // A kick closes the slot instead of opening it, so the count of open slots must not change.
    const std::int32_t open_before = lobby().open_slot_count();

    step(lobby().slot_box(1), 1);   // from the name on to "OPEN": still a kick

    EXPECT_EQ(lobby().slots()[1].state, SlotState::CLOSED);
    EXPECT_EQ(items(lobby().slot_box(1)), free_items);
    EXPECT_EQ(shown(lobby().slot_box(1)), "CLOSED");
    EXPECT_EQ(lobby().open_slot_count(), open_before);
    EXPECT_EQ(chat_lines(lobby().chat_list()).back(), "-SERVER: KICKED PLAYER BOLT");
    // The kicked record is only flagged as leaving here; it is removed on the next update, checked
    // below.
    const SessionPlayer* bolt = session().find_player(bolt_id);
    ASSERT_NE(bolt, nullptr);
    EXPECT_TRUE(bolt->left_flag);

    mark(*cat);
    // CAT receives exactly one new text, the kick notice, and a session info showing slot 1 as
    // CLOSED.
    ASSERT_EQ(cat->texts.size(), texts_before + 1);
    EXPECT_EQ(cat->texts.back(), "-SERVER: KICKED PLAYER BOLT");
    ASSERT_FALSE(cat->session_infos.empty());
    EXPECT_EQ(cat->session_infos.back().slot_text[1], "CLOSED");

    // Counted before the update, so the update can be shown to publish one more session info at
    // once.
    const std::size_t infos = cat->session_infos.size();
    lobby().update();
    mark(*cat);
    EXPECT_EQ(session().find_player(bolt_id), nullptr);
    EXPECT_EQ(lobby().slots()[1].state, SlotState::CLOSED) << "the record's removal frees no slot";
    EXPECT_EQ(cat->session_infos.size(), infos + 1) << "the removal is published at once";
}

// The names are already valid gtest names, so they are used as they stand.
INSTANTIATE_TEST_SUITE_P(Kicks, KickTest,
                         ::testing::Values(KickCase{"seated_by_a_join", false}, KickCase{"rebuilt_after_a_race", true}),
                         [](const ::testing::TestParamInfo<KickCase>& info) { return std::string(info.param.name); });

TEST_F(HostExchangeTest, SteppingTheHostsOwnRowChangesNothing)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    join("BOLT", &bolt);
    mark(*bolt);
    const std::size_t texts = bolt->texts.size();
    // The host's row holds a single item, so a step in either direction leaves it on the host's
    // own name.
    step(lobby().slot_box(0), 1);
    step(lobby().slot_box(0), -1);
    EXPECT_EQ(lobby().slots()[0].state, SlotState::PLAYER);
    EXPECT_EQ(lobby().slots()[0].player_id, server().own_id());
    EXPECT_EQ(items(lobby().slot_box(0)), std::vector<std::string>{"ACE"});
    EXPECT_FALSE(session().player(0).left_flag);
    EXPECT_EQ(lobby().open_slot_count(), 6);
    mark(*bolt);
    // No text reached BOLT, so stepping the host's row sent no kick notice.
    EXPECT_EQ(bolt->texts.size(), texts) << "no kick notice";
}

TEST_F(HostExchangeTest, InformationRequestsAreAnsweredToTheAskerAlone)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    LobbyPeer* cat = nullptr;
    join("BOLT", &bolt);
    join("CAT", &cat);
    // The laps are changed so the answered set-up can be told apart from a default one.
    step(lobby().laps_box(), -1);   // 4 laps
    mark(*bolt);
    mark(*cat);
    const std::size_t bolt_infos = bolt->session_infos.size(), bolt_setups = bolt->setups.size();
    const std::size_t cat_infos = cat->session_infos.size(), cat_setups = cat->setups.size();

    // Of these values only 0 and 1 draw an answer that is counted here: one session info for the
    // single 0 and one set-up for each of the two 1s; 2, -1 and 7 add neither.
    for (std::int32_t what : {0, 1, 2, -1, 7, 1}) {
        MP_RequestInfo request;
        request.what = what;
        bolt->send_object(kNSpHostOnly, &request, nullptr);
    }
    // Waiting for the second set-up means every earlier answer on that connection has arrived too.
    ASSERT_TRUE(settle([&] { return bolt->setups.size() == bolt_setups + 2; }));
    mark(*bolt);
    mark(*cat);
    EXPECT_EQ(bolt->session_infos.size(), bolt_infos + 1);
    EXPECT_EQ(bolt->setups.size(), bolt_setups + 2);
    EXPECT_EQ(bolt->setups.back().laps, 4);
    EXPECT_EQ(bolt->setups.back().track, 0);
    EXPECT_EQ(bolt->setups.back().difficulty, 0);
    // CAT's counts stay unchanged, so each answer went to the asker alone.
    EXPECT_EQ(cat->session_infos.size(), cat_infos) << "an answer went to everyone";
    EXPECT_EQ(cat->setups.size(), cat_setups);
}

// ---- chat ---------------------------------------------------------------------

struct ChatCase {
    const char* name;
    const char* typed;
    bool with_send;           // SEND rather than Return
    // A null line means the host neither shows nor sends anything.
    const char* line;         // what goes out; null for nothing
};
void PrintTo(const ChatCase& c, std::ostream* out) { *out << c.name; }

// "/ME" is replaced by "-" followed by the host's name, with no space needed, so "/MEOW" becomes
// "-ACEOW". Any other text is prefixed with "ACE: ". An empty Return sends nothing, but an empty
// SEND still sends "ACE: ". The edit box turns lower-case letters into capitals, so "/me" works as
// well.
const ChatCase chat_cases[] = {
    {"me", "/ME WAVES", false, "-ACE WAVES"},
    {"me without a space", "/MEOW", false, "-ACEOW"},
    {"plain", "HELLO", false, "ACE: HELLO"},
    {"empty return sends nothing", "", false, nullptr},
    {"empty send sends the name", "", true, "ACE: "},
    {"send", "HELLO", true, "ACE: HELLO"},
    {"lower case becomes capitals", "/me waves", false, "-ACE WAVES"},
};

class HostChatTest : public HostExchangeTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(HostChatTest, TheHostsLineGoesToAllAndShowsAtOnce)
{
    const ChatCase& c = GetParam();
    enter_host();
    LobbyPeer* bolt = nullptr;
    join("BOLT", &bolt);
    mark(*bolt);
    const std::vector<std::string> shown_before = chat_lines(lobby().chat_list());
    const std::size_t texts_before = bolt->texts.size();

    GUIEditBox& edit = lobby().chat_edit();
    // Each character goes through the box's key handler, as typing would, so the capitals rule
    // applies.
    for (const char* ch = c.typed; *ch; ++ch)
        edit.key_typed(*ch);
    if (c.with_send)
        lobby().on_button(&lobby().send_button());
    else
        edit.key_typed('\r');

    // The host shows its own line at once, without waiting for it to come back from the network.
    std::vector<std::string> want = shown_before;
    if (c.line)
        want.push_back(c.line);
    EXPECT_EQ(chat_lines(lobby().chat_list()), want);
    // The input is only checked when a line went out; the empty-Return case gives no such
    // guarantee.
    if (c.line) {
        EXPECT_EQ(edit.text(), "") << "the input is emptied";
    }
    mark(*bolt);
    // Only the texts BOLT received after the snapshot count, which must be the host's line alone
    // or nothing.
    const std::vector<std::string> sent(bolt->texts.begin() + std::ptrdiff_t(texts_before), bolt->texts.end());
    EXPECT_EQ(sent, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Lines, HostChatTest, ::testing::ValuesIn(chat_cases),
                         [](const ::testing::TestParamInfo<ChatCase>& info) { return case_name(info.param.name); });

// What a player sends is relayed only when it speaks as that player.
TEST_F(HostExchangeTest, TheHostRelaysOnlyLinesInTheSendersOwnName)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    LobbyPeer* cat = nullptr;
    LobbyPeer* ca = nullptr;
    join("BOLT", &bolt);
    join("CAT", &cat);
    join("CA", &ca);
    LobbyPeer& stranger = add_peer();
    // A peer that was greeted but never joined has a connection and possibly a record, but no
    // seat.
    connect(stranger);   // greeted, never joined
    mark(*cat);
    const std::size_t shown_before = lobby().chat_list().item_count();
    const std::size_t cat_before = cat->texts.size();

    // "BOLT: " is 6 characters, so this line is 64 long and is relayed, while the 65-character
    // line after it in the table is refused.
    const std::string longest = "BOLT: " + std::string(58, 'X');
    struct Line {
        LobbyPeer* from;
        std::string text;
        bool relayed;
    };
    // A line is relayed only when it begins with the sender's own name followed by ": ", or with
    // "-" followed by that name. Another player's name, the server's, a longer name, a missing
    // space, an empty line or a sender without a seat all fail. For CA, "-CAOW" passes while "-CAT
    // WAVES" fails, because the latter also reads as the seated player CAT speaking.
    const Line lines[] = {
        {bolt, "BOLT: HI", true},
        {bolt, "-BOLT WAVES", true},
        {bolt, longest, true},
        {bolt, longest + "X", false},
        {bolt, "-SERVER: KICKED PLAYER CAT", false},
        {bolt, "CAT: I QUIT", false},
        {bolt, "ACE: GAME OVER", false},
        {bolt, "BOLTX: HI", false},
        {bolt, "BOLT:HI", false},
        {bolt, "", false},
        {&stranger, "NEW PLAYER: HI", false},
        {&stranger, "-SERVER: WELCOME", false},
        {cat, "CAT: ME TOO", true},
        // A name that begins another's cannot speak as that other pilot.
        {ca, "-CAT WAVES", false},
        {ca, "-CA WAVES", true},
        {ca, "-CAOW", true},
    };
    std::vector<std::string> want;
    for (const Line& line : lines) {
        MP_TextMessage message(line.text);
        // Every line goes to all players, so the host decides alone what CAT gets relayed.
        line.from->send_object(kNSpAllPlayers, &message, nullptr);
        if (line.relayed)
            want.push_back(line.text);
    }
    mark(*cat);
    // Waits for at least the expected number of texts; any extra text that arrives would still
    // show up in the comparison below.
    ASSERT_TRUE(settle([&] { return cat->texts.size() >= cat_before + want.size(); }));
    mark(*cat);
    const std::vector<std::string> relayed(cat->texts.begin() + std::ptrdiff_t(cat_before), cat->texts.end());
    EXPECT_EQ(relayed, want);
    const std::vector<std::string> all = chat_lines(lobby().chat_list());
    const std::vector<std::string> added(all.begin() + std::ptrdiff_t(shown_before), all.end());
    // The host's own chat list adds the same lines, in the same order, as those it relayed.
    EXPECT_EQ(added, want);

    // A sender with no record at all.
    EXPECT_NO_THROW(inject(4242, MP_TextMessage("BOLT: FORGED")));
    // A forged line from a sender with no record adds nothing to the list.
    EXPECT_EQ(lobby().chat_list().item_count(), all.size());
}

TEST_F(HostExchangeTest, TheChatKeepsItsLastHundredLinesWithTheNewestInView)
{
    enter_host();
    for (int i = 0; i < 150; ++i)
        lobby().add_chat_line("LINE " + std::to_string(i));
    GUIListBox& chat = lobby().chat_list();
    ASSERT_EQ(chat.item_count(), 100u);
    EXPECT_EQ(chat.item(0), "LINE 50");
    EXPECT_EQ(chat.item(99), "LINE 149");
    // 94 is 100 minus 6, so the view shows the last six lines, the newest at the bottom.
    EXPECT_EQ(chat.first_visible(), 94u);

    // Entering again starts afresh.
    switch_to(main_menu_id);
    front().race_setup().mode = RaceSetup::network_host;
    switch_to(MultiplayerCollectMenu::id);
    // On a fresh entry the list holds six blank lines, one for each visible row, and is scrolled
    // to the top.
    EXPECT_EQ(chat_lines(chat), std::vector<std::string>(6, " "));
    EXPECT_EQ(chat.first_visible(), 0u);
}

// ---- the start on the host ----------------------------------------------------

TEST_F(HostExchangeTest, OkStartsTheHostTheClientAndTwoOpponentsInGridOrder)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    // BOLT sits in slot 1; AI in slots 3 and 6 with slot 2 CLOSED gives the grid ACE, BOLT,
    // OPPONENT 1, OPPONENT 2, skipping the CLOSED and OPEN slots.
    step_row_to(lobby().slot_box(3), 2);   // AI slots wherever they are
    step_row_to(lobby().slot_box(6), 2);
    step_row_to(lobby().slot_box(2), 1);
    ready(*bolt, bolt_id);
    lobby().update();
    ASSERT_TRUE(lobby().ok_button().is_selectable());
    RaceSetup& setup = front().race_setup();
    // Deliberately wrong values, so the start can be shown to overwrite them.
    setup.grid_slot = 5;
    setup.opponents = 3;

    lobby().on_button(&lobby().ok_button());

    EXPECT_EQ(setup.grid_slot, 0);
    // Both the host's and BOLT's records keep ai index 0; the opponents are numbered 1 and 2 in
    // grid order, and every opponent's record carries the host's id.
    EXPECT_EQ(setup.opponents, 0) << "opponents travel as session records";
    ASSERT_EQ(session().size(), 4);
    const char* names[] = {"ACE", "BOLT", "OPPONENT 1", "OPPONENT 2"};
    const std::int32_t ids[] = {server().own_id(), bolt_id, server().own_id(), server().own_id()};
    for (std::int32_t i = 0; i < 4; ++i) {
        const SessionPlayer& r = session().player(i);
        EXPECT_EQ(r.pilot_name, names[i]) << i;
        EXPECT_EQ(r.grid_position, i) << i;
        EXPECT_EQ(r.player_id, ids[i]) << i;
        EXPECT_EQ(r.ai_index, i < 2 ? 0 : i - 1) << i;
        EXPECT_EQ(r.ai_flag, i >= 2) << i;
        if (r.ai_flag) {
            for (const std::string& model : r.models)
                EXPECT_FALSE(model.empty()) << "an opponent's speeder is drawn from the catalogue";
        }
    }
    // Starting the race clears BOLT's ready flag.
    EXPECT_FALSE(session().player(1).ready_flag) << "the race's own hand-shake starts afresh";

    ASSERT_TRUE(settle([&] { return !bolt->start_races.empty(); }));
    const MP_StartRace& start = bolt->start_races.back();
    // BOLT is sent everyone but itself, so there are 3 racers, and its own grid place 1 travels
    // separately; the racers' places are therefore 0, 2 and 3.
    EXPECT_EQ(start.count, 3);
    EXPECT_EQ(start.grid_position, 1);
    const char* racers[] = {"ACE", "OPPONENT 1", "OPPONENT 2"};
    for (int i = 0; i < 3; ++i) {
        const SessionPlayer& r = start.racers[std::size_t(i)];
        EXPECT_EQ(r.pilot_name, racers[i]) << i;
        EXPECT_EQ(r.grid_position, i == 0 ? 0 : i + 1) << i;
        EXPECT_EQ(r.ai_flag, i > 0) << i;
        EXPECT_EQ(r.ai_index, i) << i;
        EXPECT_EQ(r.player_id, server().own_id()) << i;
    }
    // The opponent's models sent to BOLT match those in the host's own session record.
    EXPECT_EQ(start.racers[1].models, session().player(2).models);

    // Running the front end now leaves for the race, with GoMenu as the current menu.
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_id(), GoMenu::id);
}

// A client's lobby may show an older set-up than the host's (it came back
// from the results first and its request found no lobby): the set-up the
// host starts goes to every racer just ahead of its start.
TEST_F(HostExchangeTest, OkSendsTheSetUpItStartsAheadOfTheStart)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    // All three boxes are moved off their defaults, so a set-up sent with the start can be told
    // apart from a default one.
    step(lobby().track_box(), 1);
    step(lobby().laps_box(), -2);
    step(lobby().difficulty_box(), -1);
    const RaceSetup& setup = front().race_setup();
    ready(*bolt, bolt_id);
    mark(*bolt);
    const std::size_t setups_before = bolt->setups.size();
    // Only messages logged after OK are examined, so earlier set-ups sent by the steps do not
    // count.
    const std::size_t log_before = bolt->log.size();

    lobby().on_button(&lobby().ok_button());
    ASSERT_TRUE(settle([&] { return !bolt->start_races.empty(); }));
    ASSERT_EQ(bolt->setups.size(), setups_before + 1);
    const MP_RaceSetupInfo& sent = bolt->setups.back();
    EXPECT_EQ(sent.track, setup.track);
    EXPECT_EQ(sent.laps, setup.laps);
    EXPECT_EQ(sent.difficulty, setup.difficulty);
    // In that order, on the one connection: the set-up, then the start.
    std::vector<std::uint32_t> order;
    // Every other class of message in the log is skipped; only the relative order of the set-up
    // and the start matters.
    for (std::size_t i = log_before; i < bolt->log.size(); ++i)
        if (bolt->log[i].class_id == MP_RaceSetupInfo::CLASS_ID || bolt->log[i].class_id == MP_StartRace::CLASS_ID)
            order.push_back(bolt->log[i].class_id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{MP_RaceSetupInfo::CLASS_ID, MP_StartRace::CLASS_ID}));
}

TEST_F(HostExchangeTest, TheHostAloneStartsWithItself)
{
    enter_host();
    // One update is needed before OK becomes selectable, even with no other player to wait for.
    lobby().update();
    ASSERT_TRUE(lobby().ok_button().is_selectable());
    lobby().on_button(&lobby().ok_button());
    ASSERT_EQ(session().size(), 1);
    EXPECT_EQ(session().player(0).pilot_name, "ACE");
    EXPECT_EQ(session().player(0).grid_position, 0);
    EXPECT_EQ(front().race_setup().grid_slot, 0);
    EXPECT_EQ(front().race_setup().opponents, 0);
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_id(), GoMenu::id);
}

// More seated humans than the grid holds (only a session filled behind the
// lobby's back gets there): nothing starts, and the lobby still answers.
TEST_F(HostExchangeTest, MoreHumansThanTheGridStartsNothingAndKeepsTheLobby)
{
    enter_host();
    // Eight records with ids 101 to 108 plus the host make nine humans, one more than the eight
    // grid places.
    for (std::int32_t id = 101; id <= 108; ++id) {
        SessionPlayer record;
        record.player_id = id;
        record.pilot_name = "P" + std::to_string(id);
        record.accepted = true;
        record.ready_flag = true;
        session().add_player(record);
    }
    // All nine are ready, so readiness cannot be the reason nothing starts.
    session().player(0).ready_flag = true;
    lobby().on_button(&lobby().ok_button());
    // No opponent records are added and none is removed, so the start did not begin.
    EXPECT_EQ(session().size(), 9);

    const std::size_t shown = lobby().chat_list().item_count();
    // The lobby keeps handling messages: a line in the sender's own name is still shown.
    inject(101, MP_TextMessage("P101: STILL HERE"));
    ASSERT_EQ(lobby().chat_list().item_count(), shown + 1);
    EXPECT_EQ(chat_lines(lobby().chat_list()).back(), "P101: STILL HERE");
}

TEST_F(HostExchangeTest, APlayerWhoLeftBeforeOkIsNotRaced)
{
    enter_host();
    LobbyPeer* cat = nullptr;
    const std::int32_t bolt_id = join("BOLT");
    const std::int32_t cat_id = join("CAT", &cat);
    // One AI slot, which is to become OPPONENT 1.
    step_row_to(lobby().slot_box(3), 2);
    ready(*peers[0], bolt_id);
    ready(*cat, cat_id);
    // Destroying the peer drops BOLT's connection; the wait below ends once the host has flagged
    // BOLT's record as leaving.
    peers[0].reset();   // BOLT goes before the host's next update
    ASSERT_TRUE(settle([&] {
        const SessionPlayer* bolt = session().find_player(bolt_id);
        return bolt && bolt->left_flag;
    }));

    lobby().on_button(&lobby().ok_button());
    ASSERT_TRUE(settle([&] { return !cat->start_races.empty(); }));
    const MP_StartRace& start = cat->start_races.back();
    // CAT is sent ACE and the opponent only. With BOLT gone, CAT moves up to grid place 1 and the
    // opponent to 2.
    ASSERT_EQ(start.count, 2);
    EXPECT_EQ(start.racers[0].pilot_name, "ACE");
    EXPECT_EQ(start.racers[1].pilot_name, "OPPONENT 1");
    EXPECT_EQ(start.grid_position, 1);
    EXPECT_EQ(start.racers[1].grid_position, 2);
    EXPECT_EQ(session().find_player(bolt_id), nullptr);
    // BOLT's record is removed at the start, leaving ACE, CAT and the opponent.
    EXPECT_EQ(session().size(), 3);
}

// Through the screen itself: clicks where the layout puts OK and the chat
// input, keys typed into it.
TEST_F(HostExchangeTest, ThroughTheScreenOkWaitsForEveryoneAndTheChatTakesTyping)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    // Frames run the lobby's updates so the OK button's state reflects that BOLT is not ready.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(lobby().ok_button().is_selectable());
    click("WF", "OK");
    ASSERT_TRUE(step_until_idle());
    // The click on the disabled OK must start nothing and leave both records in place.
    EXPECT_EQ(front().current_id(), MultiplayerCollectMenu::id) << "OK started a race before BOLT was ready";
    EXPECT_EQ(session().size(), 2);

    click("WF", "EDIT_BOX");
    // The chat is only typed into after a click has given it focus.
    ASSERT_EQ(front().gui().focus(), &lobby().chat_edit()) << "the click missed the chat input";
    type("hello");   // key symbols are lower case; the box enters capitals
    EXPECT_EQ(lobby().chat_edit().text(), "HELLO");
    key(SDLK_RETURN);
    EXPECT_EQ(chat_lines(lobby().chat_list()).back(), "ACE: HELLO");
    EXPECT_EQ(lobby().chat_edit().text(), "");

    ready(*bolt, bolt_id);
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(lobby().ok_button().is_selectable());
    click("WF", "OK");
    // With BOLT ready and the frames run, a click on OK starts the race, and BOLT receives exactly
    // one start.
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_id(), GoMenu::id);
    EXPECT_TRUE(settle([&] { return bolt->start_races.size() == 1; }));
}

// After a race the lobby is rebuilt from the humans still there: CLOSED and
// AI slots open again, the opponents and a player who left go, the clients must get ready again and the
// set-up is back to its defaults, unpublished.
TEST_F(HostExchangeTest, TheLobbyAfterARaceSeatsTheHumansAgainInSessionOrder)
{
    enter_host();
    LobbyPeer* bolt = nullptr;
    LobbyPeer* cat = nullptr;
    const std::int32_t bolt_id = join("BOLT", &bolt);
    // Slot 2 is CLOSED, so CAT is seated in slot 3 and DAN in slot 4; the rebuild must close that
    // gap.
    step_row_to(lobby().slot_box(2), 1);   // CAT sits in slot 3
    const std::int32_t cat_id = join("CAT", &cat);
    LobbyPeer* dan = nullptr;
    const std::int32_t dan_id = join("DAN", &dan);
    step_row_to(lobby().slot_box(5), 2);
    step_row_to(lobby().slot_box(6), 2);
    step(lobby().track_box(), 1);
    step(lobby().laps_box(), -2);
    step(lobby().difficulty_box(), -1);
    ready(*bolt, bolt_id);
    ready(*cat, cat_id);
    ready(*dan, dan_id);
    lobby().on_button(&lobby().ok_button());
    ASSERT_EQ(front().run(device()), FrontEnd::run_race);
    // ACE, BOLT, CAT and DAN plus one opponent for each of the AI slots 5 and 6.
    ASSERT_EQ(session().size(), 6);
    mark(*bolt);
    const std::size_t setups_before = bolt->setups.size();

    // DAN leaves while the results show.
    peers[2].reset();
    ASSERT_TRUE(settle([&] {
        const SessionPlayer* record = session().find_player(dan_id);
        return record && record->left_flag;
    }));

    // The race is over; the results screen leads back to the lobby.
    front().prepare_run();
    front().race_setup().mode = RaceSetup::network_host;
    switch_to(MultiplayerCollectMenu::id);

    // The two opponents and DAN, who had left, are dropped; the humans keep their session order.
    ASSERT_EQ(session().size(), 3);
    EXPECT_EQ(session().player(0).pilot_name, "ACE");
    EXPECT_EQ(session().player(1).pilot_name, "BOLT");
    EXPECT_EQ(session().player(2).pilot_name, "CAT");
    // The host stays ready, while both clients must press READY again.
    EXPECT_TRUE(session().player(0).ready_flag);
    EXPECT_FALSE(session().player(1).ready_flag);
    EXPECT_FALSE(session().player(2).ready_flag);

    EXPECT_EQ(items(lobby().slot_box(0)), std::vector<std::string>{"ACE"});
    EXPECT_EQ(items(lobby().slot_box(1)), (std::vector<std::string>{"OPEN", "CLOSED", "AI", "BOLT"}));
    EXPECT_EQ(shown(lobby().slot_box(1)), "BOLT");
    // CAT is now in slot 2, not slot 3: the seats follow session order and not the slots held
    // before the race.
    EXPECT_EQ(shown(lobby().slot_box(2)), "CAT");
    EXPECT_EQ(lobby().slots()[1].player_id, bolt_id);
    EXPECT_EQ(lobby().slots()[2].player_id, cat_id);
    for (int i = 3; i < MultiplayerCollectMenu::slot_count; ++i) {
        EXPECT_EQ(lobby().slots()[std::size_t(i)].state, SlotState::OPEN) << "slot " << i;
        EXPECT_EQ(shown(lobby().slot_box(i)), "OPEN") << "slot " << i;
    }
    // Eight slots minus the three humans leave 5 OPEN.
    EXPECT_EQ(lobby().open_slot_count(), 5);
    const RaceSetup& setup = front().race_setup();
    // Track 0, 3 laps and difficulty 0 are the defaults the rebuild returns to, whatever was
    // chosen before the race.
    EXPECT_EQ(setup.track, 0);
    EXPECT_EQ(setup.laps, 3);
    EXPECT_EQ(setup.difficulty, 0);
    EXPECT_FALSE(lobby().ok_button().is_checked());

    mark(*bolt);
    // No set-up is sent on this entry, so BOLT's count stays as it was.
    EXPECT_EQ(bolt->setups.size(), setups_before) << "the host's entry does not publish its set-up";
}

// ---- the client ---------------------------------------------------------------

class ClientExchangeTest : public ClientLobbyTest {};

TEST_F(ClientExchangeTest, EnteringAsksForTheSlotsThenTheSetUpAndShowsTheAnswers)
{
    enter_client();
    // On entry the client asks for the slots (0) and then for the set-up (1), in that order.
    EXPECT_EQ(host->info_requests, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(lobby().server(), nullptr);
    // A client has no server, its OK button reads READY, and its session starts empty.
    EXPECT_EQ(lobby().ok_button().text().text, "READY");
    EXPECT_EQ(client().session().size(), 0);

    MP_SessionInfo info;
    // The host's view of the slots. A ready value of 1 should mark that slot's row; the client
    // shows each text as a one-item row.
    const char* texts[] = {"BOLT", "ACE", "AI", "CLOSED", "OPEN", "OPEN", "OPEN", "OPEN"};
    const std::uint8_t ready[] = {1, 0, 1, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        info.slot_text[i] = texts[i];
        info.ready[i] = ready[i];
    }
    from_host(info);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(items(lobby().slot_box(i)), std::vector<std::string>{texts[i]}) << "slot " << i;
        EXPECT_EQ(marked(lobby().slot_box(i)), ready[i] == 1) << "slot " << i;
    }

    // A step on a one-item row is no kick and no state change.
    step(lobby().slot_box(1), 1);
    EXPECT_EQ(items(lobby().slot_box(1)), std::vector<std::string>{"ACE"});
}

// A set-up from the host: shown, copied into the client's own set-up,
// READY asked again. Out-of-range values are clamped or leave things be.
// A host's race set-up message.
MP_RaceSetupInfo setup_info(std::int32_t track, std::int32_t laps, std::int32_t difficulty)
{
    MP_RaceSetupInfo info;
    info.track = track;
    info.laps = laps;
    info.difficulty = difficulty;
    return info;
}

// Each case gives the host's three values and what the client should show and keep. When applied
// is false, the remaining fields are not read.
struct SetupInfoCase {
    const char* name;
    std::int32_t track, laps, difficulty;
    bool applied;                       // false: the message is ignored
    std::int32_t want_laps;
    const char* laps_text;
    // The difficulty box's items: a single name, or none when the difficulty is out of range.
    std::vector<std::string> difficulty_items;
    std::int32_t want_difficulty;       // the client's set-up after it
};
void PrintTo(const SetupInfoCase& c, std::ostream* out) { *out << c.name; }

// Laps are clamped to 1 to 10, so 0 and -3 give 1 and 11 gives 10, and one lap is written in the
// singular. A difficulty outside 0 to 2 leaves the box empty and keeps the earlier difficulty 1. A
// track outside the list drops the whole message.
const SetupInfoCase setup_info_cases[] = {
    {"ordinary", 1, 5, 1, true, 5, "5 LAPS", {"PRO"}, 1},
    {"one lap", 0, 1, 0, true, 1, "1 LAP", {"ROOKIE"}, 0},
    {"ten laps", 0, 10, 2, true, 10, "10 LAPS", {"QUELLARIO"}, 2},
    {"no laps are one", 0, 0, 0, true, 1, "1 LAP", {"ROOKIE"}, 0},
    {"eleven laps are ten", 0, 11, 0, true, 10, "10 LAPS", {"ROOKIE"}, 0},
    {"negative laps are one", 0, -3, 0, true, 1, "1 LAP", {"ROOKIE"}, 0},
    {"difficulty 3 leaves the list empty", 1, 4, 3, true, 4, "4 LAPS", {}, 1},
    {"difficulty -1 leaves the list empty", 1, 4, -1, true, 4, "4 LAPS", {}, 1},
    {"track past the list", 999, 6, 0, false, 0, nullptr, {}, 0},
    {"negative track", -1, 6, 0, false, 0, nullptr, {}, 0},
};

class SetupInfoTest : public ClientExchangeTest, public ::testing::WithParamInterface<SetupInfoCase> {};

TEST_P(SetupInfoTest, ASetUpFromTheHostIsShownAndCopied)
{
    const SetupInfoCase& c = GetParam();
    enter_client();
    // A first set-up to start from: track 1, 2 laps, PRO.
    from_host(setup_info(1, 2, 1));
    // READY is pressed first, so an applied set-up can be seen to clear it.
    lobby().on_button(&lobby().ok_button());
    ASSERT_TRUE(lobby().own_ready());

    from_host(setup_info(c.track, c.laps, c.difficulty));

    const RaceSetup& setup = front().race_setup();
    if (!c.applied) {
        EXPECT_EQ(setup.track, 1);
        EXPECT_EQ(setup.laps, 2);
        EXPECT_EQ(setup.difficulty, 1);
        // An ignored message leaves the boxes showing the first set-up; the track's name is looked
        // up in the fixture's list of track names.
        EXPECT_EQ(items(lobby().track_box()), std::vector<std::string>{context()._track_names.at(1)});
        EXPECT_EQ(items(lobby().laps_box()), std::vector<std::string>{"2 LAPS"});
        EXPECT_EQ(items(lobby().difficulty_box()), std::vector<std::string>{"PRO"});
        EXPECT_TRUE(lobby().own_ready()) << "an ignored message changes nothing";
        return;
    }
    EXPECT_EQ(setup.track, c.track);
    EXPECT_EQ(setup.laps, c.want_laps);
    EXPECT_EQ(setup.difficulty, c.want_difficulty);
    EXPECT_EQ(items(lobby().track_box()), std::vector<std::string>{context()._track_names.at(std::size_t(c.track))});
    EXPECT_EQ(items(lobby().laps_box()), std::vector<std::string>{c.laps_text});
    EXPECT_EQ(items(lobby().difficulty_box()), c.difficulty_items);
    // An applied set-up asks for READY again.
    EXPECT_FALSE(lobby().own_ready());

    // Steps on the client's one-item boxes write nothing into its set-up.
    step(lobby().track_box(), 1);
    step(lobby().laps_box(), 1);
    step(lobby().difficulty_box(), -1);
    EXPECT_EQ(setup.track, c.track);
    EXPECT_EQ(setup.laps, c.want_laps);
    EXPECT_EQ(setup.difficulty, c.want_difficulty);
}

INSTANTIATE_TEST_SUITE_P(SetUps, SetupInfoTest, ::testing::ValuesIn(setup_info_cases),
                         [](const ::testing::TestParamInfo<SetupInfoCase>& info) {
                             return case_name(info.param.name);
                         });

// Only the host (-1) speaks to a client's lobby.
TEST_F(ClientExchangeTest, MessagesFromAnyoneButTheHostAreIgnored)
{
    enter_client();
    from_host(setup_info(1, 4, 1));
    lobby().on_button(&lobby().ok_button());
    const std::vector<std::string> chat = chat_lines(lobby().chat_list());

    MP_SessionInfo info;
    info.slot_text[0] = "MALLORY";
    const MP_RaceSetupInfo other = setup_info(0, 9, 2);
    MP_StartRace start;
    start.clear_racers();
    start.grid_position = 1;
    // 5 is another player, 0 has no meaning as a sender, and client_id is the client itself; none
    // of them is the host, so every message from them must be dropped.
    for (std::int32_t sender : {5, 0, client_id}) {
        inject(sender, info);
        inject(sender, other);
        inject(sender, MP_TextMessage("-SERVER: YOU ARE KICKED"));
        inject(sender, start);
    }
    // The slot text, laps, ready state and chat are all unchanged.
    EXPECT_NE(shown(lobby().slot_box(0)), "MALLORY");
    EXPECT_EQ(front().race_setup().laps, 4);
    EXPECT_TRUE(lobby().own_ready());
    EXPECT_EQ(chat_lines(lobby().chat_list()), chat);
    for (int i = 0; i < 10; ++i)
        frame();
    // The start from a non-host sender must not lead to the race, even after frames have run.
    EXPECT_EQ(front().current_id(), MultiplayerCollectMenu::id) << "a start from a player";
}

TEST_F(ClientExchangeTest, TheClientsOwnLineShowsOnlyWhenTheHostRelaysIt)
{
    enter_client();
    const std::vector<std::string> before = chat_lines(lobby().chat_list());
    for (char ch : std::string("HELLO"))
        lobby().chat_edit().key_typed(ch);
    lobby().chat_edit().key_typed('\r');
    // The client sends its line to the host, which sees it with the client's id as sender.
    ASSERT_TRUE(settle([&] { return host->texts.size() == 1; }));
    EXPECT_EQ(host->texts[0], "ACE: HELLO");
    EXPECT_EQ(host->log.back().sender, client_id);
    // The client does not show its own line until the host relays it back.
    EXPECT_EQ(chat_lines(lobby().chat_list()), before) << "shown before the relay";

    // The relay shows the line exactly once.
    from_host(MP_TextMessage("ACE: HELLO"));
    std::vector<std::string> want = before;
    want.push_back("ACE: HELLO");
    EXPECT_EQ(chat_lines(lobby().chat_list()), want);

    // Empty Return sends nothing, empty SEND the name alone.
    lobby().chat_edit().key_typed('\r');
    lobby().on_button(&lobby().send_button());
    ASSERT_TRUE(settle([&] { return host->texts.size() == 2; }));
    EXPECT_EQ(host->texts[1], "ACE: ");
}

// Back in the lobby before the host left its results screen, a client's
// request for the set-up goes unanswered. The host's slots show that it is
// in its lobby again: the client asks once more (at most once a second),
// until a set-up comes, and then no more.
TEST_F(ClientExchangeTest, AnUnansweredRequestForTheSetUpIsRepeatedOnceTheHostsSlotsCome)
{
    enter_client();
    // What the host has heard, once a marker sent after it is in.
    std::int32_t marker = 0;
    const auto setup_requests = [&] {
        MP_TrackInfo last;
        last.track = ++marker;
        client().send_object(kNSpHostOnly, &last);
        EXPECT_TRUE(settle([&] { return !host->markers.empty() && host->markers.back() == marker; }));
        // Counts only the set-up requests, leaving out the slot requests.
        return std::count(host->info_requests.begin(), host->info_requests.end(), MP_RequestInfo::RACE_SETUP);
    };
    const auto time_passes = [&](double seconds) {
        for (double t = 0.0; t < seconds; t += frame_seconds)
            frame();
    };
    // The one request made on entry.
    ASSERT_EQ(setup_requests(), 1);
    const MP_SessionInfo slots;
    // Waits a little longer than the minimum interval, so the next slot message may trigger a
    // repeat.
    time_passes(1.2 * MultiplayerCollectMenu::setup_request_interval);
    from_host(slots);
    // Slots arriving after the interval, with no set-up yet received, draw a second request.
    EXPECT_EQ(setup_requests(), 2) << "not asked again";
    from_host(slots);
    // Slots arriving again within the interval draw no further request.
    EXPECT_EQ(setup_requests(), 2) << "asked again at once";

    time_passes(1.2 * MultiplayerCollectMenu::setup_request_interval);
    // Once a set-up has been applied, later slot messages draw no more requests, even after the
    // interval has passed.
    from_host(setup_info(2, 1, 1));
    EXPECT_EQ(front().race_setup().track, 2);
    EXPECT_EQ(front().race_setup().laps, 1);
    from_host(slots);
    EXPECT_EQ(setup_requests(), 2) << "asked again after the answer";
}

TEST_F(ClientExchangeTest, ReadySendsPlayerReadyToTheHost)
{
    enter_client();
    // READY is checked, can no longer be selected, and sends exactly one message to the host,
    // logged with the client's id as sender.
    lobby().on_button(&lobby().ok_button());
    EXPECT_TRUE(lobby().own_ready());
    EXPECT_TRUE(lobby().ok_button().is_checked());
    EXPECT_FALSE(lobby().ok_button().is_selectable());
    ASSERT_TRUE(settle([&] { return host->count(MP_PlayerReady::CLASS_ID) == 1; }));
    EXPECT_EQ(host->log.back().sender, client_id);
}

TEST_F(ClientExchangeTest, ReadyThroughTheScreenIsPressedOnce)
{
    enter_client();
    for (int i = 0; i < 10; ++i)
        frame();
    // The frames before the click let the lobby lay out and enable its buttons.
    click("WF", "OK");
    EXPECT_TRUE(lobby().own_ready());
    for (int i = 0; i < 10; ++i)
        frame();
    // The second click lands on a button that can no longer be selected, so it must send nothing
    // more.
    click("WF", "OK");   // no longer selectable
    ASSERT_TRUE(settle([&] { return host->count(MP_PlayerReady::CLASS_ID) >= 1; }));
    for (int i = 0; i < 10; ++i)
        frame();
    // Delivers anything still in flight, so a second ready message would be counted before the
    // check.
    pump_peers();
    EXPECT_EQ(host->count(MP_PlayerReady::CLASS_ID), 1u);
    EXPECT_TRUE(lobby().ok_button().is_checked());
}

// ---- the start on a client ----------------------------------------------------

struct Racer {
    const char* name;
    // The fields of one racer in a start message, checked one by one against the client's session
    // after the start.
    std::int32_t player_id, ai_index, grid;
    bool ai;
};

// One start message from the host: the recipient's grid place, the other racers, and whether the
// client should race.
struct StartCase {
    const char* name;
    std::int32_t grid;                 // the recipient's
    std::vector<Racer> racers;
    bool starts;
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

// Grid places run from 0 to 7. A start is ignored if the recipient's place is taken by a racer, if
// two racers share a place, or if any place falls outside that range. A start with no other racer
// is valid.
const StartCase start_cases[] = {
    {"host and two opponents", 1,
     {{"BOLT", -1, 0, 0, false}, {"OPPONENT 1", -1, 1, 2, true}, {"OPPONENT 2", -1, 2, 3, true}}, true},
    {"no other racer", 0, {}, true},
    {"the last grid place", 7, {{"BOLT", -1, 0, 0, false}}, true},
    {"the recipient's place taken", 1, {{"BOLT", -1, 0, 1, false}}, false},
    {"two racers on one place", 0, {{"BOLT", -1, 0, 1, false}, {"OPPONENT 1", -1, 1, 1, true}}, false},
    {"the recipient past the grid", 8, {{"BOLT", -1, 0, 0, false}}, false},
    {"the recipient before the grid", -1, {{"BOLT", -1, 0, 0, false}}, false},
    {"a racer past the grid", 0, {{"BOLT", -1, 0, 8, false}}, false},
    {"a racer before the grid", 0, {{"BOLT", -1, 0, -1, false}}, false},
};

class ClientStartTest : public ClientExchangeTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ClientStartTest, AStartFromTheHostBuildsTheRacersOrIsIgnored)
{
    const StartCase& c = GetParam();
    enter_client();
    RaceSetup& setup = front().race_setup();
    // Values that a start must overwrite, and that an ignored start must leave as they are.
    setup.grid_slot = 6;
    setup.opponents = 2;

    MP_StartRace start;
    // Clears the racer array first, so only the entries filled below count.
    start.clear_racers();
    start.grid_position = c.grid;
    start.count = std::int32_t(c.racers.size());
    for (std::size_t i = 0; i < c.racers.size(); ++i) {
        SessionPlayer& r = start.racers[i];
        r.pilot_name = c.racers[i].name;
        r.player_id = c.racers[i].player_id;
        r.ai_index = c.racers[i].ai_index;
        r.grid_position = c.racers[i].grid;
        r.ai_flag = c.racers[i].ai;
        r.pilot_skin = "SKIN";
        r.speeder_skin = "PAINT";
        r.models = {"M0", "M1", "M2", "M3"};
    }
    from_host(start);

    GameSession& racers = client().session();
    // An ignored start builds no session and changes no set-up, and the lobby stays current even
    // after frames have run.
    if (!c.starts) {
        EXPECT_EQ(racers.size(), 0);
        EXPECT_EQ(setup.grid_slot, 6);
        EXPECT_EQ(setup.opponents, 2);
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_EQ(front().current_id(), MultiplayerCollectMenu::id);
        return;
    }
    ASSERT_EQ(racers.size(), std::int32_t(c.racers.size()));
    for (std::int32_t i = 0; i < racers.size(); ++i) {
        const SessionPlayer& r = racers.player(i);
        const Racer& want = c.racers[std::size_t(i)];
        EXPECT_EQ(r.pilot_name, want.name) << i;
        EXPECT_EQ(r.player_id, want.player_id) << i;
        EXPECT_EQ(r.ai_index, want.ai_index) << i;
        EXPECT_EQ(r.grid_position, want.grid) << i;
        EXPECT_EQ(r.ai_flag, want.ai) << i;
        // Opponents arrive already ready while humans do not, so the ready flag should equal the
        // AI flag.
        EXPECT_EQ(r.ready_flag, want.ai) << i;
        EXPECT_EQ(r.pilot_skin, "SKIN") << i;
        EXPECT_EQ(r.models, (std::array<std::string, 4>{"M0", "M1", "M2", "M3"})) << i;
    }
    // The recipient takes its grid place from the message; opponent count is zeroed because
    // opponents travel as session records.
    EXPECT_EQ(setup.grid_slot, c.grid);
    EXPECT_EQ(setup.opponents, 0);
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_EQ(front().current_id(), GoMenu::id);
}

INSTANTIATE_TEST_SUITE_P(Starts, ClientStartTest, ::testing::ValuesIn(start_cases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return case_name(info.param.name); });

TEST_F(ClientExchangeTest, HostingAfterAVisitAsClientShowsOk)
{
    enter_client();
    // Back from the client lobby, then entering again as host, must give a host lobby and not the
    // client's one.
    lobby().on_button(&lobby().back_button());
    ASSERT_TRUE(step_until_idle());
    nettest::use_address("127.0.0.1", 0);   // the peer keeps its port: host on another
    front().race_setup().mode = RaceSetup::network_host;
    switch_to(MultiplayerCollectMenu::id);
    EXPECT_EQ(lobby().client(), nullptr);
    ASSERT_NE(lobby().server(), nullptr);
    EXPECT_EQ(lobby().ok_button().text().text, "OK");
    EXPECT_EQ(items(lobby().slot_box(0)), std::vector<std::string>{"ACE"});
    // The host's own row shows only its name, and all seven other seats are open.
    EXPECT_EQ(lobby().open_slot_count(), 7);
}

TEST_F(ClientExchangeTest, BackLeavesTheGameAndKeepsTheClient)
{
    enter_client();
    lobby().on_button(&lobby().back_button());
    // Back disconnects the client at once, before any frame runs, and leads to the address menu.
    EXPECT_TRUE(client().disconnected());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_id(), MultiplayerClientIPAddressMenu::id);
    // The client object still exists after leaving, even though it is disconnected.
    EXPECT_TRUE(MultiplayerClient::exists());
}

}  // namespace
}  // namespace test
