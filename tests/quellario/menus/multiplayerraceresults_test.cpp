// The results of a network race over the real front end: the table built
// from the host's session or from a client's session with its own last race
// ranked in, the texts of finished, crashed and unfinished racers, the
// winner's or the loser's music, a fresh table on every entry, the layout of
// the four columns, OK back to the lobby and the jingle on leaving. The
// session ends are real (the networking layer on 127.0.0.1, ephemeral
// ports); their sessions are filled directly.

#include "menufixture.h"

#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/menus/multiplayerraceresultsmenu.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/sessiontestsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace test {
namespace {

using Row = std::array<std::string, 4>;   // name, race time, best lap, top speed

// The id that every host-side record carries, the host's own record and its computer opponents'
// alike; the client racers in these tables use 2 and up.
constexpr std::int32_t host_id = -1;
// These three values are compared against queued_music(), and no_music is also what
// played_jingle() reports before the screen has been left.
constexpr std::int32_t win = MultiplayerRaceResultsMenu::win_music;
constexpr std::int32_t lose = MultiplayerRaceResultsMenu::lose_music;
constexpr std::int32_t none = MultiplayerRaceResultsMenu::no_music;

// Builds one session record; ai_flag is derived from ai_index, so index 0 marks a human racer. The
// defaults of 40 and 5000 appear in the rows as "00:40:00" and "180KPH".
SessionPlayer racer(const char* name, std::int32_t player_id, std::int32_t ai_index, float race_time,
                    float best_lap = 40.0f, float top_speed = 5000.0f)
{
    SessionPlayer record;
    record.pilot_name = name;
    record.player_id = player_id;
    record.ai_index = ai_index;
    record.ai_flag = ai_index != 0;
    record.race_time = race_time;
    record.best_lap = best_lap;
    record.top_speed = top_speed;
    return record;
}

// Runs each test over the real front end with a loopback networking layer; a test gets a hosting
// server or a bare client through the helpers below and fills its session by hand.
class MultiplayerResultsTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // If the base setup failed fatally, the loopback layer is not started and the test body
        // does not run.
        if (HasFatalFailure())
            return;
        _layer.start();
    }

    void TearDown() override
    {
        // Both session ends are destroyed first, while the layer started in SetUp is still
        // running, and the layer is stopped last, after the base teardown.
        server.reset();
        client.reset();
        MenuTest::TearDown();
        _layer.stop();
    }

    // A hosting server on an ephemeral loopback port; its session starts empty.
    GameSession& host_session()
    {
        // Assigning a new server destroys any earlier one, so a session reference taken from an
        // earlier call must not be used afterwards.
        server = std::make_unique<MultiplayerServer>();
        server->host();
        EXPECT_NE(server->bound_port(), 0);
        return server->session();
    }

    // A client that joined nothing: its session stands for the copy the
    // host's start message fills.
    GameSession& client_session()
    {
        // Nothing is joined, so this session holds only what fill() puts into it, and the client's
        // own row comes from the pilot's last-race fields.
        client = std::make_unique<MultiplayerClient>();
        return client->session();
    }

    static void fill(GameSession& session, const std::vector<SessionPlayer>& records)
    {
        // Clearing first means every case starts from exactly its own records, whatever the
        // previous case left behind.
        session.clear();
        for (const SessionPlayer& record : records)
            session.add_player(record);
    }

    void set_own_race(float race_time, bool crashed, float best_lap = 40.0f, float top_speed = 5000.0f)
    {
        // A client ranks these four fields in as its own row under the pilot's name; the crashed
        // flag is stored as 1 or 0.
        pilot()._last_race_time = race_time;
        pilot()._last_best_lap = best_lap;
        pilot()._last_top_speed = top_speed;
        pilot()._last_crashed = crashed ? 1 : 0;
    }

    MultiplayerRaceResultsMenu& results() { return screen<MultiplayerRaceResultsMenu>(); }

    // The table as its items, row by row; the four columns must agree in length.
    std::vector<Row> table()
    {
        MultiplayerRaceResultsMenu& menu = results();
        // The player column sets the row count, and each other column is checked against it so
        // that a missing cell fails here rather than shifting rows.
        const std::uint32_t n = menu.player_list().item_count();
        EXPECT_EQ(menu.track_time_list().item_count(), n);
        EXPECT_EQ(menu.lap_time_list().item_count(), n);
        EXPECT_EQ(menu.top_speed_list().item_count(), n);
        std::vector<Row> rows;
        // The loop is also bounded by the top-speed count, so a shorter last column, already
        // reported above, is never indexed past.
        for (std::uint32_t i = 0; i < n && i < menu.top_speed_list().item_count(); ++i)
            rows.push_back({menu.player_list().item(i), menu.track_time_list().item(i),
                            menu.lap_time_list().item(i), menu.top_speed_list().item(i)});
        return rows;
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (const Row& row : table())
            result.push_back(row[0]);
        return result;
    }

    bool results_animation_pending() const
    {
        // True only when an animation is pending and its name is "MR"; every entry of the screen
        // is expected to leave it queued.
        const InterfaceAnimation* pending = interface->pending_animation();
        return pending && pending->name() == "MR";
    }

    std::unique_ptr<MultiplayerServer> server;
    std::unique_ptr<MultiplayerClient> client;

