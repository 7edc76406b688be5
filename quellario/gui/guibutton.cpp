/*
 * Implements three button behaviours and two looks, which virtual inheritance joins into the
 * game's combined buttons. A behaviour picks an appearance index from the focus and its own state,
 * and it tells the director on_button or on_button_off. A look maps that index to an entry of the
 * GUI's colour table and does layout, hit testing and drawing. Each look's realign derives the
 * alignment offset from its current size, marks the layout stale and lays out again at once.
 */
#include "quellario/gui/guibutton.h"

#include "quellario/gui/gui.h"

#include <cassert>

namespace {

GUI* gui_of(GUIDirector* director)
{
    // A look reads its GUI from the director in its constructor, so a null director fails here in
    // debug builds before it is dereferenced.
    assert(director && "a button always has a director");
    return director->gui();
}

}  // namespace

GUIButton::GUIButton(GUIDirector* director) : GUIWidget(director) {}

GUIButton::~GUIButton() = default;

// --- GUIPlainButton ---

GUIPlainButton::GUIPlainButton(GUIDirector* director) : GUIButton(director) {}

GUIPlainButton::~GUIPlainButton() = default;

void GUIPlainButton::activate()
{
    _director->on_button(this);
}

void GUIPlainButton::set_focus(bool focused)
{
    set_appearance(focused ? GUI::kFocused : GUI::kNormal);
}

void GUIPlainButton::update()
{
    set_appearance(has_gui_focus() ? GUI::kFocused : GUI::kNormal);
}

// --- GUIToggleButton ---

GUIToggleButton::GUIToggleButton(GUIDirector* director) : GUIButton(director) {}

GUIToggleButton::~GUIToggleButton() = default;

void GUIToggleButton::activate()
{
    // The state flips before the director is called, so a handler that reads is_checked sees the
    // new state.
    set_checked(!_checked);
    if (_checked)
        _director->on_button(this);
    else
        _director->on_button_off(this);
}

void GUIToggleButton::set_focus(bool focused)
{
    if (!_checked)
        set_appearance(focused ? GUI::kFocused : GUI::kNormal);
}

void GUIToggleButton::update()
{
    set_checked(_checked);
}

void GUIToggleButton::set_checked(bool checked)
{
    _checked = checked;
    if (checked)
        set_appearance(GUI::kSelected);
    else
        set_appearance(has_gui_focus() ? GUI::kFocused : GUI::kNormal);
}

// --- GUIRadioButton ---

namespace {

// Deselects the group's selected button; false ends the walk there.
class Deselector final : public GUIWidgetGroup::Visitor {
public:
    // Skips unselected buttons; activate keeps at most one button per group selected, so the walk
    // stops after the first one it deselects.
    bool visit(GUIRadioButton& button) override
    {
        if (!button.is_selected())
            return true;
        button.deselect();
        return false;
    }
};

}  // namespace

GUIRadioButton::GUIRadioButton(GUIDirector* director) : GUIButton(director) {}

GUIRadioButton::~GUIRadioButton() = default;

void GUIRadioButton::activate()
{
    // A second press on the selected button does nothing, so the director is not told twice.
    if (_selected)
        return;
    if (_group) {
        Deselector deselector;
        // Runs before this button is marked selected, so the visitor passes over this button, and
        // the director gets on_button_off for the old button before on_button for the new one.
        _group->accept(deselector);
    }
    _selected = true;
    set_appearance(GUI::kSelected);
    _director->on_button(this);
}

void GUIRadioButton::set_focus(bool focused)
{
    if (!_selected)
        set_appearance(focused ? GUI::kFocused : GUI::kNormal);
}

void GUIRadioButton::update()
{
    if (_selected)
        set_appearance(GUI::kSelected);
    else
        set_appearance(has_gui_focus() ? GUI::kFocused : GUI::kNormal);
}

void GUIRadioButton::deselect()
{
    _selected = false;
    set_appearance(has_gui_focus() ? GUI::kFocused : GUI::kNormal);
    _director->on_button_off(this);
}

// --- GUITextButton ---

GUITextButton::GUITextButton(GUIDirector* director)
    : GUIButton(director), _gui(gui_of(director)), _text(gui_blank_font())
{
    _text.absolute_size = false;
}

GUITextButton::~GUITextButton() = default;

GUIWidget* GUITextButton::hit_test(GUIPoint point)
{
    // An unselectable text button never answers, so it can take neither the focus nor clicks;
    // image buttons have no such check.
    if (!is_selectable())
        return nullptr;
    // Measured afresh: a changed string is hit over its new extent at once.
    const vlx::Text::Extent extent = _text.extent();
    const float dx = point.x - _absolute_position.x;
    const float dy = point.y - _absolute_position.y;
    // The hit area is half-open from the top-left corner: at position (0.2, 0.1) with an extent of
    // 0.3 by 0.05, x hits from 0.2 up to but not including 0.5.
    if (dx >= 0.0f && dx < extent.width && dy >= 0.0f && dy < extent.height)
        return static_cast<GUIButton*>(this);
    return nullptr;
}

