/*
 * The pilot selection screen. The constructor builds the widgets and writes the fixed stat names
 * once. enter refills the roster list from Context::_pilots, selects the current pilot and calls
 * show_info, which rewrites the value column beside the names. A press on a roster row changes
 * only Context::_current_pilot and the panel. The buttons pass control to other screens through
 * goto_menu, with the corner buttons tried first.
 */
#include "quellario/menus/selectpilotmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/erasepilotmenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/records/savefile.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

constexpr float list_text_size = 0.06f;
constexpr std::uint32_t select_pilot_list_rows = 10;
constexpr float list_top = -0.2f;
// The roster and both panel columns share one top edge and one text size, so a stat name and its
// value sit on the same line.
constexpr GUIPoint roster_place{-0.98f, list_top};
constexpr GUIPoint stat_name_place{-0.18f, list_top};
constexpr GUIPoint stat_value_place{0.98f, list_top};
constexpr float label_text_size = 0.09f;
constexpr float small_text_size = 0.05f;
constexpr float pilot_text_size = 0.075f;
constexpr float ok_text_size = 0.12f;

// Row i names the value that show_info adds as item i, so a new stat needs a name here and a value
// at the same position there.
constexpr std::array<const char*, 8> stat_names{{
    "TITLE",
    "CASH",
    "RACES",
    "WINS",
    "CRASHES",
    "AVG. WINS",
    "AVG. POS",
    "TOP SPEED",
}};

// Bits of PilotRecord::_flags: a championship class open.
constexpr std::uint8_t pro_open = 1u << 1;
constexpr std::uint8_t top_class_open = 1u << 2;

// Reads two class bits. Flags 0x02 give PRO, 0x06 give QUELLARIO, and 0x00 or 0x04 give ROOKIE.
const char* title_of(std::uint8_t flags)
{
    if (!(flags & pro_open))
        return "ROOKIE";  // the top class alone never makes a title
    return (flags & top_class_open) ? "QUELLARIO" : "PRO";
}

}  // namespace

SelectPilotMenu::SelectPilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "SELECT PILOT"),
      _roster_list(this, font, list_text_size, select_pilot_list_rows, roster_place, kAlignLeft),
      _stat_name_list(this, font, list_text_size, select_pilot_list_rows, stat_name_place, kAlignLeft),
      _stat_value_list(this, font, list_text_size, select_pilot_list_rows, stat_value_place, kAlignRight),
      _roster_label(this, font),
      _info_label(this, font)
{
    make_label(_roster_label, label_text_size, AnchorTable::ROSTER, "ROSTER");
    make_label(_info_label, label_text_size, AnchorTable::STATS, "INFO");
    make_corner_buttons(corner_buttons(), font, small_text_size);
    make_menu_button(_new_button, font, pilot_text_size, AnchorTable::NEW, "NEW");
    make_menu_button(_erase_button, font, pilot_text_size, AnchorTable::ERASE, "ERASE");
    make_menu_button(_ok_button, font, ok_text_size, AnchorTable::OK, "OK");

    _roster_list.set_alignment(kAlignLeft, kAlignTop);
    _stat_name_list.set_alignment(kAlignLeft, kAlignTop);
    _stat_value_list.set_alignment(kAlignRight, kAlignTop);
    _roster_label.set_alignment(kAlignLeft, kAlignBottom);
    _info_label.set_alignment(kAlignLeft, kAlignBottom);
    // The corner buttons were made by make_corner_buttons above; here they only get their
    // alignment, along with the three menu buttons.
    for (GUIPlainTextButton* button : {&_quit_button, &_highscore_button, &_shop_button, &_options_button,
                                       &_new_button, &_erase_button, &_ok_button})
        button->set_alignment(kAlignLeft, kAlignBottom);

    // The panel only shows: its rows can be neither focused nor pressed.
    _stat_name_list.set_selectable(false);
    _stat_value_list.set_selectable(false);
    for (const char* name : stat_names)
        _stat_name_list.add_item(name);

    add_widget(&_roster_list);
    add_widget(&_stat_name_list);
    add_widget(&_stat_value_list);
    add_widget(&_roster_label);
    add_widget(&_info_label);
    for (GUIPlainTextButton* button : {&_quit_button, &_shop_button, &_options_button, &_highscore_button,
                                       &_new_button, &_erase_button, &_ok_button})
        add_widget(button);
}

