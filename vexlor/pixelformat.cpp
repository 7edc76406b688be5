/*
 * Describes each pixel format by one table row (family, size, per-channel level counts and bit
 * positions) and answers size queries from it. Conversions work channel by channel through level
 * tables: a packed pixel is unpacked, each field is rescaled by table lookup and the fields are
 * repacked. DXT1 and DXT5 blocks are first expanded to colour and alpha palettes, using
 * interpolation tables built once on first use. can_convert gates convert_pixels, which throws for
 * any pair it rejects, and resample_pixels scales an unpacked image by nearest sample.
 */
#include "vexlor/pixelformat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vlx {

namespace {

// Indices into a FormatRow's levels and positions arrays, alpha first.
enum Channel { alpha_channel = 0, red_channel = 1, green_channel = 2, blue_channel = 3 };

// Levels 0 mark a channel the format lacks; L8 and A8 keep theirs in the
// alpha column.
struct FormatRow {
    PixelFamily family;
    std::int32_t bytes;        // per pixel; 0 for block formats
    std::int32_t block;        // bytes per 4 x 4 block, or 0
    // A level count is the number of values a channel's field can take, so a 5-bit field has 32
    // and 256 means 8 bits.
    std::array<std::uint16_t, 4> levels;     // alpha, red, green, blue
    std::array<std::uint8_t, 4> positions;   // bit positions, same order
};

using F = PixelFamily;
// row_of indexes this table directly by format value, so a row's place is its format's id.
constexpr std::array<FormatRow, kPixelFormatCount> format_rows{{
    {F::luminance,   1, 0,  {256,   0,   0,   0}, {0,  0,  0, 0}},  // L8
    {F::alpha,       1, 0,  {256,   0,   0,   0}, {0,  0,  0, 0}},  // A8
    {F::rgb,         1, 0,  {  0,   8,   8,   4}, {0,  5,  2, 0}},  // R3G3B2
    {F::rgb,         2, 0,  {  0,  32,  64,  32}, {0, 11,  5, 0}},  // R5G6B5
    {F::rgb,         2, 0,  {  0,  32,  32,  32}, {0, 10,  5, 0}},  // X1R5G5B5
    {F::argb,        2, 0,  {  2,  32,  32,  32}, {15, 10, 5, 0}},  // A1R5G5B5
    {F::rgb,         2, 0,  {  0,  16,  16,  16}, {0,  8,  4, 0}},  // X4R4G4B4
    {F::argb,        2, 0,  { 16,  16,  16,  16}, {12, 8,  4, 0}},  // A4R4G4B4
    {F::argb,        2, 0,  {256,   8,   8,   4}, {8,  5,  2, 0}},  // A8R3G3B2
    {F::rgb,         3, 0,  {  0, 256, 256, 256}, {0, 16,  8, 0}},  // R8G8B8
    {F::rgb,         4, 0,  {  0, 256, 256, 256}, {0, 16,  8, 0}},  // X8R8G8B8
    {F::argb,        4, 0,  {256, 256, 256, 256}, {24, 16, 8, 0}},  // A8R8G8B8
    {F::palette,     1, 0,  {}, {}},                                  // P8
    {F::palette,     2, 0,  {}, {}},                                  // A8P8
    {F::compressed,  0, 8,  {}, {}},                                  // DXT1
    {F::compressed,  0, 8,  {}, {}},                                  // DXT1A
    {F::compressed,  0, 16, {}, {}},                                  // DXT2
    {F::compressed,  0, 16, {}, {}},                                  // DXT3
    {F::compressed,  0, 16, {}, {}},                                  // DXT4
    {F::compressed,  0, 16, {}, {}},                                  // DXT5
    {F::two_channel, 2, 0,  {}, {}},                                  // V8U8
}};

const FormatRow& row_of(std::int32_t format)
{
    // Invalid ids throw std::invalid_argument here, so pixel_family, bytes_per_pixel, block_bytes
    // and image_bytes reject them; can_convert tests validity first and answers false instead.
    if (!is_valid_pixel_format(format))
        throw std::invalid_argument("Unknown pixel format " + std::to_string(format));
    return format_rows[std::size_t(format)];
}

int bits_of(std::uint32_t levels)
{
    // Gives the smallest bit count whose range holds levels values: 32 gives 5, 64 gives 6, 256
    // gives 8, and 0 or 1 give 0.
    int bits = 0;
    while ((1u << bits) < levels)
        ++bits;
    return bits;
}

std::uint32_t read_pixel(const std::uint8_t* p, std::int32_t bytes)
{
    // Bytes are little-endian: p[0] is the low 8 bits, so a two-byte pixel reads as p[0] | p[1] <<
    // 8.
    std::uint32_t value = 0;
    for (std::int32_t k = 0; k < bytes; ++k)
        value |= std::uint32_t(p[k]) << (8 * k);
    return value;
}

void write_pixel(std::uint8_t* p, std::int32_t bytes, std::uint32_t value)
{
    // Uses the same little-endian order as read_pixel; bits of value above bytes * 8 are dropped.
    for (std::int32_t k = 0; k < bytes; ++k)
        p[k] = std::uint8_t(value >> (8 * k));
}

// One call's tables for a channel-packed conversion.
struct ChannelMap {
    // table[c] maps a source field value to destination channel c's field value; only channels
    // marked used have filled tables.
    std::array<std::uint8_t, 256> table[4];
    bool used[4] = {false, false, false, false};
    // The mask and shift extract channel c's source field from a pixel that read_pixel returned.
    std::uint32_t source_mask[4] = {0, 0, 0, 0};
    std::uint32_t source_shift[4] = {0, 0, 0, 0};
    std::uint32_t constant = 0;  // the opaque alpha of an rgb source
};

ChannelMap channel_map(const FormatRow& from, const FormatRow& to)
{
    ChannelMap map;
    // An L8 source keeps its only column in alpha, so every destination channel reads that column;
    // L8 to R8G8B8 copies the value into red, green and blue.
    const bool luminance = from.family == PixelFamily::luminance;
    for (int c = 0; c < 4; ++c) {
        // Channels the destination lacks are skipped and stay zero in the output.
        if (to.levels[c] == 0)
            continue;
        const int source = luminance ? alpha_channel : c;
        // A channel the source lacks gets the destination's top level: rgb R5G6B5 into A8R8G8B8
        // adds 255 << 24, an opaque alpha.
        if (from.levels[source] == 0) {
            map.constant |= std::uint32_t(to.levels[c] - 1) << to.positions[c];
            continue;
        }
        map.used[c] = true;
        // Packed channels have power-of-two level counts, so levels - 1 is the field's mask, 31
        // for 5-bit red.
        map.source_mask[c] = from.levels[source] - 1u;
        map.source_shift[c] = from.positions[source];
        level_table(from.levels[source], to.levels[c], map.table[c].data());
    }
    return map;
}

void convert_packed(const std::uint8_t* source, std::uint8_t* destination, const FormatRow& from,
                    const FormatRow& to, std::size_t count)
{
    // The tables are built once per call; each pixel starts from the constant, so channels the
    // source lacks come out at full level.
    const ChannelMap map = channel_map(from, to);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = read_pixel(source, from.bytes);
        std::uint32_t out = map.constant;
        for (int c = 0; c < 4; ++c)
            if (map.used[c])
                out |= std::uint32_t(map.table[c][(pixel >> map.source_shift[c]) & map.source_mask[c]])
                       << to.positions[c];
        write_pixel(destination, to.bytes, out);
        source += from.bytes;
        destination += to.bytes;
    }
}

