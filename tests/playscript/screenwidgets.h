#pragma once
// What the play script reads of the current screen and how it reaches a
// widget as a player would: the texts widgets show, the widget showing a
// text or standing on an anchor, and the window pixel at which the GUI's own
// hit test picks a given widget first (so a click there is the click a
// player makes). Main thread, between frames.

#include "quellario/gui/guiwidget.h"

#include <string>
#include <vector>

class GUI;
class GUIButton;
class GUIEditBox;
class GUIRollBox;
class Menu;

namespace playscript {

// What the widget shows: a label's or a button's text, an edit box's entry,
// a roll box's current item, a list box's visible rows (empty rows left out).
std::vector<std::string> shown_texts(GUIWidget& widget);

// Whether any widget of the screen (its title included) shows the text.
bool screen_shows(const Menu& screen, const std::string& text);

// The button a press on the text means: a text button showing it, or the
// visible list row showing it; null when none. Returned as the GUIButton
// part, which is what the GUI's hit test reports.
GUIButton* button_showing(const Menu& screen, const std::string& text);

// The screen's widget placed on the anchor (its local position within a
// hundredth of the anchor's), or null.
GUIWidget* widget_on_anchor(const Menu& screen, int anchor);

// A roll box by its anchor name, else by the item it shows; null when none.
GUIRollBox* roll_box(const Menu& screen, const std::string& anchor_or_item);

// The screen's first edit box, or null.
GUIEditBox* edit_box(const Menu& screen);

// A window pixel (x right, y down, SDL's) inside the widget where the GUI's
// first hit is `target`; false when no such pixel was found (the widget is
// covered, not selectable, or off the window).
bool pixel_hitting(GUI& gui, GUIWidget& target, int window_width, int window_height, int& x, int& y);

}  // namespace playscript
