#pragma once
// What a walk through the game's window needs to know of the front end's
// drawing without asking the game: where a GUI point lies in the window, how
// wide a text of the sample font stands, where a roll box puts its arrows,
// and whether a window shot shows a text of a given width at a place.
// Widths and arrows come from the game's own font and toolkit over the
// sample data, so they follow the data instead of numbers copied into the
// test.
//
// GUI units as the toolkit's: x from -1 (left) to 1 (right), y from -0.75
// (top) to 0.75 (bottom), growing downwards; the window is 640 x 480, so
// one GUI unit is 320 pixels both ways.

#include "gui/gamewindowprobe.h"
#include "quellario/gui/guiwidget.h"

#include <memory>
#include <string>
#include <vector>

namespace vlx {
class Font;
}

namespace walk {

constexpr int window_width = 640;
constexpr int window_height = 480;
constexpr float pixels_per_unit = window_width / 2.0f;

int pixel_x(float gui_x);
int pixel_y(float gui_y);

struct PixelRect {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// The GUI's colour table (normal, focused, selected text) and the
// tolerance a drawn pixel of it keeps.
const test::Rgb& normal_colour();
const test::Rgb& focused_colour();
const test::Rgb& selected_colour();
constexpr int colour_tolerance = 12;

// The sample font "font-a" from <data>/interface/textures, measured as the
// toolkit measures its texts. Needs the engine (a text takes its render
// chain from it) and the platform layer's data directory.
class SampleFont {
public:
    SampleFont();
    ~SampleFont();
    SampleFont(const SampleFont&) = delete;
    SampleFont& operator=(const SampleFont&) = delete;

    // The width of one line of text at the text size, in GUI units.
    float width(const std::string& text, float size) const;
    vlx::Font& font();

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

// Where the toolkit puts the parts of a roll box built with these values
// (the toolkit's alignment constants): the centres of its two arrows, the
// top-left corner of its one row and its width, that of its widest item.
struct RollBoxPlaces {
    GUIPoint up;
    GUIPoint down;
    GUIPoint row;
    float width;
};
RollBoxPlaces roll_box_places(vlx::Font& font, float text_size, GUIPoint position, int item_alignment,
                              int horizontal, int vertical, const std::vector<std::string>& items);

// The columns and the number of pixels of a text colour (any of the
// three) inside the rectangle; left and right are -1 when there are none.
struct TextSpan {
    int left = -1;
    int right = -1;
    int pixels = 0;
    int width() const { return left < 0 ? 0 : right - left + 1; }
};
TextSpan text_span(const test::WindowShot& shot, const PixelRect& rect);

// A single-line text on the screen: its left edge (or its right edge when
// right_aligned), the top of its line and its text size.
struct TextPlace {
    float x;
    float top;
    float size;
    bool right_aligned = false;
    float margin = 0.03f;  // how far beside its edges the text is looked for
};

// The place of a text whose bottom-left corner is the anchor (buttons,
// labels and titles aligned (0, 3)).
inline TextPlace above(float x, float y, float size) { return {x, y - size, size, false}; }
// Row `row` of a list hanging below its position (alignment (0, 5) or, with
// right_aligned, (2, 5)) with rows of the text size. The toolkit aligns a
// list by its text width plus 0.4 rows, room for its arrows, so a
// right-aligned list's texts end that much left of its position.
constexpr float list_arrow_room = 0.4f;
inline TextPlace list_row(float x, float y, float size, int row, bool right_aligned = false)
{
    return {right_aligned ? x - list_arrow_room * size : x, y + float(row) * size, size, right_aligned};
}

// Whether the shot shows, at the place, a line of text whose drawn width is
// one of the expected widths (GUI units; the drawn glyphs may stand a little
// inside their cells); with no widths, any text up to max_width that starts
// (or, right-aligned, ends) at the place. `why` tells what was seen
// otherwise.
bool shows_text(const test::WindowShot& shot, const TextPlace& place, const std::vector<float>& widths,
                std::string* why, float max_width = 0.0f);
// Whether the place holds no more than a stray pixel or two of text colour.
bool shows_no_text(const test::WindowShot& shot, const TextPlace& place, float width, std::string* why);

}  // namespace walk
