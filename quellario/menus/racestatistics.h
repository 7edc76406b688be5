#pragma once
// The race statistics table both race-result screens show below their
// verdict: a names list on the left ("TRACK TIME:", "BEST LAP:", "AVG
// SPEED:", "TOP SPEED:", "MACH:") and a values list to its right, each value
// one row below its name in the lists but, the values list standing one
// row higher, on its name's line on screen. "HIGHSCORE!" replaces "MACH:"
// on screen when the race entered the high-score tables, "DAREDEVIL" shows
// when its stunt awards paid more than 5000, and the rows of values that
// entered a table are highlighted. race_results holds the rest the two
// screens share: their other widgets, end pictures, music and podium
// verdicts.
//
// The screens own the two lists and fill them on entry; the table keeps
// nothing of its own. It reads the pilot's last race, and reads and clears
// what the tables recorded of the last submission, so that one submission is
// announced by one table only. Main thread only.

#include "quellario/gui/guiwidget.h"

#include <array>
#include <cstddef>
#include <cstdint>

class GUIListBox;
class GUIPlainTextButton;
class HighScores;
class Menu;
class PilotRecord;

namespace race_statistics {

constexpr float speed_of_sound = 33000.0f;  // cm/s, for the Mach number

// What the lists hold once filled, and the rows the table writes on.
constexpr std::uint32_t name_rows = 15;
constexpr std::uint32_t value_rows = 14;
constexpr std::uint32_t track_time_row = 0;    // names; the value is one row below
constexpr std::uint32_t best_lap_row = 3;
constexpr std::uint32_t average_speed_row = 6;
constexpr std::uint32_t top_speed_row = 9;
constexpr std::uint32_t mach_row = 12;
constexpr std::uint32_t daredevil_row = 14;

// The two lists: rows of this text size, the names list on the "STATS"
// anchor, its items left-aligned and its top-left corner there; the values
// list this much further right and one row higher, its items right-aligned
// and its top-right corner there, so that each value reads on its name's
// line. Neither answers the pointer.
constexpr float text_size = 0.045f;
constexpr float values_offset_x = 0.8f;
GUIPoint names_position();
GUIPoint values_position();

// Removes every item and its selected bit from both lists and shows them
// from the top, so that nothing of an earlier race stays on show.
void empty_lists(GUIListBox& names, GUIListBox& values);

// The table of the pilot's last race: both lists emptied (names first), then,
// unless there is no pilot or the race ended in a crash, filled, marked and
// highlighted. The average speed is laps times the pilot's last lap length
// over the race time; it stays empty when the lap length or the race time
// is not above 0. A filled table takes the tables' record indications and
// clears them.
void fill(GUIListBox& names, GUIListBox& values, const PilotRecord* pilot, HighScores& scores, float laps);

}  // namespace race_statistics

namespace race_results {

// The front end's race-end pictures (Interface::set_end_picture); the
// podium places 1 to 3 have picture_gold + place - 1.
enum EndPicture : int {
    picture_gold = 0,
    picture_loose = 3,
    picture_game_complete = 4,
    picture_daredevil = 5,
    picture_shame = 6,
    picture_crash = 7,
    picture_winner = 8,
};

// What the music player is asked for: the music queued for a won or a lost
// race, and the jingle on leaving the screen.
constexpr std::int32_t win_music = 3;
constexpr std::int32_t lose_music = 4;
constexpr std::int32_t leave_jingle = 2;

// The verdicts of places 1 to 3.
constexpr std::array<const char*, 3> podium_texts{
    {"YOU CAME IN FIRST PLACE!!", "YOU CAME IN SECOND PLACE!", "YOU CAME IN THIRD PLACE."}};

// A result screen's widgets: the verdict line, the cash line below it, its
// one button and the table's two lists. Names the screen's own members;
// owns nothing.
struct Widgets {
    GUILabel& verdict;
    GUILabel& cash;
    GUIPlainTextButton& button;
    GUIListBox& names;
    GUIListBox& values;
};

// Once, in the screen's constructor after its members exist: the verdict
// and cash lines empty on WINMSG and WINCASH, the button "OK" on OK, the
// lists answering no pointer, the texts hung above their anchors, and all
// added to the screen in drawing order: values, names, cash, button, verdict.
void make_widgets(Menu& screen, const Widgets& widgets);
// Every layout: each widget onto its anchor or position.
void place_widgets(const Widgets& widgets);

}  // namespace race_results
