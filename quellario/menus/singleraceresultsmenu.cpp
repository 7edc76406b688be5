#include "quellario/menus/singleraceresultsmenu.h"

#include "quellario/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/racestatistics.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/musicplayer.h"
#include "quellario/records/highscores.h"

#include <array>

namespace {

constexpr float verdict_size = 0.075f;
constexpr float cash_size = 0.05f;
constexpr float button_size = 0.075f;
constexpr std::uint32_t list_rows = 20;

// End pictures of the front end this screen shows.
constexpr int picture_loose = 3;
constexpr int picture_crash = 7;
constexpr int picture_winner = 8;

// What the music player is asked for.
constexpr std::int32_t win_music = 3;
constexpr std::int32_t lose_music = 4;
constexpr std::int32_t leave_jingle = 2;

// The worst place that still wins, by difficulty class (ROOKIE, PRO,
// QUELLARIO).
constexpr std::array<std::int32_t, 3> winning_places{{3, 2, 1}};
constexpr std::array<const char*, 3> place_texts{
    {"YOU CAME IN FIRST PLACE!!", "YOU CAME IN SECOND PLACE!", "YOU CAME IN THIRD PLACE."}};

void make_label(GUILabel& label, float size, int anchor)
{
    label.set_text(std::string());
    label.set_size(size);
    place_on_anchor(label, anchor);
}

}  // namespace

SingleRaceResultsMenu::SingleRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "RACE RESULTS"),
      _verdict(this, font),
      _cash(this, font),
      _names(this, font, race_statistics::text_size, list_rows, race_statistics::names_position(), kAlignLeft),
      _values(this, font, race_statistics::text_size, list_rows, race_statistics::values_position(), kAlignRight)
{
    make_label(_verdict, verdict_size, AnchorTable::WINMSG);
    make_label(_cash, cash_size, AnchorTable::WINCASH);
    make_menu_button(_ok, font, button_size, AnchorTable::OK, "OK");
    race_statistics::prepare_lists(_names, _values);

    _verdict.set_alignment(kAlignLeft, kAlignBottom);
    _cash.set_alignment(kAlignLeft, kAlignBottom);
    _ok.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_values);
    add_widget(&_names);
    add_widget(&_cash);
    add_widget(&_ok);
    add_widget(&_verdict);
}

void SingleRaceResultsMenu::enter()
{
    _ok.set_text("OK");
    Interface& interface = *_interface;
    const RaceSetup& setup = interface.race_setup();

    if (const PilotRecord* pilot = current_pilot()) {
        const bool crashed = pilot->_last_crashed != 0;
        if (crashed || pilot->_last_race_time == -1.0f || pilot->_last_best_lap == -1.0f) {
            _verdict.set_text(crashed ? "YOU CRASHED" : "DID NOT FINISH");
            interface.set_end_picture(crashed ? picture_crash : picture_loose);
            MusicPlayer::instance().queue(lose_music, 1.0f);
            race_statistics::empty_list(_values);
            race_statistics::empty_list(_names);
        } else if (setup.difficulty >= 0 && std::size_t(setup.difficulty) < winning_places.size()) {
            // Places below 1 never come from a race; they count as lost, so
            // the picture always agrees with the verdict.
            const std::int32_t place = pilot->_last_position;
            const bool won = place >= 1 && place <= winning_places[std::size_t(setup.difficulty)];
            interface.set_end_picture(won ? picture_winner : picture_loose);
            fill_table();
            _verdict.set_text(won ? place_texts[std::size_t(place - 1)] : "YOU LOST!");
            MusicPlayer::instance().queue(won ? win_music : lose_music, 1.0f);
        }
    } else {
        // Nobody raced: nothing of an earlier pilot's race stays on show.
        _verdict.set_text(std::string());
        race_statistics::empty_list(_values);
        race_statistics::empty_list(_names);
    }

    _cash.set_text("NO $ IN SINGLE RACE");
    interface.play_animation("ST");
}

void SingleRaceResultsMenu::fill_table()
{
    const PilotRecord* pilot = current_pilot();
    if (!pilot) {
        race_statistics::empty_list(_names);
        race_statistics::empty_list(_values);
        return;
    }
    race_statistics::fill(_names, _values, *pilot, HighScores::instance(), float(_interface->race_setup().laps));
}

void SingleRaceResultsMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok))
        goto_menu(*_interface, SingleRaceMenu::id);
}

void SingleRaceResultsMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void SingleRaceResultsMenu::leave()
{
    MusicPlayer::instance().play_jingle(leave_jingle, 1.0f);
}

void SingleRaceResultsMenu::layout()
{
    place_on_anchor(_verdict, AnchorTable::WINMSG);
    place_on_anchor(_cash, AnchorTable::WINCASH);
    place_on_anchor(_ok, AnchorTable::OK);
    race_statistics::place_lists(_names, _values);
    Menu::layout();
}
