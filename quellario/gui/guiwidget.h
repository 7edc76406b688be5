#pragma once
// The widget base of the front end's toolkit: the abstract widget, the
// receiver of widget notifications, the group hook of radio buttons and the
// plain text label.
//
// Widgets live in one flat 2D space: x from -1 (left edge) to 1 (right
// edge), y from -0.75 (top) to 0.75 (bottom), growing downwards. A widget's
// area runs from its absolute position towards growing x and y, so the
// absolute position is its top-left corner. absolute = parent's absolute
// (or the origin) + local position - alignment offset.
//
// Screens own their widgets as members; the GUI and the directors only
// point to them. Main thread only.

#include "vexlor/object3d.h"
#include "vexlor/text.h"

#include <array>
#include <cstdint>
#include <string>

class GUI;
class GUIListBox;
class GUIWidget;
class GUIButton;
class GUIRadioButton;

namespace vlx {
class Font;
class RenderDevice;
}  // namespace vlx

// A point or a size in the GUI's space.
struct GUIPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Horizontal and vertical alignment values: the point of a widget's area
// that lies at its local position.
enum GUIAlignment : int {
    kAlignLeft = 0,
    kAlignCentre = 1,
    kAlignRight = 2,
    kAlignBottom = 3,
    kAlignMiddle = 4,
    kAlignTop = 5,
};

// The 0 / 0.5 / 1 factors an alignment contributes to the offset (alignment
// offset = factors x size). Values outside their range count as 0.
float horizontal_alignment_factor(int alignment);
float vertical_alignment_factor(int alignment);

// A font without glyphs, for texts built before their font is known: they
// measure empty and draw nothing. Lives for the whole program.
vlx::Font& gui_blank_font();

// Receives the notifications of its widgets. A director tells its widgets
// apart by the address of their GUIWidget base (for a button: the widget of
// its GUIButton base), which is what every notification passes. All
// notifications are empty by default.
class GUIDirector {
public:
    // gui: the GUI the director's widgets belong to; not owned, may be null
    // only for directors whose widgets never ask for it.
    explicit GUIDirector(GUI* gui) : _gui(gui) {}
    virtual ~GUIDirector() = default;

    // A toggle was switched off or a radio button deselected.
    virtual void on_button_off(GUIWidget* widget) { (void)widget; }
    // A widget was activated (a press, a toggle switched on, a radio button
    // selected, or a click on a widget without its own activate).
    virtual void on_button(GUIWidget* widget) { (void)widget; }
    // A list box row that was checked was pressed; index is the row's
    // position among the visible rows.
    virtual void on_list_off(GUIListBox* list, std::uint32_t index)
    {
        (void)list;
        (void)index;
    }
    // A list or roll box selection changed to the item index.
    virtual void on_list(GUIListBox* list, std::uint32_t index)
    {
        (void)list;
        (void)index;
    }
    // A character reached an edit box, before any conversion or filtering.
    virtual void on_edit(GUIWidget* widget, char character)
    {
        (void)widget;
        (void)character;
    }
    // Keyboard navigation moved the focus into the widget (direction 0 to 3).
    virtual void on_focus(GUIWidget* widget, int direction)
    {
        (void)widget;
        (void)direction;
    }

    GUI* gui() const { return _gui; }

protected:
    GUIDirector(const GUIDirector&) = default;
    GUIDirector& operator=(const GUIDirector&) = default;

    GUI* _gui;  // not owned
};

// The abstract widget. Drawing consults the visible flag only; hit tests,
// focus and activation ignore it. Bit 0 of the dirty word means the
// absolute position must be recomputed; set_position and set_alignment set
// it, update_layout clears it.
class GUIWidget : public vlx::Renderable, public vlx::CachedObject {
public:
    // Directions of the neighbour links (navigation is not wired to keys).
    enum Direction : int { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

    // director: told of activations and focus moves; may be null.
    explicit GUIWidget(GUIDirector* director);
    GUIWidget(const GUIWidget&) = delete;
    GUIWidget& operator=(const GUIWidget&) = delete;
    virtual ~GUIWidget() = 0;

