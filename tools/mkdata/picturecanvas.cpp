/*
 * Paints square pictures of side by side texels in floating-point colour and encodes them as TGA.
 * Drawing works in picture units: x from -aspect to aspect and y from -1 to 1, each texel being
 * texel_width by texel_height, with row 0 at y = -1. Shapes are supersampled on a 3 by 3 grid per
 * texel to give a coverage, and coverage blends a paint over the texels already there, so later
 * fills cover earlier ones. Masks are full-canvas coverage arrays that can be reused, grown and
 * shifted; stroke builds one around a polyline and text_mask one from FreeType glyphs.
 */
#include "tools/mkdata/picturecanvas.h"

#include "tools/mkdata/datawriter.h"
#include "tools/mkdata/imagewriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace {

// Nine samples per texel, so coverage steps in ninths, e.g. 4 of 9 points inside gives 0.444.
constexpr int samples = 3;   // per texel and axis
constexpr float texel_height = 2.0f / float(PictureCanvas::side);
// x spans 2 aspect units over the same number of columns as y's 2 units over rows, so a texel is
// aspect times wider than it is tall.
constexpr float texel_width = 2.0f * PictureCanvas::aspect / float(PictureCanvas::side);
constexpr const char* text_face = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Turns a wanted capital height into an em size in text_mask.
constexpr float cap_height_per_em = 0.73f;   // DejaVu Sans Bold

std::size_t index_of(int column, int row)
{
    return std::size_t(row) * std::size_t(PictureCanvas::side) + std::size_t(column);
}

int clamp_texel(int v)
{
    return std::clamp(v, 0, PictureCanvas::side - 1);
}

// The texel columns and rows a picture-units box touches.
void texel_range(const PictureBox& box, int& c0, int& r0, int& c1, int& r1)
{
    // floor and ceil widen the range to every texel the box touches; clamping drops what lies off
    // the canvas, and the range is inclusive.
    c0 = clamp_texel(int(std::floor((box.x0 + PictureCanvas::aspect) / texel_width)));
    c1 = clamp_texel(int(std::ceil((box.x1 + PictureCanvas::aspect) / texel_width)));
    r0 = clamp_texel(int(std::floor((box.y0 + 1.0f) / texel_height)));
    r1 = clamp_texel(int(std::ceil((box.y1 + 1.0f) / texel_height)));
}

Colour blend(const Colour& under, const Colour& over, float coverage)
{
    // Coverage is clamped, so values outside 0 to 1 from shapes or shade cannot overshoot either
    // colour.
    return mix(under, over, std::clamp(coverage, 0.0f, 1.0f));
}

std::uint8_t byte_of(float channel)
{
    // Rounds to the nearest byte, e.g. 0.5 gives 127.5 and so 128; out-of-range channels are
    // clamped first.
    return std::uint8_t(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Squared distance from p to the piece a-b, and how far along it the
// nearest point lies.
float distance_sq_to_piece(const PicturePoint& p, const PicturePoint& a, const PicturePoint& b, float& along)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length_sq = dx * dx + dy * dy;
    // along is the projection of p onto the piece, clamped to its ends; a zero-length piece
    // measures from a. E.g. a (0,0), b (2,0), p (3,1): along 1.5 clamps to 1, so the distance
    // squared from (2,0) is 2.
    along = length_sq > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_sq, 0.0f, 1.0f) : 0.0f;
    const float ex = p.x - (a.x + along * dx), ey = p.y - (a.y + along * dy);
    return ex * ex + ey * ey;
}

class TextFace {
public:
    // Owns one FreeType library and face; if the face cannot be opened the library is released
    // before throwing, since the destructor will not run.
    TextFace()
    {
        if (FT_Init_FreeType(&_library) != 0)
            throw MkdataError("cannot start FreeType");
        if (FT_New_Face(_library, text_face, 0, &_face) != 0) {
            FT_Done_FreeType(_library);
            throw MkdataError(std::string("cannot open font ") + text_face);
        }
    }
    ~TextFace()
    {
        FT_Done_Face(_face);
        FT_Done_FreeType(_library);
    }
    // Copying would release the same library and face twice.
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // Glyphs em_rows texels tall and narrowed to look right once stretched.
    void set_size(float em_rows)
    {
        // Pixel width is the height divided by aspect, so after each texel is drawn aspect times
        // wider, glyphs keep their shape in picture units; both sizes are at least 1.
        const auto rows = FT_UInt(std::max(1L, std::lround(em_rows)));
        const auto columns = FT_UInt(std::max(1L, std::lround(em_rows / PictureCanvas::aspect)));
        FT_Set_Pixel_Sizes(_face, columns, rows);
    }

