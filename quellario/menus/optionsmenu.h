#pragma once
// OptionsMenu: the options hub. Its buttons lead to the game options, the
// control mapper and the credits, which come back here; OK writes the
// options file and goes back to the screen that opened this one. The
// settings themselves are changed (in the Context) on the screens it leads
// to. Main thread only.

#include "quellario/menus/menuframe.h"

class OptionsMenu : public Menu {
public:
    static constexpr MenuId id = 0x46B602AF4296115C;

    OptionsMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    void enter() override;

    GUIPlainTextButton& game_options_button() { return _game_options; }
    GUIPlainTextButton& controls_button() { return _controls; }
    GUIPlainTextButton& credits_button() { return _credits; }
    GUIPlainTextButton& ok_button() { return _ok; }

private:
    GUIPlainTextButton _game_options{this};
    GUIPlainTextButton _controls{this};
    GUIPlainTextButton _credits{this};
    GUIPlainTextButton _ok{this};
};
