#pragma once
// PauseMenu: the screen over a paused race. The race prepares the front
// end's run and switches here; a choice ends the run after its fade with
// Interface::resume_race, restart_race or abort_race, which the race takes as
// its end code minus one. For a network client the third button reads
// DISCONNECT and RESTART cannot be chosen; in a championship race a label
// shows the tries left. Both are decided again on every entry.
//
// Reaches the Context (championship races only) and the MusicPlayer through
// their singletons. Main thread only.

#include "quellario/menus/menuframe.h"

class PauseMenu : public Menu {
public:
    static constexpr MenuId id = 0x2D7A38D04D1D6680;

    PauseMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Adapts the buttons and the tries label to the race, then plays "PS".
    void enter() override;

    GUIPlainTextButton& resume_button() { return _resume; }
    GUIPlainTextButton& abort_button() { return _abort; }
    GUIPlainTextButton& restart_button() { return _restart; }
    GUILabel& tries_label() { return _tries; }

private:
    GUIPlainTextButton _resume{this};
    GUIPlainTextButton _abort{this};
    GUIPlainTextButton _restart{this};
    GUILabel _tries;
};