    void load(char c, bool render)
    {
        // The char goes through unsigned char so bytes above 127 do not become negative codes;
        // loading without rendering is enough for advances.
        if (FT_Load_Char(_face, FT_ULong(static_cast<unsigned char>(c)), render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0)
            throw MkdataError(std::string("font has no glyph for '") + c + "'");
    }

    // Width of the text in texel columns.
    float width(const std::string& text)
    {
        long advance = 0;
        for (char c : text) {
            load(c, false);
            advance += _face->glyph->advance.x;
        }
        // Advances are in 26.6 fixed point, 64 units per texel column.
        return float(advance) / 64.0f;
    }

    FT_GlyphSlot glyph() const { return _face->glyph; }

private:
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

}  // namespace

Colour mix(const Colour& a, const Colour& b, float f)
{
    return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f};
}

Colour colour_of(std::uint32_t rgb)
{
    // 0xRRGGBB split into channels from 0 to 1, e.g. 0xFF8000 gives red 1, green about 0.502, blue
    // 0.
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}

Colour scaled(const Colour& c, float factor)
{
    return {c.red * factor, c.green * factor, c.blue * factor};
}

// The canvas starts black.
PictureCanvas::PictureCanvas() : _texels(std::size_t(side) * std::size_t(side), Colour{0.0f, 0.0f, 0.0f}) {}

PicturePoint PictureCanvas::centre(int column, int row)
{
    // The centre of a texel in picture units, e.g. column 0 lies at x = -aspect + texel_width / 2.
    return {(float(column) + 0.5f) * texel_width - aspect, (float(row) + 0.5f) * texel_height - 1.0f};
}

namespace {

// Calls use(column, row, coverage) for every texel of the bounds that the
// shape covers at least in part.
template <class Use>
void sample_shape(const PictureCanvas::Shape& shape, const PictureBox& bounds, Use use)
{
    int c0, r0, c1, r1;
    texel_range(bounds, c0, r0, c1, r1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            const PicturePoint at = PictureCanvas::centre(column, row);
            float covered = 0.0f;
            // Sample offsets are -1/3, 0 and +1/3 of a texel from its centre on each axis; the
            // shape's values are summed and averaged.
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i)
                    covered += shape(at.x + (float(i) + 0.5f - 0.5f * samples) / samples * texel_width,
                                     at.y + (float(j) + 0.5f - 0.5f * samples) / samples * texel_height);
            // Texels with no coverage are skipped, so fills leave them untouched and masks keep
            // their zero.
            if (covered > 0.0f)
                use(column, row, covered / float(samples * samples));
        }
}

}  // namespace

PictureCanvas::Mask PictureCanvas::coverage(const Shape& shape, const PictureBox& bounds)
{
    Mask mask(std::size_t(side) * std::size_t(side), 0.0f);
    // Texels outside the bounds or uncovered stay 0 in the mask.
    sample_shape(shape, bounds, [&](int column, int row, float covered) { mask[index_of(column, row)] = covered; });
    return mask;
}

void PictureCanvas::fill(const Shape& shape, const Paint& paint, const PictureBox& bounds)
{
    sample_shape(shape, bounds, [&](int column, int row, float covered) {
        const PicturePoint at = centre(column, row);
        Colour& texel = _texels[index_of(column, row)];
        // The paint is read once at the texel's centre, not per sample.
        texel = blend(texel, paint(at.x, at.y), covered);
    });
}

void PictureCanvas::fill(const Shape& shape, const Colour& colour, const PictureBox& bounds)
{
    fill(shape, [colour](float, float) { return colour; }, bounds);
}

