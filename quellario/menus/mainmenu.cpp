#include "quellario/menus/mainmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/leagueracemenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/menus/newpilotmenu.h"
#include "quellario/menus/selectpilotmenu.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/menus/speederconfigmenu.h"

namespace {

constexpr float main_small_text = 0.05f;
constexpr float main_large_text = 0.075f;

// The tutorial race the TUTORIAL button asks for.
constexpr std::int32_t tutorial_track = 0;
constexpr std::int32_t tutorial_laps = 3;

}  // namespace

MainMenu::MainMenu(GUI& gui, vlx::Font& font, Interface& interface) : Menu(gui, font, interface, "MAIN")
{
    make_corner_buttons(corner_buttons(), font, main_small_text);
    make_menu_button(_select_pilot, font, main_large_text, AnchorTable::SELECTPILOT, "SELECT PILOT");
    make_menu_button(_single_race, font, main_large_text, AnchorTable::SINGLERACE, "SINGLE RACE");
    make_menu_button(_championship, font, main_large_text, AnchorTable::CHAMPIONSHIP, "CHAMPIONSHIP");
    make_menu_button(_multiplayer, font, main_large_text, AnchorTable::MULTIPLAYER, "MULTIPLAYER");
    make_menu_button(_tutorial, font, main_large_text, AnchorTable::TUTORIAL, "TUTORIAL");

    for (GUIPlainTextButton* button : {&_quit, &_high_score, &_shop, &_options, &_select_pilot, &_single_race,
                                       &_championship, &_multiplayer, &_tutorial})
        button->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIPlainTextButton* button : {&_quit, &_shop, &_options, &_high_score, &_single_race, &_championship,
                                       &_select_pilot, &_multiplayer, &_tutorial})
        add_widget(button);
}

void MainMenu::enter()
{
    if (Context::instance()._pilots.empty()) {
        // Runs while the screen being left is still current, so this request
        // replaces the switch to this screen.
        goto_menu(*_interface, NewPilotMenu::id);
        return;
    }
    _interface->play_animation("GT");
}

void MainMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (press_corner_button(interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _select_pilot)) {
        interface.play_sound(Interface::sound_select_pilot);
        goto_menu(interface, SelectPilotMenu::id);
    } else if (is_button(widget, _single_race)) {
        interface.play_sound(Interface::sound_single_race);
        _race_kind = single_race;
        start_race_menu();
    } else if (is_button(widget, _championship)) {
        _race_kind = championship;
        start_race_menu();
    } else if (is_button(widget, _multiplayer)) {
        goto_menu(interface, MultiplayerMenu::id);
    } else if (is_button(widget, _tutorial)) {
        RaceSetup& setup = interface.race_setup();
        setup.mode = RaceSetup::tutorial;
        setup.track = tutorial_track;
        setup.laps = tutorial_laps;
        setup.opponents = 0;
        setup.spare = 0;
        setup.difficulty = 0;
        // Nothing else shows a picture before the tutorial: without it the
        // loading indicator would draw its pie over a blank square. One
        // that can't be read is named, and MAIN stays.
        if (!interface.set_track_picture(tutorial_track))
            return;
        goto_menu(interface, GoMenu::id);
        interface.end_run_after_fade(FrontEnd::run_race);
    }
}

void MainMenu::start_race_menu()
{
    const PilotRecord* pilot = current_pilot();
    if (!pilot)
        return;  // nobody to race with; entering this screen sends the player to pilot creation
    for (int kind = 0; kind < component_kind_count; ++kind) {
        if (!pilot->equipped(kind)) {
            goto_menu(*_interface, SpeederConfigMenu::id);
            return;
        }
    }
    if (_race_kind == single_race) {
        goto_menu(*_interface, SingleRaceMenu::id);
    } else {
        _interface->play_sound(Interface::sound_championship);
        goto_menu(*_interface, LeagueRaceMenu::id);
    }
}

void MainMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void MainMenu::layout()
{
    place_corner_buttons(corner_buttons());
    place_on_anchor(_single_race, AnchorTable::SINGLERACE);
    place_on_anchor(_championship, AnchorTable::CHAMPIONSHIP);
    // The two swap anchors here: the interface model's layout puts SELECT
    // PILOT where its MULTIPLAYER marker stands and the other way round.
    place_on_anchor(_select_pilot, AnchorTable::MULTIPLAYER);
    place_on_anchor(_multiplayer, AnchorTable::SELECTPILOT);
    place_on_anchor(_tutorial, AnchorTable::TUTORIAL);
    Menu::layout();
}
