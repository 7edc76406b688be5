#pragma once
// ErasePilotMenu: the question before the current pilot is erased. Four
// warning lines name the pilot. OK removes the pilot from the roster,
// writes the save file at once and makes the pilot before it current (the
// new first one when the first was erased); CANCEL changes nothing. Both
// lead back to the pilot selection screen, which passes on to the
// new-pilot screen once the roster is empty.
//
// A save that fails (reported by the save file to the log and the terminal)
// erases nothing: the pilot stays in the roster and current, as in the
// file. An index that names no pilot erases nothing and writes nothing. Reaches
// the roster through the Context singleton on every use. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

class ErasePilotMenu : public Menu {
public:
    static constexpr MenuId id = 0x101BCE6174021BD1;

    ErasePilotMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Refills the warning with the current pilot's name and plays "ER".
    void enter() override;

    GUIListBox& message_list() { return _message_list; }
    GUIPlainTextButton& ok_button() { return _ok_button; }
    GUIPlainTextButton& cancel_button() { return _cancel_button; }

private:
    GUIListBox _message_list;
    GUIPlainTextButton _ok_button{this};
    GUIPlainTextButton _cancel_button{this};
};
