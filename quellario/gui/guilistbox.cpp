/*
 * A scrolling list widget that also directs its own row buttons and two arrow buttons. Items and
 * their selected bits live in parallel vectors. scroll_to copies the items from the first visible
 * index onto the rows. update_width measures the widest item; that width sets the rows' horizontal
 * placement, the arrows' x and the alignment offset. Presses from rows and arrows come back
 * through on_button and on_button_off. They become scrolling, selection, and on_list or
 * on_list_off calls to the owning director.
 */
#include "quellario/gui/guilistbox.h"

#include "quellario/gui/gui.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr float kArrowHalfSize = 0.4f;  // row heights
constexpr float kArrowGap = 0.01f;      // between the widest text and the arrows

// Needed because the GUIDirector base is built from the owner's GUI before the body runs; a null
// owner gives a null GUI.
GUI* list_gui_of(GUIDirector* director)
{
    return director ? director->gui() : nullptr;
}

void prepare_arrow(GUIPlainImageButton& arrow, GUI* gui, GUI::Image image, int vertical, GUIWidget* parent)
{
    arrow.set_position(GUIPoint{});
    arrow.set_appearance(GUI::kNormal);
    if (gui)
        arrow.set_image(gui->images[image]);
    arrow.realign();
    // The up arrow aligns by its top and the down arrow by its bottom. Their positions at 0 and at
    // the rows' total height therefore put both arrows within the rows' span.
    arrow.set_alignment(kAlignLeft, vertical);
    arrow.set_parent(parent);
}

}  // namespace

GUIListBox::GUIListBox(GUIDirector* director, vlx::Font& font, float text_size, std::uint32_t visible_rows,
                       GUIPoint position, int item_alignment)
    : GUIWidget(director),
      GUIDirector(list_gui_of(director)),
      _up_arrow(this),
      _down_arrow(this),
      _font(&font),
      _item_alignment(item_alignment),
      _measure(font)
{
    _measure.absolute_size = false;
    prepare_arrow(_up_arrow, _gui, GUI::kUpArrow, kAlignTop, this);
    prepare_arrow(_down_arrow, _gui, GUI::kDownArrow, kAlignBottom, this);

    // Font and row height are set before create_rows, so each new row is built with them.
    set_font(font);
    set_text_size(text_size);
    create_rows(visible_rows);

    mark_layout_stale();
    set_position(position);

    align_items(_item_alignment);
    place_arrows();
}

GUIListBox::~GUIListBox() = default;

void GUIListBox::render(vlx::RenderDevice& device)
{
    for (auto& row : _rows)
        row->render(device);
    // The arrows are drawn only while there are more items than rows.
    if (scrollable()) {
        _up_arrow.render(device);
        _down_arrow.render(device);
    }
}

void GUIListBox::update_layout()
{
    if (!layout_stale())
        return;
    GUIWidget::update_layout();
    for (auto& row : _rows) {
        row->set_alignment(_item_alignment, kAlignTop);
        // This widget's stale bit was just cleared, so a row would not see its parent as stale.
        // Each row is marked explicitly so it recomputes from the new base.
        row->mark_layout_stale();
        row->update_layout();
    }
    place_arrows();
    _up_arrow.update_layout();
    _down_arrow.update_layout();
}

GUIWidget* GUIListBox::hit_test(GUIPoint point)
{
    if (!is_selectable())
        return nullptr;
    // Arrows are tested before rows and only while scrollable; the list box itself is never
    // returned.
    if (scrollable()) {
        if (GUIWidget* hit = _up_arrow.hit_test(point))
            return hit;
        if (GUIWidget* hit = _down_arrow.hit_test(point))
            return hit;
    }
    for (auto& row : _rows) {
        if (GUIWidget* hit = row->hit_test(point))
            return hit;
    }
    return nullptr;
}

void GUIListBox::update()
{
    for (auto& row : _rows)
        row->update();
    _up_arrow.update();
    _down_arrow.update();
}

