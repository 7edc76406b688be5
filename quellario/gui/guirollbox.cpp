#include "quellario/gui/guirollbox.h"

namespace {

// Each arrow half a row square, one above the other, reaching a tenth of a
// row beyond the row's top and bottom edges, so that a fifth of a row
// parts them besides their images' own margins. Filling the row's height
// between them, they were kept apart only by those margins: about two
// pixels at 640 x 480 for the smallest rows, which the sprites' blended
// edges closed.
constexpr float kRollArrowHalfSize = 0.25f;  // row heights
constexpr float kRollArrowReach = 0.1f;      // row heights beyond the row, above and below
// Half a row between the widest item and the arrows: nearer, the stacked
// arrows read as one more letter of the item.
constexpr float kRollArrowGap = 0.5f;  // row heights

}  // namespace

GUIRollBox::GUIRollBox(GUIDirector* director, vlx::Font& font, float text_size, GUIPoint position,
                       int item_alignment)
    : GUIListBox(director, font, text_size, 1, position, item_alignment)
{
    place_arrows();
    // Only the arrows are controls; the shown item is never hit.
    _rows.front()->set_selectable(false);
}

GUIRollBox::~GUIRollBox() = default;

void GUIRollBox::render(vlx::RenderDevice& device)
{
    for (auto& row : _rows)
        row->render(device);
    const std::uint32_t count = item_count();
    if (count < 2)
        return;
    GUIPlainImageButton& back = _reversed ? _down_arrow : _up_arrow;
    GUIPlainImageButton& forward = _reversed ? _up_arrow : _down_arrow;
    const bool at_first = _first_visible == 0;
    const bool at_last = _first_visible == count - 1;
    if (_wrap || !at_first)
        back.render(device);
    if (_wrap || !at_last)
        forward.render(device);
}

void GUIRollBox::create_rows(std::uint32_t) {}

void GUIRollBox::on_button_off(GUIWidget*) {}

void GUIRollBox::on_button(GUIWidget* widget)
{
    const GUIWidget* up = &_up_arrow;
    const GUIWidget* down = &_down_arrow;
    const GUIWidget* back = _reversed ? down : up;
    const GUIWidget* forward = _reversed ? up : down;
    const std::uint32_t count = item_count();
    if (widget == back) {
        if (_first_visible > 0)
            scroll_to(_first_visible - 1);
        else if (_wrap && count > 0)
            scroll_to(count - 1);
    } else if (widget == forward) {
        if (std::uint64_t(_first_visible) + 1 < count)
            scroll_to(_first_visible + 1);
        else if (_wrap)
            scroll_to(0);
    }
    select(_first_visible);
    if (_director)
        _director->on_list(this, _first_visible);
}

void GUIRollBox::place_arrows()
{
    const float half = kRollArrowHalfSize * _row_height;
    _up_arrow.set_half_size(half, half);
    _down_arrow.set_half_size(half, half);
    const float x = _width + kRollArrowGap * _row_height;
    _up_arrow.set_position(GUIPoint{x, -kRollArrowReach * _row_height});
    _down_arrow.set_position(GUIPoint{x, (1.0f + kRollArrowReach) * _row_height});
}