// Rounded divisions of the DXT interpolation, built once.
struct RoundingTables {
    std::array<std::uint8_t, 94> t5;      // (2a + b) / 3 of 5-bit values, as 8 bits
    std::array<std::uint8_t, 190> t6;     // the same for 6-bit values
    std::array<std::uint8_t, 63> h5;      // (a + b) / 2 of 5-bit values, as 8 bits
    std::array<std::uint8_t, 127> h6;     // the same for 6-bit values
    std::array<std::uint8_t, 1786> t7;    // i / 7
    std::array<std::uint8_t, 1276> t5a;   // i / 5

    // Each entry is i * 255 / d rounded to nearest by adding d / 2 first, where d is the largest
    // index. For t5, d = 93, so index 2a + b gives (2a + b) / 3 rescaled from 5 to 8 bits: a = 31,
    // b = 0 gives (62 * 255 + 46) / 93 = 170. For t7 and t5a, d is 7 * 255 and 5 * 255, so they
    // only divide and round.
    RoundingTables()
    {
        for (int i = 0; i < 94; ++i) t5[i] = std::uint8_t((i * 255 + 46) / 93);
        for (int i = 0; i < 190; ++i) t6[i] = std::uint8_t((i * 255 + 94) / 189);
        for (int i = 0; i < 63; ++i) h5[i] = std::uint8_t((i * 255 + 31) / 62);
        for (int i = 0; i < 127; ++i) h6[i] = std::uint8_t((i * 255 + 63) / 126);
        for (int i = 0; i < 1786; ++i) t7[i] = std::uint8_t((i * 255 + 892) / 1785);
        for (int i = 0; i < 1276; ++i) t5a[i] = std::uint8_t((i * 255 + 637) / 1275);
    }
};

