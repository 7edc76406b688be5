/*
 * Shows the ranked results of the last network race as a four-column table and picks the music for
 * it. On entry the table is emptied, and the racers are ranked either from the client's session
 * plus the local pilot's last race, or from the host's server session. Win or lose music is
 * queued, and the table gets one row per racer. The four list boxes are filled in step, so row n
 * of every column belongs to the same racer. If neither a client nor a server exists, the table
 * stays empty and no music is queued. OK returns to the lobby, and leaving plays a jingle.
 */
#include "quellario/menus/multiplayerraceresultsmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/records/pilotrecord.h"

#include <mutex>

namespace {

// Headers and columns share this size, and figure_header_inset_x scales with it.
constexpr float table_text_size = 0.048f;

// The figure columns end this far left of the "STATS" anchor; the headers
// stand this far above their columns.
constexpr float track_time_offset_x = -0.87f;
constexpr float lap_time_offset_x = -0.46f;
constexpr float top_speed_offset_x = 0.0f;
constexpr float header_offset_y = -0.055f;
// A right-aligned list box keeps 0.4 rows right of its widest item for its
// arrows, so its items end that far left of its position; the figure
// columns' headers stand as far left again, to end where their figures end.
constexpr float figure_header_inset_x = 0.4f * table_text_size;

// The race time that marks a racer who crashed out.
constexpr float crashed_time = -2.0f;

GUIPoint offset(GUIPoint at, float dx, float dy)
{
    return GUIPoint{at.x + dx, at.y + dy};
}

void empty_list(GUIListBox& list)
{
    list.clear();
    // Scrolling back to 0 makes a new table start at its first row even after a longer one had
    // been scrolled down.
    list.scroll_to(0);
}

}  // namespace

MultiplayerRaceResultsMenu::MultiplayerRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "RACE RESULTS"),
      _player_label(this, font),
      _track_time_label(this, font),
      _lap_time_label(this, font),
      _top_speed_label(this, font),
      _player_list(this, font, table_text_size, visible_rows, anchor_point(AnchorTable::ROSTER), kAlignLeft),
      _track_time_list(this, font, table_text_size, visible_rows, anchor_point(AnchorTable::STATS), kAlignRight),
      _lap_time_list(this, font, table_text_size, visible_rows, anchor_point(AnchorTable::STATS), kAlignRight),
      _top_speed_list(this, font, table_text_size, visible_rows, anchor_point(AnchorTable::STATS), kAlignRight)
{
    make_menu_button(_ok_button, font, button_size, AnchorTable::BACK, "OK");
    _ok_button.set_alignment(kAlignLeft, kAlignBottom);

    make_label(_player_label, table_text_size, AnchorTable::ROSTER, "PLAYER");
    make_label(_track_time_label, table_text_size, AnchorTable::STATS, "TRACK TIME");
    make_label(_lap_time_label, table_text_size, AnchorTable::STATS, "LAP TIME");
    make_label(_top_speed_label, table_text_size, AnchorTable::STATS, "TOP SPEED");
    _player_label.set_alignment(kAlignLeft, kAlignBottom);
    for (GUILabel* header : {&_track_time_label, &_lap_time_label, &_top_speed_label})
        header->set_alignment(kAlignRight, kAlignBottom);

    _player_list.set_alignment(kAlignLeft, kAlignTop);
    // No column can be selected, so the table is display-only. Only the player column stays
    // left-aligned, so names start at ROSTER while figures end at their offsets.
    for (GUIListBox* column : {&_player_list, &_track_time_list, &_lap_time_list, &_top_speed_list}) {
        if (column != &_player_list)
            column->set_alignment(kAlignRight, kAlignTop);
        column->set_selectable(false);
    }

    add_widget(&_track_time_list);
    add_widget(&_lap_time_list);
    add_widget(&_top_speed_list);
    add_widget(&_track_time_label);
    add_widget(&_lap_time_label);
    add_widget(&_top_speed_label);
    add_widget(&_player_label);
    add_widget(&_player_list);
    add_widget(&_ok_button);
}

void MultiplayerRaceResultsMenu::enter()
{
    _interface->play_animation("MR");
    // The table is cleared before ranking, so rows from an earlier visit never mix with the new
    // ones.
    empty_table();

    std::vector<SessionPlayer> ranked;
    std::int32_t music = no_music;
    if (MultiplayerClient::exists())
        music = rank_as_client(ranked);
    else if (MultiplayerServer::exists())
        music = rank_as_host(ranked);

    // The choice is kept, no_music included, even when nothing is queued.
    _queued_music = music;
    if (music != no_music)
        MusicPlayer::instance().queue(music, 1.0f);

    for (const SessionPlayer& racer : ranked)
        add_row(racer);
}

