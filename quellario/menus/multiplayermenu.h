#pragma once
// MultiplayerMenu: "MULTIPLAYER", the entry to a network game from the main
// menu. HOST makes the race set-up a network host's and goes to the lobby,
// which starts the server itself; JOIN goes to the address screen; BACK to
// the main menu. Only HOST touches the race set-up. Main thread only.

#include "quellario/menus/menuframe.h"

class MultiplayerMenu : public Menu {
public:
    static constexpr MenuId id = 0x0A0A3C4D220A08B7;

    MultiplayerMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Plays "MP".
    void enter() override;

    GUIPlainTextButton& host_button() { return _host_button; }
    GUIPlainTextButton& join_button() { return _join_button; }
    GUIPlainTextButton& back_button() { return _back_button; }

private:
    GUIPlainTextButton _host_button{this};
    GUIPlainTextButton _join_button{this};
    GUIPlainTextButton _back_button{this};
};
