#include "quellario/menus/erasepilotmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/selectpilotmenu.h"
#include "quellario/records/savefile.h"

#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr float message_text_size = 0.055f;
constexpr std::uint32_t message_rows = 4;
constexpr GUIPoint message_place{0.0f, 0.0f};

}  // namespace

ErasePilotMenu::ErasePilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "ERASE PILOT"),
      _message_list(this, font, message_text_size, message_rows, message_place, kAlignCentre)
{
    make_menu_button(_ok_button, font, text_size, AnchorTable::YES, "OK");
    make_menu_button(_cancel_button, font, text_size, AnchorTable::NO, "CANCEL");

    _message_list.set_alignment(kAlignCentre, kAlignMiddle);
    _ok_button.set_alignment(kAlignLeft, kAlignBottom);
    _cancel_button.set_alignment(kAlignLeft, kAlignBottom);
    // The warning only shows: its lines can be neither focused nor pressed.
    _message_list.set_selectable(false);

    add_widget(&_cancel_button);
    add_widget(&_ok_button);
    add_widget(&_message_list);
}

void ErasePilotMenu::enter()
{
    _message_list.clear();
    _message_list.scroll_to(0);
    _message_list.add_item("WARNING!");
    _message_list.add_item("THIS WILL ERASE PILOT");
    const PilotRecord* pilot = current_pilot();
    _message_list.add_item(pilot ? pilot->_name : std::string());
    _message_list.add_item("ARE YOU SURE YOU WANT TO DO THIS?");
    _interface->play_animation("ER");
}

void ErasePilotMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok_button)) {
        Context& context = Context::instance();
        // Only the selection screen leads here and it leaves a valid index;
        // should one name nobody all the same, nothing is erased or written.
        if (current_pilot()) {
            const std::int32_t index = context._current_pilot;
            PilotRecord erased = context._pilots[std::size_t(index)];
            erase_current_pilot(context._pilots, context._current_pilot);
            // The file still holds the pilot: so does the roster, and the
            // selection screen shows it. The save has said why.
            if (!context.save_game()) {
                context._pilots.insert(context._pilots.begin() + index, std::move(erased));
                context._current_pilot = index;
            }
        }
        goto_menu(*_interface, SelectPilotMenu::id);
    } else if (is_button(widget, _cancel_button)) {
        goto_menu(*_interface, SelectPilotMenu::id);
    }
}

void ErasePilotMenu::layout()
{
    place_on_anchor(_ok_button, AnchorTable::YES);
    place_on_anchor(_cancel_button, AnchorTable::NO);
    Menu::layout();
}
