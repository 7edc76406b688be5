/*
 * An upper-casing single-line text field that draws one vlx::Text whose string is the entered
 * text, followed by a caret character while the blink shows it. key_typed reports each raw
 * character to the director, then filters it and edits the string just in front of the caret.
 * render toggles the caret by timer phase and remeasures. Every setter measures and realigns so
 * the size and alignment offset follow the text. Focus changes and update recolour the text from
 * the director's GUI colour table.
 */
#include "quellario/gui/guieditbox.h"

#include "quellario/gui/gui.h"

#include "vexlor/timer.h"

#include <algorithm>

namespace {

constexpr float kCaretOn = 0.5f;     // seconds the caret shows at the start of a cycle
constexpr float kBlinkCycle = 1.0f;  // seconds

// Upper case for a-z and the Latin-1 letters a-ring, a-umlaut, o-umlaut.
// Bytes are taken as unsigned, so the Latin-1 range is reachable.
unsigned char to_upper(unsigned char c)
{
    // Subtracts the ASCII case distance, so 'q' becomes 'Q'; other bytes fall through to the
    // switch.
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - ('a' - 'A'));
    switch (c) {
    case 0xE5: return 0xC5;
    case 0xE4: return 0xC4;
    case 0xF6: return 0xD6;
    default: return c;
    }
}

// Expects a byte already passed through to_upper: lower-case letters are rejected here, so
// key_typed converts first.
bool accepted(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case 0xC5:
    case 0xC4:
    case 0xD6:
    case ' ':
    case '/':
    case '-':
    case '?':
    case '!':
    case '.':
    case ':':
    // Backspace is accepted so that it reaches the erasing branch of key_typed.
    case GUIEditBox::kBackspace:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Starts with the glyphless blank font, so the text measures empty until set_font.
GUIEditBox::GUIEditBox(GUIDirector* director) : GUIWidget(director), _text(gui_blank_font())
{
    _text.absolute_size = false;
    apply_colour();
}

GUIEditBox::~GUIEditBox() = default;

void GUIEditBox::render(vlx::RenderDevice& device)
{
    const float now = static_cast<float>(vlx::Timer::instance().elapsed());
    // Example: blink start 10.0. At 10.3 the phase is 0.3 and the caret is appended. At 10.7 it is
    // removed. At 11.2 the phase exceeds one cycle, the start moves to 11.2, and the next frame
    // shows the caret again.
    const float phase = now - _blink_start;
    if (!_caret_shown && phase < kCaretOn) {
        _text.text.push_back(kCaret);
        _caret_shown = true;
    } else if (_caret_shown && phase >= kCaretOn && phase < kBlinkCycle) {
        _text.text.pop_back();
        _caret_shown = false;
    } else if (phase > kBlinkCycle) {
        _blink_start = now;
    }
    _text.render(device);
    // Measured after the caret step, so the size includes the caret while it shows.
    measure();
}

void GUIEditBox::update_layout()
{
    GUIWidget::update_layout();
    _text.x = _absolute_position.x;
    _text.y = _absolute_position.y;
}

GUIWidget* GUIEditBox::hit_test(GUIPoint point)
{
    const float dx = point.x - _absolute_position.x;
    const float dy = point.y - _absolute_position.y;
    // Half-open box from the top-left corner over the measured size; the selectable flag is not
    // consulted.
    if (dx >= 0.0f && dx < _size.x && dy >= 0.0f && dy < _size.y)
        return this;
    return nullptr;
}

void GUIEditBox::set_focus(bool focused)
{
    _focused = focused;
    apply_colour();
}

void GUIEditBox::key_typed(char character)
{
    // The director sees every character before filtering, including ones rejected below.
    if (_director)
        _director->on_edit(this, character);

    const unsigned char c = to_upper(static_cast<unsigned char>(character));
    if (!accepted(c))
        return;
    // The caret is excluded from the count, so inserts and erases happen just before it. Example:
    // "AB|" gives 2, and typing 'c' inserts 'C' at index 2, giving "ABC|".
    const std::size_t entered = _text.text.size() - (_caret_shown ? 1 : 0);
    if (c == kBackspace) {
        if (entered == 0)
            return;
        _text.text.erase(entered - 1, 1);
    } else {
        // With the length limit still 0 from construction, no character can be entered.
        if (entered >= _max_length)
            return;
        _text.text.insert(entered, 1, static_cast<char>(c));
    }
    realign();
}

void GUIEditBox::update()
{
    apply_colour();
}

void GUIEditBox::realign()
{
    // Realigning only raises the size to the minimum; it never shrinks it.
    _size.x = std::max(_size.x, _minimum_size.x);
    _size.y = std::max(_size.y, _minimum_size.y);
    // Example: centre alignment and width 0.4 give an x offset of 0.2, so the local position is
    // the box's horizontal middle.
    _alignment_offset = {horizontal_alignment_factor(_horizontal_alignment) * _size.x,
                         vertical_alignment_factor(_vertical_alignment) * _size.y};
    mark_layout_stale();
    update_layout();
}

void GUIEditBox::set_font(vlx::Font& font)
{
    _text.font = &font;
    measure();
    realign();
}

void GUIEditBox::set_text(const std::string& text)
{
    _text.text = text;
    // The caret is re-appended so that render's pop_back removes the caret and not a typed
    // character.
    if (_caret_shown)
        _text.text.push_back(kCaret);
    measure();
    realign();
}

void GUIEditBox::set_text_size(float size)
{
    _text.size_x = size;
    _text.size_y = size;
    _minimum_size.y = size;
    measure();
    realign();
}

void GUIEditBox::set_minimum_width(float width)
{
    _minimum_size.x = width;
    realign();
}

std::string GUIEditBox::text() const
{
    if (_caret_shown)
        return _text.text.substr(0, _text.text.size() - 1);
    return _text.text;
}

void GUIEditBox::measure()
{
    const vlx::Text::Extent extent = _text.extent();
    _size.x = std::max(extent.width, _minimum_size.x);
    _size.y = std::max(extent.height, _minimum_size.y);
}

void GUIEditBox::apply_colour()
{
    // Without a director or GUI the text keeps its previous colour.
    GUI* gui = _director ? _director->gui() : nullptr;
    if (gui)
        _text.set_colour(gui->colours[_focused ? GUI::kFocused : GUI::kNormal].data());
}