private:
    sessiontest::LoopbackLayer _layer;
};

// ---- the texts of one row ------------------------------------------------------

struct RowCase {
    const char* what;
    float race_time;
    float best_lap;
    float top_speed;
    bool mph;
    Row row;
};

// Times are shown as minutes, seconds and hundredths, so 95.25 gives "01:35:25" and 6012.5 gives
// 100 minutes and 12.5 seconds, "100:12:50". The speed texts match 0.036 per unit: 8000 gives 288.
// A time of -2 reads CRASHED, while -1, zero, any other negative value and NaN read DID NOT
// FINISH, each with blank time cells.
const RowCase row_cases[] = {
    {"finished", 95.25f, 31.5f, 8000.0f, false, {"ACE", "01:35:25", "00:31:50", "288KPH"}},
    {"finished, miles", 95.25f, 31.5f, 8000.0f, true, {"ACE", "01:35:25", "00:31:50", "179MPH"}},
    {"minutes not capped", 6012.5f, 60.0f, 8000.0f, false, {"ACE", "100:12:50", "01:00:00", "288KPH"}},
    {"crashed", -2.0f, 31.5f, 8000.0f, false, {"ACE", " ", " ", "CRASHED"}},
    {"not finished", -1.0f, 31.5f, 8000.0f, false, {"ACE", " ", " ", "DID NOT FINISH"}},
    {"no time", 0.0f, 31.5f, 8000.0f, false, {"ACE", " ", " ", "DID NOT FINISH"}},
    {"below zero", -0.5f, 31.5f, 8000.0f, false, {"ACE", " ", " ", "DID NOT FINISH"}},
    {"not a number", std::numeric_limits<float>::quiet_NaN(), 31.5f, 8000.0f, false,
     {"ACE", " ", " ", "DID NOT FINISH"}},
};

// A single-record host session is used for every case, with the same screen entered again each
// time.
TEST_F(MultiplayerResultsTest, ARowShowsTheFiguresOrWhyThereAreNone)
{
    GameSession& session = host_session();
    MultiplayerRaceResultsMenu& menu = results();
    for (const RowCase& c : row_cases) {
        SCOPED_TRACE(c.what);
        // The unit option is read when the screen is entered, so setting it before enter()
        // switches the speed text between KPH and MPH.
        context()._options._use_mph = c.mph;
        fill(session, {racer("ACE", host_id, 0, c.race_time, c.best_lap, c.top_speed)});
        // Each entry rebuilds the table from the current session, so the table must hold only this
        // case's row.
        menu.enter();
        EXPECT_EQ(table(), std::vector<Row>{c.row});
        EXPECT_TRUE(results_animation_pending());
    }
}

// ---- the host: ranking and music ---------------------------------------------

