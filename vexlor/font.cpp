#include "vexlor/font.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vlx {

namespace {

constexpr char kGlyphChars[ImageFont::kGlyphCount] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.', ':', '-', '_',
    '!', '?', '|', '/', '\\', '(', ')', char(0xC4), char(0xC5), char(0xD6), char(0xDC), '%', '$', ' ',
    '+', '#', '\'', '&', ',', '"'};

// Closes the source however the cut ends.
class OpenSource {
public:
    explicit OpenSource(ImageProducer& source) : _source(source) { _source.open(); }
    ~OpenSource() { _source.close(); }
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;

private:
    ImageProducer& _source;
};

}  // namespace

char ImageFont::box_to_char(int index)
{
    if (index < 0)
        throw std::runtime_error("ImageFont::box_to_char - invalid argument");
    if (index >= kGlyphCount)
        throw std::runtime_error("ImageFont::box_to_char - unsuported character");
    return kGlyphChars[index];
}

ImageFont::ImageFont(ImageProducer& source) : _source(&source)
{
    _texture.producer = this;
    std::vector<std::uint32_t> pixels;
    ImageInfo info;
    {
        OpenSource open(source);
        source.get_info(info);
        if (info.format != A8R8G8B8)
            throw std::runtime_error("Unsupported font format. Must be 32-bit image (with alpha channel).");
        if (info.width <= 0 || info.height <= 0 || info.width > kMaxImageSide || info.height > kMaxImageSide)
            throw std::runtime_error("ImageFont: the font image has no usable size");
        pixels.resize(std::size_t(info.width) * std::size_t(info.height));
        source.read_level(pixels.data(), info);
    }
    cut(pixels.data(), info.width, info.height);
}

// Scans the rows from the top as the class comment describes. Edges are
// computed in single precision exactly as the artist's tools expected:
// left = last border / width + 1 / width, right = x * (1 / width).
void ImageFont::cut(const std::uint32_t* pixels, std::int32_t width, std::int32_t height)
{
    const std::uint32_t marker = pixels[0];
    const float pixel_width = 1.0f / float(width);
    GlyphBox boxes[kGlyphCount];
    int n = 0;           // glyphs found
    int m = 0;           // glyphs of the current band
    float band_top = 0.0f;
    bool seeking = true; // looking for a separator row (not in a cell row)

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width);
        bool previous_marker = false;
        bool separator = false;
        float last_marker = -1.0f;
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[x] != marker) {
                previous_marker = false;
                continue;
            }
            if (previous_marker && seeking)
                separator = true;
            previous_marker = true;
            if (seeking)
                continue;
            if (last_marker >= 0.0f) {
                box_to_char(n);  // fails once the cells outnumber the characters
                boxes[n] = GlyphBox{last_marker + pixel_width, band_top, float(x) * pixel_width, 0.0f};
                ++n;
                ++m;
            }
            last_marker = float(x) / float(width);
        }
        if (!seeking) {
            if (m == 0)
                break;
            seeking = true;
        }
        if (separator) {
            band_top = float(y) / float(height);
            for (int i = n - m; i < n; ++i)
                boxes[i].bottom = band_top;
            m = 0;
            seeking = false;
        }
    }
    for (int i = 0; i < n; ++i)
        _glyphs[static_cast<unsigned char>(box_to_char(i))] = boxes[i];
}

void ImageFont::open()
{
    _source->open();
}

void ImageFont::get_info(ImageInfo& info) const
{
    _source->get_info(info);
}

// The marker is cleared only where the request holds 32-bit pixels: a
// request in a narrower format would be overrun if treated as 32-bit.
void ImageFont::read_level(void* destination, const ImageInfo& request)
{
    _source->read_level(destination, request);
    if (bytes_per_pixel(request.format) != 4 || request.width <= 0 || request.height <= 0)
        return;
    auto* pixels = static_cast<std::uint32_t*>(destination);
    const std::size_t count = std::size_t(request.width) * std::size_t(request.height);
    const std::uint32_t marker = pixels[0];
    for (std::size_t i = 0; i < count; ++i)
        if (pixels[i] == marker)
            pixels[i] = 0;
}

void ImageFont::close()
{
    _source->close();
}

}  // namespace vlx
