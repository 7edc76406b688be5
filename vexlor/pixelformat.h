#pragma once
// The engine's pixel formats and the converter every image producer uses when
// the format asked for differs from the one it holds.
//
// Channel-packed formats (codes 0 to 11) are little-endian integers of their
// bytes per pixel; compressed formats are 4 x 4 blocks, rows of blocks from
// the top. Conversions are integer table look-ups; widening a channel repeats
// its bits (5-bit 31 becomes 255, a 1-bit alpha 0 or 255), narrowing keeps
// the top bits.

#include <cstddef>
#include <cstdint>

namespace vlx {

enum PixelFormat : std::int32_t {
    L8 = 0,
    A8 = 1,
    R3G3B2 = 2,
    R5G6B5 = 3,
    X1R5G5B5 = 4,
    A1R5G5B5 = 5,
    X4R4G4B4 = 6,
    A4R4G4B4 = 7,
    A8R3G3B2 = 8,
    R8G8B8 = 9,
    X8R8G8B8 = 10,
    A8R8G8B8 = 11,
    P8 = 12,
    A8P8 = 13,
    DXT1 = 14,
    DXT1A = 15,
    DXT2 = 16,
    DXT3 = 17,
    DXT4 = 18,
    DXT5 = 19,
    V8U8 = 20,
};

inline constexpr std::int32_t kPixelFormatCount = 21;

enum class PixelFamily : std::int32_t {
    luminance = 0,
    alpha = 1,
    rgb = 2,
    argb = 3,
    palette = 4,
    compressed = 5,
    two_channel = 6,
};

// A level's format and size in pixels; get_info answers level 0 with it and
// read_level takes one as the request.
struct ImageInfo {
    std::int32_t format = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Largest side any image reader accepts. Keeps every level size within 32
// bits and every scratch buffer within reason for untrusted files.
inline constexpr std::int32_t kMaxImageSide = 16384;

bool is_valid_pixel_format(std::int32_t format);
// Throws std::invalid_argument for a code outside 0 to 20.
PixelFamily pixel_family(std::int32_t format);
// Bytes of one pixel; 0 for the compressed formats.
std::int32_t bytes_per_pixel(std::int32_t format);
// Bytes of one 4 x 4 block (8 or 16) for a compressed format, else 0.
std::int32_t block_bytes(std::int32_t format);
// Bytes of a width x height level: pixels x bytes per pixel, or whole 4 x 4
// blocks for a compressed format. 0 for a non-positive side. Throws
// std::invalid_argument for an unknown format.
std::size_t image_bytes(std::int32_t format, std::int32_t width, std::int32_t height);

// Whether convert_pixels has a rule from one format to the other. The rules
// (source family to destination family): luminance to alpha or rgb; rgb to
// alpha, rgb or argb; argb to rgb or argb; DXT1 to rgb; DXT5 to argb. A
// conversion to alpha fills with 255 (opaque).
bool can_convert(std::int32_t from_format, std::int32_t to_format);

// Converts width x height pixels from source (format from.format) to
// destination (format to.format); the sizes in from and to are not used.
// The destination must hold image_bytes(to.format, width, height). Compressed
// sources are decoded block by block, and a partial block is cropped, so
// nothing outside width x height pixels is written. A pair without a rule
// throws std::runtime_error and leaves the destination unchanged.
void convert_pixels(const void* source, void* destination, const ImageInfo& from, const ImageInfo& to,
                    std::int32_t width, std::int32_t height);

// One entry per source value 0 .. source_levels-1 mapping it to a value of
// destination_levels (both powers of two, 2 to 256): narrowing drops low
// bits, widening repeats the bits.
void level_table(std::int32_t source_levels, std::int32_t destination_levels, std::uint8_t* table);

// Nearest-pixel copy of a source_width x source_height image into a
// destination_width x destination_height one, both of bytes_per_pixel.
void resample_pixels(const void* source, std::int32_t source_width, std::int32_t source_height, void* destination,
                     std::int32_t destination_width, std::int32_t destination_height, std::int32_t bytes_per_pixel);

}  // namespace vlx