struct HostCase {
    const char* what;
    std::vector<SessionPlayer> session;
    std::vector<std::string> names;
    std::int32_t music;
};

// The racers are given out of order, so the expected names prove that the screen sorts by time. In
// the computer-opponent case the winner carries the host's id and the music is still lose, so
// sharing the host's id does not count as the host's win.
const HostCase host_cases[] = {
    {"own record first",
     {racer("BOLT", 2, 0, 101.0f), racer("ACE", host_id, 0, 100.0f), racer("BOT1", host_id, 1, 102.0f)},
     {"ACE", "BOLT", "BOT1"},
     win},
    {"a client first",
     {racer("ACE", host_id, 0, 100.0f), racer("BOLT", 2, 0, 99.0f), racer("BOT1", host_id, 1, 102.0f)},
     {"BOLT", "ACE", "BOT1"},
     lose},
    {"a computer opponent first: it shares the host's id",
     {racer("ACE", host_id, 0, 100.0f), racer("BOLT", 2, 0, 101.0f), racer("BOT1", host_id, 1, 90.0f)},
     {"BOT1", "ACE", "BOLT"},
     lose},
    {"the host crashed, an unfinished client ahead of it by the tie rule",
     {racer("ACE", host_id, 0, -2.0f), racer("BOLT", 2, 0, -1.0f)},
     {"BOLT", "ACE"},
     lose},
    {"the host alone", {racer("ACE", host_id, 0, 100.0f)}, {"ACE"}, win},
    {"an empty session", {}, {}, none},
};

TEST_F(MultiplayerResultsTest, TheHostRanksItsSessionAndWinsOnlyWithItsOwnRecordFirst)
{
    GameSession& session = host_session();
    MultiplayerRaceResultsMenu& menu = results();
    for (const HostCase& c : host_cases) {
        SCOPED_TRACE(c.what);
        fill(session, c.session);
        menu.enter();
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(menu.queued_music(), c.music);
        EXPECT_EQ(session.size(), std::int32_t(c.session.size())) << "the session itself is left alone";
    }
}

// ---- a client: its own row ranked in -------------------------------------------

struct ClientCase {
    const char* what;
    std::vector<SessionPlayer> others;
    float own_time;
    bool own_crashed;
    std::vector<Row> rows;
    std::int32_t music;
};

const float leader_time = 100.0f;
// The smallest float greater than 100, so the client is behind the leader by one representable
// step only.
const float just_behind = std::nextafter(leader_time, 200.0f);

// ACE leads with 100 seconds, a 30-second lap and a top speed of 8000, and DUKE did not finish;
// each client case ranks BOLT in among these two.
const std::vector<SessionPlayer> two_others{racer("ACE", host_id, 0, leader_time, 30.0f, 8000.0f),
                                            racer("DUKE", 3, 0, -1.0f)};

