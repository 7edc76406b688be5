/*
 * Helps screen tests find text in a window shot. Expected widths come from the sample font through
 * a measuring text, and roll-box arrow places come from a rebuilt GUIRollBox. GUI coordinates
 * become pixels through pixel_x and pixel_y. text_span scans a rectangle for pixels close to any
 * of the three text colours. shows_text and shows_no_text search the rows of one line, as wide as
 * the widest expected string, and on failure write the measured span into *why, which must not be
 * null.
 */
#include "screentexts.h"

#include "quellario/gui/guirollbox.h"
#include "vexlor/archivelocator.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace walk {

namespace {

// A drawn glyph may stand inside its cell by a few pixels at either end
// and its edges blend into the background, so widths are compared with a
// few pixels and a few per cent of room.
constexpr int width_slack_pixels = 7;
// The width tolerance is these pixels plus this share of the expected width: for an expected 200
// pixels, a seen width of 183 to 217 fits.
constexpr float width_slack_share = 0.05f;
// The aligned edge seen must lie within this many pixels of pixel_x(place.x).
constexpr int edge_slack_pixels = 4;

// At most this many pixels of text colour make an empty place.
constexpr int stray_pixels = 2;

// A pixel counts as text when it is within colour_tolerance of the normal, focused or selected
// colour.
bool text_colour(const test::Rgb& p)
{
    return test::colour_near(p, normal_colour(), colour_tolerance) ||
           test::colour_near(p, focused_colour(), colour_tolerance) ||
           test::colour_near(p, selected_colour(), colour_tolerance);
}

// The rows of a line without its top and bottom tenth, where a neighbouring
// line's glyphs could reach.
PixelRect search_rect(const TextPlace& place, float width)
{
    // Right-aligned text ends at place.x, so it starts width to its left; the margin widens the
    // rectangle on both sides.
    const float left = place.right_aligned ? place.x - width : place.x;
    return {pixel_x(left - place.margin), pixel_y(place.top + 0.1f * place.size),
            pixel_x(left + width + place.margin), pixel_y(place.top + 0.9f * place.size)};
}

}  // namespace

int pixel_x(float gui_x)
{
    // Maps GUI x from -1..1 to 0..window_width: 0 lands on half the width.
    return int(std::lround((gui_x + 1.0f) * 0.5f * window_width));
}

int pixel_y(float gui_y)
{
    // y is divided by 0.75 first, so GUI y from -0.75..0.75 spans the height: 0.375 gives 1.5 ×
    // 0.5 = 0.75 of window_height.
    return int(std::lround((gui_y / 0.75f + 1.0f) * 0.5f * window_height));
}

// Each colour is built once, on the first call, and returned by reference.
const test::Rgb& normal_colour()
{
    static const test::Rgb colour = test::rgb_of(0.0f, 0.702f, 0.612f);
    return colour;
}

const test::Rgb& focused_colour()
{
    static const test::Rgb colour = test::rgb_of(0.9f, 0.9f, 0.9f);
    return colour;
}

const test::Rgb& selected_colour()
{
    static const test::Rgb colour = test::rgb_of(0.0f, 1.0f, 0.92f);
    return colour;
}

// Members are built in declaration order and each uses the one above it, so this order must stay.
struct SampleFont::Parts {
    vlx::FileArchiveLocator locator{"interface/textures"};
    vlx::GeneralImageParser image{"font-a", &locator};
    vlx::ImageFont font{image};
    vlx::Text measure{font};
};

SampleFont::SampleFont() : _parts(std::make_unique<Parts>())
{
    _parts->measure.absolute_size = false;
}

SampleFont::~SampleFont() = default;

// Sets both size components before the text and returns the extent's width; shows_text turns it
// into pixels with pixels_per_unit.
float SampleFont::width(const std::string& text, float size) const
{
    vlx::Text& measure = _parts->measure;
    measure.size_x = size;
    measure.size_y = size;
    measure.set_text(text);
    return measure.extent().width;
}

vlx::Font& SampleFont::font()
{
    return _parts->font;
}

RollBoxPlaces roll_box_places(vlx::Font& font, float text_size, GUIPoint position, int item_alignment,
                              int horizontal, int vertical, const std::vector<std::string>& items)
{
    // The box has no parent. Staling and then updating the layout places the arrows before they
    // are read. An arrow's centre is its corner plus its sprite's half extents.
    GUIRollBox box(nullptr, font, text_size, position, item_alignment);
    box.set_alignment(horizontal, vertical);
    for (const std::string& item : items)
        box.add_item(item);
    box.mark_layout_stale();
    box.update_layout();
    auto centre = [](GUIPlainImageButton& arrow) {
        const GUIPoint corner = arrow.absolute_position();
        return GUIPoint{corner.x + arrow.sprite().half_width, corner.y + arrow.sprite().half_height};
    };
    return {centre(box.up_arrow()), centre(box.down_arrow()), box.absolute_position(), box.width()};
}

TextSpan text_span(const test::WindowShot& shot, const PixelRect& rect)
{
    // left stays below 0 until a text pixel is found. The loops clamp the rectangle to the shot.
    TextSpan span;
    for (int y = std::max(0, rect.y0); y < std::min(shot.height, rect.y1); ++y)
        for (int x = std::max(0, rect.x0); x < std::min(shot.width, rect.x1); ++x) {
            if (!text_colour(shot.at(x, y)))
                continue;
            ++span.pixels;
            span.left = span.left < 0 ? x : std::min(span.left, x);
            span.right = std::max(span.right, x);
        }
    return span;
}

bool shows_text(const test::WindowShot& shot, const TextPlace& place, const std::vector<float>& widths,
                std::string* why, float max_width)
{
    // With no expected widths, max_width sets the search width, and only the pixel count and the
    // aligned edge decide.
    const float widest = widths.empty() ? max_width : *std::max_element(widths.begin(), widths.end());
    const TextSpan span = text_span(shot, search_rect(place, widest));
    const int edge = pixel_x(place.x);
    // For right-aligned text the column after the last text pixel is compared, because the text
    // ends at place.x.
    const int seen_edge = place.right_aligned ? span.right + 1 : span.left;
    if (widths.empty() && span.pixels > stray_pixels && std::abs(seen_edge - edge) <= edge_slack_pixels)
        return true;
    for (float width : widths) {
        const float expected = width * pixels_per_unit;
        const bool width_fits =
            std::fabs(float(span.width()) - expected) <= float(width_slack_pixels) + width_slack_share * expected;
        if (span.pixels > stray_pixels && width_fits && std::abs(seen_edge - edge) <= edge_slack_pixels)
            return true;
    }
    // The message gives the measured span and the expected widths in pixels.
    std::ostringstream out;
    out << "text at (" << place.x << ", " << place.top << "): " << span.pixels << " pixels over columns "
        << span.left << " to " << span.right << " (width " << span.width() << ", edge " << seen_edge
        << " where " << edge << " was expected); expected widths";
    for (float width : widths)
        out << " " << width * pixels_per_unit;
    *why = out.str();
    return false;
}

bool shows_no_text(const test::WindowShot& shot, const TextPlace& place, float width, std::string* why)
{
    const TextSpan span = text_span(shot, search_rect(place, width));
    // Up to stray_pixels pixels of text colour still count as an empty place.
    if (span.pixels <= stray_pixels)
        return true;
    std::ostringstream out;
    out << "text at (" << place.x << ", " << place.top << ") should be gone: " << span.pixels
        << " pixels over columns " << span.left << " to " << span.right;
    *why = out.str();
    return false;
}

}  // namespace walk
