#include "quellario/menus/gomenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"

namespace {

constexpr float go_text_size = 0.075f;
// What the music player is told when a race is about to load.
constexpr float music_go_level = 1.0f;

}  // namespace

GoMenu::GoMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "LOADING"), _track_name_label(this, font)
{
    // Never seen: every entry replaces it.
    make_label(_track_name_label, go_text_size, AnchorTable::TRKLABEL, "CALL GOMENU::SET_TRACK() BEFORE CHANGING MENUS");
    _track_name_label.set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_track_name_label);
}

GoMenu::~GoMenu() = default;

void GoMenu::enter()
{
    const std::int32_t track = _interface->race_setup().track;
    const std::vector<std::string>& names = Context::instance()._track_names;
    if (track >= 0 && std::size_t(track) < names.size())
        _track_name_label.set_text(names[std::size_t(track)]);
    else
        _track_name_label.set_text(std::string());
    // One that can't be read is named; the race needs none and starts all the same.
    if (track >= 0 && track < Interface::track_picture_count)
        _interface->set_track_picture(track);
    _interface->play_animation("LS");
    MusicPlayer::instance().on_go(music_go_level);
}

void GoMenu::layout()
{
    place_on_anchor(_track_name_label, AnchorTable::TRKLABEL);
    Menu::layout();
}