std::int32_t MultiplayerRaceResultsMenu::rank_as_client(std::vector<SessionPlayer>& ranked) const
{
    // The client's copy of the session lacks the client itself: rank its own
    // last race in with the others.
    GameSession everyone;
    // The ranked players go into a local session, so the own record can be added without changing
    // the client's session.
    for (const SessionPlayer& racer : MultiplayerClient::instance().session().rank_players())
        everyone.add_player(racer);

    // Without a current pilot there is no own race to show, and no win.
    const PilotRecord* pilot = current_pilot();
    SessionPlayer own;
    if (pilot) {
        own.pilot_name = pilot->_name;
        if (pilot->_last_crashed) {
            // With a crash only the race time is set; best lap and top speed keep their defaults
            // and are not shown, since add_row prints CRASHED.
            own.race_time = crashed_time;
        } else {
            own.race_time = pilot->_last_race_time;
            own.best_lap = pilot->_last_best_lap;
            own.top_speed = pilot->_last_top_speed;
        }
        everyone.add_player(own);
    }

    // The output vector is replaced with the full ranking, own record included.
    ranked = everyone.rank_players();
    // An equal time counts as the win, wherever the ranking puts the client.
    const bool won = pilot && !ranked.empty() && ranked.front().race_time == own.race_time;
    return won ? win_music : lose_music;
}

std::int32_t MultiplayerRaceResultsMenu::rank_as_host(std::vector<SessionPlayer>& ranked) const
{
    MultiplayerServer& server = MultiplayerServer::instance();
    GameSession& session = server.session();
    {
        // The session's mutex is held only while ranking into the output vector; the win test
        // below reads that local vector without the lock.
        std::lock_guard<std::recursive_mutex> lock(session.mutex());
        ranked = session.rank_players();
    }
    // An empty session gives no_music, so enter() queues nothing and the table stays empty.
    if (ranked.empty())
        return no_music;
    // Computer opponents carry the host's player id too: only the host's own
    // record first is the host's win.
    const SessionPlayer& first = ranked.front();
    const bool won = first.player_id == server.own_id() && first.ai_index == 0;
    return won ? win_music : lose_music;
}

void MultiplayerRaceResultsMenu::empty_table()
{
    empty_list(_player_list);
    empty_list(_track_time_list);
    empty_list(_lap_time_list);
    empty_list(_top_speed_list);
}

void MultiplayerRaceResultsMenu::add_row(const SessionPlayer& racer)
{
    _player_list.add_item(racer.pilot_name);
    // Any time above zero prints three figures, e.g. a race time of 0.0 prints DID NOT FINISH and
    // -2.0 prints CRASHED. The blank items keep every column the same length, so the rows stay
    // lined up.
    if (racer.race_time > 0.0f) {
        const Context& context = Context::instance();
        _track_time_list.add_item(context.format_time(racer.race_time, ':', true));
        _lap_time_list.add_item(context.format_time(racer.best_lap, ':', true));
        _top_speed_list.add_item(context.format_speed(racer.top_speed, true));
    } else {
        _track_time_list.add_item(" ");
        _lap_time_list.add_item(" ");
        _top_speed_list.add_item(racer.race_time == crashed_time ? "CRASHED" : "DID NOT FINISH");
    }
}

void MultiplayerRaceResultsMenu::on_button(GUIWidget* widget)
{
    // Only OK reacts; presses on any other widget are ignored.
    if (is_button(widget, _ok_button))
        goto_menu(*_interface, MultiplayerCollectMenu::id);
}

void MultiplayerRaceResultsMenu::leave()
{
    // The jingle is recorded before it is played.
    _played_jingle = leave_jingle;
    MusicPlayer::instance().play_jingle(leave_jingle, 1.0f);
}

void MultiplayerRaceResultsMenu::layout()
{
    const GUIPoint roster = anchor_point(AnchorTable::ROSTER);
    const GUIPoint stats = anchor_point(AnchorTable::STATS);

    _player_list.set_position(roster);
    _track_time_list.set_position(offset(stats, track_time_offset_x, 0.0f));
    _lap_time_list.set_position(offset(stats, lap_time_offset_x, 0.0f));
    _top_speed_list.set_position(offset(stats, top_speed_offset_x, 0.0f));
    // The negative y offset puts the bottom-aligned headers just above their top-aligned columns.
    _player_label.set_position(offset(roster, 0.0f, header_offset_y));
    _track_time_label.set_position(offset(stats, track_time_offset_x - figure_header_inset_x, header_offset_y));
    _lap_time_label.set_position(offset(stats, lap_time_offset_x - figure_header_inset_x, header_offset_y));
    _top_speed_label.set_position(offset(stats, top_speed_offset_x - figure_header_inset_x, header_offset_y));
    place_on_anchor(_ok_button, AnchorTable::BACK);
    Menu::layout();
}
