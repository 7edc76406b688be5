/*
 * Tests the pixel-format helpers: conversion between channel-packed formats, DXT1 and DXT5
 * decoding, the tables that rescale channel levels, level sizes in bytes, and nearest-pixel
 * resampling. convert prefills its destination with 0xCD, so any byte a conversion leaves
 * unwritten shows in the result. Byte lists are in memory order, lowest byte first: the A8R8G8B8
 * pixel {0x33, 0x22, 0x11, 0xFF} is blue 0x33, green 0x22, red 0x11 and alpha 0xFF. The DXT blocks
 * are built byte by byte by the helpers below and compared with colours worked out by hand.
 */
#include "vexlor/pixelformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vlx;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes convert(std::int32_t from, std::int32_t to, const Bytes& source, std::int32_t width = 1, std::int32_t height = 1)
{
    Bytes out(image_bytes(to, width, height), 0xCD);
    convert_pixels(source.data(), out.data(), {from, 0, 0}, {to, 0, 0}, width, height);
    return out;
}

struct ConversionCase {
    const char* what;
    std::int32_t from;
    std::int32_t to;
    Bytes source;
    Bytes expected;
};

TEST(PixelConversion, ChannelPackedPairs)
{
    // Example, 5-6-5 middle: the bytes 0x10 0x84 form 0x8410, giving red 16, green 32 and blue 16.
    // Widening repeats the top bits, so 10000 becomes 10000100 (0x84) and 100000 becomes 10000010
    // (0x82). Narrowing keeps the top bits: a byte of 7 becomes 0 in 5 bits.
    const ConversionCase cases[] = {
        {"24 to 32 bits adds opaque alpha", R8G8B8, A8R8G8B8, {0x33, 0x22, 0x11}, {0x33, 0x22, 0x11, 0xFF}},
        {"5-6-5 white reaches 255", R5G6B5, R8G8B8, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {"5-6-5 black stays 0", R5G6B5, R8G8B8, {0x00, 0x00}, {0x00, 0x00, 0x00}},
        {"5-6-5 middle repeats its bits", R5G6B5, R8G8B8, {0x10, 0x84}, {0x84, 0x82, 0x84}},
        {"1-bit alpha set is 255", A1R5G5B5, A8R8G8B8, {0x00, 0x80}, {0x00, 0x00, 0x00, 0xFF}},
        {"1-bit alpha clear is 0", A1R5G5B5, A8R8G8B8, {0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0x00}},
        {"32 to 5-6-5 keeps the top bits", A8R8G8B8, R5G6B5, {0xFF, 0xFF, 0xFF, 0x12}, {0xFF, 0xFF}},
        {"low values narrow to 0", A8R8G8B8, R5G6B5, {0x07, 0x03, 0x07, 0x80}, {0x00, 0x00}},
        {"grey to 32-bit colour, X byte 0", L8, X8R8G8B8, {0x5A}, {0x5A, 0x5A, 0x5A, 0x00}},
        {"grey to alpha is opaque", L8, A8, {0x12}, {0xFF}},
        {"colour to alpha is opaque", X1R5G5B5, A8, {0x00, 0x00}, {0xFF}},
        {"4-bit channels widen", A4R4G4B4, A8R8G8B8, {0xA5, 0xF0}, {0x55, 0xAA, 0x00, 0xFF}},
        {"3-3-2 widens every channel", R3G3B2, R8G8B8, {0x25}, {0x55, 0x24, 0x24}},
        {"alpha dropped, X bit 0", A8R8G8B8, X1R5G5B5, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x7F}},
        {"8-bit alpha to 4 bits, 2-bit blue widens", A8R3G3B2, A4R4G4B4, {0xFF, 0x80}, {0xFF, 0x8F}},
    };
    // Each case converts a single pixel, so convert's default 1 x 1 size applies.
    for (const ConversionCase& c : cases)
        EXPECT_EQ(convert(c.from, c.to, c.source), c.expected) << c.what;
}

