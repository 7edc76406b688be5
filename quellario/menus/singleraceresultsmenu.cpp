/*
 * Fills the results screen from the current pilot's record of the last race and from the race
 * set-up. A crash, or a race time or best lap of -1, gives the crash or did-not-finish verdict
 * with an empty table. Otherwise the place is checked against the worst winning place of the
 * set-up's difficulty class, which picks the verdict, end picture and music, and the statistics
 * table is filled. OK returns to the single-race set-up.
 */
#include "quellario/menus/singleraceresultsmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/racestatistics.h"
#include "quellario/menus/singleracemenu.h"
#include "quellario/records/highscores.h"

#include <array>

namespace {

// Row count of both statistics lists, names on the left and values on the right.
constexpr std::uint32_t single_results_list_rows = 20;

// The worst place that still wins, by difficulty class (ROOKIE, PRO,
// QUELLARIO).
constexpr std::array<std::int32_t, 3> winning_places{{3, 2, 1}};

}  // namespace

SingleRaceResultsMenu::SingleRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "RACE RESULTS"),
      _verdict(this, font),
      _cash(this, font),
      _names(this, font, race_statistics::text_size, single_results_list_rows, race_statistics::names_position(), kAlignLeft),
      _values(this, font, race_statistics::text_size, single_results_list_rows, race_statistics::values_position(), kAlignRight)
{
    race_results::make_widgets(*this, {_verdict, _cash, _ok, _names, _values});
}

void SingleRaceResultsMenu::enter()
{
    _ok.set_text("OK");
    Interface& interface = *_interface;
    const RaceSetup& setup = interface.race_setup();

    if (const PilotRecord* pilot = current_pilot()) {
        const bool crashed = pilot->_last_crashed != 0;
        // The crash flag takes precedence over the -1 markers, so a crashed race shows the crash
        // text and picture even when no time was kept.
        if (crashed || pilot->_last_race_time == -1.0f || pilot->_last_best_lap == -1.0f) {
            _verdict.set_text(crashed ? "YOU CRASHED" : "DID NOT FINISH");
            interface.set_end_picture(crashed ? race_results::picture_crash : race_results::picture_loose);
            MusicPlayer::instance().queue(race_results::lose_music, 1.0f);
            race_statistics::empty_lists(_names, _values);
        } else if (setup.difficulty >= 0 && std::size_t(setup.difficulty) < winning_places.size()) {
            // Places below 1 never come from a race; they count as lost, so
            // the picture always agrees with the verdict.
            const std::int32_t place = pilot->_last_position;
            // Example: PRO is class 1, whose worst winning place is 2, so place 2 wins and place 3
            // loses, while ROOKIE still lets place 3 win.
            const bool won = place >= 1 && place <= winning_places[std::size_t(setup.difficulty)];
            interface.set_end_picture(won ? race_results::picture_winner : race_results::picture_loose);
            fill_table();
            // A win needs a place from 1 to at most 3, so podium_texts is only indexed 0 to 2.
            _verdict.set_text(won ? race_results::podium_texts[std::size_t(place - 1)] : "YOU LOST!");
            MusicPlayer::instance().queue(won ? race_results::win_music : race_results::lose_music, 1.0f);
        }
    } else {
        // Nobody raced: nothing of an earlier pilot's race stays on show.
        _verdict.set_text(std::string());
        race_statistics::empty_lists(_names, _values);
    }

    _cash.set_text("NO $ IN SINGLE RACE");
    interface.play_animation("ST");
}

void SingleRaceResultsMenu::fill_table()
{
    // The set-up's laps go in as a float for the average speed.
    race_statistics::fill(_names, _values, current_pilot(), HighScores::instance(),
                          float(_interface->race_setup().laps));
}

void SingleRaceResultsMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok))
        goto_menu(*_interface, SingleRaceMenu::id);
}

void SingleRaceResultsMenu::on_list(GUIListBox* list, std::uint32_t)
{
    // The rows are for reading only, so any selection is cleared at once.
    clear_list_selection(list);
}

void SingleRaceResultsMenu::leave()
{
    MusicPlayer::instance().play_jingle(race_results::leave_jingle, 1.0f);
}

void SingleRaceResultsMenu::layout()
{
    race_results::place_widgets({_verdict, _cash, _ok, _names, _values});
    Menu::layout();
}
