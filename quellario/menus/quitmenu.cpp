/*
 * Builds the quit question: YES and NO buttons on their anchors, around a one-item list box that
 * holds the text. Entry fades the music down. YES plays the animation named " ", saves the roster,
 * sets the race mode to none and ends the run after the fade with the quit code. NO fades the
 * music up again and returns to the screen that opened this one.
 */
#include "quellario/menus/quitmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"

namespace {

constexpr std::uint32_t question_rows = 3;

}  // namespace

QuitMenu::QuitMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "QUIT?"), _question(this, font, text_size, question_rows, GUIPoint{}, kAlignCentre)
{
    make_menu_button(_yes, font, text_size, AnchorTable::YES, "YES");
    make_menu_button(_no, font, text_size, AnchorTable::NO, "NO");
    _question.add_item("DO YOU REALLY WANT TO QUIT?");
    _question.set_alignment(kAlignCentre, kAlignMiddle);
    _question.set_selectable(false);

    _yes.set_alignment(kAlignLeft, kAlignBottom);
    _no.set_alignment(kAlignLeft, kAlignBottom);
    _question.set_alignment(kAlignCentre, kAlignMiddle);
    add_widget(&_yes);
    add_widget(&_no);
    add_widget(&_question);
}

void QuitMenu::enter()
{
    MusicPlayer::instance().fade_to(0.0f, 1.0f);
    _interface->play_animation("QT");
}

void QuitMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (is_button(widget, _yes)) {
        interface.play_animation(" ");
        // Written through a temporary file renamed over the old one, so the
        // quit cannot leave a half-written roster; when it fails the old
        // file stays and the quit goes on.
        Context::instance().save_game();
        interface.race_setup().mode = RaceSetup::none;
        interface.end_run_after_fade(FrontEnd::run_quit);
    } else if (is_button(widget, _no)) {
        MusicPlayer::instance().fade_to(1.0f, 0.5f);
        interface.go_back();
    }
}

void QuitMenu::layout()
{
    place_on_anchor(_yes, AnchorTable::YES);
    place_on_anchor(_no, AnchorTable::NO);
    Menu::layout();
}
