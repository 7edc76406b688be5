/*
 * Tests the image readers for TARGA, MIP and DDS files, the GeneralImageParser that picks one of
 * them by file extension, and the creator registry. Each test builds file bytes in memory, either
 * with the helpers here or with the mkdata writers tga_bytes, mip_bytes, dds_bytes, mip_chain and
 * encode_dxt. The bytes are served through a test::MemoryLocator. The parser is opened, then
 * queried with get_info and read_level. The tests check exact error messages, level tables and
 * decoded pixels. read_whole pads every output buffer with sentinel bytes, so any reader that
 * writes past the requested level fails the test.
 */
#include "memorylocator.h"
#include "vectorstore.h"

#include "support/checkplace.h"
#include "tools/mkdata/imagewriter.h"
#include "vexlor/assertion.h"
#include "vexlor/ddsimageparser.h"
#include "vexlor/imageparser.h"
#include "vexlor/mipimageparser.h"
#include "vexlor/referencemap.h"
#include "vexlor/targaimageparser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vlx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, matching the little-endian header fields of all three formats;
// u16(0x7C00) gives the bytes 0x00, 0x7C, and bits above 16 are dropped.
std::string u16(unsigned v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

// Two u16 halves, low half first, so u32(0x80402010) yields the bytes 0x10 0x20 0x40 0x80.
std::string u32(std::uint32_t v)
{
    return u16(v & 0xFFFF) + u16(v >> 16);
}

// Fields of the 18-byte TGA header that the tests vary. The defaults describe an uncompressed
// true-colour (type 2) 2 x 2 image with 32 bits per pixel and 8 alpha bits.
struct TgaHeader {
    std::uint8_t id_length = 0;
    std::uint8_t map_type = 0;
    std::uint8_t image_type = 2;
    std::uint16_t map_length = 0;
    std::uint8_t map_bits = 0;
    std::uint16_t width = 2;
    std::uint16_t height = 2;
    std::uint8_t depth = 32;
    std::uint8_t descriptor = 8;

    std::string bytes() const
    {
        std::string h{char(id_length), char(map_type), char(image_type)};
        // Colour-map start and the x and y origins are always written as zero; the total is 3 + 5
        // + 4 + 4 + 2 = 18 bytes.
        h += u16(0) + u16(map_length) + char(map_bits) + u16(0) + u16(0) + u16(width) + u16(height);
        h += char(depth);
        // Per the TGA format, the low four bits count alpha bits, 0x10 stores columns right to
        // left and 0x20 stores rows top first.
        h += char(descriptor);
        return h;
    }
};

// A 4-pixel gradient of distinct A8R8G8B8 pixels, top row first.
Bytes argb_2x2()
{
    // Every byte differs by pixel, so a row flip or column mirror shows up as a reordering in the
    // comparison.
    return {0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34};
}

template <class Parser>
Bytes read_whole(Parser& parser, const ImageInfo& request)
{
    // Four extra 0xCD bytes follow the level. For example, an A8R8G8B8 2 x 2 request allocates 16
    // + 4 = 20 bytes, and only the first 16 may change.
    Bytes out(image_bytes(request.format, request.width, request.height) + 4, 0xCD);
    parser.read_level(out.data(), request);
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xCD)) << "wrote past the level";
    // The sentinel is stripped so callers compare just the level bytes.
    out.resize(out.size() - 4);
    return out;
}

// Overload for the unique_ptr that open_file returns.
template <class Parser>
Bytes read_whole(std::unique_ptr<Parser>& parser, const ImageInfo& request)
{
    return read_whole(*parser, request);
}

// --- TGA ---------------------------------------------------------------------

class TgaTest : public testing::Test {
protected:
    // Registers the bytes under a fixed name in the fixture's own locator; any exception from open
    // reaches the test.
    std::unique_ptr<TargaImageParser> open_file(const std::string& bytes)
    {
        locator.add("image.tga", bytes);
        auto parser = std::make_unique<TargaImageParser>("image.tga", &locator);
        parser->open();
        return parser;
    }

    test::MemoryLocator locator;
};