void SelectPilotMenu::enter()
{
    Context& context = Context::instance();
    if (context._pilots.empty()) {
        // Runs while the screen being left is still current, so this request
        // replaces the switch to this screen.
        goto_menu(*_interface, NewPilotMenu::id);
        return;
    }
    _interface->play_animation("PR");

    // Refilled on every entry, so the list follows the roster as it stands now; scrolling to the
    // top drops an earlier entry's position.
    _roster_list.clear();
    _roster_list.scroll_to(0);
    for (const PilotRecord& pilot : context._pilots)
        _roster_list.add_item(pilot._name);

    const std::int32_t current = context._current_pilot;
    // The stored index is kept only when checked_pilot_index returns it unchanged. Any other value
    // falls back to row 0, which exists because an empty roster has already returned above.
    if (current == checked_pilot_index(current, context._pilots.size())) {
        const std::uint32_t row = static_cast<std::uint32_t>(current);
        _roster_list.select(row);
        // Only a row beyond the visible ones scrolls. If visible_rows() is 10, pilot 12 scrolls
        // the list to row 12, while pilot 4 leaves it at the top.
        if (row >= _roster_list.visible_rows())
            _roster_list.scroll_to(row);
    } else {
        _roster_list.select(0);
        _roster_list.scroll_to(0);
        context._current_pilot = 0;
    }
    show_info();
}

void SelectPilotMenu::show_info()
{
    // Cleared before the pilot check, so with no pilot the column stays empty instead of showing
    // the previous pilot's values.
    _stat_value_list.clear();
    _stat_value_list.scroll_to(0);
    const PilotRecord* pilot = current_pilot();
    if (!pilot)
        return;

    _stat_value_list.add_item(title_of(pilot->_flags));
    _stat_value_list.add_item(std::to_string(pilot->_cash) + "$");
    _stat_value_list.add_item(std::to_string(pilot->_races));
    _stat_value_list.add_item(std::to_string(pilot->_wins));
    _stat_value_list.add_item(std::to_string(pilot->_crashes));
    // Widened: a win count from a damaged file must not overflow the
    // percentage; every count a real career reaches gives the 32-bit result.
    const std::int64_t win_rate = pilot->_races > 0 ? std::int64_t(pilot->_wins) * 100 / pilot->_races : 0;
    _stat_value_list.add_item(std::to_string(win_rate) + "%");
    // A truncated whole-number mean: a position sum of 11 over 4 placed races shows 2.
    const std::int32_t mean_position =
        pilot->_placed_races > 0 ? pilot->_position_sum / pilot->_placed_races : 0;
    _stat_value_list.add_item(std::to_string(mean_position));
    _stat_value_list.add_item(Context::instance().format_speed(pilot->_top_speed, true));
}

void SelectPilotMenu::on_list(GUIListBox* list, std::uint32_t index)
{
    if (list != &_roster_list)
        return;
    // The list's items are the roster as it was on entry; a row past the
    // roster (never shown) chooses nobody.
    Context& context = Context::instance();
    if (index >= context._pilots.size())
        return;
    // The pressed row becomes the selection, and the context's index changes at once; this method
    // writes nothing to the save file.
    _roster_list.select(index);
    context._current_pilot = static_cast<std::int32_t>(index);
    show_info();
}

void SelectPilotMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (press_corner_button(interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _new_button))
        goto_menu(interface, NewPilotMenu::id);
    else if (is_button(widget, _erase_button))
        goto_menu(interface, ErasePilotMenu::id);
    else if (is_button(widget, _ok_button))
        goto_menu(interface, MainMenu::id);
}

// Places the buttons and labels on their anchors before Menu::layout runs. The three lists are not
// placed here.
void SelectPilotMenu::layout()
{
    place_on_anchor(_ok_button, AnchorTable::OK);
    place_on_anchor(_new_button, AnchorTable::NEW);
    place_on_anchor(_erase_button, AnchorTable::ERASE);
    place_corner_buttons(corner_buttons());
    place_on_anchor(_roster_label, AnchorTable::ROSTER);
    place_on_anchor(_info_label, AnchorTable::STATS);
    Menu::layout();
}