void GUIListBox::realign()
{
    // set_alignment has stored out-of-range values back as left and top.
    _alignment_offset = {(_width + kArrowHalfSize * _row_height) * horizontal_alignment_factor(_horizontal_alignment),
                         float(_visible_rows) * _row_height * vertical_alignment_factor(_vertical_alignment)};
    mark_layout_stale();
    update_layout();
}

void GUIListBox::create_rows(std::uint32_t n)
{
    // Surplus rows are destroyed from the back. Each is first dropped as the GUI's focus so the
    // GUI never points at a freed row.
    while (_rows.size() > n) {
        // A row about to go must not stay the GUI's focus.
        if (_gui && _gui->focus() == _rows.back().get())
            _gui->set_focus(nullptr);
        _rows.pop_back();
    }
    _rows.reserve(n);
    for (std::uint32_t k = static_cast<std::uint32_t>(_rows.size()); k < n; ++k) {
        auto row = std::make_unique<GUIToggleTextButton>(this);
        row->set_parent(this);
        row->set_checked(false);
        row->set_appearance(GUI::kNormal);
        row->set_font(*_font);
        row->set_size(_row_height);
        // 64-bit sum so a large first visible index plus k cannot wrap.
        const std::uint64_t index = std::uint64_t(_first_visible) + k;
        row->set_text(index < _items.size() ? _items[index] : std::string());
        row->set_alignment(_item_alignment, kAlignTop);
        _rows.push_back(std::move(row));
    }
    _visible_rows = n;
    align_items(_item_alignment);

    // Signed: with fewer items than rows the difference is negative and the
    // list starts at its first item.
    const std::int64_t count = std::int64_t(_items.size());
    // Example: 3 items, first visible 2, 4 rows. 2 + 4 > 3, so it scrolls to max(3 - 4, 0) = 0.
    if (std::int64_t(_first_visible) + std::int64_t(n) > count)
        scroll_to(static_cast<std::uint32_t>(std::max<std::int64_t>(count - std::int64_t(n), 0)));
    else
        update_layout();
    realign();
}

int GUIListBox::row_of(const GUIWidget* widget) const
{
    for (std::size_t k = 0; k < _rows.size(); ++k) {
        if (widget == _rows[k].get())
            return static_cast<int>(k);
    }
    return -1;
}

void GUIListBox::on_button_off(GUIWidget* widget)
{
    const int row = row_of(widget);
    if (row >= 0 && _director)
        _director->on_list_off(this, static_cast<std::uint32_t>(row));
}

void GUIListBox::on_button(GUIWidget* widget)
{
    if (widget == &_up_arrow && _first_visible > 0)
        scroll_to(_first_visible - 1);
    else if (widget == &_down_arrow && std::uint64_t(_first_visible) + _visible_rows < _items.size())
        scroll_to(_first_visible + 1);

    const int row = row_of(widget);
    if (row < 0)
        return;
    // A press on an empty row yields an index past the items; select treats that as clearing the
    // selection, and on_list still receives it.
    const std::uint32_t index = _first_visible + static_cast<std::uint32_t>(row);
    select(index);
    if (_director)
        _director->on_list(this, index);
}

void GUIListBox::place_arrows()
{
    const float half = kArrowHalfSize * _row_height;
    _up_arrow.set_half_size(half, half);
    _down_arrow.set_half_size(half, half);
    // The arrows sit a small gap right of the widest text, so they move whenever update_width
    // changes the width.
    _up_arrow.set_position(GUIPoint{_width + kArrowGap, 0.0f});
    _down_arrow.set_position(GUIPoint{_width + kArrowGap, float(_visible_rows) * _row_height});
}

void GUIListBox::show_on_row(std::uint32_t row, const std::string& text)
{
    GUIToggleTextButton& button = *_rows[row];
    button.set_text(text);
    button.set_alignment(_item_alignment, kAlignTop);
}

void GUIListBox::add_item(const std::string& text)
{
    _items.push_back(text);
    _selected.push_back(false);
    // Scrolling to the current index refreshes every row's text and check mark without moving the
    // list.
    scroll_to(_first_visible);
    update_width();
    mark_layout_stale();
    update_layout();
}

void GUIListBox::remove_first_item()
{
    if (_items.empty())
        return;
    _items.erase(_items.begin());
    _selected.erase(_selected.begin());
    scroll_to(_first_visible);
    update_width();
    mark_layout_stale();
    update_layout();
}