TEST_F(TgaTest, HeaderErrors)
{
    struct Case {
        const char* what;
        TgaHeader header;
        const char* reason;
    };
    auto with = [](auto change) {
        TgaHeader h;
        change(h);
        return h;
    };
    // Each case changes the default header in one way. Together with DepthsAndTheirFormats, this
    // pins which depth and alpha-bit pairs are accepted: 24 bits must have no alpha bits, and 32
    // bits must have 8.
    const Case cases[] = {
        {"colour-mapped", with([](TgaHeader& h) { h.image_type = 1; }), "Unsupported TARGA type"},
        {"run-length", with([](TgaHeader& h) { h.image_type = 10; }), "Unsupported TARGA type"},
        {"map type 2", with([](TgaHeader& h) { h.map_type = 2; }), "Palettized TARGA files unsupported"},
        {"24 bits with alpha", with([](TgaHeader& h) { h.depth = 24; h.descriptor = 8; }), "Unsupported color depth"},
        {"15 bits", with([](TgaHeader& h) { h.depth = 15; h.descriptor = 0; }), "Unsupported color depth"},
        {"32 bits without alpha", with([](TgaHeader& h) { h.descriptor = 0; }), "Unsupported color depth"},
        {"grey of 24 bits", with([](TgaHeader& h) { h.image_type = 3; h.depth = 24; h.descriptor = 0; }),
         "Unsupported color depth"},
        {"no pixels", with([](TgaHeader& h) { h.width = 0; }), "Invalid image size"},
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        // 64 zero bytes follow the header, so each failure comes from a header check rather than
        // from a short file.
        files.add("bad.tga", c.header.bytes() + std::string(64, '\0'));
        TargaImageParser parser("bad.tga", &files);
        try {
            parser.open();
            ADD_FAILURE() << c.what << " opened";
        } catch (const ImageParserException& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.what;
            // what() prefixes the reason with the file name and ": ", while reason() returns the
            // bare text.
            EXPECT_EQ(std::string(e.what()), std::string("bad.tga: ") + c.reason) << c.what;
        }
    }
}

TEST_F(TgaTest, MissingShortAndLocatorlessFiles)
{
    TargaImageParser missing("none.tga", &locator);
    try {
        missing.open();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // A name the locator does not hold gives a runtime_error with this exact text.
        EXPECT_STREQ(e.what(), "Image parser cannot open none.tga.");
    }
    // A header cut to 10 of its 18 bytes must fail with range_error.
    locator.add("short.tga", TgaHeader().bytes().substr(0, 10));
    TargaImageParser short_header("short.tga", &locator);
    EXPECT_THROW(short_header.open(), std::range_error);
    locator.add("cut.tga", TgaHeader().bytes() + std::string(15, '\0'));   // 2 x 2 x 4 needs 16
    TargaImageParser cut("cut.tga", &locator);
    // The missing pixel byte is detected during open, not deferred to read_level.
    EXPECT_THROW(cut.open(), std::range_error);

    // Without a locator, every call asserts with the expression text and the source file of the
    // check.
    TargaImageParser no_locator("image.tga", nullptr);
    try {
        no_locator.open();
        ADD_FAILURE();
    } catch (const AssertionException& e) {
        EXPECT_EQ(e.expression(), "locator()!=0");
        EXPECT_TRUE(test::names_its_place(e, "vexlor/targaimageparser.cpp"));
    }
    ImageInfo info;
    // get_info and read_level assert too, even though open never succeeded.
    EXPECT_THROW(no_locator.get_info(info), AssertionException);
    Bytes out(16);
    EXPECT_THROW(no_locator.read_level(out.data(), {A8R8G8B8, 2, 2}), AssertionException);
}

TEST_F(TgaTest, BottomFirstRowsAreFlippedTopFirstRowsAreNot)
{
    for (bool top_first : {false, true}) {
        test::MemoryLocator files;
        // Both orientations must read back as argb_2x2 top row first, so the parser flips
        // bottom-first files.
        files.add("i.tga", tga_bytes({A8R8G8B8, 2, 2}, argb_2x2(), top_first));
        TargaImageParser parser("i.tga", &files);
        parser.open();
        ImageInfo info;
        parser.get_info(info);
        EXPECT_EQ(info.format, A8R8G8B8);
        EXPECT_EQ(read_whole(parser, {A8R8G8B8, 2, 2}), argb_2x2()) << top_first;
    }
}

