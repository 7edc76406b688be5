#pragma once
// NewPilotMenu: the screen on which the player names a new pilot. Its edit
// box (8 characters, upper case, prefilled with "JOHN DOE") keeps what was
// typed across visits. OK, or Return in the box, appends a new PilotRecord
// with the typed name to the roster and makes it current; an empty name is
// ignored, a name already in the roster is allowed. CANCEL changes nothing
// and cannot be pressed while the roster is empty, since a pilot must exist
// before anything else. Both lead to the pilot selection screen. Nothing is
// saved here: the new pilot reaches the save file with its next writing.
//
// Reaches the roster through the Context singleton on every use. Main
// thread only.

#include "quellario/gui/guieditbox.h"
#include "quellario/menus/menuframe.h"

class NewPilotMenu : public Menu {
public:
    static constexpr MenuId id = 0x38E34EF174057BD6;

    NewPilotMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    // Return (13) in the name box acts as OK.
    void on_edit(GUIWidget* widget, char character) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // CANCEL is selectable only while the roster holds a pilot; plays "NP".
    void enter() override;

    GUIEditBox& name_box() { return _name_box; }
    GUIPlainTextButton& ok_button() { return _ok_button; }
    GUIPlainTextButton& cancel_button() { return _cancel_button; }

private:
    // Creates the pilot unless the name is empty, then leaves.
    void create_pilot();

    GUIEditBox _name_box{this};
    GUIPlainTextButton _ok_button{this};
    GUIPlainTextButton _cancel_button{this};
};