// Every texel gets the same opacity, with no coverage or bounds.
void PictureCanvas::fill_all(const Paint& paint, float opacity)
{
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const PicturePoint at = centre(column, row);
            Colour& texel = _texels[index_of(column, row)];
            texel = blend(texel, paint(at.x, at.y), opacity);
        }
}

void PictureCanvas::shade(const Shape& coverage, const Colour& colour)
{
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const PicturePoint at = centre(column, row);
            Colour& texel = _texels[index_of(column, row)];
            // The coverage function is read once at each texel's centre, so shade is not
            // anti-aliased the way fill is.
            texel = blend(texel, colour, coverage(at.x, at.y));
        }
}

void PictureCanvas::fill(const Mask& mask, const Paint& paint, int shift_columns, int shift_rows)
{
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            // The mask moves by the shift: texel (column, row) reads the mask at (column -
            // shift_columns, row - shift_rows), and sources off the canvas are skipped.
            const int from_column = column - shift_columns, from_row = row - shift_rows;
            if (from_column < 0 || from_column >= side || from_row < 0 || from_row >= side)
                continue;
            const float covered = mask[index_of(from_column, from_row)];
            if (covered <= 0.0f)
                continue;
            const PicturePoint at = centre(column, row);
            Colour& texel = _texels[index_of(column, row)];
            texel = blend(texel, paint(at.x, at.y), covered);
        }
}

void PictureCanvas::fill(const Mask& mask, const Colour& colour, int shift_columns, int shift_rows)
{
    fill(mask, [colour](float, float) { return colour; }, shift_columns, shift_rows);
}

PictureCanvas::Mask PictureCanvas::grown(const Mask& mask)
{
    // The rows that hold anything, one more either side; then the most of
    // three along each row, then of three down each column.
    int first = side, last = -1;
    // Only the first and last rows holding any coverage are wanted, so each row's scan stops at
    // its first covered texel.
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            if (mask[index_of(column, row)] > 0.0f) {
                first = std::min(first, row);
                last = std::max(last, row);
                break;
            }
    Mask out(mask.size(), 0.0f);
    // An empty mask grows into an empty mask.
    if (last < 0)
        return out;
    // Growing reaches one row beyond the content, so the row range widens by one each side; rows
    // outside it stay 0.
    first = std::max(first - 1, 0);
    last = std::min(last + 1, side - 1);
    Mask across(mask.size(), 0.0f);
    // A separable 3 by 3 maximum: a lone texel of 1 at (5, 5) becomes a block of 1 over columns
    // and rows 4 to 6.
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < side; ++column) {
            float most = mask[index_of(column, row)];
            if (column > 0 && mask[index_of(column - 1, row)] > most)
                most = mask[index_of(column - 1, row)];
            if (column + 1 < side && mask[index_of(column + 1, row)] > most)
                most = mask[index_of(column + 1, row)];
            across[index_of(column, row)] = most;
        }
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < side; ++column) {
            float most = across[index_of(column, row)];
            if (row > 0 && across[index_of(column, row - 1)] > most)
                most = across[index_of(column, row - 1)];
            if (row + 1 < side && across[index_of(column, row + 1)] > most)
                most = across[index_of(column, row + 1)];
            out[index_of(column, row)] = most;
        }
    return out;
}

std::string PictureCanvas::tga() const
{
    PixelBytes pixels;
    pixels.reserve(_texels.size() * 4);
    for (const Colour& texel : _texels) {
        // Each texel is written blue, green, red, then an alpha of 255, the byte order of
        // A8R8G8B8, so every picture is fully opaque.
        pixels.push_back(byte_of(texel.blue));
        pixels.push_back(byte_of(texel.green));
        pixels.push_back(byte_of(texel.red));
        pixels.push_back(0xFF);
    }
    return tga_bytes({vlx::A8R8G8B8, side, side}, pixels);
}