const RoundingTables& rounding_tables()
{
    // The function-local static builds the tables on the first call, and C++ runs that
    // initialisation once even when callers race.
    static const RoundingTables tables;
    return tables;
}

// Level tables from the 5-6-5 end points and from 8-bit values to the
// destination's colour channels.
struct ColourTables {
    // Indexed by 5- or 6-bit end-point fields or by 8-bit interpolated values; each entry is
    // already a destination field value, placed by the matching shift.
    std::uint8_t red5[32], green6[64], blue5[32];
    std::uint8_t red8[256], green8[256], blue8[256];
    std::uint8_t red_shift, green_shift, blue_shift;

    explicit ColourTables(const FormatRow& to)
        : red_shift(to.positions[red_channel]), green_shift(to.positions[green_channel]),
          blue_shift(to.positions[blue_channel])
    {
        level_table(32, to.levels[red_channel], red5);
        level_table(64, to.levels[green_channel], green6);
        level_table(32, to.levels[blue_channel], blue5);
        level_table(256, to.levels[red_channel], red8);
        level_table(256, to.levels[green_channel], green8);
        level_table(256, to.levels[blue_channel], blue8);
    }

    std::uint32_t from8(int r, int g, int b) const
    {
        return std::uint32_t(red8[r]) << red_shift | std::uint32_t(green8[g]) << green_shift |
               std::uint32_t(blue8[b]) << blue_shift;
    }
};

// The four colours of a colour block. A DXT1 block whose colour 0 is not
// above colour 1 holds three colours and black (its transparent entry); the
// colour half of a DXT5 block always holds four.
void colour_palette(const std::uint8_t* block, const ColourTables& t, bool three_colour_mode,
                    std::uint32_t palette[4])
{
    const RoundingTables& r = rounding_tables();
    // End points are little-endian 5-6-5 words: red in bits 11..15, green in 5..10, blue in 0..4.
    const std::uint32_t c0 = block[0] | block[1] << 8;
    const std::uint32_t c1 = block[2] | block[3] << 8;
    const int r0 = c0 >> 11 & 31, g0 = c0 >> 5 & 63, b0 = c0 & 31;
    const int r1 = c1 >> 11 & 31, g1 = c1 >> 5 & 63, b1 = c1 & 31;
    palette[0] = std::uint32_t(t.red5[r0]) << t.red_shift | std::uint32_t(t.green6[g0]) << t.green_shift |
                 std::uint32_t(t.blue5[b0]) << t.blue_shift;
    palette[1] = std::uint32_t(t.red5[r1]) << t.red_shift | std::uint32_t(t.green6[g1]) << t.green_shift |
                 std::uint32_t(t.blue5[b1]) << t.blue_shift;
    // Comparing the raw words selects DXT1's mode: with c0 <= c1, colour 2 is the midpoint and
    // colour 3 is 0.
    if (three_colour_mode && c0 <= c1) {
        // h5 at r0 + r1 gives the rounded midpoint in 8 bits, and from8 rescales it to the
        // destination's levels.
        palette[2] = t.from8(r.h5[r0 + r1], r.h6[g0 + g1], r.h5[b0 + b1]);
        palette[3] = 0;
        return;
    }
    // Colours 2 and 3 lie a third of the way from one end point to the other, and 2 * r0 + r1
    // weights colour 0 twice.
    palette[2] = t.from8(r.t5[2 * r0 + r1], r.t6[2 * g0 + g1], r.t5[2 * b0 + b1]);
    palette[3] = t.from8(r.t5[2 * r1 + r0], r.t6[2 * g1 + g0], r.t5[2 * b1 + b0]);
}

void alpha_palette(const std::uint8_t* block, const std::uint8_t* alpha8, std::uint32_t alpha_levels,
                   std::uint32_t shift, std::uint32_t palette[8])
{
    const RoundingTables& r = rounding_tables();
    const int a0 = block[0], a1 = block[1];
    palette[0] = alpha8[a0];
    palette[1] = alpha8[a1];
    // a0 > a1 selects eight levels with six interpolated; otherwise four are interpolated and the
    // last two are 0 and the destination's top alpha level.
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k)
            palette[k + 1] = alpha8[r.t7[(7 - k) * a0 + k * a1]];
    } else {
        for (int k = 1; k <= 4; ++k)
            palette[k + 1] = alpha8[r.t5a[(5 - k) * a0 + k * a1]];
        palette[6] = 0;
        // This entry is already a destination level rather than an 8-bit value, so it does not go
        // through alpha8.
        palette[7] = alpha_levels - 1;
    }
    // Shifting to the alpha position lets decode_blocks OR an entry straight into a colour pixel.
    for (int k = 0; k < 8; ++k)
        palette[k] <<= shift;
}

