/*
 * Alignment factor helpers, a shared glyphless font, and the behaviour of the base widget and the
 * text label. A widget's absolute position is its parent's absolute position plus its local
 * position minus its alignment offset. It is recomputed lazily through the stale bit in the dirty
 * word. realign computes the offset from a widget's size and alignment and then updates the
 * layout. GUILabel draws one text coloured from the director's GUI and scaled by its brightness.
 */
#include "quellario/gui/guiwidget.h"

#include "quellario/gui/gui.h"

#include "vexlor/font.h"

namespace {

// Returns no texture and empty glyph boxes, so any text using it measures zero and draws nothing.
class BlankFont final : public vlx::Font {
public:
    vlx::Texture* texture() override { return nullptr; }
    vlx::GlyphBox glyph_box(char) const override { return vlx::GlyphBox{}; }
};

}  // namespace

float horizontal_alignment_factor(int alignment)
{
    // Example: an offset of factor times size for right alignment and width 0.4 is 0.4, putting
    // the local position at the right edge.
    switch (alignment) {
    case kAlignCentre: return 0.5f;
    case kAlignRight: return 1.0f;
    default: return 0.0f;
    }
}

float vertical_alignment_factor(int alignment)
{
    switch (alignment) {
    case kAlignBottom: return 1.0f;
    case kAlignMiddle: return 0.5f;
    default: return 0.0f;
    }
}

vlx::Font& gui_blank_font()
{
    // A function-local static: made on first call and shared by every caller for the whole
    // program.
    static BlankFont font;
    return font;
}

// --- GUIWidget ---

GUIWidget::GUIWidget(GUIDirector* director) : _director(director)
{
    dirty = kAllDirty;
}

GUIWidget::~GUIWidget() = default;

void GUIWidget::update_layout()
{
    // A stale parent is brought up to date first, so the base used here is current. Example:
    // parent at (0.2, 0.1), local (0.1, 0), offset (0.05, 0) gives (0.25, 0.1).
    if (_parent && _parent->layout_stale()) {
        _parent->update_layout();
        const GUIPoint base = _parent->absolute_position();
        _absolute_position = {base.x + _position.x - _alignment_offset.x,
                              base.y + _position.y - _alignment_offset.y};
    } else if (layout_stale()) {
        const GUIPoint base = _parent ? _parent->absolute_position() : GUIPoint{};
        _absolute_position = {base.x + _position.x - _alignment_offset.x,
                              base.y + _position.y - _alignment_offset.y};
    }
    // Cleared even when nothing was recomputed.
    dirty &= ~kStale;
}

void GUIWidget::set_selectable(bool selectable)
{
    _selectable = selectable;
}

bool GUIWidget::is_selectable() const
{
    return _selectable;
}

GUIPoint GUIWidget::position() const
{
    return _position;
}

void GUIWidget::set_position(GUIPoint position)
{
    _position = position;
    mark_layout_stale();
}

GUIPoint GUIWidget::absolute_position() const
{
    return _absolute_position;
}

GUIWidget* GUIWidget::hit_test(GUIPoint)
{
    return nullptr;
}

void GUIWidget::activate()
{
    if (_director)
        _director->on_button(this);
}

void GUIWidget::set_focus(bool) {}

void GUIWidget::key_typed(char) {}

void GUIWidget::focus_entered(int direction)
{
    if (_director)
        _director->on_focus(this, direction);
}

void GUIWidget::update() {}

void GUIWidget::realign() {}

void GUIWidget::set_alignment(int horizontal, int vertical)
{
    // Out-of-range values are replaced rather than rejected; the vertical range is 3 to 5, not 0
    // to 2.
    _horizontal_alignment = (horizontal < kAlignLeft || horizontal > kAlignRight) ? kAlignLeft : horizontal;
    _vertical_alignment = (vertical < kAlignBottom || vertical > kAlignTop) ? kAlignTop : vertical;
    mark_layout_stale();
    // realign follows so the offset matches the new alignment.
    realign();
}

bool GUIWidget::has_gui_focus() const
{
    // The focus is reached only through the director's GUI; without either the answer is false.
    return _director && _director->gui() && _director->gui()->focus() == this;
}

// --- GUILabel ---

GUILabel::GUILabel(GUIDirector* director, vlx::Font& font) : GUIWidget(director), _text(font)
{
    _text.absolute_size = false;
    // The starting colour is applied only when a director with a GUI exists.
    if (director && director->gui())
        _text.set_colour(director->gui()->colours[GUI::kNormal].data());
    realign();
}

GUILabel::~GUILabel() = default;

void GUILabel::render(vlx::RenderDevice& device)
{
    _text.render(device);
}

void GUILabel::update_layout()
{
    GUIWidget::update_layout();
    _text.x = _absolute_position.x;
    _text.y = _absolute_position.y;
}

GUIWidget* GUILabel::hit_test(GUIPoint)
{
    return nullptr;
}

void GUILabel::update()
{
    if (!_director || !_director->gui())
        return;
    GUIColour colour = _director->gui()->colours[GUI::kNormal];
    // Every component is scaled, alpha included, so brightness 0.5 halves both colour and opacity.
    for (float& component : colour)
        component *= _brightness;
    _text.set_colour(colour.data());
}

void GUILabel::realign()
{
    const vlx::Text::Extent extent = _text.extent();
    // The offset comes from the text's current extent, so set_text and set_size must realign after
    // changing it.
    _alignment_offset = {horizontal_alignment_factor(_horizontal_alignment) * extent.width,
                         vertical_alignment_factor(_vertical_alignment) * extent.height};
    mark_layout_stale();
    update_layout();
}

void GUILabel::set_text(const std::string& text)
{
    _text.set_text(text);
    realign();
}

void GUILabel::set_size(float size)
{
    _text.size_x = size;
    _text.size_y = size;
    realign();
}
