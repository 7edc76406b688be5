#pragma once
// Menu: the base of every screen of the front end. A director for the
// screen's widgets that owns the title label, keeps the list of the
// screen's widgets (members of the derived screen, not owned here),
// attaches them to the GUI while the screen is shown and answers the front
// end's calls at the points of a screen change.
//
// The front end builds every screen once, keeps it under its class_id and
// destroys it with itself. Main thread only.

#include "quellario/gui/guiwidget.h"

#include <cstdint>
#include <string>
#include <vector>

class Interface;

namespace vlx {
class Font;
}  // namespace vlx

// A screen class's identifier; 0 is never a class's id (a return id not yet given).
using MenuId = std::uint64_t;

class Menu : public GUIDirector {
public:
    // The GUI, the font and the front end are not owned and outlive the
    // menu. The title is placed at the anchor LABEL, its lower left corner there.
    Menu(GUI& gui, vlx::Font& font, Interface& interface, const std::string& title);
    // Does not detach the widgets from the GUI.
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Every frame on the current menu: places the title at the anchor LABEL
    // and lays the GUI out. Screens set their widgets' positions, then call it.
    virtual void layout();
    virtual MenuId class_id() const = 0;
    // On the menu switched to, when the switch is carried out.
    virtual void enter() {}
    // On the menu being left, just before its widgets are detached.
    virtual void on_hide() {}
    // Every 0.05 s on the current menu.
    virtual void update() {}
    // On the menu being left, when the switch is carried out.
    virtual void leave() {}
    virtual void set_return_id(MenuId id) { _return_id = id; }
    virtual MenuId return_id() const { return _return_id; }

    // Appends the menu's widgets to the GUI's list, then lays the GUI out.
    void show();
    // Removes the first occurrence of each of the menu's widgets from the
    // GUI's list, and clears the GUI's focus when it is one of them or a
    // part of one, so a widget of a hidden screen cannot act on a click.
    void hide();
    // Appends a widget (not owned) in the order it is to be drawn and hit.
    void add_widget(GUIWidget* widget);

    const std::vector<GUIWidget*>& widgets() const { return _widgets; }
    GUILabel& title() { return _title; }
    Interface& interface() const { return *_interface; }
    vlx::Font& font() const { return *_font; }

    static constexpr float kTitleSize = 0.095f;

protected:
    Interface* _interface;  // not owned
    vlx::Font* _font;       // not owned
    GUILabel _title;

private:
    void place_title();

    std::vector<GUIWidget*> _widgets;  // the title first; not owned
    MenuId _return_id = 0;
};
