/*
 * Builds the pause screen shown over a race and turns the player's choice into the code that ends
 * the front end's run. The static_assert ties this screen's id to the two halves the race uses to
 * open it, so a change to either stops the build instead of the switch failing at run time. Each
 * entry reads again whether a network client exists and what mode the race is in. Each choice
 * plays the animation named " " before the run is ended, and restart and abort also pass the same
 * level to the music player.
 */
#include "quellario/menus/pausemenu.h"

#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/gui/interface.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/records/pilotrecord.h"

#include <string>

// For the id above, pause_menu_high must be 0x2D7A38D0 and pause_menu_low 0x4D1D6680, joined as
// high shifted up 32 bits OR low.
static_assert(PauseMenu::id == (MenuId(FrontEnd::pause_menu_high) << 32 | FrontEnd::pause_menu_low),
              "the race opens the pause screen by this id");

namespace {

constexpr float pause_text_size = 0.05f;
// What the music player is told when the race is restarted or aborted.
constexpr float music_pause_level = 0.5f;

}  // namespace

PauseMenu::PauseMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "PAUSE"), _tries(this, font)
{
    make_menu_button(_resume, font, pause_text_size, AnchorTable::RESUME, "RESUME");
    make_menu_button(_abort, font, pause_text_size, AnchorTable::ABORT, "ABORT");
    make_menu_button(_restart, font, pause_text_size, AnchorTable::RESTART, "RESTART");
    // The label is made on the RESUME anchor only for a start; layout gives it its own position.
    make_label(_tries, pause_text_size, AnchorTable::RESUME, "TRIES LEFT:");

    _resume.set_alignment(kAlignLeft, kAlignBottom);
    _restart.set_alignment(kAlignLeft, kAlignBottom);
    _abort.set_alignment(kAlignLeft, kAlignBottom);
    _tries.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_resume);
    add_widget(&_restart);
    add_widget(&_abort);
    add_widget(&_tries);
}

void PauseMenu::enter()
{
    const bool client = MultiplayerClient::exists();
    _abort.set_text(client ? "DISCONNECT" : "ABORT");
    // A client's race is restarted by the host, never from here; a widget
    // that is not selectable is never hit, so it can be neither focused nor
    // pressed.
    _restart.visible = true;
    _restart.set_selectable(!client);

    PilotRecord* pilot = current_pilot();
    // The tries line needs both a championship race and a current pilot; when either is missing it
    // is hidden rather than left showing an old count.
    if (_interface->race_setup().mode == RaceSetup::championship && pilot) {
        _tries.visible = true;
        _tries.set_text("TRIES LEFT: " + std::to_string(pilot->league().tries_left));
    } else {
        _tries.visible = false;
    }
    _interface->play_animation("PS");
}

void PauseMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (is_button(widget, _resume)) {
        interface.play_animation(" ");
        interface.end_run_after_fade(Interface::resume_race);
    } else if (is_button(widget, _restart)) {
        interface.play_animation(" ");
        interface.end_run_after_fade(Interface::restart_race);
        MusicPlayer::instance().on_pause_menu(music_pause_level);
    } else if (is_button(widget, _abort)) {
        MusicPlayer::instance().on_pause_menu(music_pause_level);
        interface.play_animation(" ");
        interface.end_run_after_fade(Interface::abort_race);
    }
}

void PauseMenu::on_list(GUIListBox* list, std::uint32_t)
{
    // Any list that reports a choice has its selection cleared at once.
    clear_list_selection(list);
}

void PauseMenu::layout()
{
    place_on_anchor(_resume, AnchorTable::RESUME);
    place_on_anchor(_restart, AnchorTable::RESTART);
    place_on_anchor(_abort, AnchorTable::ABORT);
    // As far from RESUME as RESTART is, on the other side.
    const GUIPoint resume = anchor_point(AnchorTable::RESUME);
    const GUIPoint restart = anchor_point(AnchorTable::RESTART);
    // Example: with RESUME at y 0.2 and RESTART at y 0.1, the label goes to RESTART's x and y 2 ×
    // 0.2 − 0.1 = 0.3.
    _tries.set_position(GUIPoint{restart.x, 2.0f * resume.y - restart.y});
    Menu::layout();
}
