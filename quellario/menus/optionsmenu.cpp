/*
 * Builds the options hub's four text buttons, each made on its own anchor and placed there again
 * by layout, and routes their presses. Three of them switch forward with goto_menu: GAME OPTIONS
 * to the audio options screen, CONTROLS to the key mapper, CREDITS to the credits. OK first writes
 * the options held in the Context and then returns through the interface's way back. The screen
 * keeps no state beyond its buttons.
 */
#include "quellario/menus/optionsmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/audiooptionsmenu.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/keymappermenu.h"

OptionsMenu::OptionsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "OPTIONS")
{
    make_menu_button(_game_options, font, text_size, AnchorTable::GAMEOP, "GAME OPTIONS");
    make_menu_button(_controls, font, text_size, AnchorTable::CONTROLS, "CONTROLS");
    make_menu_button(_credits, font, text_size, AnchorTable::CREDITS, "CREDITS");
    make_menu_button(_ok, font, text_size, AnchorTable::OK, "OK");

    for (GUIPlainTextButton* button : {&_ok, &_controls, &_game_options, &_credits})
        button->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIPlainTextButton* button : {&_controls, &_game_options, &_credits, &_ok})
        add_widget(button);
}

void OptionsMenu::enter()
{
    _interface->play_animation("OP");
}

// Each press is compared with the buttons in turn; a widget that matches none of them does
// nothing.
void OptionsMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok)) {
        // Written every time, changed or not; a failure to write leaves the
        // old file and the way back open.
        Context::instance().save_options();
        _interface->go_back();
    } else if (is_button(widget, _game_options)) {
        goto_menu(*_interface, AudioOptionsMenu::id);
    } else if (is_button(widget, _controls)) {
        goto_menu(*_interface, KeyMapperMenu::id);
    } else if (is_button(widget, _credits)) {
        goto_menu(*_interface, CreditsMenu::id);
    }
}

void OptionsMenu::on_list(GUIListBox* list, std::uint32_t)
{
    // Any list that reports a choice has it cleared at once, so no row stays chosen on this
    // screen.
    clear_list_selection(list);
}

void OptionsMenu::layout()
{
    // Positions are read from the anchor table on every layout, so the buttons follow its current
    // values.
    place_on_anchor(_ok, AnchorTable::OK);
    place_on_anchor(_credits, AnchorTable::CREDITS);
    place_on_anchor(_game_options, AnchorTable::GAMEOP);
    place_on_anchor(_controls, AnchorTable::CONTROLS);
    Menu::layout();
}
