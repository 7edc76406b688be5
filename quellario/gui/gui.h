#pragma once
// GUI: the front end's widget root, one per front end, owned by Interface.
// It points to the widgets of the screen that is shown (screens attach and
// detach them through Menu::show and Menu::hide), keeps the focus widget,
// the mouse pointer, the colour table every widget takes its colours from
// and the shared images of the composite widgets.
//
// Mouse positions arrive with y growing upwards (as sprites count it); the
// GUI moves the pointer to them as they are and negates y for the hit
// tests. Main thread only; nothing here allocates after the widget list has
// reached its largest screen.

#include "quellario/gui/guiwidget.h"
#include "quellario/input/gamewindow.h"

#include "vexlor/object3d.h"

#include <array>
#include <vector>

namespace vlx {
class RenderDevice;
class Sprite;
class Texture;
}  // namespace vlx

using GUIColour = std::array<float, 4>;  // red, green, blue, alpha

class GUI : public vlx::Renderable, public WindowGui {
public:
    // Colour table entries the buttons read: their three appearances. Entry
    // kNormal is also the colour of labels and edit boxes.
    enum Appearance : int { kNormal = 0, kFocused = 1, kSelected = 2 };
    static constexpr int kColourCount = 8;

    // The shared images, in the order the front end loads them.
    enum Image : int { kDownArrow = 0, kUpArrow, kOuterBox, kInnerBox, kLeftArrow, kRightArrow, kImageCount };

    // No widgets, no focus, no pointer, every colour opaque black, input on.
    GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // The visible attached widgets in list order, then the pointer when it
    // is set and visible (queued last, so drawn on top).
    void render(vlx::RenderDevice& device) override;

    // update_layout on every attached widget, in list order.
    void layout();
    // update on every attached widget, in list order: after the colour table
    // changed or a screen's widgets were attached.
    void refresh();

    // Moves the pointer (y up) and gives the focus to the first attached
    // widget, hidden ones included, whose hit test answers; nothing while
    // the pointer is missing or hidden.
    void mouse_move(GUIPoint point);
    // While input is on and a visible pointer is set: mouse_move, then
    // activates the focus widget when its own hit test answers for the
    // point. Without a pointer a click counts as one over a hidden pointer.
    void mouse_click(GUIPoint point);
    // Hands the character to the focus widget; dropped while input is off,
    // so a character queued behind a screen change cannot reach the
    // leaving screen.
    void key_typed(char character);

    // The old focus (when another) loses it, the new one (when any) gains
    // it, also when it had it already.
    void set_focus(GUIWidget* widget);
    GUIWidget* focus() const { return _focus; }
    // Keyboard focus move to the focus widget's neighbour; at most one move
    // per navigation delay. Nothing in the game calls it.
    bool navigate(int direction);
    void activate_focus();

    // The mouse pointer, not owned; the front end sets it before the first
    // click. Null: no pointer.
    void set_pointer(vlx::Sprite* pointer) { _pointer = pointer; }
    vlx::Sprite* pointer() const { return _pointer; }

    // While off, clicks and typed characters are ignored; the front end
    // turns it off for screen changes.
    void set_input_enabled(bool enabled) { _input_enabled = enabled; }
    bool input_enabled() const { return _input_enabled; }

    // The window's input focus, which the front end's event handling keeps
    // from SDL's application-focus events; false until the first such event.
    void set_window_focus(bool focused) { _window_focus = focused; }

    // WindowGui: the window's input focus and the pointer's visible flag
    // (ignored while no pointer is set).
    bool has_focus() const override { return _window_focus; }
    void set_pointer_visible(bool visible) override;

    // The attached widgets, in attachment order; not owned. Menus append
    // and remove theirs.
    std::vector<GUIWidget*> widgets;
    // The owner writes the entries, then calls refresh.
    std::array<GUIColour, kColourCount> colours;
    // Not owned; stored by the front end before the composite widgets are built.
    std::array<vlx::Texture*, kImageCount> images{};

    static constexpr float kNavigationDelay = 0.5f;  // seconds between two keyboard moves

private:
    GUIWidget* _focus = nullptr;        // not owned
    vlx::Sprite* _pointer = nullptr;    // not owned
    float _last_navigation = -1.0f;     // seconds on the engine timer; -1: never
    bool _input_enabled = true;
    bool _window_focus = false;
};
