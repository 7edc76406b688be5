#include "tools/mkdata/fontmetrics.h"
#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/sampledata.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The game's fonts as the engine's image font cuts them: a square 32-bit TGA
// whose first row is all marker colour. Each band of glyph cells starts with a
// row of single marker pixels at the cell borders and ends with a full marker
// row, which also opens the next band. Cells hold the glyphs in the order the
// font assigns characters to glyph indices. Glyphs are white with their
// coverage in alpha, the colour premultiplied by it (text is blended as
// one plus one minus source alpha, so a transparent pixel must be black);
// the marker is opaque magenta, a value no glyph pixel can take.
// Rasterized from DejaVu with FreeType, so the same build writes the same bytes.

namespace {

constexpr std::uint32_t marker = 0xFFFF00FFu;      // A8R8G8B8
constexpr std::uint32_t background = 0x00000000u;  // transparent
constexpr const char* dejavu_dir = "/usr/share/fonts/truetype/dejavu/";

// Unicode code point of each glyph index, in the font's glyph order.
constexpr std::uint32_t glyph_chars[] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S',
    'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.', ':',
    '-', '_', '!', '?', '|', '/', '\\', '(', ')', 0xC4, 0xC5, 0xD6, 0xDC, '%', '$', ' ', '+', '#',
    '\'', '&', ',', '"'};
static_assert(sizeof glyph_chars / sizeof glyph_chars[0] == 60, "the font cuts exactly 60 glyphs");

struct FontSpec {
    const char* file;   // below the data root
    const char* face;   // DejaVu file name
    int pixel_size;     // em height in pixels
};

constexpr FontSpec font_specs[] = {
    {"interface/textures/font-a.tga", "DejaVuSans-Bold.ttf",           28},
    {"interface/textures/font-b.tga", "DejaVuSans.ttf",                20},
    {"fonts/rosiban.tga",             "DejaVuSansCondensed-Bold.ttf",  40},
};

struct Glyph {
    int width = 1;                    // cell width in pixels, at least 1
    int left = 0;                     // bitmap offset from the cell's left edge
    int top = 0;                      // bitmap offset from the cell's top row
    int bitmap_width = 0;
    int bitmap_rows = 0;
    std::vector<std::uint8_t> cover;  // bitmap_width x bitmap_rows grey levels
};

