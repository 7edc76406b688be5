#include "quellario/menus/nextracemenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/records/pilotrecord.h"

#include <array>
#include <string>

namespace {

constexpr float next_race_large_text = 0.075f;
constexpr float next_race_small_text = 0.05f;
constexpr float label_text = 0.045f;

// What SAVE charges, by difficulty class: ROOKIE, PRO, QUELLARIO. The screen
// shows the same figure, so that the price read is the price paid.
constexpr std::array<std::int32_t, difficulty_class_count> class_save_costs{{2800, 9500, 40000}};

// Every championship race.
constexpr std::int32_t next_race_championship_laps = 3;
constexpr std::int32_t next_race_championship_opponents = 7;

std::string money(std::int32_t amount)
{
    return std::to_string(amount) + "$";
}

}  // namespace

std::int32_t NextRaceMenu::save_cost(std::int32_t difficulty)
{
    if (difficulty < 0 || difficulty >= difficulty_class_count)
        return -1;
    return class_save_costs[std::size_t(difficulty)];
}

NextRaceMenu::NextRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "NEXT TRACK"),
      _track(this, font),
      _price_caption(this, font),
      _price(this, font),
      _cash_caption(this, font),
      _cash(this, font),
      _tries_caption(this, font),
      _tries(this, font)
{
    make_menu_button(_go, font, next_race_large_text, AnchorTable::OK, "GO!");
    make_menu_button(_exit, font, next_race_large_text, AnchorTable::BACK, "EXIT");
    make_menu_button(_save, font, next_race_large_text, AnchorTable::SAVEBUTTON, "SAVE");
    make_corner_buttons(corner_buttons(), font, next_race_small_text);
    // The track's name is as tall as the buttons; the rest are small rows.
    make_label(_track, next_race_large_text, AnchorTable::TRKLABEL, std::string());
    make_label(_price_caption, label_text, AnchorTable::PRLABEL1, "PRICE:");
    make_label(_price, label_text, AnchorTable::PRLABEL2, std::string());
    make_label(_cash_caption, label_text, AnchorTable::CALABEL1, "CASH:");
    make_label(_cash, label_text, AnchorTable::CALABEL2, std::string());
    make_label(_tries_caption, label_text, AnchorTable::COLABEL1, "TRIES LEFT:");
    make_label(_tries, label_text, AnchorTable::COLABEL2, std::string());

    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{
             &_go, &_exit, &_save, &_quit, &_high_score, &_shop, &_options, &_track, &_price_caption, &_price,
             &_cash_caption, &_cash, &_tries_caption, &_tries})
        widget->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{
             &_quit, &_shop, &_options, &_high_score, &_price_caption, &_price, &_cash_caption, &_cash,
             &_tries_caption, &_tries, &_track, &_save, &_exit, &_go})
        add_widget(widget);
}

void NextRaceMenu::enter()
{
    refresh();
    const std::int32_t track = _interface->race_setup().track;
    // Without its picture the screen can't be drawn: back to MAIN, the file named.
    if (current_pilot() && track >= 0 && track < Interface::track_picture_count &&
        !_interface->set_track_picture(track)) {
        goto_menu(*_interface, MainMenu::id);
        return;
    }
    _interface->play_animation("NR");
}

void NextRaceMenu::refresh()
{
    Context& context = Context::instance();
    PilotRecord* pilot = current_pilot();
    if (!pilot) {
        _track.set_text(std::string());
        _price.set_text(std::string());
        _cash.set_text(std::string());
        _tries.set_text(std::string());
        return;
    }
    const LeagueRecord& league = pilot->league();

    RaceSetup& setup = _interface->race_setup();
    setup.mode = RaceSetup::championship;
    setup.opponents = next_race_championship_opponents;
    setup.laps = next_race_championship_laps;
    setup.difficulty = league.difficulty_class;
    setup.track = league.race_index;

    // A race or a class that names no entry of its table shows nothing.
    const std::int32_t race = league.race_index;
    const bool known_track = race >= 0 && std::size_t(race) < context._track_names.size();
    _track.set_text(known_track ? context._track_names[std::size_t(race)] : std::string());
    const std::int32_t price = save_cost(setup.difficulty);
    _price.set_text(price >= 0 ? money(price) : std::string());
    _cash.set_text(money(pilot->_cash));

    // Saved: the pointer cannot hit the button, so one state is never paid for twice.
    const bool saved = league.saved != 0;
    _save.set_text(saved ? "SAVED" : "SAVE");
    _save.set_selectable(!saved);

    _tries.set_text(std::to_string(league.tries_left));
}

void NextRaceMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (press_corner_button(interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _go)) {
        // The race is the one the last refresh wrote; without a pilot there
        // is nobody to race.
        if (!current_pilot())
            return;
        interface.play_sound(Interface::sound_get_ready);
        goto_menu(interface, GoMenu::id);
        interface.end_run_after_fade(FrontEnd::run_race);
    } else if (is_button(widget, _exit)) {
        goto_menu(interface, MainMenu::id);
    } else if (is_button(widget, _save)) {
        buy_save();
    }
}

void NextRaceMenu::buy_save()
{
    Context& context = Context::instance();
    PilotRecord* pilot = current_pilot();
    if (!pilot)
        return;
    const std::int32_t cost = save_cost(_interface->race_setup().difficulty);
    if (cost < 0 || pilot->_cash < cost) {
        refresh();
        return;
    }

    // The roster is written from memory, so the purchase is made first and
    // undone when the file was not replaced: a save that did not happen is
    // not paid for, and the button still offers it.
    const LeagueRecord live = pilot->league();
    const LeagueRecord saved = pilot->_saved_league;
    const std::int32_t cash = pilot->_cash;
    pilot->save_league();
    pilot->_cash = cash - cost;
    if (!context.save_game()) {
        pilot->league() = live;
        pilot->_saved_league = saved;
        pilot->_cash = cash;
    }
    refresh();
}

void NextRaceMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void NextRaceMenu::layout()
{
    place_on_anchor(_go, AnchorTable::OK);
    place_on_anchor(_exit, AnchorTable::BACK);
    place_on_anchor(_save, AnchorTable::SAVEBUTTON);
    place_corner_buttons(corner_buttons());
    place_on_anchor(_track, AnchorTable::TRKLABEL);
    place_on_anchor(_price_caption, AnchorTable::PRLABEL1);
    place_on_anchor(_price, AnchorTable::PRLABEL2);
    place_on_anchor(_cash_caption, AnchorTable::CALABEL1);
    place_on_anchor(_cash, AnchorTable::CALABEL2);
    place_on_anchor(_tries_caption, AnchorTable::COLABEL1);
    place_on_anchor(_tries, AnchorTable::COLABEL2);
    Menu::layout();
}
