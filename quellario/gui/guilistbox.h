#pragma once
// GUIListBox: a scrolling column of text items of which a fixed number of
// rows is shown, with an up and a down arrow to the right of the rows. It is
// a widget that a menu owns and shows, and the director of its own rows
// (toggle text buttons) and arrows (image buttons): their presses come back
// here and become scrolling, selection and on_list / on_list_off for the
// menu. Rows and arrows are not in the GUI's widget list; the list box hit
// tests, lays out and draws them as its parts.
//
// Row k shows item _first_visible + k; a row without an item is empty and
// unchecked. The arrows are drawn and hit only while there are more items
// than rows. None of the public operations notifies the director.
// Main thread only.

#include "quellario/gui/guibutton.h"
#include "quellario/gui/guiwidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {
class Font;
class RenderDevice;
}  // namespace vlx

class GUIListBox : public GUIWidget, public GUIDirector {
public:
    // director: the owning menu, not null. The font is not owned and must
    // outlive the list box. text_size is the row height; item_alignment the
    // rows' horizontal alignment (0 left, 1 centre, 2 right).
    GUIListBox(GUIDirector* director, vlx::Font& font, float text_size, std::uint32_t visible_rows,
               GUIPoint position, int item_alignment);
    ~GUIListBox() override;

    void render(vlx::RenderDevice& device) override;
    // Only while the layout is stale: the own position, the rows, the arrows.
    void update_layout() override;
    // The arrow or row under the point (never the list box itself); none
    // while the list box is not selectable.
    GUIWidget* hit_test(GUIPoint point) override;
    void update() override;
    void realign() override;
    // Visible and holding an item: an empty list shows no text.
    bool shows() const override { return visible && !_items.empty(); }

    // Makes n rows; rows past n are destroyed.
    virtual void create_rows(std::uint32_t n);
    // A checked row was pressed: on_list_off with the row's visible position.
    void on_button_off(GUIWidget* widget) override;
    // An arrow scrolls by one; a row selects its item and tells on_list.
    void on_button(GUIWidget* widget) override;
    // Sizes and places the arrows beside the widest text.
    virtual void place_arrows();

    // Appends an item, unselected; the scroll position stays.
    void add_item(const std::string& text);
    // Removes the first item with its selected bit: a log that keeps only
    // its newest lines drops its oldest in one step (one measuring pass).
    // The first visible index stays; nothing happens without items.
    void remove_first_item();
    // Removes every item with its selected bit; the rows show empty. The
    // first visible index stays (callers follow with scroll_to(0)). Keeps
    // the item storage, so a refill of no more items allocates no list.
    void clear();
    // Replace and read an existing item. An index past the items throws
    // std::out_of_range and changes nothing.
    void set_item(std::uint32_t index, const std::string& text);
    const std::string& item(std::uint32_t index) const;
    // Selects item index alone; an index past the items clears the selection.
    void select(std::uint32_t index);
    // Makes item index the first visible one, without clamping: rows past
    // the last item show empty.
    void scroll_to(std::uint32_t index);
    std::uint32_t first_visible() const { return _first_visible; }
    // Row k's button; null when k is not below the number of rows.
    GUIToggleTextButton* item_button(std::uint32_t row);
    // set_checked on row 0.
    void set_marked(bool on);
    void set_font(vlx::Font& font);
    // The row height and the rows' text size.
    void set_text_size(float size);
    // _width = the widest item, visible or not; then the rows and the
    // alignment offset follow.
    void update_width();
    // Places the rows for the horizontal alignment (others count as left).
    void align_items(int alignment);

    std::uint32_t item_count() const { return static_cast<std::uint32_t>(_items.size()); }
    bool is_selected(std::uint32_t index) const { return index < _selected.size() && _selected[index]; }
    std::uint32_t visible_rows() const { return _visible_rows; }
    float row_height() const { return _row_height; }
    float width() const { return _width; }
    GUIPlainImageButton& up_arrow() { return _up_arrow; }
    GUIPlainImageButton& down_arrow() { return _down_arrow; }

protected:
    // Whether the arrows take part: more items than rows.
    bool scrollable() const { return _items.size() > _visible_rows; }
    // The row index of a widget, or -1 when it is none of the rows.
    int row_of(const GUIWidget* widget) const;
    // Shows item text (or "") on row k with the list's alignment.
    void show_on_row(std::uint32_t row, const std::string& text);

    GUIPlainImageButton _up_arrow;
    GUIPlainImageButton _down_arrow;
    float _row_height = 0.0f;
    float _width = 0.0f;
    std::uint32_t _visible_rows = 0;
    std::vector<std::unique_ptr<GUIToggleTextButton>> _rows;
    std::vector<std::string> _items;
    std::vector<bool> _selected;          // one per item
    std::uint32_t _first_visible = 0;
    vlx::Font* _font;                      // not owned
    int _item_alignment;

private:
    // Measures a string with the rows' font and size.
    vlx::Text _measure;
};
