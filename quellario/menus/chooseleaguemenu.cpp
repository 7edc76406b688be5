#include "quellario/menus/chooseleaguemenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/records/pilotrecord.h"

#include <array>

namespace {

// What a class choice sets; the row index is the class. A class is open
// while the pilot's flags hold bit (1 << class).
struct DifficultyClass {
    std::int32_t qualifying_place;  // worst place that goes on to the next race
    int sound;                      // Interface::play_sound index
};

constexpr std::array<DifficultyClass, difficulty_class_count> difficulty_classes{{
    {3, Interface::sound_rookie},     // ROOKIE
    {2, Interface::sound_pro},        // PRO
    {1, Interface::sound_quellario},  // QUELLARIO
}};

// The first race of every championship.
constexpr std::int32_t championship_opponents = 7;
constexpr std::int32_t start_tries = 3;

static_assert(ChooseLeagueMenu::final_race >= 0 && ChooseLeagueMenu::final_race < championship_track_count,
              "race i runs on track i");

}  // namespace

ChooseLeagueMenu::ChooseLeagueMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "NEW CHAMPIONSHIP")
{
    make_menu_button(_rookie, font, text_size, AnchorTable::ROOKIE, "ROOKIE");
    make_menu_button(_pro, font, text_size, AnchorTable::PRO, "PRO");
    make_menu_button(_quellario, font, text_size, AnchorTable::QUELLARIO, "QUELLARIO");
    make_menu_button(_back, font, text_size, AnchorTable::BACK, "BACK");
    make_corner_buttons(corner_buttons(), font, small_text);  // as on the other hub screens

    for (GUIPlainTextButton* button :
         {&_rookie, &_pro, &_quellario, &_back, &_quit, &_high_score, &_shop, &_options})
        button->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIPlainTextButton* button :
         {&_quit, &_shop, &_options, &_high_score, &_back, &_quellario, &_rookie, &_pro})
        add_widget(button);
}

void ChooseLeagueMenu::enter()
{
    // Remade on every entry, so the buttons follow whichever pilot is
    // current now. A closed class stays visible but is never hit.
    const PilotRecord* pilot = current_pilot();
    const std::uint8_t flags = pilot ? pilot->_flags : 0;
    GUIPlainTextButton* const class_buttons[difficulty_class_count] = {&_rookie, &_pro, &_quellario};
    for (int difficulty = 0; difficulty < difficulty_class_count; ++difficulty)
        class_buttons[difficulty]->set_selectable((flags >> difficulty & 1u) != 0);
    _interface->play_animation("DC");
}

void ChooseLeagueMenu::on_button(GUIWidget* widget)
{
    if (press_corner_button(*_interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _rookie)) {
        start_championship(0);
    } else if (is_button(widget, _pro)) {
        start_championship(1);
    } else if (is_button(widget, _quellario)) {
        start_championship(2);
    } else if (is_button(widget, _back)) {
        // The championship menu, or the main menu when the championship menu
        // passed straight through to here.
        _interface->go_back();
    }
}

void ChooseLeagueMenu::start_championship(std::int32_t difficulty)
{
    PilotRecord* pilot = current_pilot();
    if (!pilot)
        return;
    const DifficultyClass& chosen = difficulty_classes[std::size_t(difficulty)];
    Interface& interface = *_interface;
    interface.play_sound(chosen.sound);

    // Replaces whatever championship was running or saved; cash, statistics,
    // open tracks and prizes stay.
    LeagueRecord& league = pilot->league();
    league.in_progress = 1;
    league.completed = 0;
    league.all_first = 1;
    league.saved = 0;
    league.tries_left = start_tries;
    league.race_index = 0;
    league.last_race_index = final_race;
    league.qualifying_place = chosen.qualifying_place;
    league.difficulty_class = difficulty;

    RaceSetup& setup = interface.race_setup();
    setup.mode = RaceSetup::championship;
    setup.track = 0;
    setup.laps = championship_laps;
    setup.opponents = championship_opponents;
    setup.difficulty = difficulty;

    pilot->save_league();
    // A save that fails leaves the old file; the championship starts from
    // the records in memory all the same.
    Context::instance().save_game();
    goto_menu(interface, NextRaceMenu::id);
}

void ChooseLeagueMenu::layout()
{
    place_on_anchor(_rookie, AnchorTable::ROOKIE);
    place_on_anchor(_pro, AnchorTable::PRO);
    place_on_anchor(_quellario, AnchorTable::QUELLARIO);
    place_on_anchor(_back, AnchorTable::BACK);
    place_corner_buttons(corner_buttons());
    Menu::layout();
}