class Face {
public:
    Face(const std::string& path, int pixel_size)
    {
        if (FT_Init_FreeType(&_library) != 0)
            throw MkdataError("cannot start FreeType");
        if (FT_New_Face(_library, path.c_str(), 0, &_face) != 0) {
            FT_Done_FreeType(_library);
            throw MkdataError("cannot open font " + path);
        }
        FT_Set_Pixel_Sizes(_face, 0, FT_UInt(pixel_size));
    }
    ~Face()
    {
        FT_Done_Face(_face);
        FT_Done_FreeType(_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    int ascender() const { return int(_face->size->metrics.ascender >> 6); }
    int height() const { return int((_face->size->metrics.ascender - _face->size->metrics.descender) >> 6); }

    Glyph render(std::uint32_t code, int cell_height) const
    {
        if (FT_Load_Char(_face, code, FT_LOAD_RENDER) != 0)
            throw MkdataError("font has no glyph for code " + std::to_string(code));
        const FT_GlyphSlot slot = _face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph glyph;
        glyph.left = std::max(0, int(slot->bitmap_left)) + 1;
        glyph.top = std::clamp(ascender() - int(slot->bitmap_top), 0, cell_height);
        glyph.bitmap_width = int(bitmap.width);
        glyph.bitmap_rows = std::min(int(bitmap.rows), cell_height - glyph.top);
        glyph.width = std::max(int(slot->advance.x >> 6), glyph.left + glyph.bitmap_width) + 1;
        glyph.cover.resize(std::size_t(glyph.bitmap_width) * std::size_t(std::max(glyph.bitmap_rows, 0)));
        for (int y = 0; y < glyph.bitmap_rows; ++y)
            for (int x = 0; x < glyph.bitmap_width; ++x)
                glyph.cover[std::size_t(y * glyph.bitmap_width + x)] = bitmap.buffer[y * bitmap.pitch + x];
        return glyph;
    }

private:
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

// Cell origins (x of the left border, y of the band's opening marker row)
// when the cells are packed into rows of the given width; the answer is the
// height used, including the closing marker row.
int pack_cells(const std::vector<Glyph>& glyphs, int width, int cell_height, std::vector<int>& xs,
               std::vector<int>& ys)
{
    const int band = cell_height + 2;  // opening marker row and border row above the cells
    int x = 0;
    int y = 0;
    xs.clear();
    ys.clear();
    for (const Glyph& glyph : glyphs) {
        if (x + glyph.width + 1 >= width) {
            x = 0;
            y += band;
        }
        xs.push_back(x);
        ys.push_back(y);
        x += glyph.width + 1;
    }
    return y + band + 1;
}

class Image {
public:
    explicit Image(int size) : _size(size), _pixels(std::size_t(size) * std::size_t(size), background) {}
    void set(int x, int y, std::uint32_t value) { _pixels[std::size_t(y) * std::size_t(_size) + std::size_t(x)] = value; }
    int size() const { return _size; }

    // An uncompressed 32-bit TGA through the sample data's image writer.
    std::string tga() const
    {
        PixelBytes bytes;
        bytes.reserve(_pixels.size() * 4);
        for (std::uint32_t p : _pixels)  // A8R8G8B8 bytes: blue, green, red, alpha
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(std::uint8_t(p >> shift));
        return tga_bytes(vlx::ImageInfo{vlx::A8R8G8B8, _size, _size}, bytes);
    }

private:
    int _size;
    std::vector<std::uint32_t> _pixels;
};

void draw_marker_row(Image& image, int y)
{
    for (int x = 0; x < image.size(); ++x)
        image.set(x, y, marker);
}

std::string cut_font(const FontSpec& spec)
{
    const Face face(std::string(dejavu_dir) + spec.face, spec.pixel_size);
    const int cell_height = face.height();
    std::vector<Glyph> glyphs;
    for (std::uint32_t code : glyph_chars)
        glyphs.push_back(face.render(code, cell_height));

    std::vector<int> xs, ys;
    int size = 128;
    while (pack_cells(glyphs, size, cell_height, xs, ys) > size)
        size *= 2;

    Image image(size);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        const int x0 = xs[i];
        const int y0 = ys[i];
        if (i == 0 || ys[i] != ys[i - 1]) {
            draw_marker_row(image, y0);                                // opens the band
            draw_marker_row(image, y0 + cell_height + 2);              // closes it
        }
        image.set(x0, y0 + 1, marker);                                // left border
        image.set(x0 + glyph.width + 1, y0 + 1, marker);              // right border
        for (int y = 0; y < glyph.bitmap_rows; ++y)
            for (int x = 0; x < glyph.bitmap_width && glyph.left + x <= glyph.width; ++x) {
                const std::uint8_t cover = glyph.cover[std::size_t(y * glyph.bitmap_width + x)];
                image.set(x0 + glyph.left + x, y0 + 2 + glyph.top + y, std::uint32_t(cover) * 0x01010101u);
            }
    }
    return image.tga();
}

// Each character's advance in text sizes, as the engine's image font cuts
// the cell: its width over its band's height (the cell rows and the two
// marker rows); zero where the font has no glyph, which the engine skips.
std::array<float, 256> advances_of(const FontSpec& spec)
{
    const Face face(std::string(dejavu_dir) + spec.face, spec.pixel_size);
    const int cell_height = face.height();
    std::array<float, 256> advances{};
    for (std::uint32_t code : glyph_chars)
        advances[code & 0xFFu] = float(face.render(code, cell_height).width) / float(cell_height + 2);
    return advances;
}

}  // namespace

float interface_font_width(std::string_view text, float size)
{
    static const std::array<float, 256> advances = advances_of(font_specs[0]);
    float width = 0.0f;
    for (const char c : text)
        width += advances[static_cast<unsigned char>(c)];
    return width * size;
}

void build_fonts(const DataWriter& writer)
{
    writer.make_dir("interface/textures");
    writer.make_dir("fonts");
    for (const FontSpec& spec : font_specs)
        writer.write_bytes(spec.file, cut_font(spec));
}
