#pragma once
// GUIRollBox: a one-line chooser. A list box of exactly one row showing the
// current item (_first_visible), which cannot be hit, and two small arrows
// beside it stepping to the previous and the next item. Every arrow press
// selects the shown item and tells the director on_list with its index,
// also when nothing moved; it never reports on_list_off. The arrows take
// part only with two items or more. Main thread only.

#include "quellario/gui/guilistbox.h"

#include <cstdint>

class GUIRollBox : public GUIListBox {
public:
    // director: the owning menu, not null; the font is not owned.
    GUIRollBox(GUIDirector* director, vlx::Font& font, float text_size, GUIPoint position, int item_alignment);
    ~GUIRollBox() override;

    // The row, then the arrows the stepping allows (both with wrap).
    void render(vlx::RenderDevice& device) override;
    // The one row is made by the list box's constructor; no more are made.
    void create_rows(std::uint32_t n) override;
    void on_button_off(GUIWidget* widget) override;
    void on_button(GUIWidget* widget) override;
    // The arrows are half a row square, half a row after the widest item,
    // one above the other, reaching a tenth of a row beyond the row's top
    // and bottom edges (a fifth of a row apart).
    void place_arrows() override;

    // Swaps the arrows' roles: the up arrow steps forward.
    void set_reversed(bool on) { _reversed = on; }
    // Stepping past an end continues at the other end.
    void set_wrap(bool on) { _wrap = on; }
    bool reversed() const { return _reversed; }
    bool wrap() const { return _wrap; }

private:
    bool _reversed = false;
    bool _wrap = true;
};
