/*
 * Shows the current pilot's last championship race: the statistics lists, a verdict, a cash line,
 * an end picture and music, all chosen from the pilot's last-race fields. enter picks one outcome
 * in a fixed order: championship completed, crash with tries left, out of tries, else a finishing
 * place. The one button goes to the next race while the championship runs; otherwise it reloads
 * every pilot's saved championship and returns to the main menu. Leaving the screen always plays a
 * jingle.
 */
#include "quellario/menus/leagueraceresultsmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/nextracemenu.h"
#include "quellario/menus/racestatistics.h"
#include "quellario/records/highscores.h"

#include <string>

namespace {

// Row count of both the names and the values list.
constexpr std::uint32_t league_results_list_rows = 15;

constexpr const char* no_reward = "LOSERS GET NO $$$";

}  // namespace

LeagueRaceResultsMenu::LeagueRaceResultsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "RACE RESULTS"),
      _verdict(this, font),
      _cash(this, font),
      _names(this, font, race_statistics::text_size, league_results_list_rows, race_statistics::names_position(), kAlignLeft),
      _values(this, font, race_statistics::text_size, league_results_list_rows, race_statistics::values_position(), kAlignRight)
{
    race_results::make_widgets(*this, {_verdict, _cash, _button, _names, _values});
}

void LeagueRaceResultsMenu::enter()
{
    Interface& interface = *_interface;
    PilotRecord* pilot = current_pilot();
    if (!pilot) {
        // Nobody raced: nothing of an earlier pilot's race stays on show.
        race_statistics::empty_lists(_names, _values);
        _verdict.set_text(std::string());
        _cash.set_text(std::string());
        _button.set_text("EXIT");
        interface.play_animation("ST");
        return;
    }

    // If either field is -1, both lists are emptied rather than partly filled.
    if (pilot->_last_race_time != -1.0f && pilot->_last_best_lap != -1.0f) {
        fill_table();
    } else {
        race_statistics::empty_lists(_names, _values);
    }
    // Default label; the outcome branches below may replace it with EXIT or OK.
    _button.set_text("CONTINUE");

    MusicPlayer& music = MusicPlayer::instance();
    // Completion is checked first, so a race that finishes the championship shows the win even
    // when the crash flag is set; the crash branch also needs tries left, so running out of tries
    // wins over a crash.
    if (pilot->league().completed) {
        music.queue(race_results::win_music, 1.0f);
        _verdict.set_text("YOU WON THE CHAMPIONSHIP!");
        interface.set_end_picture(race_results::picture_game_complete);
        _button.set_text("EXIT");
        show_reward(*pilot);
        // The finished championship becomes the saved copy before the game is written.
        pilot->save_league();
        Context::instance().save_game();
    } else if (pilot->_last_crashed && !pilot->_last_out_of_tries) {
        _verdict.set_text("YOU CRASHED!");
        _button.set_text("OK");
        _cash.set_text(no_reward);
        interface.set_end_picture(race_results::picture_crash);
        music.queue(race_results::lose_music, 1.0f);
    } else if (pilot->_last_out_of_tries) {
        _button.set_text("EXIT");
        _cash.set_text(no_reward);
        _verdict.set_text("NO TRIES LEFT!");
        interface.set_end_picture(race_results::picture_shame);
        // Empties the lists even when fill_table filled them above.
        race_statistics::empty_lists(_names, _values);
        music.queue(race_results::lose_music, 1.0f);
        // The live championship has ended; the saved copy stays as it was.
        Context::instance().save_game();
    } else {
        show_place(*pilot);
    }

    interface.play_animation("ST");
}

void LeagueRaceResultsMenu::show_place(const PilotRecord& pilot)
{
    Interface& interface = *_interface;
    MusicPlayer& music = MusicPlayer::instance();
    // Written first; a failed qualification then overwrites it with no_reward.
    show_reward(pilot);
    const std::int32_t place = pilot._last_position;
    // Places 1 to podium_texts.size() count as a podium: place 2 shows podium_texts[1] and
    // picture_gold + 1, while 0, negative or larger places fall to the failure branch.
    if (place >= 1 && std::size_t(place) <= race_results::podium_texts.size()) {
        _verdict.set_text(race_results::podium_texts[std::size_t(place - 1)]);
        music.queue(race_results::win_music, 1.0f);
        interface.set_end_picture(race_results::picture_gold + place - 1);
    } else {
        _verdict.set_text("YOU FAILED TO QUALIFY!");
        _button.set_text("OK");
        interface.set_end_picture(race_results::picture_loose);
        _cash.set_text(no_reward);
        music.queue(race_results::lose_music, 1.0f);
    }
    // Replaces whichever picture the branch above chose.
    if (pilot._last_daredevil)
        interface.set_end_picture(race_results::picture_daredevil);
}

void LeagueRaceResultsMenu::show_reward(const PilotRecord& pilot)
{
    _cash.set_text("CASH REWARD: " + std::to_string(pilot._last_cash_reward) + "$");
}

void LeagueRaceResultsMenu::fill_table()
{
    race_statistics::fill(_names, _values, current_pilot(), HighScores::instance(), championship_laps);
}

void LeagueRaceResultsMenu::on_button(GUIWidget* widget)
{
    if (!is_button(widget, _button))
        return;
    PilotRecord* pilot = current_pilot();
    // With no pilot, or once the championship has ended, control falls through to the reload and
    // the main menu.
    if (pilot && !pilot->league().completed && !pilot->_last_out_of_tries) {
        goto_menu(*_interface, NextRaceMenu::id);
        return;
    }
    // The championship is over. What reading the save file back would give
    // for the championships, without reading it: the rest of the roster, the
    // race's cash and the current pilot stay as they are in memory, also when
    // the last save failed.
    for (PilotRecord& each : Context::instance()._pilots)
        each.load_league();
    goto_menu(*_interface, MainMenu::id);
}

void LeagueRaceResultsMenu::on_list(GUIListBox* list, std::uint32_t)
{
    clear_list_selection(list);
}

void LeagueRaceResultsMenu::leave()
{
    // Plays on every way off the screen, not only after the button.
    MusicPlayer::instance().play_jingle(race_results::leave_jingle, 1.0f);
}

void LeagueRaceResultsMenu::layout()
{
    // Places the same widget group that the constructor built, then lets the base menu lay out the
    // rest.
    race_results::place_widgets({_verdict, _cash, _button, _names, _values});
    Menu::layout();
}
