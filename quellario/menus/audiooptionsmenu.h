#pragma once
// AudioOptionsMenu: the game options. Seven settings, each a caption and a
// roll box: music on or off, texture detail, forced speeder skins, speeder
// sound, environmental sound, speed unit and geometric detail. A step of a
// box writes its option into the Context at once (the music switch also
// starts or stops the menu music); OK writes the save file and goes back to
// the options hub, which writes the options file when it is left.
//
// Keeps no state of its own: every entry shows the Context's values afresh,
// and a stored value outside a box's items shows an empty row until an arrow
// of that box is pressed. Reaches the Context and the MusicPlayer through
// their singletons. Main thread only.

#include "quellario/gui/guirollbox.h"
#include "quellario/menus/menuframe.h"

#include <cstdint>

class AudioOptionsMenu : public Menu {
public:
    static constexpr MenuId id = 0x2D3334D531D00F26;

    AudioOptionsMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~AudioOptionsMenu() override;

    void on_button(GUIWidget* widget) override;
    // A roll box now shows item index: writes that box's option.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Shows the Context's seven settings, then plays "GO".
    void enter() override;

    GUIRollBox& music_box() { return _music_box; }
    GUIRollBox& texture_detail_box() { return _texture_detail_box; }
    GUIRollBox& force_skins_box() { return _force_skins_box; }
    GUIRollBox& speeder_sound_box() { return _speeder_sound_box; }
    GUIRollBox& environmental_sound_box() { return _environmental_sound_box; }
    GUIRollBox& speed_unit_box() { return _speed_unit_box; }
    GUIRollBox& geometric_detail_box() { return _geometric_detail_box; }
    GUIPlainTextButton& ok_button() { return _ok_button; }

private:
    GUILabel _music_label;
    GUIRollBox _music_box;
    GUILabel _texture_detail_label;
    GUIRollBox _texture_detail_box;
    GUILabel _force_skins_label;
    GUIRollBox _force_skins_box;
    GUILabel _speeder_sound_label;
    GUIRollBox _speeder_sound_box;
    GUILabel _environmental_sound_label;
    GUIRollBox _environmental_sound_box;
    GUILabel _speed_unit_label;
    GUIRollBox _speed_unit_box;
    GUILabel _geometric_detail_label;
    GUIRollBox _geometric_detail_box;
    GUIPlainTextButton _ok_button{this};
};
