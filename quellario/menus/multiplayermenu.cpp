/*
 * Builds the MULTIPLAYER menu's three text buttons and routes their presses. HOST marks the race
 * set-up as a network host before moving to the collect menu, JOIN moves to the client address
 * menu, and BACK returns to the main menu. The constructor creates and registers the buttons,
 * layout() puts them back on their anchors, and enter() starts the "MP" animation.
 */
#include "quellario/menus/multiplayermenu.h"

#include "quellario/gui/interface.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayercollectmenu.h"

namespace {

constexpr float multiplayer_button_text = 0.075f;

}  // namespace

MultiplayerMenu::MultiplayerMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "MULTIPLAYER")
{
    make_menu_button(_host_button, font, multiplayer_button_text, AnchorTable::HOST, "HOST");
    make_menu_button(_join_button, font, multiplayer_button_text, AnchorTable::JOIN, "JOIN");
    make_menu_button(_back_button, font, multiplayer_button_text, AnchorTable::BACK, "BACK");
    // The three buttons share a left and bottom alignment, so each one hangs from its anchor the
    // same way when layout() places it.
    for (GUIPlainTextButton* button : {&_host_button, &_join_button, &_back_button}) {
        button->set_alignment(kAlignLeft, kAlignBottom);
        add_widget(button);
    }
}

void MultiplayerMenu::enter()
{
    _interface->play_animation("MP");
}

void MultiplayerMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _host_button)) {
        // The lobby decides on entry whether it hosts, from the mode.
        _interface->race_setup().mode = RaceSetup::network_host;
        goto_menu(*_interface, MultiplayerCollectMenu::id);
    } else if (is_button(widget, _join_button)) {
        goto_menu(*_interface, MultiplayerClientIPAddressMenu::id);
    } else if (is_button(widget, _back_button)) {
        goto_menu(*_interface, MainMenu::id);
    }
}

void MultiplayerMenu::layout()
{
    place_on_anchor(_host_button, AnchorTable::HOST);
    place_on_anchor(_join_button, AnchorTable::JOIN);
    place_on_anchor(_back_button, AnchorTable::BACK);
    Menu::layout();
}
