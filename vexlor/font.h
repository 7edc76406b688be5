#pragma once
// Fonts for the text renderer: a texture and, for every character the font
// can draw, the box of its glyph in that texture.
//
// ImageFont cuts its glyphs from one 32-bit image (A8R8G8B8) drawn by an
// artist: bands of glyph cells separated by rows of a marker colour, the
// colour of the top-left pixel. A band opens below a separator row (a row
// with two neighbouring marker pixels); its first row marks the cell borders
// with single marker pixels; the next separator row closes it and gives the
// bottom of every cell. Glyphs are numbered in reading order and mapped to
// characters by ImageFont::box_to_char. The marker colour becomes
// transparent black when the device reads the texture. Main thread only.

#include "vexlor/imageproducer.h"
#include "vexlor/texture.h"

#include <array>

namespace vlx {

// Edges of a glyph in texture coordinates: 0 to 1 across the image, top and
// bottom growing downward (row 0 of the image at 0).
struct GlyphBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class Font {
public:
    virtual ~Font() = default;
    // The texture that holds the glyphs; lives as long as the font.
    virtual Texture* texture() = 0;
    // The character's box, or four zeros when the font has no glyph for it.
    virtual GlyphBox glyph_box(char c) const = 0;

protected:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
};

class ImageFont : public ImageProducer, public Font {
public:
    // Number of glyphs a font image may hold: the characters box_to_char knows.
    static constexpr int kGlyphCount = 60;

    // Cuts the glyphs from source, which is opened, read once and closed
    // again (also when cutting fails). source is not owned and must outlive
    // the font: the device reads the font's texture through it. Throws
    // std::runtime_error "Unsupported font format. Must be 32-bit image (with
    // alpha channel)." for another format, "ImageFont::box_to_char -
    // unsuported character" for more than 60 cells, and lets the source's
    // errors pass.
    explicit ImageFont(ImageProducer& source);
    ImageFont(const ImageFont&) = delete;
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override = default;

    // The character of a glyph index: A-Z, 1-9, 0, then . : - _ ! ? | / \ ( )
    // and the ISO 8859-1 capitals A-umlaut, A-ring, O-umlaut, U-umlaut, then
    // % $ space + # ' & , ". Throws std::runtime_error "ImageFont::box_to_char
    // - invalid argument" below 0 and "... - unsuported character" from 60.
    static char box_to_char(int index);

    // Producer operations, forwarded to the source.
    void open() override;
    bool flag() const override { return false; }
    void get_info(ImageInfo& info) const override;
    // Reads the source's level, then, for a request of 4 bytes per pixel,
    // clears every pixel equal to the level's first one (the marker) to 0.
    void read_level(void* destination, const ImageInfo& request) override;
    void close() override;

    Texture* texture() override { return &_texture; }
    GlyphBox glyph_box(char c) const override { return _glyphs[static_cast<unsigned char>(c)]; }

private:
    void cut(const std::uint32_t* pixels, std::int32_t width, std::int32_t height);

    SimpleTexture _texture;                // max levels 1, size divisor 1, this as producer
    ImageProducer* _source;                // not owned
    std::array<GlyphBox, 256> _glyphs{};   // by byte value; zeros where no glyph
};

}  // namespace vlx