    // Recomputes the absolute position when this widget's or its parent's
    // bit 0 is set (the parent first), then clears bit 0.
    virtual void update_layout();
    virtual void set_selectable(bool selectable);
    virtual bool is_selectable() const;
    virtual GUIPoint position() const;
    // Stores the local position and marks the layout stale; the absolute
    // position follows at the next update_layout.
    virtual void set_position(GUIPoint position);
    // As last computed; not recomputed here.
    virtual GUIPoint absolute_position() const;
    // The widget that takes the focus for a point (y down), or null. The
    // base widget is never hit.
    virtual GUIWidget* hit_test(GUIPoint point);
    // Tells the director on_button.
    virtual void activate();
    // Gained (true) or lost the GUI's focus.
    virtual void set_focus(bool focused);
    virtual void key_typed(char character);
    // Tells the director on_focus.
    virtual void focus_entered(int direction);
    // Re-applies the widget's colours after the colour table changed.
    virtual void update();
    // Recomputes the alignment offset after the size or the alignment changed.
    virtual void realign();
    // Whether drawing shows anything of it: visible, and for a text, a
    // text that is not empty. The plate behind it shows only while it does.
    virtual bool shows() const { return visible; }

    // Horizontal values outside 0 to 2 become left; vertical values outside
    // 3 to 5 become top. Marks the layout stale and realigns.
    void set_alignment(int horizontal, int vertical);
    int horizontal_alignment() const { return _horizontal_alignment; }
    int vertical_alignment() const { return _vertical_alignment; }
    GUIPoint alignment_offset() const { return _alignment_offset; }

    GUIDirector* director() const { return _director; }
    // The widget the local position is relative to; null: the GUI's origin.
    GUIWidget* parent() const { return _parent; }
    void set_parent(GUIWidget* parent) { _parent = parent; }
    GUIWidget* neighbour(int direction) const { return _neighbours.at(direction); }
    void set_neighbour(int direction, GUIWidget* widget) { _neighbours.at(direction) = widget; }

    void mark_layout_stale() { dirty |= kStale; }
    bool layout_stale() const { return (dirty & kStale) != 0; }

protected:
    // Whether this widget is its GUI's focus widget (reached through the
    // director; false without one).
    bool has_gui_focus() const;

    int _horizontal_alignment = kAlignLeft;
    int _vertical_alignment = kAlignTop;
    GUIPoint _alignment_offset;
    GUIDirector* _director;                      // not owned, may be null
    GUIWidget* _parent = nullptr;                // not owned
    std::array<GUIWidget*, 4> _neighbours{};     // not owned
    bool _selectable = true;
    GUIPoint _position;
    GUIPoint _absolute_position;
};

// The hook through which a radio button reaches the other radio buttons of
// its group. Nothing in the game forms groups.
class GUIWidgetGroup {
public:
    class Visitor {
    public:
        virtual ~Visitor() = default;
        virtual bool visit_widget(GUIWidget& widget)
        {
            (void)widget;
            return true;
        }
        virtual bool visit_button(GUIButton& button)
        {
            (void)button;
            return true;
        }
        virtual bool visit(GUIRadioButton& button)
        {
            (void)button;
            return true;
        }
    };

    virtual ~GUIWidgetGroup() = default;
    virtual void accept(Visitor& visitor) = 0;
};

// A text that is never hit. Its colour is colour table entry 0 times the
// brightness (alpha included); screens fade a label by lowering the
// brightness and calling update.
class GUILabel : public GUIWidget {
public:
    // The font is not owned and must outlive the label. The director's GUI
    // gives the starting colour.
    GUILabel(GUIDirector* director, vlx::Font& font);
    ~GUILabel() override;

    void render(vlx::RenderDevice& device) override;
    void update_layout() override;
    GUIWidget* hit_test(GUIPoint point) override;
    void update() override;
    void realign() override;
    bool shows() const override { return visible && !_text.text.empty(); }

    // Each followed by realign.
    void set_text(const std::string& text);
    void set_size(float size);

    // Where the shorter lines of a text of several lines sit: 0 left, 0.5
    // centred, 1 right (the widest line fills the width). 0 at construction.
    void set_line_placement(float placement) { _text.alignment = placement; }

    float brightness() const { return _brightness; }
    void set_brightness(float brightness) { _brightness = brightness; }
    const vlx::Text& text() const { return _text; }

private:
    vlx::Text _text;
    float _brightness = 1.0f;
};