StrokeMask stroke(const std::vector<PicturePoint>& points, const std::vector<float>& values, bool closed,
                  float half_width)
{
    constexpr int side = PictureCanvas::side;
    // Value is only written where some piece is within reach; elsewhere it stays 0.
    StrokeMask out{PictureCanvas::Mask(std::size_t(side) * side, 0.0f), std::vector<float>(std::size_t(side) * side, 0.0f)};
    // Each texel keeps the squared distance to its nearest piece so far, and the value from that
    // piece.
    std::vector<float> nearest(std::size_t(side) * side, 1e30f);   // squared distances
    // A closed line adds the piece from the last point back to the first; with fewer than two
    // points no piece is visited and the coverage comes out all zero.
    const std::size_t pieces = closed ? points.size() : points.size() - 1;
    // One texel beyond the half width, so the bounding box covers the anti-aliased ramp outside
    // the line's edge.
    const float reach = half_width + texel_width;
    for (std::size_t k = 0; k < pieces && points.size() > 1; ++k) {
        const PicturePoint& a = points[k];
        const PicturePoint& b = points[(k + 1) % points.size()];
        int c0, r0, c1, r1;
        texel_range({std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::max(a.x, b.x) + reach,
                     std::max(a.y, b.y) + reach},
                    c0, r0, c1, r1);
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                float along = 0.0f;
                const float d = distance_sq_to_piece(PictureCanvas::centre(column, row), a, b, along);
                const std::size_t at = index_of(column, row);
                // Where pieces overlap, the nearest piece wins and supplies the value.
                if (d < nearest[at]) {
                    nearest[at] = d;
                    // The value is interpolated between the piece's two end values by how far
                    // along it the nearest point lies.
                    out.value[at] = values[k] + (values[(k + 1) % values.size()] - values[k]) * along;
                }
            }
    }
    // A ramp one texel high across the edge, for an anti-aliased border.
    for (std::size_t at = 0; at < nearest.size(); ++at)
        out.coverage[at] = std::clamp((half_width - std::sqrt(nearest[at])) / texel_height + 0.5f, 0.0f, 1.0f);
    // The ramp sets coverage 0.5 at distance exactly half_width, 1 half a texel height inside and
    // 0 half a texel height outside.
    return out;
}

PictureCanvas::Mask text_mask(const std::string& text, float centre_x, float baseline_y, float height,
                              float max_width)
{
    constexpr int side = PictureCanvas::side;
    PictureCanvas::Mask mask(std::size_t(side) * side, 0.0f);
    // The font is opened afresh for each call and released when face goes out of scope.
    TextFace face;
    // Scaled so capitals come out height units tall, e.g. a height of 10 texel heights gives about
    // 13.7 em rows.
    float em_rows = height / texel_height / cap_height_per_em;
    face.set_size(em_rows);
    const float max_columns = max_width / texel_width;
    // Too-wide text shrinks until it fits or reaches 4 em rows; each step scales by the overshoot
    // ratio less 2 percent, at most halving, e.g. 200 columns against 150 gives 0.735.
    for (float width = face.width(text); width > max_columns && em_rows > 4.0f; width = face.width(text)) {
        em_rows *= std::max(0.5f, max_columns / width * 0.98f);
        face.set_size(em_rows);
    }
    // The pen starts half the text's width left of the centre column, so the line is centred on
    // centre_x.
    float pen = (centre_x + PictureCanvas::aspect) / texel_width - 0.5f * face.width(text);
    const int baseline = int(std::lround((baseline_y + 1.0f) / texel_height));
    for (char c : text) {
        face.load(c, true);
        const FT_GlyphSlot glyph = face.glyph();
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The pen is rounded to a whole column and offset by the glyph's left bearing.
        const int left = int(std::lround(pen)) + glyph->bitmap_left;
        // Glyph bitmap rows run from its top, bitmap_top rows above the baseline row, toward
        // increasing row numbers.
        const int top = baseline - glyph->bitmap_top;
        for (int y = 0; y < int(bitmap.rows); ++y)
            for (int x = 0; x < int(bitmap.width); ++x) {
                const int column = left + x, row = top + y;
                if (column < 0 || column >= side || row < 0 || row >= side)
                    continue;
                float& covered = mask[index_of(column, row)];
                // Rows are stepped by the bitmap's pitch, and where glyphs overlap the stronger
                // coverage is kept.
                covered = std::max(covered, float(bitmap.buffer[y * bitmap.pitch + x]) / 255.0f);
            }
        // The pen moves by the advance in 26.6 fixed point, kept fractional so rounding does not
        // add up along the line.
        pen += float(glyph->advance.x) / 64.0f;
    }
    return mask;
}