TEST(PixelConversion, WholeLevelConvertsEveryPixelInMemoryOrder)
{
    const Bytes source{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(convert(R8G8B8, A8R8G8B8, source, 2, 1), (Bytes{0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF}));
}

// Format 21 is one that image_bytes also rejects. On a throw, the destination must still hold its
// 0xCD bytes, so no pair writes a partial result.
TEST(PixelConversion, PairsWithoutARuleThrowAndLeaveTheDestination)
{
    const std::int32_t pairs[][2] = {
        {A8, R8G8B8},        {L8, A8R8G8B8},   {A8R8G8B8, L8},  {R8G8B8, L8},   {A8R8G8B8, A8},
        {P8, A8R8G8B8},      {A8P8, R8G8B8},   {DXT3, A8R8G8B8}, {DXT1, A8R8G8B8}, {DXT5, R8G8B8},
        {DXT1A, R8G8B8},     {V8U8, A8R8G8B8}, {R8G8B8, DXT1},  {A8R8G8B8, V8U8}, {R8G8B8, 21},
    };
    for (const auto& pair : pairs) {
        EXPECT_FALSE(can_convert(pair[0], pair[1])) << pair[0] << " to " << pair[1];
        Bytes source(64, 0x11);
        Bytes out(64, 0xCD);
        EXPECT_THROW(convert_pixels(source.data(), out.data(), {pair[0], 4, 4}, {pair[1], 4, 4}, 4, 4),
                     std::runtime_error)
            << pair[0] << " to " << pair[1];
        EXPECT_EQ(out, Bytes(64, 0xCD));
    }
}

// Values are scaled from a range of `from` levels to `to` levels. Narrowing truncates: 256 to 32
// maps 7 to 0 and 8 to 1. Widening rounds: 4 to 32 maps 1 to 31/3, which gives 10, and 8 to 256
// maps 1 to 255/7, which gives 36.
TEST(PixelConversion, LevelTables)
{
    struct Case {
        std::int32_t from, to, value, expected;
    };
    const Case cases[] = {
        {256, 32, 7, 0},   {256, 32, 8, 1},    {256, 32, 255, 31}, {32, 256, 0, 0},  {32, 256, 31, 255},
        {32, 256, 16, 132}, {64, 256, 63, 255}, {2, 256, 0, 0},     {2, 256, 1, 255}, {4, 32, 1, 10},
        {4, 32, 3, 31},    {16, 16, 9, 9},     {8, 256, 1, 36},
    };
    for (const Case& c : cases) {
        std::uint8_t table[256];
        level_table(c.from, c.to, table);
        EXPECT_EQ(table[c.value], c.expected) << c.from << " to " << c.to << " of " << c.value;
    }
}

// DXT levels round up to whole 4 x 4 blocks of 8 bytes (DXT1) or 16 bytes (DXT5). So DXT1 1 x 1
// takes one block of 8 bytes, and DXT5 5 x 5 takes 2 x 2 blocks, which is 64 bytes.
TEST(PixelFormat, LevelBytes)
{
    EXPECT_EQ(image_bytes(A8R8G8B8, 16, 16), 1024u);
    EXPECT_EQ(image_bytes(R8G8B8, 3, 5), 45u);
    EXPECT_EQ(image_bytes(L8, 7, 1), 7u);
    EXPECT_EQ(image_bytes(DXT1, 16, 16), 128u);
    EXPECT_EQ(image_bytes(DXT1, 1, 1), 8u);
    EXPECT_EQ(image_bytes(DXT5, 8, 2), 32u);
    EXPECT_EQ(image_bytes(DXT5, 5, 5), 64u);
    EXPECT_EQ(image_bytes(A8R8G8B8, 0, 16), 0u);
    EXPECT_THROW(image_bytes(21, 1, 1), std::invalid_argument);
    EXPECT_THROW(image_bytes(-1, 1, 1), std::invalid_argument);
}

// --- DXT blocks, expected colours worked out by hand -------------------------

Bytes dxt1_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices)
{
    // Both endpoints, then the 32 index bits, each low byte first. Pixel j's 2-bit colour index
    // sits at bits 2j.
    return {std::uint8_t(c0), std::uint8_t(c0 >> 8), std::uint8_t(c1), std::uint8_t(c1 >> 8),
            std::uint8_t(indices), std::uint8_t(indices >> 8), std::uint8_t(indices >> 16), std::uint8_t(indices >> 24)};
}