TEST_F(TgaTest, RightToLeftRowsAreMirrored)
{
    TgaHeader header;
    // 8 alpha bits, top-first rows and right-to-left columns: rows keep their order but the two
    // pixels in each row swap.
    header.descriptor = 0x08 | 0x20 | 0x10;
    const std::string pixels(reinterpret_cast<const char*>(argb_2x2().data()), 16);
    auto parser = open_file(header.bytes() + pixels);
    const Bytes expected{0x11, 0x12, 0x13, 0x14, 0x01, 0x02, 0x03, 0x04,
                         0x31, 0x32, 0x33, 0x34, 0x21, 0x22, 0x23, 0x24};
    EXPECT_EQ(read_whole(parser, {A8R8G8B8, 2, 2}), expected);
}

TEST_F(TgaTest, DepthsAndTheirFormats)
{
    struct Case {
        std::uint8_t type, depth, descriptor;
        std::int32_t format;
    };
    const Case cases[] = {
        {3, 8, 0, L8}, {3, 8, 8, L8}, {2, 16, 0, X1R5G5B5}, {2, 16, 1, A1R5G5B5}, {2, 24, 0, R8G8B8},
        {2, 32, 8, A8R8G8B8},
    };
    for (const Case& c : cases) {
        TgaHeader header;
        header.image_type = c.type;
        header.depth = c.depth;
        header.descriptor = c.descriptor;
        test::MemoryLocator files;
        // 16 zero bytes cover the largest 2 x 2 case, 32 bits per pixel.
        files.add("d.tga", header.bytes() + std::string(16, '\0'));
        TargaImageParser parser("d.tga", &files);
        parser.open();
        ImageInfo info;
        parser.get_info(info);
        EXPECT_EQ(info.format, c.format) << int(c.depth) << "/" << int(c.descriptor);
    }
}

TEST_F(TgaTest, SixteenBitPixelsAreOneFiveFiveFive)
{
    TgaHeader header;
    header.depth = 16;
    header.descriptor = 0;
    header.width = 2;
    header.height = 1;
    // 0x7C00 is pure red in 1-5-5-5; 0x001F pure blue.
    auto parser = open_file(header.bytes() + u16(0x7C00) + u16(0x001F));
    // R8G8B8 is stored blue, green, red in memory. A full 5-bit channel of 31 widens to 255, so
    // red reads 0,0,255 and blue reads 255,0,0.
    EXPECT_EQ(read_whole(parser, {R8G8B8, 2, 1}), (Bytes{0, 0, 255, 255, 0, 0}));
}

TEST_F(TgaTest, PixelsStartAfterImageIdAndColourMap)
{
    TgaHeader header;
    header.id_length = 5;
    header.map_type = 1;
    header.map_length = 256;
    header.map_bits = 24;
    header.width = 1;
    header.height = 1;
    auto parser = open_file(header.bytes() + std::string(5 + 768, 'x') + u32(0x80402010));
    // 18 header bytes + 5 id bytes + 256 map entries × 24 bits / 8 = 768, giving 791.
    EXPECT_EQ(parser->pixel_offset(), 791u);
    EXPECT_EQ(read_whole(parser, {A8R8G8B8, 1, 1}), (Bytes{0x10, 0x20, 0x40, 0x80}));
}

TEST_F(TgaTest, DeliversExactlyTheRequestedSize)
{
    auto parser = open_file(tga_bytes({A8R8G8B8, 2, 2}, argb_2x2()));
    // A 1 x 1 request from the 2 x 2 image takes its first pixel.
    EXPECT_EQ(read_whole(parser, {A8R8G8B8, 1, 1}), (Bytes{0x01, 0x02, 0x03, 0x04}));
    // Larger requests and other formats: nearest pixels, converted.
    const Bytes big = read_whole(parser, {R8G8B8, 4, 4});
    // The first row of the 4 x 4 result repeats each source pixel twice, with the alpha byte
    // (0x04, 0x14) dropped in R8G8B8.
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 12), (Bytes{0x01, 0x02, 0x03, 0x01, 0x02, 0x03, 0x11, 0x12, 0x13,
                                                          0x11, 0x12, 0x13}));
    // A8R8G8B8 cannot be converted to L8.
    EXPECT_THROW(read_whole(parser, {L8, 2, 2}), std::runtime_error);
}

// --- MIP ---------------------------------------------------------------------