void GUITextButton::update_layout()
{
    GUIWidget::update_layout();
    _text.x = _absolute_position.x;
    _text.y = _absolute_position.y;
}

void GUITextButton::render(vlx::RenderDevice& device)
{
    _text.render(device);
}

void GUITextButton::set_appearance(int appearance)
{
    if (_gui && appearance >= 0 && appearance < GUI::kColourCount)
        _text.set_colour(_gui->colours[appearance].data());
}

void GUITextButton::realign()
{
    // Uses _size from the last set_text or set_size, so set_font realigns with the old measurement
    // until the text or size is set again.
    _alignment_offset = {horizontal_alignment_factor(_horizontal_alignment) * _size.x,
                         vertical_alignment_factor(_vertical_alignment) * _size.y};
    mark_layout_stale();
    // Lays out again at once, so _text takes its position from the new offset before the next
    // draw.
    GUITextButton::update_layout();
}

void GUITextButton::set_font(vlx::Font& font)
{
    _text.font = &font;
    realign();
}

void GUITextButton::set_text(const std::string& text)
{
    _text.set_text(text);
    const vlx::Text::Extent extent = _text.extent();
    _size = {extent.width, extent.height};
    realign();
}

void GUITextButton::set_size(float size)
{
    _text.size_x = size;
    _text.size_y = size;
    const vlx::Text::Extent extent = _text.extent();
    _size = {extent.width, extent.height};
    realign();
}

// --- GUIImageButton ---

GUIImageButton::GUIImageButton(GUIDirector* director) : GUIButton(director), _gui(gui_of(director))
{
    // Starts at zero size, so until set_half_size it has an empty hit area and a zero alignment
    // offset.
    _sprite.half_width = 0.0f;
    _sprite.half_height = 0.0f;
    GUIImageButton::realign();
}

GUIImageButton::~GUIImageButton() = default;

GUIWidget* GUIImageButton::hit_test(GUIPoint point)
{
    const float dx = point.x - _absolute_position.x;
    const float dy = point.y - _absolute_position.y;
    // The hit area is the whole sprite: a half size of 0.1 by 0.05 gives a 0.2 by 0.1 area from
    // the top-left corner.
    if (dx >= 0.0f && dx < 2.0f * _sprite.half_width && dy >= 0.0f && dy < 2.0f * _sprite.half_height)
        return static_cast<GUIButton*>(this);
    return nullptr;
}

void GUIImageButton::update_layout()
{
    GUIWidget::update_layout();
    // The sprite counts y upwards from its centre.
    _sprite.x = _absolute_position.x + _sprite.half_width;
    // A top-left corner of (0.2, 0.1) with a half size of 0.05 puts the sprite's centre at x 0.25
    // and y -0.15.
    _sprite.y = -(_absolute_position.y + _sprite.half_height);
}

void GUIImageButton::render(vlx::RenderDevice& device)
{
    _sprite.render(device);
}

void GUIImageButton::set_appearance(int appearance)
{
    if (_gui && appearance >= 0 && appearance < GUI::kColourCount) {
        const GUIColour& c = _gui->colours[appearance];
        _sprite.set_colour(c[0], c[1], c[2], c[3]);
    }
}

void GUIImageButton::realign()
{
    _alignment_offset = {horizontal_alignment_factor(_horizontal_alignment) * 2.0f * _sprite.half_width,
                         vertical_alignment_factor(_vertical_alignment) * 2.0f * _sprite.half_height};
    mark_layout_stale();
    GUIImageButton::update_layout();
}

void GUIImageButton::set_half_size(float half_width, float half_height)
{
    _sprite.half_width = half_width;
    _sprite.half_height = half_height;
    realign();
}

// --- combinations ---

GUIPlainTextButton::GUIPlainTextButton(GUIDirector* director)
    : GUIButton(director), GUIPlainButton(director), GUITextButton(director)
{
}

// GUIButton is named here because the most derived class constructs the virtual base, and the
// GUIButton initialisers of the behaviour and the look are skipped.
GUIToggleTextButton::GUIToggleTextButton(GUIDirector* director)
    : GUIButton(director), GUIToggleButton(director), GUITextButton(director)
{
}

GUIPlainImageButton::GUIPlainImageButton(GUIDirector* director)
    : GUIButton(director), GUIPlainButton(director), GUIImageButton(director)
{
}