// BOLT's lap and speed come from set_own_race below, 35 and 6000, which give "00:35:00" and
// "216KPH". Equal times place the client first and count as a win, while the next float up places
// it second and counts as a loss.
const ClientCase client_cases[] = {
    {"first",
     two_others,
     90.0f,
     false,
     {{"BOLT", "01:30:00", "00:35:00", "216KPH"},
      {"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     win},
    {"second",
     two_others,
     110.0f,
     false,
     {{"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"BOLT", "01:50:00", "00:35:00", "216KPH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     lose},
    {"equal to the bit",
     two_others,
     leader_time,
     false,
     {{"BOLT", "01:40:00", "00:35:00", "216KPH"},
      {"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     win},
    {"one step behind",
     two_others,
     just_behind,
     false,
     {{"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"BOLT", "01:40:00", "00:35:00", "216KPH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     lose},
    // The destroyed flag wins over the recorded time and figures.
    {"crashed with a time",
     two_others,
     80.0f,
     true,
     {{"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"BOLT", " ", " ", "CRASHED"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     lose},
    {"not finished", two_others, -1.0f, false,
     {{"ACE", "01:40:00", "00:30:00", "288KPH"},
      {"BOLT", " ", " ", "DID NOT FINISH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     lose},
    // Only unfinished racers can tie on time in other than the first place:
    // the leader got further, yet the equal time counts as the client's win.
    {"nobody finished, ranked second on an equal time",
     {[] {
          // Two laps put ACE ahead of the client's own unfinished row, which has no laps recorded.
          SessionPlayer further = racer("ACE", host_id, 0, -1.0f);
          further.laps = 2;
          return further;
      }(),
      racer("DUKE", 3, 0, -1.0f)},
     -1.0f,
     false,
     {{"ACE", " ", " ", "DID NOT FINISH"},
      {"BOLT", " ", " ", "DID NOT FINISH"},
      {"DUKE", " ", " ", "DID NOT FINISH"}},
     win},
    {"alone", {}, 90.0f, false, {{"BOLT", "01:30:00", "00:35:00", "216KPH"}}, win},
};

TEST_F(MultiplayerResultsTest, AClientRanksItsOwnLastRaceInAndWinsByTheLeadersTime)
{
    GameSession& session = client_session();
    // The client's own row is labelled with this name, which is why BOLT appears in the expected
    // rows.
    pilot()._name = "BOLT";
    MultiplayerRaceResultsMenu& menu = results();
    for (const ClientCase& c : client_cases) {
        SCOPED_TRACE(c.what);
        fill(session, c.others);
        set_own_race(c.own_time, c.own_crashed, 35.0f, 6000.0f);
        menu.enter();
        EXPECT_EQ(table(), c.rows);
        EXPECT_EQ(menu.queued_music(), c.music);
        EXPECT_EQ(session.size(), std::int32_t(c.others.size())) << "the own row is not added to the session";
    }
}

TEST_F(MultiplayerResultsTest, TheClientsTableWinsOverAServersWhenBothExist)
{
    // With both ends present the client's table is the one shown: HOSTED, whose 50 seconds would
    // have led the race, is absent, and BOLT's 120 seconds loses to ACE.
    fill(host_session(), {racer("HOSTED", host_id, 0, 50.0f)});
    fill(client_session(), {racer("ACE", host_id, 0, 100.0f)});
    pilot()._name = "BOLT";
    set_own_race(120.0f, false);
    MultiplayerRaceResultsMenu& menu = results();
    menu.enter();
    EXPECT_EQ(names(), (std::vector<std::string>{"ACE", "BOLT"}));
    EXPECT_EQ(menu.queued_music(), lose);
}

class MultiplayerResultsWithoutPilotTest : public MultiplayerResultsTest {
protected:
    void SetUp() override
    {
        // The flag is set before the base setup runs, so the fixture builds the context with no
        // pilot at all.
        with_pilot = false;
        MultiplayerResultsTest::SetUp();
    }
};

TEST_F(MultiplayerResultsWithoutPilotTest, AClientWithoutAPilotShowsTheOthersAndLoses)
{
    // With no pilot there is no own row, so only the session's records are listed and the music is
    // lose even though ACE did not finish.
    ASSERT_TRUE(context()._pilots.empty());
    fill(client_session(), {racer("ACE", host_id, 0, -1.0f)});
    MultiplayerRaceResultsMenu& menu = results();
    menu.enter();
    EXPECT_EQ(names(), std::vector<std::string>{"ACE"});
    EXPECT_EQ(menu.queued_music(), lose);
}

// ---- every entry starts afresh ---------------------------------------------------

TEST_F(MultiplayerResultsTest, EveryEntryShowsOnlyTheNewRaceAndNoEndShowsNothing)
{
    MultiplayerRaceResultsMenu& menu = results();
    {
        GameSession& session = host_session();
        fill(session, {racer("ACE", host_id, 0, 100.0f), racer("BOLT", 2, 0, 101.0f), racer("DUKE", 3, 0, 102.0f)});
        menu.enter();
        ASSERT_EQ(table().size(), 3u);

        // Scrolled and selected by hand: the next entry shows from the top, unselected.
        menu.player_list().scroll_to(2);
        menu.player_list().select(1);
        fill(session, {racer("BOLT", 2, 0, -2.0f), racer("ACE", host_id, 0, 99.0f)});
        menu.enter();
        EXPECT_EQ(table(), (std::vector<Row>{{"ACE", "01:39:00", "00:40:00", "180KPH"},
                                            {"BOLT", " ", " ", "CRASHED"}}));
        // All four columns are checked, because a stale scroll position or selection in any one of
        // them would misalign the rows.
        for (GUIListBox* list : {&menu.player_list(), &menu.track_time_list(), &menu.lap_time_list(),
                                 &menu.top_speed_list()}) {
            EXPECT_EQ(list->first_visible(), 0u);
            EXPECT_FALSE(list->is_selected(0));
            EXPECT_FALSE(list->is_selected(1));
        }
        // The visible button's text is checked as well as the item, so the shown row has been
        // refreshed too.
        EXPECT_EQ(menu.player_list().item_button(0)->text().text, "ACE");
    }

    // With no session end at all the table stays empty and nothing is queued.
    server.reset();
    // With the server gone and no client created, no session end exists; the entry still queues
    // the animation.
    ASSERT_FALSE(MultiplayerServer::exists());
    menu.enter();
    EXPECT_TRUE(table().empty());
    EXPECT_EQ(menu.queued_music(), none);
    EXPECT_TRUE(results_animation_pending());
}

TEST_F(MultiplayerResultsTest, EightRacersFillTheEightVisibleRowsOfEveryColumn)
{
    const std::vector<std::string> pilots{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};
    std::vector<SessionPlayer> records;
    // Racers P1 to P6 finish in 100 to 105 seconds, and P7 and P8 do not finish. P8 is the host's
    // record, and ids 2 to 8 go to the others.
    for (std::int32_t i = 0; i < 8; ++i)
        records.push_back(racer(pilots[std::size_t(i)].c_str(), i == 7 ? host_id : i + 2, 0,
                                i < 6 ? 100.0f + float(i) : -1.0f));
    // The last two did not finish; the host's record is the last of them.
    records[6].laps = 1;
    fill(host_session(), records);

    MultiplayerRaceResultsMenu& menu = results();
    menu.enter();
    EXPECT_EQ(names(), pilots);
    EXPECT_EQ(menu.queued_music(), lose);
    for (GUIListBox* list : {&menu.player_list(), &menu.track_time_list(), &menu.lap_time_list(),
                             &menu.top_speed_list()}) {
        // Every column has as many visible rows as the menu's constant, and each of the eight rows
        // has a button whose text matches its item.
        ASSERT_EQ(list->visible_rows(), MultiplayerRaceResultsMenu::visible_rows);
        ASSERT_EQ(list->item_count(), 8u);
        for (std::uint32_t row = 0; row < 8; ++row)
            EXPECT_EQ(list->item_button(row)->text().text, list->item(row)) << "row " << row;
        EXPECT_FALSE(list->is_selectable()) << "the table answers no pointer";
    }
    // The host's unfinished record ends up last in every column, which is why the music is lose.
    EXPECT_EQ(menu.top_speed_list().item(7), "DID NOT FINISH");
}

// ---- layout, OK and leaving ------------------------------------------------------

TEST_F(MultiplayerResultsTest, TheColumnsAndHeadersStandOnTheirAnchors)
{
    switch_to(MultiplayerRaceResultsMenu::id);
    MultiplayerRaceResultsMenu& menu = results();
    const GUIPoint roster = anchor_point(AnchorTable::ROSTER);
    const GUIPoint stats = anchor_point(AnchorTable::STATS);
    const GUIPoint back = anchor_point(AnchorTable::BACK);
    // The value is 0.0192, so the TRACK TIME header's right edge stands at stats.x - 0.8892 and
    // TOP SPEED's at stats.x - 0.0192.
    const float inset = 0.4f * 0.048f;

    struct Place {
        const char* what;
        GUIWidget& widget;
        GUIPoint at;
        int horizontal;
        int vertical;
    };
    // The list columns hang from their anchors, while the headers stand 0.055 above them, aligned
    // at the bottom. Names and PLAYER are left-aligned, and the figures and their headers are
    // right-aligned.
    const Place places[] = {
        {"names", menu.player_list(), roster, kAlignLeft, kAlignTop},
        {"track times", menu.track_time_list(), {stats.x - 0.87f, stats.y}, kAlignRight, kAlignTop},
        {"lap times", menu.lap_time_list(), {stats.x - 0.46f, stats.y}, kAlignRight, kAlignTop},
        {"top speeds", menu.top_speed_list(), stats, kAlignRight, kAlignTop},
        {"PLAYER", menu.player_label(), {roster.x, roster.y - 0.055f}, kAlignLeft, kAlignBottom},
        // the figures' headers end where the figures end, 0.4 rows left of their columns' places
        {"TRACK TIME", menu.track_time_label(), {stats.x + (-0.87f - inset), stats.y - 0.055f},
         kAlignRight, kAlignBottom},
        {"LAP TIME", menu.lap_time_label(), {stats.x + (-0.46f - inset), stats.y - 0.055f},
         kAlignRight, kAlignBottom},
        {"TOP SPEED", menu.top_speed_label(), {stats.x - inset, stats.y - 0.055f}, kAlignRight, kAlignBottom},
        {"OK", menu.ok_button(), back, kAlignLeft, kAlignBottom},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_FLOAT_EQ(p.widget.position().x, p.at.x);
        EXPECT_FLOAT_EQ(p.widget.position().y, p.at.y);
        EXPECT_EQ(p.widget.horizontal_alignment(), p.horizontal);
        EXPECT_EQ(p.widget.vertical_alignment(), p.vertical);
    }
    EXPECT_EQ(menu.title().text().text, "RACE RESULTS");
    EXPECT_EQ(menu.player_label().text().text, "PLAYER");
    EXPECT_EQ(menu.track_time_label().text().text, "TRACK TIME");
    EXPECT_EQ(menu.lap_time_label().text().text, "LAP TIME");
    EXPECT_EQ(menu.top_speed_label().text().text, "TOP SPEED");
    EXPECT_EQ(menu.ok_button().text().text, "OK");
}

TEST_F(MultiplayerResultsTest, OnlyOkAsksForTheLobby)
{
    fill(host_session(), {racer("ACE", host_id, 0, 100.0f)});
    switch_to(MultiplayerRaceResultsMenu::id);
    MultiplayerRaceResultsMenu& menu = results();
    // The host is alone and first, so entering through the switch queues the winner's music.
    ASSERT_EQ(menu.queued_music(), win);

    // A list, a label and a null widget are each passed to on_button, and none of them may change
    // the current screen.
    for (GUIWidget* other : {static_cast<GUIWidget*>(&menu.player_list()),
                             static_cast<GUIWidget*>(&menu.top_speed_label()), static_cast<GUIWidget*>(nullptr)}) {
        menu.on_button(other);
        EXPECT_EQ(front().current_id(), MultiplayerRaceResultsMenu::id);
    }

    // The switch is asked for at the press; the lobby's own entry is its tests' business.
    click_widget(menu.ok_button(), 0.075f);
    // The lobby records the results screen as the screen it returns to.
    EXPECT_EQ(front().current_id(), MultiplayerCollectMenu::id);
    EXPECT_EQ(screen<MultiplayerCollectMenu>().return_id(), MultiplayerRaceResultsMenu::id);
}

TEST_F(MultiplayerResultsTest, LeavingPlaysTheJingle)
{
    switch_to(MultiplayerRaceResultsMenu::id);
    MultiplayerRaceResultsMenu& menu = results();
    // Before leaving, no jingle has been played, and with no session end no music is queued
    // either.
    EXPECT_EQ(menu.played_jingle(), none);
    EXPECT_EQ(menu.queued_music(), none);
    switch_to(main_menu_id);
    // The jingle is played on the switch away, and the menu object remains readable after the
    // switch.
    EXPECT_EQ(menu.played_jingle(), MultiplayerRaceResultsMenu::leave_jingle);
}

}  // namespace
}  // namespace test
