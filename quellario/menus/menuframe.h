#pragma once
// What every screen of the front end shares: how a menu button or a label is
// made and placed, the four corner buttons of the hub screens and how a
// screen names another one.
//
// A menu button is a GUIPlainTextButton with the screen as its director,
// the screen's font and a text size of its own, placed with the bottom-left
// corner of its text on an AnchorTable entry (alignment (0, 3), set by the
// screen after all its members exist: the text stands above the anchor).
// Screens place their widgets on anchors again in every layout, since the
// anchors follow the animated interface model.
// Main thread only.

#include "quellario/gui/anchortable.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/menu.h"

#include <cstdint>
#include <string>

class GUIListBox;
class PilotRecord;

// Sizes and values many screens share: the text of a screen's buttons, the
// buttons of the result and option screens, the two sizes of the race setup
// screens (corner buttons, the other buttons), the key that ends a typed
// line, and the laps of every championship race.
constexpr float text_size = 0.075f;
constexpr float button_size = 0.075f;
constexpr float small_text = 0.05f;
constexpr float large_text = 0.075f;
constexpr char carriage_return = 13;
constexpr std::int32_t championship_laps = 3;

// The current position of an anchor entry (0 to AnchorTable::entry_count - 1).
GUIPoint anchor_point(int entry);

// Sets the widget's local position to the anchor's current position and
// marks its layout stale.
void place_on_anchor(GUIWidget& widget, int entry);

// Makes a menu button: the font, then the text size on both axes, the
// anchor's current position, the text (the button takes the text's extent
// as its size) and appearance 0.
void make_menu_button(GUIPlainTextButton& button, vlx::Font& font, float text_size, int anchor,
                      const std::string& text);

// Makes a label: the text, the text size on both axes and the anchor's
// current position. The label keeps the font it was built with.
void make_label(GUILabel& label, float text_size, int anchor, const std::string& text);

// The four small buttons QUIT, HIGHSCORE, SHOP and OPTIONS in the corners
// of the hub screens. Each leads to the quit question, the high scores, the
// shop or the options, which come back to the screen they were asked from.
// Names the screen's own members; owns nothing.
struct CornerButtons {
    GUIPlainTextButton& quit;
    GUIPlainTextButton& high_score;
    GUIPlainTextButton& shop;
    GUIPlainTextButton& options;
};

// Makes the four with make_menu_button, each on its anchor of the same name
// and with that text.
void make_corner_buttons(const CornerButtons& buttons, vlx::Font& font, float text_size);

// Places the four on their anchors (every layout).
void place_corner_buttons(const CornerButtons& buttons);

// A press on one of the four asks for its screen and answers true; any
// other widget is left alone and answers false.
bool press_corner_button(Interface& interface, const GUIWidget* widget, const CornerButtons& buttons);

// Whether a reported widget is this button (its GUIButton part is what the
// GUI reports).
inline bool is_button(const GUIWidget* widget, const GUIButton& button) { return widget == &button; }

// Asks the front end for the screen with the id (split into its two words).
void goto_menu(Interface& interface, MenuId id);

// The current pilot of the Context singleton; null when the index names no
// pilot (an empty roster).
PilotRecord* current_pilot();

// The screens' list handler: the reporting list keeps no selection.
void clear_list_selection(GUIListBox* list);

