/*
 * Shows the HighScores tables in three parallel display columns (name, track, value), chosen with
 * four roll boxes: mode, class, kind of table and track. Each entry and each box change go through
 * fill(), which clears the columns and the track box and rebuilds them from the current box
 * positions. Rows whose value is the text of an empty entry are left out. The all-time top speed
 * table spans all tracks and fills the track column. The per-track tables list the Context's track
 * names in the track box and keep the chosen track across refills. EXIT goes back.
 */
#include "quellario/menus/highscoresmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/setupboxitems.h"
#include "quellario/records/highscores.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr float button_text = 0.075f;
constexpr float box_text = 0.065f;
constexpr float header_text = 0.075f;
constexpr float list_text = 0.055f;
constexpr std::uint32_t list_rows = 10;

// Fixed places of the column headers and the columns.
constexpr GUIPoint name_header_at{-0.98f, -0.1f};
constexpr GUIPoint track_header_at{0.45f, -0.1f};
constexpr GUIPoint value_header_at{0.98f, -0.1f};
constexpr GUIPoint name_list_at{-0.98f, 0.0f};
constexpr GUIPoint track_list_at{0.45f, 0.0f};
constexpr GUIPoint value_list_at{0.98f, 0.0f};

// fill passes the box's index straight on as the mode, so this order fixes the mode numbers:
// SINGLERACE is 0 and CHAMPIONSHIP is 1.
constexpr std::array<const char*, 2> mode_items{{"SINGLERACE", "CHAMPIONSHIP"}};
constexpr std::uint32_t championship_item = 1;
using setup_items::class_items;
using setup_items::rookie_item;
using setup_items::top_class;
// fill compares this box's index with all_time_top_speed, and category_of switches on it, so the
// order here is read through those constants.
constexpr std::array<const char*, 4> table_items{{"ALL TIME TOP SPEED", "TOP SPEED", "TRACK RECORD", "LAP RECORD"}};

// What the tables hold in an empty entry, as the columns would show it.
constexpr const char* empty_kph = "0KPH";
constexpr const char* empty_mph = "0MPH";
constexpr const char* empty_time = "60:00:00";

struct ShortName {
    const char* full;
    const char* shown;
};
// Shortens full track names for the narrow track column. The match is exact, and any name not
// listed is shown unchanged, e.g. "GRAND CANYON" becomes "CANYON" and an unknown name passes
// through as it is.
constexpr std::array<ShortName, 7> short_names{{
    {"SKY TOWN", "SKY TOWN"},
    {"NOVOSIBIRSK SIBERIA", "SIBERIA"},
    {"ZENSOKU", "ZENSOKU"},
    {"THE BELIZE BRILLIANCE", "BELIZE"},
    {"THE HOUSTON SEWERS", "HOUSTON"},
    {"GRAND CANYON", "CANYON"},
    {"SHARP REEF", "SHARP REEF"},
}};

// Top alignment makes the headers hang down from y = -0.1, just above the lists, which start at
// 0.0.
void make_header(GUILabel& label, const char* text, GUIPoint at, int horizontal)
{
    label.set_text(text);
    label.set_size(header_text);
    label.set_position(at);
    label.set_alignment(horizontal, kAlignTop);
}

// Selecting and scrolling to the same index makes the visible item the chosen one, which is what
// fill reads through first_visible().
void fill_box(GUIRollBox& box, const char* const* items, std::size_t count, std::uint32_t shown)
{
    for (std::size_t i = 0; i < count; ++i)
        box.add_item(items[i]);
    box.select(shown);
    box.scroll_to(shown);
}

// The per-track table's category: top speed, race time or best lap.
int category_of(std::uint32_t table)
{
    // The default also catches the lap record and any index not listed.
    switch (table) {
    case HighScoresMenu::top_speed:
        return HighScores::top_speed;
    case HighScoresMenu::track_record:
        return HighScores::race_time;
    default:
        return HighScores::best_lap;
    }
}

}  // namespace

