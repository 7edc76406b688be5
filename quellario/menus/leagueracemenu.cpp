#include "quellario/menus/leagueracemenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/chooseleaguemenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/records/pilotrecord.h"

LeagueRaceMenu::LeagueRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "CHAMPIONSHIP")
{
    make_menu_button(_new, font, large_text, AnchorTable::NEW, "NEW");
    // LOAD has no anchor of its own name.
    make_menu_button(_load, font, large_text, AnchorTable::CONTINUE, "LOAD");
    make_menu_button(_back, font, large_text, AnchorTable::BACK, "BACK");
    make_corner_buttons(corner_buttons(), font, small_text);

    for (GUIPlainTextButton* button : {&_load, &_back, &_new, &_quit, &_shop, &_high_score, &_options})
        button->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIPlainTextButton* button : {&_quit, &_shop, &_options, &_high_score, &_load, &_back, &_new})
        add_widget(button);
}

void LeagueRaceMenu::enter()
{
    PilotRecord* pilot = current_pilot();
    if (pilot && !pilot->league().in_progress) {
        // Runs while the screen that asked for this one is still current, so
        // this request replaces the switch: the class choice comes back to
        // that screen, and this one is never shown.
        goto_menu(*_interface, ChooseLeagueMenu::id);
        return;
    }
    _interface->play_animation("CS");
}

void LeagueRaceMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (press_corner_button(interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _new)) {
        // Both championship records stay as they are until a class is chosen.
        goto_menu(interface, ChooseLeagueMenu::id);
    } else if (is_button(widget, _load)) {
        PilotRecord* pilot = current_pilot();
        if (!pilot)
            return;
        // Only the live record changes; the saved copy is what the file holds.
        pilot->load_league();
        goto_menu(interface, NextRaceMenu::id);
    } else if (is_button(widget, _back)) {
        goto_menu(interface, MainMenu::id);
    }
}

void LeagueRaceMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void LeagueRaceMenu::layout()
{
    place_on_anchor(_new, AnchorTable::NEW);
    place_on_anchor(_load, AnchorTable::CONTINUE);
    place_on_anchor(_back, AnchorTable::BACK);
    place_corner_buttons(corner_buttons());
    Menu::layout();
}