// Two alpha endpoints, 48 bits of 3-bit alpha indices low byte first, then the 8-byte colour
// block.
Bytes dxt5_block(std::uint8_t a0, std::uint8_t a1, std::uint64_t alpha_indices, const Bytes& colour)
{
    Bytes block{a0, a1};
    for (int k = 0; k < 6; ++k)
        block.push_back(std::uint8_t(alpha_indices >> (8 * k)));
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

// Every row uses colour indices 0, 1, 2, 3 from left to right.
constexpr std::uint32_t columns_0123 = 0xE4E4E4E4u;

// Alpha index of pixel j is j % 8.
std::uint64_t alpha_indices_cycling()
{
    std::uint64_t bits = 0;
    for (int j = 0; j < 16; ++j)
        bits |= std::uint64_t(j % 8) << (3 * j);
    return bits;
}

// B, G, R bytes of pixel x of row y in a 4-wide R8G8B8 level.
Bytes rgb_at(const Bytes& level, int x, int y)
{
    // Pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    const std::size_t at = std::size_t(y * 4 + x) * 3;
    return {level[at], level[at + 1], level[at + 2]};
}

TEST(DxtDecoding, Dxt1FourColourBlock)
{
    // Red above blue: thirds of the way between them.
    const Bytes level = convert(DXT1, R8G8B8, dxt1_block(0xF800, 0x001F, columns_0123), 4, 4);
    // With colour 0 above colour 1, index 2 is (2 * c0 + c1) / 3 and index 3 is (c0 + 2 * c1) / 3.
    // That gives red 170 with blue 85, then the reverse.
    const Bytes expected[4] = {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}};  // B, G, R
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(rgb_at(level, x, y), expected[x]) << x << "," << y;
}

TEST(DxtDecoding, Dxt1BlockWithColour0NotAboveColour1HasThreeColoursAndBlack)
{
    const Bytes level = convert(DXT1, R8G8B8, dxt1_block(0x001F, 0xF800, columns_0123), 4, 4);
    // Colour 0 is not above colour 1, so index 2 is their average (255 / 2 rounds to 128) and
    // index 3 is black.
    const Bytes expected[4] = {{255, 0, 0}, {0, 0, 255}, {128, 0, 128}, {0, 0, 0}};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(rgb_at(level, x, 2), expected[x]) << x;
}

TEST(DxtDecoding, Dxt1ToSixteenBitColour)
{
    // Byte 4 starts pixel 2, whose decoded red 170 and blue 85 narrow to 21 and 10 by keeping
    // their top 5 bits.
    const Bytes level = convert(DXT1, R5G6B5, dxt1_block(0xF800, 0x001F, columns_0123), 4, 4);
    EXPECT_EQ(level[0] | level[1] << 8, 0xF800);
    EXPECT_EQ(level[2] | level[3] << 8, 0x001F);
    // 170 and 85 narrowed to 5 bits: 21 and 10.
    EXPECT_EQ(level[4] | level[5] << 8, 21 << 11 | 10);
}

TEST(DxtDecoding, Dxt5AlphaPalettes)
{
    struct Case {
        std::uint8_t a0, a1;
        std::uint8_t expected[8];
    };
    // When a0 is above a1, six values lie between them: (6 * 200 + 10) / 7 rounds to 173.
    // Otherwise four values lie between them, followed by 0 and 255: (4 * 10 + 200) / 5 = 48.
    const Case cases[] = {
        {200, 10, {200, 10, 173, 146, 119, 91, 64, 37}},  // eight values
        {10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},   // six values, 0 and 255
    };
    for (const Case& c : cases) {
        const Bytes block = dxt5_block(c.a0, c.a1, alpha_indices_cycling(), dxt1_block(0, 0, 0));
        const Bytes level = convert(DXT5, A8R8G8B8, block, 4, 4);
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(level[std::size_t(j) * 4 + 3], c.expected[j % 8]) << int(c.a0) << " pixel " << j;
    }
}