HighScoresMenu::HighScoresMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "HIGH SCORES"),
      _mode_box(this, font, box_text, anchor_point(AnchorTable::SETBUTTON), kAlignLeft),
      _track_box(this, font, box_text, anchor_point(AnchorTable::TRKBUTTON), kAlignLeft),
      _table_box(this, font, box_text, anchor_point(AnchorTable::SCOREBUTTON), kAlignLeft),
      _class_box(this, font, box_text, anchor_point(AnchorTable::DIFFBUTTON), kAlignLeft),
      _name_label(this, font),
      _track_label(this, font),
      _value_label(this, font),
      _name_list(this, font, list_text, list_rows, name_list_at, kAlignLeft),
      _track_list(this, font, list_text, list_rows, track_list_at, kAlignRight),
      _value_list(this, font, list_text, list_rows, value_list_at, kAlignRight)
{
    make_menu_button(_exit_button, font, button_text, AnchorTable::BACK, "EXIT");
    make_header(_name_label, "NAME", name_header_at, kAlignLeft);
    make_header(_track_label, "TRACK", track_header_at, kAlignRight);
    make_header(_value_label, "SPEED", value_header_at, kAlignRight);

    _exit_button.set_alignment(kAlignLeft, kAlignBottom);
    for (GUIRollBox* box : {&_mode_box, &_track_box, &_table_box, &_class_box})
        box->set_alignment(kAlignLeft, kAlignBottom);
    // Only the two-item mode box wraps around; the other boxes stop at their ends.
    _track_box.set_reversed(true);
    _track_box.set_wrap(false);
    _class_box.set_reversed(false);
    _class_box.set_wrap(false);
    _table_box.set_reversed(true);
    _table_box.set_wrap(false);
    _mode_box.set_reversed(true);
    _mode_box.set_wrap(true);

    _name_list.set_alignment(kAlignLeft, kAlignTop);
    _track_list.set_alignment(kAlignRight, kAlignTop);
    _value_list.set_alignment(kAlignRight, kAlignTop);
    // Display only: a row can be neither focused nor pressed.
    for (GUIListBox* list : {&_name_list, &_track_list, &_value_list})
        list->set_selectable(false);

    // The first entry shows the championship, the rookie class and the all-time top speed table.
    fill_box(_mode_box, mode_items.data(), mode_items.size(), championship_item);
    fill_box(_class_box, class_items.data(), class_items.size(), rookie_item);
    fill_box(_table_box, table_items.data(), table_items.size(), all_time_top_speed);

    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{
             &_name_list, &_track_list, &_value_list, &_name_label, &_track_label, &_value_label, &_mode_box,
             &_track_box, &_table_box, &_class_box, &_exit_button})
        add_widget(widget);
}

HighScoresMenu::~HighScoresMenu() = default;

std::string HighScoresMenu::short_track_name(const std::string& full_name)
{
    for (const ShortName& name : short_names)
        if (full_name == name.full)
            return name.shown;
    return full_name;
}

void HighScoresMenu::enter()
{
    fill();
    _interface->play_animation("HS");
}

void HighScoresMenu::fill()
{
    // Read before the track box is cleared, because the clear and scroll_to(0) reset it. After the
    // all-time table the box held only "ALL TRACKS", so this is 0 and the next per-track table
    // opens on the first track.
    const std::uint32_t previous_track = _track_box.first_visible();
    for (GUIListBox* list : {static_cast<GUIListBox*>(&_track_box), &_name_list, &_track_list, &_value_list}) {
        list->clear();
        list->scroll_to(0);
    }
    const int mode = int(_mode_box.first_visible());
    // Inverted: the box's first item is top_class and the next is top_class - 1.
    const int class_index = top_class - int(_class_box.first_visible());
    const std::uint32_t table = _table_box.first_visible();
    const HighScores& tables = HighScores::instance();
    std::vector<std::string> names;
    std::vector<std::string> tracks;
    std::vector<std::string> values;

    if (table == all_time_top_speed) {
        _track_box.add_item("ALL TRACKS");
        _track_box.scroll_to(0);
        _track_box.select(0);
        _track_label.set_text("TRACK");
        _value_label.set_text("SPEED");
        tables.highscore_all_tracks(mode, class_index, names, tracks, values);
        // Walks only as far as the shortest of the three returned vectors, so unequal lengths
        // cannot index past one of them.
        const std::size_t count = std::min({names.size(), tracks.size(), values.size()});
        for (std::size_t i = 0; i < count; ++i) {
            if (values[i] == empty_kph || values[i] == empty_mph)
                continue;
            _name_list.add_item(names[i]);
            _track_list.add_item(short_track_name(tracks[i]));
            _value_list.add_item(values[i]);
        }
        return;
    }

    const std::vector<std::string>& track_names = Context::instance()._track_names;
    for (const std::string& track : track_names)
        _track_box.add_item(track);
    // The track kept between per-track tables; the first when it names none.
    const std::uint32_t shown = previous_track < track_names.size() ? previous_track : 0;
    _track_box.scroll_to(shown);
    _track_box.select(shown);
    // In a per-track table the track is shown by the box, so the track column's header is blank
    // and its list stays empty.
    _track_label.set_text(std::string());

    const int category = category_of(table);
    // With no track names there is nothing to ask for, and the columns stay empty.
    if (!track_names.empty())
        tables.highscore(mode, class_index, track_names[shown], category, names, values);
    const std::size_t count = std::min(names.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Speed tables count as empty in either unit. The time tables use the 60:00:00 text for an
        // empty entry.
        const bool empty = category == HighScores::top_speed ? values[i] == empty_kph || values[i] == empty_mph
                                                             : values[i] == empty_time;
        if (empty)
            continue;
        _name_list.add_item(names[i]);
        _value_list.add_item(values[i]);
    }
    _value_label.set_text(category == HighScores::top_speed ? "SPEED" : "TIME");
}

void HighScoresMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _exit_button))
        _interface->go_back();
}

void HighScoresMenu::on_list(GUIListBox*, std::uint32_t)
{
    // Any box change refills every column from the boxes' new positions.
    fill();
}

void HighScoresMenu::layout()
{
    place_on_anchor(_exit_button, AnchorTable::BACK);
    place_on_anchor(_mode_box, AnchorTable::SETBUTTON);
    place_on_anchor(_track_box, AnchorTable::TRKBUTTON);
    place_on_anchor(_table_box, AnchorTable::SCOREBUTTON);
    place_on_anchor(_class_box, AnchorTable::DIFFBUTTON);
    Menu::layout();
}