TEST(MipImage, LevelTablesUseEachFormatsOwnPixelSize)
{
    struct Case {
        std::int32_t format, width, height;
        std::vector<std::uint32_t> sizes;
    };
    const Case cases[] = {
        {A8R8G8B8, 16, 16, {1024, 256, 64, 16, 4}},
        {R8G8B8, 16, 16, {768, 192, 48, 12, 3}},
        {L8, 4, 4, {16, 4, 1}},
        {R5G6B5, 4, 4, {32, 8, 2}},
        {V8U8, 2, 2, {8, 2}},
        {A8R8G8B8, 4, 1, {16, 8, 4}},
        {DXT1, 8, 8, {32, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        std::uint32_t total = 0;
        for (std::uint32_t size : c.sizes)
            total += size;
        // Header of magic, format, width and height, followed by exactly the bytes the level table
        // needs.
        files.add("m.mip", u32(MIPImageParser::kMagic) + u32(std::uint32_t(c.format)) + u32(std::uint32_t(c.width)) +
                               u32(std::uint32_t(c.height)) + std::string(total, '\0'));
        MIPImageParser parser("m.mip", &files);
        parser.open();
        EXPECT_EQ(parser.level_sizes(), c.sizes) << c.format << " " << c.width << "x" << c.height;
        // Level data starts after the four 16-byte header fields and is packed with no gaps.
        std::uint32_t offset = 16;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            EXPECT_EQ(parser.level_offsets()[k], offset) << c.format << " level " << k;
            offset += c.sizes[k];
        }
    }
}

TEST(MipImage, HeaderErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::string good_magic = u32(MIPImageParser::kMagic);
    // The first case has a magic value that is not kMagic. A width of 0xFFFFFFFF and a size of
    // 65536 x 65536 both fail as out of range.
    const Case cases[] = {
        {"wrong magic", std::string("\x46\xC4\x53\x4A", 4) + u32(11) + u32(1) + u32(1) + u32(0),
         "m.mip appears to be corrupted, or has the wrong file format"},
        {"unknown format", good_magic + u32(21) + u32(1) + u32(1) + u32(0), "m.mip has the unknown pixel format 21."},
        {"negative size", good_magic + u32(11) + u32(0xFFFFFFFF) + u32(1), "m.mip has an image size out of range."},
        {"huge size", good_magic + u32(11) + u32(65536) + u32(65536), "m.mip has an image size out of range."},
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        files.add("m.mip", c.bytes);
        MIPImageParser parser("m.mip", &files);
        try {
            parser.open();
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    test::MemoryLocator files;
    // Only 8 of the 16 header bytes are present.
    files.add("short.mip", u32(MIPImageParser::kMagic) + u32(11));
    MIPImageParser short_header("short.mip", &files);
    EXPECT_THROW(short_header.open(), std::range_error);
    MIPImageParser missing("none.mip", &files);
    EXPECT_THROW(missing.open(), std::runtime_error);
}

TEST(MipImage, LevelsPastTheEndOfTheFileFailBeforeAnyAllocation)
{
    test::MemoryLocator files;
    // Claims 16384 x 16384 (1 GB at level 0) but holds 4 bytes.
    files.add("big.mip", u32(MIPImageParser::kMagic) + u32(11) + u32(16384) + u32(16384) + u32(0));
    MIPImageParser parser("big.mip", &files);
    parser.open();
    Bytes out(4);
    EXPECT_THROW(parser.read_level(out.data(), {A8R8G8B8, 1, 1}), std::range_error);
}

TEST(MipImage, RoundTripThroughTheWriter)
{
    // 4 x 4 gradient; every level read back in the file's format and converted.
    Bytes level0;
    // Each pixel gets bytes i*16, 255 - i*16 and 0x80, so no two pixels match.
    for (int i = 0; i < 16; ++i)
        level0.insert(level0.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i * 16), 0x80});
    const ImageInfo image{R8G8B8, 4, 4};
    const std::vector<PixelBytes> levels = mip_chain(image, level0);
    // mip_chain gives 4x4, 2x2 and 1x1.
    ASSERT_EQ(levels.size(), 3u);
    test::MemoryLocator files;
    files.add("g.mip", mip_bytes(image, levels));
    MIPImageParser parser("g.mip", &files);
    parser.open();
    EXPECT_EQ(read_whole(parser, {R8G8B8, 4, 4}), levels[0]);
    EXPECT_EQ(read_whole(parser, {R8G8B8, 2, 2}), levels[1]);
    EXPECT_EQ(read_whole(parser, {R8G8B8, 1, 1}), levels[2]);
    const Bytes argb = read_whole(parser, {A8R8G8B8, 1, 1});
    // Converting to A8R8G8B8 keeps the three colour bytes and adds an opaque alpha of 0xFF.
    EXPECT_EQ(argb, (Bytes{levels[2][0], levels[2][1], levels[2][2], 0xFF}));
    // Above level 0: level 0 resampled to the request.
    EXPECT_EQ(read_whole(parser, {R8G8B8, 8, 8}).size(), 192u);
    parser.close();
    Bytes out(48);
    // After close, the reader has no open file and read_level asserts.
    EXPECT_THROW(parser.read_level(out.data(), {R8G8B8, 4, 4}), AssertionException);
}

// --- DDS ---------------------------------------------------------------------

std::string dds_header(const char* fourcc, std::uint32_t width, std::uint32_t height, std::uint32_t linear_size,
                       std::uint32_t mipmaps)
{
    // Builds the 124-byte DDS header that follows the caller's 4-byte magic. Height goes at 8,
    // width at 12, linear size at 16, mipmap count at 24 and FourCC at 80. Every other field stays
    // zero.
    std::string header(124, '\0');
    header.replace(8, 4, u32(height));
    header.replace(12, 4, u32(width));
    header.replace(16, 4, u32(linear_size));
    header.replace(24, 4, u32(mipmaps));
    header.replace(80, 4, std::string(fourcc, 4));
    return header;
}

TEST(DdsImage, LevelTables)
{
    struct Case {
        const char* fourcc;
        std::uint32_t width, height, count;
        std::vector<std::uint32_t> sizes, offsets;
    };
    // Offsets start at 128, the 4-byte magic plus the 124-byte header. DXT1 blocks take 8 bytes
    // and DXT3/DXT5 blocks 16: 16 x 16 DXT1 is 4 × 4 blocks × 8 = 128, then 32, then 8 for each of
    // 4x4, 2x2 and 1x1.
    const Case cases[] = {
        {"DXT1", 16, 16, 5, {128, 32, 8, 8, 8}, {128, 256, 288, 296, 304}},
        {"DXT5", 16, 16, 5, {256, 64, 16, 16, 16}, {128, 384, 448, 464, 480}},
        {"DXT3", 8, 8, 0, {64}, {128}},                       // no mipmaps: one level
        {"DXT1", 4, 4, 99, {8, 8, 8}, {128, 136, 144}},       // the chain ends at 1 x 1
        {"DXT1", 16, 4, 3, {32, 16, 8}, {128, 160, 176}},     // 8 x 2 still takes two blocks
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        files.add("t.dds", std::string("XXXX") + dds_header(c.fourcc, c.width, c.height, c.sizes[0], c.count) +
                               std::string(400, '\0'));
        DDSImageParser parser("t.dds", &files);
        parser.open();
        EXPECT_EQ(parser.level_sizes(), c.sizes) << c.fourcc << " " << c.width;
        EXPECT_EQ(parser.level_offsets(), c.offsets) << c.fourcc << " " << c.width;
    }
}

TEST(DdsImage, HeaderErrors)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // These levels are checked during open. An 8 x 8 DXT1 with two levels needs 32 + 8 = 40 bytes
    // but has 39, and a 16384 x 16384 DXT5 with no data fails at level 0.
    const Case cases[] = {
        {"uncompressed", "DDS " + dds_header("\0\0\0\0", 4, 4, 8, 1) + std::string(8, '\0'),
         "t.ddsHas an unrecognized DDS file type."},
        {"other FourCC", "DDS " + dds_header("ATI2", 4, 4, 8, 1) + std::string(8, '\0'),
         "t.ddsHas an unrecognized DDS file type."},
        {"zero width", "DDS " + dds_header("DXT1", 0, 4, 8, 1) + std::string(8, '\0'),
         "t.dds has an image size out of range."},
        {"huge height", "DDS " + dds_header("DXT1", 4, 0x80000000u, 8, 1) + std::string(8, '\0'),
         "t.dds has an image size out of range."},
        {"level 1 missing", "DDS " + dds_header("DXT1", 8, 8, 32, 2) + std::string(39, '\0'),
         "t.dds ends inside level 1."},
        {"level 0 missing", "DDS " + dds_header("DXT5", 16384, 16384, 0, 1), "t.dds ends inside level 0."},
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        files.add("t.dds", c.bytes);
        DDSImageParser parser("t.dds", &files);
        try {
            parser.open();
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    test::MemoryLocator files;
    // 100 bytes follow the magic, short of the 124-byte header.
    files.add("short.dds", "DDS " + std::string(100, '\0'));
    DDSImageParser short_header("short.dds", &files);
    EXPECT_THROW(short_header.open(), std::range_error);
}

TEST(DdsImage, RoundTripThroughTheWriterAndDecoder)
{
    // 8 x 8: left half opaque red, right half half-transparent blue.
    PixelBytes argb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            argb.insert(argb.end(), x < 4 ? std::initializer_list<std::uint8_t>{0, 0, 255, 255}
                                          : std::initializer_list<std::uint8_t>{255, 0, 0, 128});
    const std::vector<PixelBytes> argb_levels = mip_chain({A8R8G8B8, 8, 8}, argb);
    std::vector<PixelBytes> blocks;
    for (std::size_t k = 0; k < argb_levels.size(); ++k)
        blocks.push_back(encode_dxt(DXT5, 8 >> k, 8 >> k, argb_levels[k]));
    test::MemoryLocator files;
    files.add("t.dds", dds_bytes({DXT5, 8, 8}, blocks));
    DDSImageParser parser("t.dds", &files);
    parser.open();
    ImageInfo info;
    parser.get_info(info);
    EXPECT_EQ(info.format, DXT5);
    EXPECT_EQ(parser.level_sizes().size(), 4u);
    // A request in the stored format at a level's size returns that level's blocks unchanged.
    EXPECT_EQ(read_whole(parser, {DXT5, 4, 4}), blocks[1]);
    EXPECT_EQ(read_whole(parser, {A8R8G8B8, 8, 8}), argb);
    EXPECT_THROW(read_whole(parser, {R8G8B8, 8, 8}), std::runtime_error);   // DXT5 decodes to argb only
    EXPECT_THROW(read_whole(parser, {DXT5, 16, 16}), std::runtime_error);   // blocks can't be resized
}

// --- Image references by name -------------------------------------------------

TEST(GeneralImage, PrefersDdsThenMipThenTga)
{
    // Each reader gets its own file type. DDS holds DXT1 4 x 4 and the others A8R8G8B8 2 x 2, so
    // the reported format shows which one was picked.
    const std::string tga = tga_bytes({A8R8G8B8, 2, 2}, argb_2x2());
    const std::string mip = mip_bytes({A8R8G8B8, 2, 2}, mip_chain({A8R8G8B8, 2, 2}, argb_2x2()));
    const std::string dds = dds_bytes({DXT1, 4, 4}, {encode_dxt(DXT1, 4, 4, PixelBytes(64, 0))});
    struct Case {
        std::vector<std::string> files;
        std::string chosen;
    };
    const Case cases[] = {
        {{"sky.dds", "sky.tga"}, "sky.dds"},
        {{"sky.mip", "sky.tga"}, "sky.mip"},
        {{"sky.dds", "sky.mip", "sky.tga"}, "sky.dds"},
        {{"sky.tga"}, "sky.tga"},
    };
    for (const Case& c : cases) {
        test::MemoryLocator files;
        for (const std::string& name : c.files)
            files.add(name, name.back() == 's' ? dds : name.back() == 'p' ? mip : tga);
        GeneralImageParser image("sky", &files);
        image.open();
        ASSERT_NE(image.current_parser(), nullptr);
        EXPECT_EQ(image.current_parser()->image_name(), c.chosen);
        ImageInfo info;
        image.get_info(info);
        EXPECT_EQ(info.format, c.chosen == "sky.dds" ? DXT1 : A8R8G8B8);
        image.close();
        // close drops the chosen parser.
        EXPECT_EQ(image.current_parser(), nullptr);
    }
}

TEST(GeneralImage, MissingImageAndUseWithoutAParser)
{
    test::MemoryLocator files;
    GeneralImageParser image("nothing", &files);
    try {
        image.open();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The message adds ".*" to the base name, since every extension was tried.
        EXPECT_STREQ(e.what(), "Cannot find image nothing.*");
    }
    struct Case {
        const char* call_name;
        void (*call)(GeneralImageParser&);
    };
    const Case cases[] = {
        {"flag", [](GeneralImageParser& p) { p.flag(); }},
        {"get_info", [](GeneralImageParser& p) { ImageInfo info; p.get_info(info); }},
        {"read_level", [](GeneralImageParser& p) { std::uint8_t b[4]; p.read_level(b, {A8R8G8B8, 1, 1}); }},
        {"close", [](GeneralImageParser& p) { p.close(); }},
    };
    // Collects the line of each failed check. One line per case shows that each operation has its
    // own assertion.
    std::set<std::int32_t> lines;
    for (const Case& c : cases) {
        try {
            c.call(image);
            ADD_FAILURE() << c.call_name;
        } catch (const AssertionException& e) {
            EXPECT_EQ(e.expression(), "_current_parser.get()");
            EXPECT_TRUE(test::names_its_place(e, "vexlor/imageparser.cpp")) << c.call_name;
            lines.insert(e.line());
        }
    }
    EXPECT_EQ(lines.size(), std::size(cases)) << "each operation has its own check";
}

TEST(GeneralImage, NamesOutsideTheLocatorsDirectoryAreNeverLookedUp)
{
    // This locator would serve any name; the readers must not ask it.
    test::MemoryLocator files;
    const std::string tga = tga_bytes({A8R8G8B8, 2, 2}, argb_2x2());
    // Names that climb out of the directory, are absolute, or use backslash parent parts. The
    // locator holds a file under each exact name, so a not-found error shows the name was refused
    // before lookup.
    for (const char* name : {"../secret", "/etc/sky", "textures\\..\\..\\sky"}) {
        files.add(std::string(name) + ".tga", tga);
        GeneralImageParser image(name, &files);
        try {
            image.open();
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot find image " + std::string(name) + ".*");
        }
        TargaImageParser direct(std::string(name) + ".tga", &files);
        // A TargaImageParser opened directly also refuses such names.
        EXPECT_THROW(direct.open(), std::runtime_error) << name;
    }
}

TEST(GeneralImage, FailedOpenKeepsTheNewParserCurrent)
{
    test::MemoryLocator files;
    // Image type 10 is run-length, which is unsupported; the header alone is enough to fail.
    files.add("bad.tga", TgaHeader{0, 0, 10}.bytes());
    GeneralImageParser image("bad", &files);
    EXPECT_THROW(image.open(), ImageParserException);
    // After the failed open, the parser that threw stays current rather than being reset.
    EXPECT_NE(image.current_parser(), nullptr);
}

TEST(GeneralImage, PayloadIsNameThenImageNameNormalised)
{
    GeneralImageParser image("textures\\Big Sky", nullptr);
    image.set_name("sky ref");
    std::vector<unsigned char> bytes;
    {
        auto out = test::writer(bytes);
        ReferenceMap map;
        image.save(*out, map);
    }
    // Name and image name are each written NUL-terminated, as given: 7 + 1 + 16 + 1 = 25 bytes.
    // The space is not yet changed.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("sky ref\0textures\\Big Sky\0", 25));

    GeneralImageParser loaded;
    auto in = test::reader(bytes);
    ReferenceMap map;
    loaded.load(*in, map);
    EXPECT_EQ(loaded.name(), "sky ref");
    // Loading replaces the space in the image name with an underscore; the object name keeps its
    // space.
    EXPECT_EQ(loaded.image_name(), "textures\\Big_Sky");

    for (const char* unsafe : {"..\\secret", "/etc/passwd", "a\\..\\..\\b"}) {
        std::vector<unsigned char> payload{'n', 0};
        // The payload is the name "n" and its NUL, then the unsafe image name with its NUL.
        payload.insert(payload.end(), unsafe, unsafe + std::string(unsafe).size() + 1);
        auto bad = test::reader(payload);
        GeneralImageParser refused;
        EXPECT_THROW(refused.load(*bad, map), std::runtime_error) << unsafe;
    }
}

TEST(ImageParserRegistry, ALaterCreatorReplacesTheFirst)
{
    ImageParser::register_parser(".tst", mip_image_parser_create);
    // Registering the same extension again keeps a single entry holding the later creator.
    ImageParser::register_parser(".tst", targa_image_parser_create);
    const auto& parsers = ImageParser::registered_parsers();
    ASSERT_EQ(parsers.count(".tst"), 1u);
    EXPECT_EQ(parsers.at(".tst"), &targa_image_parser_create);
}

}  // namespace