// Decodes every block of a width x height level; pixels of partial blocks
// outside the level are dropped.
void decode_blocks(const std::uint8_t* source, std::uint8_t* destination, const FormatRow& to, bool dxt5,
                   std::int32_t width, std::int32_t height)
{
    const ColourTables colours(to);
    // Stays zero for DXT1, whose blocks carry no alpha.
    std::uint8_t alpha8[256] = {};
    if (dxt5)
        level_table(256, to.levels[alpha_channel], alpha8);
    const std::int32_t block_size = dxt5 ? 16 : 8;
    // Partial blocks round up: a 5 x 3 level has 2 x 1 blocks.
    const std::int32_t blocks_across = (width + 3) / 4;
    const std::int32_t blocks_down = (height + 3) / 4;
    // Destination rows are width pixels long with no padding between them.
    const std::size_t row_bytes = std::size_t(width) * std::size_t(to.bytes);
    std::uint32_t colour[4];
    std::uint32_t alpha[8] = {};
    for (std::int32_t by = 0; by < blocks_down; ++by) {
        for (std::int32_t bx = 0; bx < blocks_across; ++bx, source += block_size) {
            // A DXT5 block holds its alpha half in bytes 0..7 and its colour half in bytes 8..15.
            const std::uint8_t* colour_half = dxt5 ? source + 8 : source;
            // Passing !dxt5 means only DXT1 blocks can use three-colour mode.
            colour_palette(colour_half, colours, !dxt5, colour);
            std::uint64_t alpha_bits = 0;
            if (dxt5) {
                alpha_palette(source, alpha8, to.levels[alpha_channel], to.positions[alpha_channel], alpha);
                // Bytes 2..7 hold sixteen 3-bit alpha indices as a little-endian 48-bit value; the
                // loop assembles it from the top byte down.
                for (int k = 7; k >= 2; --k)
                    alpha_bits = alpha_bits << 8 | source[k];
            }
            // Sixteen 2-bit colour indices, pixel j at bits 2j and 2j + 1.
            const std::uint32_t indices = read_pixel(colour_half + 4, 4);
            // Edge blocks are clipped: at width 5 the second block column writes one column, yet
            // the source still advances a whole block.
            const std::int32_t columns = std::min<std::int32_t>(4, width - bx * 4);
            const std::int32_t rows = std::min<std::int32_t>(4, height - by * 4);
            for (std::int32_t y = 0; y < rows; ++y) {
                std::uint8_t* out = destination + std::size_t(by * 4 + y) * row_bytes +
                                    std::size_t(bx * 4) * std::size_t(to.bytes);
                for (std::int32_t x = 0; x < columns; ++x, out += to.bytes) {
                    // j = 4y + x is the pixel's place in the block; it selects the pixel's colour
                    // and alpha indices.
                    const int j = y * 4 + x;
                    std::uint32_t pixel = colour[indices >> (2 * j) & 3];
                    if (dxt5)
                        pixel |= alpha[alpha_bits >> (3 * j) & 7];
                    write_pixel(out, to.bytes, pixel);
                }
            }
        }
    }
}

}  // namespace

bool is_valid_pixel_format(std::int32_t format)
{
    // The valid ids are exactly the table's rows, 0 up to kPixelFormatCount - 1.
    return format >= 0 && format < kPixelFormatCount;
}

PixelFamily pixel_family(std::int32_t format)
{
    return row_of(format).family;
}

std::int32_t bytes_per_pixel(std::int32_t format)
{
    return row_of(format).bytes;
}

std::int32_t block_bytes(std::int32_t format)
{
    return row_of(format).block;
}

std::size_t image_bytes(std::int32_t format, std::int32_t width, std::int32_t height)
{
    // The format is checked before the size, so an invalid format throws even for an empty image.
    const FormatRow& row = row_of(format);
    if (width <= 0 || height <= 0)
        return 0;
    // Block formats round each side up to whole 4 x 4 blocks: DXT1 at 5 x 3 takes 2 * 1 * 8 = 16
    // bytes.
    if (row.block != 0)
        return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * std::size_t(row.block);
    return std::size_t(width) * std::size_t(height) * std::size_t(row.bytes);
}

