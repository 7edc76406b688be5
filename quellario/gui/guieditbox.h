#pragma once
// GUIEditBox: a single-line text entry (pilot names, host addresses, chat).
// It receives characters while it is the GUI's focus widget, tells its
// director about every character before it looks at it (so the menu can act
// on carriage return), turns letters to upper case, accepts A-Z, 0-9, the
// Latin-1 capitals A-ring, A-umlaut, O-umlaut, space and / - ? ! . : and
// backspace, and limits the length. A caret "|" blinks at the end of the
// shown string: half a second on, half a second off.
//
// The entered text is the shown string without the caret. A font must be
// set before any text is set or drawn. Main thread only.

#include "quellario/gui/guiwidget.h"

#include "vexlor/text.h"

#include <cstdint>
#include <string>

namespace vlx {
class Font;
class RenderDevice;
}  // namespace vlx

class GUIEditBox : public GUIWidget {
public:
    // director: the owning menu, whose GUI gives the colours; not null.
    explicit GUIEditBox(GUIDirector* director);
    ~GUIEditBox() override;

    // Blinks the caret, draws the text and takes its extent as the size.
    void render(vlx::RenderDevice& device) override;
    void update_layout() override;
    // Hit over its size, selectable or not.
    GUIWidget* hit_test(GUIPoint point) override;
    // Focused: colour table entry 1, else entry 0.
    void set_focus(bool focused) override;
    void key_typed(char character) override;
    void update() override;
    void realign() override;

    // The font is not owned and must outlive the edit box.
    void set_font(vlx::Font& font);
    void set_text(const std::string& text);
    // Character size; also the minimum height.
    void set_text_size(float size);
    void set_minimum_width(float width);
    // The most characters that can be entered; 0 at construction.
    void set_max_length(std::uint32_t length) { _max_length = length; }
    // The entered text, never the caret.
    std::string text() const;

    GUIPoint size() const { return _size; }
    // The string as drawn, the caret included while it shows.
    const vlx::Text& shown_text() const { return _text; }
    bool caret_shown() const { return _caret_shown; }

    static constexpr char kCaret = '|';
    static constexpr char kBackspace = 8;

private:
    // The text's extent, each direction raised to the minimum size.
    void measure();
    void apply_colour();

    vlx::Text _text;
    GUIPoint _size;
    std::uint32_t _max_length = 0;
    GUIPoint _minimum_size;
    float _blink_start = 0.0f;   // engine timer seconds
    bool _caret_shown = false;
    bool _focused = false;
};
