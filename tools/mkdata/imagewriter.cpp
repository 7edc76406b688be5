/*
 * Turns pixel levels into three file forms: TGA, a raw mip container headed by four little-endian
 * words, and DDS holding DXT1 or DXT5 blocks. Every multi-byte field goes through the put_
 * helpers, low byte first. mip_chain box-filters a level with byte channels down to 1 x 1.
 * dxt_chain_dds runs that chain on A8R8G8B8 bytes, block-encodes each level with encode_dxt and
 * wraps the result with dds_bytes. An unsupported format or a size that does not match throws
 * MkdataError.
 */
#include "tools/mkdata/imagewriter.h"

#include "tools/mkdata/datawriter.h"
#include "vexlor/mipimageparser.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Keeps only the low byte; put_u16 and put_u32 build their little-endian output from it.
void put_u8(std::string& out, unsigned value)
{
    out.push_back(char(value & 0xFF));
}

void put_u16(std::string& out, unsigned value)
{
    put_u8(out, value);
    put_u8(out, value >> 8);
}

void put_u32(std::string& out, std::uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_bytes(std::string& out, const PixelBytes& bytes)
{
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keeps the top 5 bits of red, 6 of green and 5 of blue from 0xAARRGGBB and drops alpha, so
// 0xFFFFFFFF gives 0xFFFF.
std::uint16_t to565(std::uint32_t argb)
{
    return std::uint16_t(((argb >> 19) & 31) << 11 | ((argb >> 10) & 63) << 5 | ((argb >> 3) & 31));
}

// Widens back to 8 bits by copying the top bits into the low ones, so 31 and 63 both become 255
// and 0 stays 0.
std::array<int, 3> from565(std::uint16_t c)
{
    const int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Squared RGB distance between a palette entry and a pixel; alpha plays no part.
int distance(const std::array<int, 3>& a, std::uint32_t argb)
{
    const int dr = a[0] - int(argb >> 16 & 255), dg = a[1] - int(argb >> 8 & 255), db = a[2] - int(argb & 255);
    return dr * dr + dg * dg + db * db;
}

// Colour half of a block: the brightest and darkest pixels as end points,
// colour 0 above colour 1 so that every decoder takes four colours.
void encode_colour_block(const std::array<std::uint32_t, 16>& block, std::string& out)
{
    // Weighted brightness with weights 2, 5 and 1; ties go to the first pixel for the minimum and
    // the last for the maximum.
    auto luma = [](std::uint32_t p) { return 2 * int(p >> 16 & 255) + 5 * int(p >> 8 & 255) + int(p & 255); };
    const auto [lo, hi] = std::minmax_element(block.begin(), block.end(),
                                              [&](std::uint32_t a, std::uint32_t b) { return luma(a) < luma(b); });
    std::uint16_t c0 = to565(*hi), c1 = to565(*lo);
    // When both end points round to the same 565 value, the indices stay 0 and the whole block
    // decodes as colour 0.
    if (c0 < c1)
        std::swap(c0, c1);
    std::uint32_t indices = 0;
    if (c0 != c1) {
        const auto e0 = from565(c0), e1 = from565(c1);
        std::array<std::array<int, 3>, 4> palette{e0, e1, {}, {}};
        for (int k = 0; k < 3; ++k) {
            // The two inner colours lie at the thirds, rounded: with end points 255 and 0 they are
            // 170 and 85.
            palette[2][k] = (2 * e0[k] + e1[k] + 1) / 3;
            palette[3][k] = (e0[k] + 2 * e1[k] + 1) / 3;
        }
        for (int j = 0; j < 16; ++j) {
            int best = 0;
            // The comparison is strict, so a tie keeps the lower index.
            for (int k = 1; k < 4; ++k)
                if (distance(palette[k], block[j]) < distance(palette[best], block[j]))
                    best = k;
            // Pixel j takes bits 2j and 2j + 1, so pixel 0, the block's top-left, sits in the
            // lowest bits.
            indices |= std::uint32_t(best) << (2 * j);
        }
    }
    put_u16(out, c0);
    put_u16(out, c1);
    put_u32(out, indices);
}

// Alpha half of a DXT5 block in the eight-value form (alpha 0 above alpha 1).
void encode_alpha_block(const std::array<std::uint32_t, 16>& block, std::string& out)
{
    // a0 becomes the block's highest alpha and a1 its lowest; if they are equal, every index stays
    // 0 and decodes as a0.
    int a0 = 0, a1 = 255;
    for (std::uint32_t p : block) {
        a0 = std::max(a0, int(p >> 24));
        a1 = std::min(a1, int(p >> 24));
    }
    std::uint64_t bits = 0;
    if (a0 != a1) {
        std::array<int, 8> palette{a0, a1};
        for (int k = 1; k <= 6; ++k)
            palette[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
        for (int j = 0; j < 16; ++j) {
            const int alpha = int(block[j] >> 24);
            int best = 0;
            for (int k = 1; k < 8; ++k)
                if (std::abs(palette[k] - alpha) < std::abs(palette[best] - alpha))
                    best = k;
            // Three bits per pixel make 48 bits, written below as six bytes, low byte first.
            bits |= std::uint64_t(best) << (3 * j);
        }
    }
    put_u8(out, unsigned(a0));
    put_u8(out, unsigned(a1));
    for (int k = 0; k < 6; ++k)
        put_u8(out, unsigned(bits >> (8 * k)));
}

}  // namespace

std::string tga_bytes(const vlx::ImageInfo& image, const PixelBytes& pixels, bool top_first)
{
    // Type 2 is uncompressed true colour; L8 switches to type 3, uncompressed greyscale.
    std::uint8_t depth = 0, alpha_bits = 0, type = 2;
    switch (image.format) {
    case vlx::L8:       depth = 8;  type = 3; break;
    case vlx::X1R5G5B5: depth = 16; break;
    case vlx::A1R5G5B5: depth = 16; alpha_bits = 1; break;
    case vlx::R8G8B8:   depth = 24; break;
    case vlx::A8R8G8B8: depth = 32; alpha_bits = 8; break;
    default: throw MkdataError("tga_bytes: no TGA form for pixel format " + std::to_string(image.format));
    }
    // TGA stores width and height in 16-bit fields, and the byte count must match the format
    // exactly, because rows are sliced from it unpadded.
    if (image.width < 1 || image.height < 1 || image.width > 0xFFFF || image.height > 0xFFFF ||
        pixels.size() != vlx::image_bytes(image.format, image.width, image.height))
        throw MkdataError("tga_bytes: the pixels do not match the image size");
    std::string out;
    put_u8(out, 0);              // no image ID
    put_u8(out, 0);              // no colour map
    put_u8(out, type);
    // The colour-map specification (two words and a byte) is all zero.
    put_u16(out, 0);
    put_u16(out, 0);
    put_u8(out, 0);
    put_u16(out, 0);             // origin
    put_u16(out, 0);
    put_u16(out, unsigned(image.width));
    put_u16(out, unsigned(image.height));
    put_u8(out, depth);
    // The low bits give the alpha bits per pixel; 0x20 marks the top row stored first.
    put_u8(out, alpha_bits | (top_first ? 0x20u : 0u));
    // Bytes per row, taken as an even share of the buffer.
    const std::size_t row = pixels.size() / std::size_t(image.height);
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Without top_first the rows are written bottom up: for height 4 the source rows go out as
        // 3, 2, 1, 0.
        const std::int32_t source = top_first ? y : image.height - 1 - y;
        out.append(reinterpret_cast<const char*>(pixels.data()) + std::size_t(source) * row, row);
    }
    return out;
}

std::vector<PixelBytes> mip_chain(const vlx::ImageInfo& image, const PixelBytes& level0)
{
    // Only formats whose channels are whole bytes can be averaged byte by byte.
    const bool byte_channels = image.format == vlx::L8 || image.format == vlx::A8 || image.format == vlx::R8G8B8 ||
                               image.format == vlx::X8R8G8B8 || image.format == vlx::A8R8G8B8;
    if (!byte_channels)
        throw MkdataError("mip_chain: pixel format " + std::to_string(image.format) + " has no byte channels");
    const std::int32_t pixel = vlx::bytes_per_pixel(image.format);
    std::vector<PixelBytes> levels{level0};
    std::int32_t w = image.width, h = image.height;
    // Each side halves but stops at 1, so 64 x 16 gives 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1
    // x 1, seven levels with level 0.
    while (w > 1 || h > 1) {
        const std::int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        const PixelBytes& from = levels.back();
        PixelBytes to(std::size_t(nw) * std::size_t(nh) * std::size_t(pixel));
        for (std::int32_t y = 0; y < nh; ++y)
            for (std::int32_t x = 0; x < nw; ++x)
                for (std::int32_t c = 0; c < pixel; ++c) {
                    unsigned sum = 0;
                    for (std::int32_t k = 0; k < 4; ++k) {
                        // Clamping keeps samples inside odd or 1-wide sides: for w of 1, both
                        // samples of a row read column 0.
                        const std::int32_t sx = std::min(w - 1, 2 * x + (k & 1));
                        const std::int32_t sy = std::min(h - 1, 2 * y + (k >> 1));
                        sum += from[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * std::size_t(pixel) +
                                    std::size_t(c)];
                    }
                    to[(std::size_t(y) * std::size_t(nw) + std::size_t(x)) * std::size_t(pixel) + std::size_t(c)] =
                        std::uint8_t((sum + 2) / 4);
                }
        levels.push_back(std::move(to));
        w = nw;
        h = nh;
    }
    return levels;
}

std::string mip_bytes(const vlx::ImageInfo& image, const std::vector<PixelBytes>& levels)
{
    std::string out;
    // The levels follow the four words back to back, with no size between them.
    put_u32(out, vlx::MIPImageParser::kMagic);
    put_u32(out, std::uint32_t(image.format));
    put_u32(out, std::uint32_t(image.width));
    put_u32(out, std::uint32_t(image.height));
    for (const PixelBytes& level : levels)
        put_bytes(out, level);
    return out;
}

std::string dds_bytes(const vlx::ImageInfo& image, const std::vector<PixelBytes>& levels)
{
    if ((image.format != vlx::DXT1 && image.format != vlx::DXT5) || levels.empty())
        throw MkdataError("dds_bytes: only DXT1 and DXT5 levels are written");
    // The 124-byte header follows the "DDS " tag; any field not set stays zero.
    std::string header(124, '\0');
    auto set_u32 = [&](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            header[at + std::size_t(k)] = char(value >> (8 * k));
    };
    set_u32(0, 124);                                    // header size
    set_u32(4, 0x000A1007);                             // caps, pixel format, size, linear size, mipmap count
    set_u32(8, std::uint32_t(image.height));
    set_u32(12, std::uint32_t(image.width));
    // For 64 x 64 DXT1 this is 16 x 16 blocks of 8 bytes, 2048.
    set_u32(16, std::uint32_t(levels.front().size()));  // linear size of level 0
    set_u32(24, std::uint32_t(levels.size()));
    set_u32(72, 32);                                    // pixel-format record size
    set_u32(76, 0x4);                                   // its FourCC flag
    header.replace(80, 4, image.format == vlx::DXT1 ? "DXT1" : "DXT5");
    set_u32(104, 0x401008);                             // texture, mipmap, complex
    std::string out = "DDS ";
    out += header;
    for (const PixelBytes& level : levels)
        put_bytes(out, level);
    return out;
}

PixelBytes encode_dxt(std::int32_t format, std::int32_t width, std::int32_t height, const PixelBytes& argb)
{
    if ((format != vlx::DXT1 && format != vlx::DXT5) || width < 1 || height < 1 ||
        argb.size() != std::size_t(width) * std::size_t(height) * 4)
        throw MkdataError("encode_dxt: needs an A8R8G8B8 level and DXT1 or DXT5");
    std::string out;
    for (std::int32_t by = 0; by < height; by += 4)
        for (std::int32_t bx = 0; bx < width; bx += 4) {
            std::array<std::uint32_t, 16> block;
            for (int j = 0; j < 16; ++j) {
                // Edge blocks repeat the last column or row: for width 6, the second block reads
                // columns 4, 5, 5, 5.
                const std::int32_t x = std::min(width - 1, bx + j % 4), y = std::min(height - 1, by + j / 4);
                const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                // Input bytes come blue, green, red, alpha, and pack into 0xAARRGGBB.
                block[std::size_t(j)] = std::uint32_t(argb[at]) | std::uint32_t(argb[at + 1]) << 8 |
                                        std::uint32_t(argb[at + 2]) << 16 | std::uint32_t(argb[at + 3]) << 24;
            }
            // A DXT5 block is 8 alpha bytes, then 8 colour bytes; DXT1 writes only the colour
            // half, so alpha is dropped.
            if (format == vlx::DXT5)
                encode_alpha_block(block, out);
            encode_colour_block(block, out);
        }
    return PixelBytes(out.begin(), out.end());
}

std::string dxt_chain_dds(std::int32_t format, std::int32_t width, std::int32_t height, const PixelBytes& argb)
{
    const std::vector<PixelBytes> levels = mip_chain({vlx::A8R8G8B8, width, height}, argb);
    std::vector<PixelBytes> blocks;
    std::int32_t w = width, h = height;
    for (const PixelBytes& level : levels) {
        // w and h halve as mip_chain's do, so each level passes encode_dxt's size check.
        blocks.push_back(encode_dxt(format, w, h, level));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // The header takes the level 0 size; the block levels follow it in chain order.
    return dds_bytes({format, width, height}, blocks);
}
