#pragma once
// SelectPilotMenu: the pilot selection screen. It lists the roster, makes
// the pilot the player presses the current one at once (nothing is saved
// here) and shows that pilot's career in an info panel of eight rows. Its
// buttons lead to the quit question, the high scores, the shop, the
// options, the new-pilot and erase-pilot screens and the main menu.
//
// With an empty roster the screen is never shown: entering it passes on to
// the new-pilot screen. A current-pilot index outside the roster is mended
// to 0 on entry. Reads the roster through the Context singleton on every
// use and keeps neither pilots nor their index. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

class SelectPilotMenu : public Menu {
public:
    static constexpr MenuId id = 0x059AB76352A461E6;

    SelectPilotMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    // A roster row: that pilot becomes current. Other lists are ignored.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Refills the roster and the info panel and plays "PR", or passes on to
    // the new-pilot screen when the roster is empty.
    void enter() override;

    // Refills the value column with the current pilot's career; empty when
    // the index names no pilot.
    void show_info();

    GUIListBox& roster_list() { return _roster_list; }
    GUIListBox& stat_name_list() { return _stat_name_list; }
    GUIListBox& stat_value_list() { return _stat_value_list; }
    GUIPlainTextButton& quit_button() { return _quit_button; }
    GUIPlainTextButton& highscore_button() { return _highscore_button; }
    GUIPlainTextButton& shop_button() { return _shop_button; }
    GUIPlainTextButton& options_button() { return _options_button; }
    GUIPlainTextButton& new_button() { return _new_button; }
    GUIPlainTextButton& erase_button() { return _erase_button; }
    GUIPlainTextButton& ok_button() { return _ok_button; }

private:
    // The four corner buttons, for the shared helpers.
    CornerButtons corner_buttons() { return {_quit_button, _highscore_button, _shop_button, _options_button}; }

    GUIListBox _roster_list;
    GUIListBox _stat_name_list;
    GUIListBox _stat_value_list;
    GUILabel _roster_label;
    GUILabel _info_label;
    GUIPlainTextButton _quit_button{this};
    GUIPlainTextButton _highscore_button{this};
    GUIPlainTextButton _shop_button{this};
    GUIPlainTextButton _options_button{this};
    GUIPlainTextButton _new_button{this};
    GUIPlainTextButton _erase_button{this};
    GUIPlainTextButton _ok_button{this};
};
