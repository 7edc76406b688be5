#pragma once
// QuitMenu: the question before the game is left. Every screen with a QUIT
// button switches here, which makes that screen the way back. YES saves the
// pilot roster and ends the front end's run with the quit result; NO goes
// back. Opening the screen fades the music down, NO fades it up again.
//
// Reaches the Context and the MusicPlayer through their singletons, which
// live as long as the front end. Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

class QuitMenu : public Menu {
public:
    static constexpr MenuId id = 0x08A5057132E26005;

    QuitMenu(GUI& gui, vlx::Font& font, Interface& interface);

    void on_button(GUIWidget* widget) override;
    // The question is never selectable, so nothing ever reports; nothing to do.
    void on_list(GUIListBox*, std::uint32_t) override {}
    // The buttons only; the question stays centred.
    void layout() override;
    MenuId class_id() const override { return id; }
    void enter() override;

    GUIPlainTextButton& yes_button() { return _yes; }
    GUIPlainTextButton& no_button() { return _no; }
    GUIListBox& question() { return _question; }

private:
    GUIPlainTextButton _yes{this};
    GUIPlainTextButton _no{this};
    // A list box of one unselectable item, so the text is centred on the
    // middle of the screen.
    GUIListBox _question;
};