bool can_convert(std::int32_t from_format, std::int32_t to_format)
{
    if (!is_valid_pixel_format(from_format) || !is_valid_pixel_format(to_format))
        return false;
    const PixelFamily from = pixel_family(from_format);
    const PixelFamily to = pixel_family(to_format);
    // Luminance converts to alpha or rgb, rgb to alpha, rgb or argb, and argb to rgb or argb;
    // palette and two-channel formats reach the default and convert to nothing.
    switch (from) {
    case PixelFamily::luminance:
        return to == PixelFamily::alpha || to == PixelFamily::rgb;
    case PixelFamily::rgb:
        return to == PixelFamily::alpha || to == PixelFamily::rgb || to == PixelFamily::argb;
    case PixelFamily::argb:
        return to == PixelFamily::rgb || to == PixelFamily::argb;
    case PixelFamily::compressed:
        // The compressed sources accepted are DXT1 into an rgb format and DXT5 into an argb
        // format, the two cases decode_blocks distinguishes.
        return (from_format == DXT1 && to == PixelFamily::rgb) || (from_format == DXT5 && to == PixelFamily::argb);
    default:
        return false;
    }
}

void convert_pixels(const void* source, void* destination, const ImageInfo& from, const ImageInfo& to,
                    std::int32_t width, std::int32_t height)
{
    if (!can_convert(from.format, to.format))
        throw std::runtime_error("No conversion from pixel format " + std::to_string(from.format) +
                                 " to pixel format " + std::to_string(to.format));
    // Empty sizes return only after the check, so an unconvertible pair throws even for an empty
    // image.
    if (width <= 0 || height <= 0)
        return;
    const FormatRow& in = row_of(from.format);
    const FormatRow& out = row_of(to.format);
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto* dst = static_cast<std::uint8_t*>(destination);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // An alpha destination is filled with 255 in every byte, without reading the source.
    if (out.family == PixelFamily::alpha)
        std::memset(dst, 255, count * std::size_t(out.bytes));
    else if (in.family == PixelFamily::compressed)
        decode_blocks(src, dst, out, from.format == DXT5, width, height);
    else
        convert_packed(src, dst, in, out, count);
}

void level_table(std::int32_t source_levels, std::int32_t destination_levels, std::uint8_t* table)
{
    // Level counts are treated as powers of two, so these bit counts describe both fields.
    const int source_bits = bits_of(std::uint32_t(source_levels));
    const int destination_bits = bits_of(std::uint32_t(destination_levels));
    for (std::int32_t i = 0; i < source_levels; ++i) {
        // Narrowing keeps the top bits: 8-bit 255 into 5 bits is 255 >> 3 = 31, and a destination
        // with 0 levels gets zeros.
        if (destination_bits <= source_bits) {
            table[i] = std::uint8_t(i >> (source_bits - destination_bits));
            continue;
        }
        // Repeat the source bits from the top down until the field is full.
        std::uint32_t value = 0;
        // Widening repeats the source bits downward: 5 to 8 bits places i at bit 3 and then i >> 2
        // in the low three bits, so 31 becomes 248 | 7 = 255; a 1-bit value 1 becomes 255.
        for (int position = destination_bits - source_bits;; position -= source_bits) {
            value |= position >= 0 ? std::uint32_t(i) << position : std::uint32_t(i) >> -position;
            if (position <= 0)
                break;
        }
        table[i] = std::uint8_t(value);
    }
}

void resample_pixels(const void* source, std::int32_t source_width, std::int32_t source_height, void* destination,
                     std::int32_t destination_width, std::int32_t destination_height, std::int32_t bytes_per_pixel)
{
    // An empty source returns before any read and leaves the destination untouched.
    if (source_width <= 0 || source_height <= 0)
        return;
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto* dst = static_cast<std::uint8_t*>(destination);
    const std::size_t pixel = std::size_t(bytes_per_pixel);
    for (std::int32_t y = 0; y < destination_height; ++y) {
        // Nearest sample by floor: rows map as y * source_height / destination_height, so scaling
        // 4 rows to 8 reads rows 0, 0, 1, 1, 2, 2, 3, 3. The 64-bit product keeps large sizes from
        // overflowing.
        const std::int64_t sy = std::int64_t(y) * source_height / destination_height;
        const std::uint8_t* row = src + std::size_t(sy) * std::size_t(source_width) * pixel;
        for (std::int32_t x = 0; x < destination_width; ++x, dst += pixel) {
            const std::int64_t sx = std::int64_t(x) * source_width / destination_width;
            // Pixels are copied as whole byte groups, so the channel layout does not matter.
            std::memcpy(dst, row + std::size_t(sx) * pixel, pixel);
        }
    }
}

}  // namespace vlx
