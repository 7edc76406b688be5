#pragma once
// MultiplayerRaceResultsMenu: the results after a network race, on the host
// and on every client. One table, a row per racer in ranking order, in four
// columns: pilot name, race time, best lap and top speed; a racer without a
// finish shows " ", " " and "CRASHED" (race time exactly -2) or "DID NOT
// FINISH" (any other time not above 0). OK leads back to the lobby.
//
// Every entry rebuilds the table from nothing out of the session of
// whichever end runs: the host ranks the server's session, which holds every
// racer; a client ranks its own copy, which lacks the client itself, with
// its own row added from the current pilot's last race. The winner's piece
// (3) or the loser's (4) is queued on entry: the host wins only when its own
// record (its own player id, AI index 0) comes first, since its computer
// opponents carry the same player id; a client wins when the leader's race
// time equals its own. With neither end running, or an empty host session,
// the table stays empty and no music is queued.
//
// The screen keeps no state of its own beyond the lists' items (and the last
// music requests, which tests read, since the music player is silent here).
// Reaches the session ends, the Context and the MusicPlayer through their
// singletons. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

#include <cstdint>
#include <vector>

struct SessionPlayer;

class MultiplayerRaceResultsMenu : public Menu {
public:
    static constexpr MenuId id = 0x61985CA570BA1F38;

    // What the music player is asked for.
    static constexpr std::int32_t win_music = 3;
    static constexpr std::int32_t lose_music = 4;
    static constexpr std::int32_t leave_jingle = 2;
    static constexpr std::int32_t no_music = -1;

    // The rows every column shows at once.
    static constexpr std::uint32_t visible_rows = 8;

    MultiplayerRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface);

    // OK asks for the lobby; any other widget is ignored.
    void on_button(GUIWidget* widget) override;
    // The names on "ROSTER", the three figure columns ending at STATS.x -
    // 0.87, STATS.x - 0.46 and STATS.x, their headers just above, OK on
    // "BACK".
    void layout() override;
    MenuId class_id() const override { return id; }
    // Plays "MR", rebuilds the table and queues the music.
    void enter() override;
    // Plays jingle 2.
    void leave() override;

    GUIPlainTextButton& ok_button() { return _ok_button; }
    GUILabel& player_label() { return _player_label; }
    GUILabel& track_time_label() { return _track_time_label; }
    GUILabel& lap_time_label() { return _lap_time_label; }
    GUILabel& top_speed_label() { return _top_speed_label; }
    GUIListBox& player_list() { return _player_list; }
    GUIListBox& track_time_list() { return _track_time_list; }
    GUIListBox& lap_time_list() { return _lap_time_list; }
    GUIListBox& top_speed_list() { return _top_speed_list; }

    // The piece the last enter queued (no_music: none), and the jingle the
    // last leave played (no_music before the first leave).
    std::int32_t queued_music() const { return _queued_music; }
    std::int32_t played_jingle() const { return _played_jingle; }

private:
    // The client's table: its session's ranking with its own row ranked in.
    // Answers the piece to queue.
    std::int32_t rank_as_client(std::vector<SessionPlayer>& ranked) const;
    // The host's table: the server's session ranked under its lock. Answers
    // the piece to queue, no_music for an empty session.
    std::int32_t rank_as_host(std::vector<SessionPlayer>& ranked) const;
    // Empties the four lists and shows them from the top.
    void empty_table();
    // Appends one row to each list.
    void add_row(const SessionPlayer& racer);

    GUIPlainTextButton _ok_button{this};
    GUILabel _player_label;
    GUILabel _track_time_label;
    GUILabel _lap_time_label;
    GUILabel _top_speed_label;
    GUIListBox _player_list;
    GUIListBox _track_time_list;
    GUIListBox _lap_time_list;
    GUIListBox _top_speed_list;

    std::int32_t _queued_music = no_music;
    std::int32_t _played_jingle = no_music;
};
