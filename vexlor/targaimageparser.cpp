/*
 * Reads uncompressed TGA images. open finds the file, reads the 18-byte header, picks a pixel
 * format from the depth and alpha bits, checks the size and works out where the pixel rows begin.
 * read_level then copies the rows in top-first order and undoes right-to-left storage. It writes
 * straight into the destination when the request matches the image, and otherwise goes through
 * scratch memory handed to deliver_level. get_info and read_level need open first; close releases
 * the archive.
 */
#include "vexlor/targaimageparser.h"

#include "vexlor/archivelocator.h"
#include "vexlor/assertion.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vlx {

namespace {

// Header offsets.
constexpr std::size_t id_length_at = 0;
constexpr std::size_t map_type_at = 1;
constexpr std::size_t image_type_at = 2;
constexpr std::size_t map_length_at = 5;
constexpr std::size_t map_entry_bits_at = 7;
constexpr std::size_t targa_width_at = 12;
constexpr std::size_t targa_height_at = 14;
constexpr std::size_t depth_at = 16;
constexpr std::size_t descriptor_at = 17;

constexpr std::uint8_t true_colour_type = 2;
constexpr std::uint8_t grey_type = 3;
constexpr std::uint8_t right_to_left_bit = 0x10;
constexpr std::uint8_t top_to_bottom_bit = 0x20;

struct DepthRow {
    std::uint8_t depth;
    std::uint8_t alpha_bits;
    PixelFormat format;
};

// Looked up by depth and alpha bits together; 8-bit grey gives L8 with either 0 or 8 alpha bits.
constexpr std::array<DepthRow, 6> depth_rows{{
    {8,  0, L8},
    {8,  8, L8},
    {16, 0, X1R5G5B5},
    {16, 1, A1R5G5B5},
    {24, 0, R8G8B8},
    {32, 8, A8R8G8B8},
}};

}  // namespace

TargaImageParser::TargaImageParser(std::string image_name, ArchiveLocator* locator)
    : ImageParser(std::move(image_name), locator)
{
}

TargaImageParser::~TargaImageParser() = default;

void TargaImageParser::open()
{
    VLX_ASSERT(locator() != nullptr, "locator()!=0");
    // The previous file is released before the new one is looked up.
    _archive.reset();
    _archive = find_archive();
    _archive->checked_read(_header.data(), std::uint32_t(_header.size()));

    const std::uint8_t image_type = _header[image_type_at];
    if (image_type != true_colour_type && image_type != grey_type)
        throw ImageParserException(image_name(), "Unsupported TARGA type");
    // Map type 1 is accepted for types 2 and 3; its map is skipped further down.
    if (_header[map_type_at] > 1)
        throw ImageParserException(image_name(), "Palettized TARGA files unsupported");

    _width = _header[targa_width_at] | _header[targa_width_at + 1] << 8;
    _height = _header[targa_height_at] | _header[targa_height_at + 1] << 8;
    const std::uint8_t depth = _header[depth_at];
    // The descriptor's low four bits count the alpha bits.
    const std::uint8_t alpha_bits = _header[descriptor_at] & 0x0F;
    const auto row = std::find_if(depth_rows.begin(), depth_rows.end(), [&](const DepthRow& r) {
        return r.depth == depth && r.alpha_bits == alpha_bits;
    });
    // A grey image is 8 bits deep; any other depth would be read as colour.
    if (row == depth_rows.end() || (image_type == grey_type && depth != 8))
        throw ImageParserException(image_name(), "Unsupported color depth");
    _format = row->format;
    if (_width == 0 || _height == 0 || _width > kMaxImageSide || _height > kMaxImageSide)
        throw ImageParserException(image_name(), "Invalid image size");

    const std::uint32_t map_length = _header[map_length_at] | _header[map_length_at + 1] << 8;
    // Entry bits are rounded up to bytes: 24 gives 3, 15 gives 2, 0 gives 0.
    const std::uint32_t map_entry_bytes = (_header[map_entry_bits_at] + 1u) / 8u;
    // For example, an ID of 4 bytes and 256 map entries of 24 bits give 18 + 4 + 768 = 790.
    _pixel_offset = 18u + _header[id_length_at] + map_length * map_entry_bytes;
    // The 64-bit sum cannot overflow before it is compared with the file size.
    if (std::uint64_t(_pixel_offset) + image_bytes(_format, _width, _height) > _archive->size())
        throw std::range_error(image_name() + ": the file ends before its last pixel row");
}

void TargaImageParser::get_info(ImageInfo& info) const
{
    VLX_ASSERT(_archive, "_archive.get()!=0");
    info = {_format, _width, _height};
}

void TargaImageParser::read_level(void* destination, const ImageInfo& request)
{
    VLX_ASSERT(_archive, "_archive.get()!=0");
    const ImageInfo image{_format, _width, _height};
    const bool mirrored = (_header[descriptor_at] & right_to_left_bit) != 0;
    const bool top_first = (_header[descriptor_at] & top_to_bottom_bit) != 0;
    // Mirrored rows are swapped in place, so they always go through scratch memory, not the
    // caller's buffer.
    const bool direct = !mirrored && request.format == _format && request.width == _width &&
                        request.height == _height;

    std::vector<std::uint8_t> scratch;
    std::uint8_t* pixels = static_cast<std::uint8_t*>(destination);
    if (!direct) {
        scratch.resize(image_bytes(_format, _width, _height));
        pixels = scratch.data();
    }
    const std::int32_t pixel = bytes_per_pixel(_format);
    const std::size_t row_bytes = std::size_t(_width) * std::size_t(pixel);
    _archive->set_position(_pixel_offset, 0);
    for (std::int32_t y = 0; y < _height; ++y) {
        // In a bottom-first file, the first row read lands in row height - 1.
        const std::int32_t row = top_first ? y : _height - 1 - y;
        std::uint8_t* out = pixels + std::size_t(row) * row_bytes;
        _archive->checked_read(out, std::uint32_t(row_bytes));
        // Swaps pixel x with pixel width - 1 - x across the first half; the middle pixel of an odd
        // width stays in place.
        if (mirrored)
            for (std::int32_t x = 0; x < _width / 2; ++x)
                std::swap_ranges(out + std::size_t(x) * pixel, out + std::size_t(x + 1) * pixel,
                                 out + std::size_t(_width - 1 - x) * pixel);
    }
    // deliver_level turns the full image into the requested format and size in the destination.
    if (!direct)
        deliver_level(pixels, image, destination, request);
}

void TargaImageParser::close()
{
    _archive.reset();
}

ImageParser* targa_image_parser_create()
{
    // Made without a name or locator; both have to be set before open, which asserts on the
    // locator.
    return new TargaImageParser();
}

}  // namespace vlx