void GUIListBox::clear()
{
    _items.clear();
    _selected.clear();
    scroll_to(_first_visible);
    update_width();
    mark_layout_stale();
    update_layout();
}

void GUIListBox::set_item(std::uint32_t index, const std::string& text)
{
    if (index >= _items.size())
        throw std::out_of_range("GUIListBox::set_item: no item " + std::to_string(index));
    _items[index] = text;
    // Only a visible item is redrawn on its row. The width is remeasured either way, because any
    // item can be the widest.
    if (index >= _first_visible && std::uint64_t(index) < std::uint64_t(_first_visible) + _rows.size()) {
        show_on_row(index - _first_visible, text);
        place_arrows();
        mark_layout_stale();
        update_layout();
    }
    update_width();
}

const std::string& GUIListBox::item(std::uint32_t index) const
{
    if (index >= _items.size())
        throw std::out_of_range("GUIListBox::item: no item " + std::to_string(index));
    return _items[index];
}

void GUIListBox::select(std::uint32_t index)
{
    for (std::size_t j = 0; j < _items.size(); ++j) {
        const bool on = (j == index);
        _selected[j] = on;
        // Every item's bit is rewritten, but only rows showing an item get their check mark
        // changed.
        if (j >= _first_visible && j < std::uint64_t(_first_visible) + _rows.size())
            _rows[j - _first_visible]->set_checked(on);
    }
}

void GUIListBox::scroll_to(std::uint32_t index)
{
    _first_visible = index;
    for (std::size_t k = 0; k < _rows.size(); ++k) {
        const std::uint64_t item = std::uint64_t(index) + k;
        if (item < _items.size()) {
            show_on_row(static_cast<std::uint32_t>(k), _items[item]);
            // Row check marks mirror the selected bits; rows past the last item are cleared and
            // unchecked.
            _rows[k]->set_checked(_selected[item]);
        } else {
            _rows[k]->set_text(std::string());
            _rows[k]->set_checked(false);
        }
    }
    realign();
    align_items(_item_alignment);
    mark_layout_stale();
    update_layout();
}

GUIToggleTextButton* GUIListBox::item_button(std::uint32_t row)
{
    return row < _rows.size() ? _rows[row].get() : nullptr;
}

void GUIListBox::set_marked(bool on)
{
    // Changes only row 0's check mark; the selected bits stay as they are.
    if (!_rows.empty())
        _rows.front()->set_checked(on);
}

void GUIListBox::set_font(vlx::Font& font)
{
    _font = &font;
    _measure.font = &font;
    for (auto& row : _rows)
        row->set_font(font);
    update_width();
    mark_layout_stale();
    update_layout();
}

void GUIListBox::set_text_size(float size)
{
    _row_height = size;
    for (auto& row : _rows)
        row->set_size(size);
    update_width();
    mark_layout_stale();
    update_layout();
}

void GUIListBox::update_width()
{
    // The measuring text takes the rows' height so widths match the drawn rows; with no items the
    // width is 0.
    _measure.size_x = _row_height;
    _measure.size_y = _row_height;
    _width = 0.0f;
    for (const std::string& item : _items) {
        _measure.set_text(item);
        _width = std::max(_width, _measure.extent().width);
    }
    align_items(_item_alignment);
    realign();
}

void GUIListBox::align_items(int alignment)
{
    if (alignment < kAlignLeft || alignment > kAlignRight)
        alignment = kAlignLeft;
    // Example: width 0.6 and centre give x 0.3 for every row, so rows of different lengths share
    // that centre.
    const float x = _width * horizontal_alignment_factor(alignment);
    for (std::size_t k = 0; k < _rows.size(); ++k) {
        GUIToggleTextButton& row = *_rows[k];
        row.set_position(GUIPoint{x, float(k) * _row_height});
        row.set_alignment(alignment, kAlignTop);
        row.mark_layout_stale();
        row.update_layout();
    }
    // Stores the clamped value, so later layouts use left for out-of-range input.
    _item_alignment = alignment;
}