TEST(DxtDecoding, Dxt5ColourHalfAlwaysHasFourColours)
{
    // Colour 0 below colour 1 would mean three colours in a DXT1 block.
    const Bytes block = dxt5_block(255, 255, 0, dxt1_block(0x0000, 0x07E0, columns_0123));
    // With both alpha endpoints 255 and every alpha index 0, each pixel's alpha is 255. Index 3
    // gives green 170 rather than black.
    const Bytes level = convert(DXT5, A8R8G8B8, block, 4, 4);
    const std::uint8_t green[4] = {0, 255, 85, 170};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(level[std::size_t(x) * 4 + 1], green[x]) << x;
        EXPECT_EQ(level[std::size_t(x) * 4 + 0], 0) << x;
        EXPECT_EQ(level[std::size_t(x) * 4 + 3], 255) << x;
    }
}

TEST(DxtDecoding, SmallLevelsTakeTheTopLeftOfTheirBlockAndWriteNoMore)
{
    std::uint64_t alpha = 0;
    for (int j = 0; j < 16; ++j)
        alpha |= std::uint64_t(j % 4 == 0 ? 1 : 0) << (3 * j);   // column 0 alpha 1, others alpha 0
    const Bytes block = dxt5_block(40, 80, alpha, dxt1_block(0xF800, 0x001F, columns_0123));
    for (std::int32_t side : {1, 2}) {
        // Eight extra 0xCD bytes after the level must stay untouched, so a 1 x 1 or 2 x 2 level
        // writes none of the block's other pixels.
        Bytes out(image_bytes(A8R8G8B8, side, side) + 8, 0xCD);
        convert_pixels(block.data(), out.data(), {DXT5, 0, 0}, {A8R8G8B8, 0, 0}, side, side);
        for (int y = 0; y < side; ++y) {
            const std::size_t row = std::size_t(y * side) * 4;
            EXPECT_EQ(out[row + 2], 255) << side;                 // red of colour 0
            EXPECT_EQ(out[row + 3], 80) << side;                  // alpha 1
            if (side == 2) {
                EXPECT_EQ(out[row + 4], 255) << side;             // blue of colour 1
                EXPECT_EQ(out[row + 7], 40) << side;              // alpha 0
            }
        }
        EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xCD)) << side;
    }
}

TEST(DxtDecoding, PartialBlocksOfWiderLevelsAreCropped)
{
    // 6 x 5 pixels: 2 x 2 blocks, every pixel of the first block red, of
    // the others blue.
    Bytes blocks;
    for (int b = 0; b < 4; ++b) {
        const Bytes block = dxt1_block(b == 0 ? 0xF800 : 0x001F, 0, 0);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    // 6 x 5 pixels need ceil(6/4) by ceil(5/4) = 2 x 2 blocks, laid out row by row. Six trailing
    // guard bytes check that the cropped edges write nothing past the level.
    Bytes out(image_bytes(R8G8B8, 6, 5) + 6, 0xCD);
    convert_pixels(blocks.data(), out.data(), {DXT1, 0, 0}, {R8G8B8, 0, 0}, 6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const std::size_t at = std::size_t(y * 6 + x) * 3;
            const bool red = x < 4 && y < 4;
            EXPECT_EQ(out[at + 2], red ? 255 : 0) << x << "," << y;
            EXPECT_EQ(out[at], red ? 0 : 255) << x << "," << y;
        }
    EXPECT_EQ(Bytes(out.end() - 6, out.end()), Bytes(6, 0xCD));
}

TEST(Resampling, NearestPixelBothWays)
{
    const Bytes source{1, 2, 3, 4};   // 2 x 2 of one byte
    Bytes larger(16);
    // The last argument is one byte per pixel. Going up to 4 x 4, each source pixel covers a 2 x 2
    // square; going down to 1 x 1, only pixel (0, 0) is kept.
    resample_pixels(source.data(), 2, 2, larger.data(), 4, 4, 1);
    EXPECT_EQ(larger, (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    Bytes smaller(1);
    resample_pixels(source.data(), 2, 2, smaller.data(), 1, 1, 1);
    EXPECT_EQ(smaller, Bytes{1});
}

}  // namespace
