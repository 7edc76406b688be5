/*
 * Fills and positions the two side-by-side statistics lists, and makes and places the widgets that
 * race_results shares: verdict, cash line, OK button and those lists. fill empties both lists and,
 * only for a current pilot whose last race did not end in a crash, adds the fifteen row names and
 * the value texts. Each value sits one item below its name, and the values list is drawn one text
 * line higher, so the two meet on one line. Filling also reads and resets the high-score record
 * flags, so a second fill of the same result shows no highlights.
 */
#include "quellario/menus/racestatistics.h"

#include "quellario/context/context.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"
#include "quellario/records/highscores.h"
#include "quellario/records/pilotrecord.h"

#include <cstdio>
#include <string>

namespace race_statistics {
namespace {

// The names list, top to bottom; the values list gets the values on the row
// below each name.
constexpr std::array<const char*, name_rows> statistics_row_names{{
    "TRACK TIME:", "", "",
    "BEST LAP:",   "", "",
    "AVG SPEED:",  "", "",
    "TOP SPEED:",  "", "",
    "MACH:",       "", "",
}};

// Scrolling back to 0 makes the next fill show from its first row, not from wherever the list was
// left.
void statistics_empty_list(GUIListBox& list)
{
    list.clear();
    list.scroll_to(0);
}

// Shows a text on a row in place of its item; the item itself stays.
void show_on_row(GUIListBox& list, std::uint32_t row, const char* text)
{
    // A row with no item button, such as one past the end, is skipped without effect.
    if (GUIToggleTextButton* button = list.item_button(row))
        button->set_text(text);
}

void highlight(GUIListBox& list, std::uint32_t row, bool on)
{
    if (GUIToggleTextButton* button = list.item_button(row))
        button->set_checked(on);
}

std::string average_speed_text(const Context& context, const PilotRecord& pilot, float laps)
{
    const float lap_length = pilot._last_lap_length;
    const float race_time = pilot._last_race_time;
    // Also false for NaN: an unfinished or damaged result, or a race of no
    // known track, forms no speed.
    if (!(lap_length > 0.0f) || !(race_time > 0.0f))
        return std::string();
    // Example: 3 laps of length 1000 in a race time of 150 give 3 × 1000 / 150 = 20, which is
    // passed unformatted to format_speed.
    return context.format_speed(laps * lap_length / race_time, true);
}

std::string mach_text(float top_speed)
{
    char text[32];
    // %.3g keeps three significant digits, so a top speed of twice speed_of_sound shows as "2".
    std::snprintf(text, sizeof text, "%.3g", double(top_speed / speed_of_sound));
    return text;
}

// The rows of a finished race into two empty lists.
void fill_rows(GUIListBox& names, GUIListBox& values, const PilotRecord& pilot, HighScores& scores, float laps)
{
    const Context& context = Context::instance();
    // Slots not written here stay empty strings, so every value row except the one below each
    // named row stays blank.
    std::array<std::string, value_rows> value_texts;
    value_texts[track_time_row + 1] = context.format_time(pilot._last_race_time, ':', true);
    value_texts[best_lap_row + 1] = context.format_time(pilot._last_best_lap, ':', true);
    value_texts[average_speed_row + 1] = average_speed_text(context, pilot, laps);
    value_texts[top_speed_row + 1] = context.format_speed(pilot._last_top_speed, true);
    value_texts[mach_row + 1] = mach_text(pilot._last_top_speed);

    for (const char* name : statistics_row_names)
        names.add_item(name);
    for (const std::string& text : value_texts)
        values.add_item(text);

    // The flags are copied and then cleared on the shared HighScores, so the highlights belong to
    // this one result only.
    const bool new_record = scores._new_record;
    const std::int32_t record_mask = scores._record_mask;
    scores._new_record = false;
    scores._record_mask = 0;

    if (new_record) {
        show_on_row(names, mach_row, "HIGHSCORE!");
        highlight(names, mach_row, true);
        // The mach value sits one row lower and is blanked, so the HIGHSCORE! banner stands alone
        // on its line.
        show_on_row(values, mach_row + 1, "");
    }
    if (pilot._last_daredevil) {
        // Only the names side changes; the values list keeps its item for this row.
        show_on_row(names, daredevil_row, "DAREDEVIL");
        highlight(names, daredevil_row, true);
    }

    const bool time_entered = (record_mask & HighScores::entered_race_time) != 0;
    const bool lap_entered = (record_mask & HighScores::entered_best_lap) != 0;
    // A top-speed entry or an all-tracks entry lights both the average-speed row and the top-speed
    // row.
    const bool speed_entered =
        (record_mask & (HighScores::entered_top_speed | HighScores::entered_all_tracks)) != 0;
    highlight(names, track_time_row, time_entered);
    highlight(values, track_time_row + 1, time_entered);
    highlight(names, best_lap_row, lap_entered);
    highlight(values, best_lap_row + 1, lap_entered);
    for (std::uint32_t row : {average_speed_row, top_speed_row}) {
        highlight(names, row, speed_entered);
        highlight(values, row + 1, speed_entered);
    }
}

}  // namespace

GUIPoint names_position()
{
    return anchor_point(AnchorTable::STATS);
}

GUIPoint values_position()
{
    GUIPoint at = names_position();
    at.x += values_offset_x;
    at.y -= text_size;  // a value is one row below its name in the lists: this puts it on the name's line
    return at;
}

void empty_lists(GUIListBox& names, GUIListBox& values)
{
    statistics_empty_list(names);
    statistics_empty_list(values);
}

void fill(GUIListBox& names, GUIListBox& values, const PilotRecord* pilot, HighScores& scores, float laps)
{
    empty_lists(names, values);
    // A null pilot or a crashed last race leaves both lists empty.
    if (pilot && !pilot->_last_crashed)
        fill_rows(names, values, *pilot, scores, laps);
}

}  // namespace race_statistics

namespace race_results {
namespace {

// The verdict line, the cash line below it and the button.
constexpr float verdict_size = 0.075f;
constexpr float cash_size = 0.05f;

}  // namespace

void make_widgets(Menu& screen, const Widgets& widgets)
{
    make_label(widgets.verdict, verdict_size, AnchorTable::WINMSG, std::string());
    make_label(widgets.cash, cash_size, AnchorTable::WINCASH, std::string());
    make_menu_button(widgets.button, screen.font(), button_size, AnchorTable::OK, "OK");
    // Neither statistics list can be selected, so their rows never report to the screen.
    widgets.names.set_selectable(false);
    widgets.values.set_selectable(false);
    widgets.names.set_alignment(kAlignLeft, kAlignTop);
    widgets.values.set_alignment(kAlignRight, kAlignTop);

    widgets.verdict.set_alignment(kAlignLeft, kAlignBottom);
    widgets.cash.set_alignment(kAlignLeft, kAlignBottom);
    widgets.button.set_alignment(kAlignLeft, kAlignBottom);
    screen.add_widget(&widgets.values);
    screen.add_widget(&widgets.names);
    screen.add_widget(&widgets.cash);
    screen.add_widget(&widgets.button);
    screen.add_widget(&widgets.verdict);
}

void place_widgets(const Widgets& widgets)
{
    place_on_anchor(widgets.verdict, AnchorTable::WINMSG);
    place_on_anchor(widgets.cash, AnchorTable::WINCASH);
    place_on_anchor(widgets.button, AnchorTable::OK);
    // The lists are placed from the STATS anchor on each layout; the values list is shifted by
    // values_offset_x and moved up by one text line.
    widgets.names.set_position(race_statistics::names_position());
    widgets.values.set_position(race_statistics::values_position());
}

}  // namespace race_results
