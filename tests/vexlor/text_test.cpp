// Fonts cut from marker images, text layout and measurement, sprite and text
// placement, all queued on the recording device.

#include "drawablefixture.h"
#include "gamefixture.h"
#include "mathexpect.h"

#include "vexlor/archivelocator.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/pixelformat.h"
#include "vexlor/sprite.h"
#include "vexlor/text.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

using test::DrawableFixture;
using vlx::GlyphBox;
using vlx::ImageFont;
using vlx::ImageInfo;
using vlx::ScreenVertex;
using vlx::Vector3;

// An A8R8G8B8 (or other) image in memory that counts open and close.
class MemoryImage : public vlx::ImageProducer {
public:
    MemoryImage(std::int32_t w, std::int32_t h, std::uint32_t fill, std::int32_t format = vlx::A8R8G8B8)
        : width(w), height(h), format(format), pixels(std::size_t(w * h), fill)
    {
    }
    void set(int x, int y, std::uint32_t value) { pixels[std::size_t(y * width + x)] = value; }
    void fill_row(int y, std::uint32_t value)
    {
        for (int x = 0; x < width; ++x)
            set(x, y, value);
    }

    void open() override { ++opened; }
    void close() override { ++closed; }
    void get_info(ImageInfo& info) const override { info = ImageInfo{format, width, height}; }
    // The stored pixels for a 32-bit request of level 0; any other request
    // is filled with 0xAB bytes, exactly as many as it holds.
    void read_level(void* destination, const ImageInfo& request) override
    {
        if (vlx::bytes_per_pixel(request.format) == 4 && request.width == width && request.height == height) {
            std::memcpy(destination, pixels.data(), pixels.size() * 4);
            return;
        }
        std::memset(destination, 0xAB, vlx::image_bytes(request.format, request.width, request.height));
    }

    std::int32_t width, height, format;
    std::vector<std::uint32_t> pixels;
    int opened = 0;
    int closed = 0;
};

constexpr std::uint32_t kMarker = 0xFFFF00FFu;
constexpr std::uint32_t kInk = 0x80FFFFFFu;

// A font with hand-set boxes.
class FakeFont : public vlx::Font {
public:
    vlx::Texture* texture() override { return &sheet; }
    GlyphBox glyph_box(char c) const override
    {
        auto it = boxes.find(c);
        return it == boxes.end() ? GlyphBox{} : it->second;
    }
    std::map<char, GlyphBox> boxes;
    vlx::SimpleTexture sheet;
};

testing::AssertionResult box_near(const GlyphBox& a, const GlyphBox& b)
{
    const float tol = 1e-4f;
    if (std::fabs(a.left - b.left) <= tol && std::fabs(a.top - b.top) <= tol && std::fabs(a.right - b.right) <= tol &&
        std::fabs(a.bottom - b.bottom) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                       << ") vs (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
                                       << ")";
}

// --- ImageFont ---------------------------------------------------------------

class ImageFontTest : public DrawableFixture {};

// The artist's smallest case: one band of two cells.
TEST_F(ImageFontTest, CutsOneBandIntoTwoGlyphs)
{
    MemoryImage image(8, 6, kInk);
    image.fill_row(0, kMarker);
    for (int x : {0, 3, 7})
        image.set(x, 1, kMarker);
    image.fill_row(5, kMarker);
    ImageFont font(image);

    EXPECT_TRUE(box_near(font.glyph_box('A'), GlyphBox{0.125f, 0.0f, 0.375f, 5.0f / 6.0f}));
    EXPECT_TRUE(box_near(font.glyph_box('B'), GlyphBox{0.5f, 0.0f, 0.875f, 5.0f / 6.0f}));
    EXPECT_TRUE(box_near(font.glyph_box('C'), GlyphBox{}));
    EXPECT_TRUE(box_near(font.glyph_box('a'), GlyphBox{}));  // lower case never has a glyph
    EXPECT_EQ(image.opened, 1);
    EXPECT_EQ(image.closed, 1);
}

// A second band starts at the separator that closes the first; neighbouring
// border pixels in a cell row make a zero-width glyph; a row without cells
// after a separator ends the scan, whatever follows.
TEST_F(ImageFontTest, SecondBandAndZeroWidthCellsAndEndOfScan)
{
    MemoryImage image(8, 14, kInk);
    image.fill_row(0, kMarker);
    for (int x : {0, 3, 7})
        image.set(x, 1, kMarker);                  // A, B
    image.fill_row(5, kMarker);
    for (int x : {0, 1, 4})
        image.set(x, 6, kMarker);                  // C (zero width), D
    image.fill_row(9, kMarker);
    image.fill_row(11, kMarker);                   // after the empty row 10: ignored
    for (int x : {0, 5})
        image.set(x, 12, kMarker);
    image.fill_row(13, kMarker);
    ImageFont font(image);

    EXPECT_TRUE(box_near(font.glyph_box('B'), GlyphBox{0.5f, 0.0f, 0.875f, 5.0f / 14.0f}));
    EXPECT_TRUE(box_near(font.glyph_box('C'), GlyphBox{0.125f, 5.0f / 14.0f, 0.125f, 9.0f / 14.0f}));
    EXPECT_TRUE(box_near(font.glyph_box('D'), GlyphBox{0.25f, 5.0f / 14.0f, 0.5f, 9.0f / 14.0f}));
    EXPECT_TRUE(box_near(font.glyph_box('E'), GlyphBox{}));
}

// Every glyph index lands on its character, the accented capitals included.
TEST_F(ImageFontTest, SixtyCellsCoverTheWholeCharacterTable)
{
    MemoryImage image(121, 4, kInk);
    image.fill_row(0, kMarker);
    for (int x = 0; x <= 120; x += 2)
        image.set(x, 1, kMarker);
    image.fill_row(3, kMarker);
    ImageFont font(image);

    const char expected[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:-_!?|/\\()\xC4\xC5\xD6\xDC%$ +#'&,\"";
    for (int i = 0; i < ImageFont::kGlyphCount; ++i) {
        ASSERT_EQ(ImageFont::box_to_char(i), expected[i]) << i;
        const float left = float(2 * i + 1) / 121.0f;
        EXPECT_TRUE(box_near(font.glyph_box(expected[i]), GlyphBox{left, 0.0f, left + 1.0f / 121.0f, 0.75f})) << i;
    }
}

TEST_F(ImageFontTest, RejectsWhatItCannotCut)
{
    struct Case {
        const char* what;
        std::int32_t width;
        std::int32_t format;
        int cells;
        const char* message;
    };
    const Case cases[] = {
        {"24-bit image", 8, vlx::R8G8B8, 2, "Unsupported font format. Must be 32-bit image (with alpha channel)."},
        {"61 cells", 123, vlx::A8R8G8B8, 61, "ImageFont::box_to_char - unsuported character"},
    };
    for (const Case& c : cases) {
        MemoryImage image(c.width, 4, kInk, c.format);
        image.fill_row(0, kMarker);
        for (int i = 0; i <= c.cells; ++i)
            image.set(2 * i, 1, kMarker);
        image.fill_row(3, kMarker);
        try {
            ImageFont font(image);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(image.opened, image.closed) << c.what << ": the source is left open";
    }
    EXPECT_THROW(ImageFont::box_to_char(-1), std::runtime_error);
}

// The device reads the texture through the font: the marker becomes
// transparent black, a pixel differing from it only in alpha stays; a
// request in a 16-bit format is not treated as 32-bit pixels.
TEST_F(ImageFontTest, ReadLevelClearsTheMarkerWithinTheRequest)
{
    MemoryImage image(8, 6, kInk);
    image.fill_row(0, kMarker);
    for (int x : {0, 3, 7})
        image.set(x, 1, kMarker);
    image.fill_row(5, kMarker);
    image.set(2, 2, kMarker & 0x00FFFFFFu);
    ImageFont font(image);
    EXPECT_EQ(font.texture(), font.texture());
    auto* texture = dynamic_cast<vlx::SimpleTexture*>(font.texture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->producer, static_cast<vlx::ImageProducer*>(&font));

    std::vector<std::uint32_t> level(48, 1);
    font.read_level(level.data(), ImageInfo{vlx::A8R8G8B8, 8, 6});
    EXPECT_EQ(level[0], 0u);
    EXPECT_EQ(level[8 * 5 + 4], 0u);
    EXPECT_EQ(level[8 * 2 + 2], kMarker & 0x00FFFFFFu);
    EXPECT_EQ(level[8 * 2 + 1], kInk);

    std::vector<std::uint8_t> narrow(8 * 6 * 2 + 16, 0x11);
    font.read_level(narrow.data(), ImageInfo{vlx::R5G6B5, 8, 6});
    EXPECT_EQ(narrow[0], 0xAB);
    for (std::size_t i = 8 * 6 * 2; i < narrow.size(); ++i)
        ASSERT_EQ(narrow[i], 0x11) << "byte " << i << " past the level was written";
}

// The data tool's fonts, read back as the game reads them: every one of the
// sixty characters has a glyph of positive size, and a wider glyph (W) is
// wider than a narrow one (I).
class SampleFontTest : public test::GameFixture {};

TEST_F(SampleFontTest, SampleFontsCutIntoAllSixtyGlyphs)
{
    const test::ProcessResult made = test::run_process({QUELLARIOS_MKDATA, dirs.data()});
    ASSERT_TRUE(made.exited && made.status == 0) << made.err;
    vlx::Engine engine("");
    const std::pair<const char*, const char*> fonts[] = {
        {"interface/textures", "font-a"}, {"interface/textures", "font-b"}, {"fonts", "rosiban"}};
    for (const auto& [directory, name] : fonts) {
        vlx::FileArchiveLocator locator(directory);
        vlx::GeneralImageParser image(name, &locator);
        ImageFont font(image);
        for (int i = 0; i < ImageFont::kGlyphCount; ++i) {
            const GlyphBox box = font.glyph_box(ImageFont::box_to_char(i));
            EXPECT_GT(box.right - box.left, 0.0f) << name << " glyph " << i;
            EXPECT_GT(box.bottom - box.top, 0.0f) << name << " glyph " << i;
        }
        const GlyphBox w = font.glyph_box('W'), narrow = font.glyph_box('I');
        EXPECT_GT(w.right - w.left, narrow.right - narrow.left) << name;
        EXPECT_EQ(image.current_parser(), nullptr) << name << " left open";
    }
}

// --- Text --------------------------------------------------------------------

// A and B: boxes 0.1 wide and 0.2 high (advance 0.5 line heights).
class TextTest : public DrawableFixture {
protected:
    TextTest()
    {
        font.boxes['A'] = GlyphBox{0.0f, 0.0f, 0.1f, 0.2f};
        font.boxes['B'] = GlyphBox{0.1f, 0.0f, 0.2f, 0.2f};
        font.boxes['W'] = GlyphBox{0.2f, 0.0f, 0.4f, 0.2f};  // advance 1
        font.boxes['.'] = GlyphBox{0.5f, 0.5f, 0.5f, 0.7f};  // advance 0
    }

    const test::DrawnAtom& only_drawn() const
    {
        EXPECT_EQ(device.drawn.size(), 1u);
        return device.drawn.at(0);
    }

    static ScreenVertex vertex(const test::DrawnAtom& drawn, int i)
    {
        return drawn.streams.at(0).value<ScreenVertex>(i, 0);
    }

    FakeFont font;
};

TEST_F(TextTest, ExtentMeasuresTheWidestLineInLineHeights)
{
    vlx::Text text(font);
    text.size_x = 0.05f;
    text.size_y = 0.1f;
    struct Case {
        const char* text;
        float width;
        float height;
    };
    const Case cases[] = {
        {"AB", 0.05f, 0.1f},
        {"", 0.0f, 0.1f},
        {"A\nWAB\nB", 0.1f, 0.3f},
        {"abc", 0.0f, 0.1f},       // no glyphs: no width
        {"A\n", 0.025f, 0.2f},     // a trailing line feed still adds a line
    };
    for (const Case& c : cases) {
        text.set_text(c.text);
        text.absolute_size = c.width > 0.04f;  // extent ignores the flag
        const vlx::Text::Extent extent = text.extent();
        EXPECT_FLOAT_EQ(extent.width, c.width) << c.text;
        EXPECT_FLOAT_EQ(extent.height, c.height) << c.text;
    }
}

// Relative size scales per line height and widest line; absolute size
// stretches the whole text to size x by size y. The y column carries the
// 4:3 screen factor, and y grows downward.
TEST_F(TextTest, PlacementScalesRotatesAndMovesTheBox)
{
    struct Case {
        bool absolute;
        float x, y, angle;
        Vector3 box_point;
        Vector3 expected;
    };
    const float k = 1.3333334f;
    const float quarter = 1.5707964f;
    const Case cases[] = {
        {false, 0.0f, 0.0f, 0.0f, {1.0f, -1.0f, 0.0f}, {0.05f, -0.1f * k, 0.0f}},
        {true, 0.0f, 0.0f, 0.0f, {1.0f, -1.0f, 0.0f}, {0.3f, -0.1f * k, 0.0f}},
        {false, 0.5f, 0.25f, 0.0f, {0.0f, 0.0f, 0.0f}, {0.5f, -1.0f / 3.0f, 0.0f}},
        {true, 0.5f, 0.25f, quarter, {1.0f, 0.0f, 0.0f}, {0.5f, (-0.25f + 0.3f) * k, 0.0f}},
    };
    for (const Case& c : cases) {
        vlx::Text text(font);
        text.set_text("AB");
        text.absolute_size = c.absolute;
        text.size_x = c.absolute ? 0.3f : 0.05f;
        text.size_y = 0.1f;
        text.x = c.x;
        text.y = c.y;
        text.angle = c.angle;
        draw(text);
        const vlx::Matrix4& view = only_drawn().parameters.view;
        EXPECT_TRUE(mathexpect::near(vlx::transform_point(c.box_point, view), c.expected, 1e-5f))
            << "absolute " << c.absolute << " angle " << c.angle;
    }
}

// "AB\nA" centred: the second line starts a quarter of the widest line in;
// lines share the height; each quad is top right, top left, bottom left,
// bottom right with the corner colours and the glyph's texture corners.
TEST_F(TextTest, GeometryLaysOutLinesAlignedAndAnchored)
{
    vlx::Text text(font);
    text.set_text("AB\nA");
    text.alignment = 0.5f;
    text.anchor_x = 0.5f;
    text.anchor_y = 1.0f;
    const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
    std::memcpy(text.corner_colours, corners, sizeof corners);
    draw(text);

    const test::DrawnAtom& drawn = only_drawn();
    ASSERT_EQ(drawn.streams.at(0).count, 12);
    struct Quad {
        float left, right, top, bottom;
    };
    const Quad quads[3] = {{-0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f, 0.5f}, {-0.25f, 0.25f, 0.5f, 0.0f}};
    for (int q = 0; q < 3; ++q) {
        const ScreenVertex tr = vertex(drawn, 4 * q), tl = vertex(drawn, 4 * q + 1);
        const ScreenVertex bl = vertex(drawn, 4 * q + 2), br = vertex(drawn, 4 * q + 3);
        EXPECT_FLOAT_EQ(tr.x, quads[q].right) << q;
        EXPECT_FLOAT_EQ(tl.x, quads[q].left) << q;
        EXPECT_FLOAT_EQ(bl.x, quads[q].left) << q;
        EXPECT_FLOAT_EQ(br.x, quads[q].right) << q;
        EXPECT_FLOAT_EQ(tr.y, quads[q].top) << q;
        EXPECT_FLOAT_EQ(bl.y, quads[q].bottom) << q;
        EXPECT_EQ(tr.z, 0.0f);
        EXPECT_EQ(tl.colour, 0xFF0000FFu);
        EXPECT_EQ(tr.colour, 0xFF00FF00u);
        EXPECT_EQ(bl.colour, 0xFFFF0000u);
        EXPECT_EQ(br.colour, 0x7FFFFFFFu);
    }
    const GlyphBox b = font.boxes['B'];
    const ScreenVertex tr = vertex(drawn, 4), bl = vertex(drawn, 6);
    EXPECT_FLOAT_EQ(tr.u, b.right);
    EXPECT_FLOAT_EQ(tr.v, b.top);
    EXPECT_FLOAT_EQ(bl.u, b.left);
    EXPECT_FLOAT_EQ(bl.v, b.bottom);

    EXPECT_EQ(drawn.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
}

TEST_F(TextTest, AtomIsAScreenSpaceIndexedListOnQueueFour)
{
    vlx::Text text(font);
    text.set_text("AxB");
    draw(text);
    const test::DrawnAtom& drawn = only_drawn();
    EXPECT_TRUE(drawn.indexed);
    EXPECT_EQ(drawn.queue_id, 4);
    EXPECT_EQ(drawn.primitive_type, vlx::kTriangleList);
    EXPECT_EQ(drawn.primitive_count, 4);  // the x takes no quad
    EXPECT_EQ(drawn.vertex_count, 8);
    EXPECT_EQ(drawn.method, engine.render_methods.chain("Text"));
    const test::RecordedParameters& p = drawn.parameters;
    EXPECT_EQ((std::vector<int>{p.cull_mode, p.fill_mode, p.depth_mode, p.source_blend, p.dest_blend}),
              (std::vector<int>{0, 2, 0, 1, 5}));
    EXPECT_EQ(p.diffuse_texture, &font.sheet);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p.world.m[i], vlx::Matrix4::identity().m[i]);
        EXPECT_EQ(p.projection.m[i], vlx::Matrix4::identity().m[i]);
    }
    using vlx::ChannelUsage;
    using vlx::ElementType;
    EXPECT_EQ(drawn.streams.at(0).channels,
              (std::vector<vlx::VertexChannel>{{ElementType::FLOAT3, ChannelUsage::POSITION},
                                               {ElementType::COLOR, ChannelUsage::DIFFUSE},
                                               {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}}));
    EXPECT_EQ(drawn.streams.at(0).usage, 2);
}

TEST_F(TextTest, EmptyAndGlyphlessTexts)
{
    vlx::Text empty(font);
    vlx::Text lower(font);
    lower.set_text("abc");
    draw(empty, lower);
    EXPECT_EQ(device.submitted, (std::vector<const vlx::RenderAtom*>{&lower.atom()}));
    EXPECT_EQ(lower.atom().primitive_count, 0);
}

// Glyphs of zero advance have no widest line to divide by: the quads
// collapse instead of filling the vertices with NaN.
TEST_F(TextTest, ZeroAdvanceGlyphsStayFinite)
{
    vlx::Text text(font);
    text.set_text("..");
    draw(text);
    const test::DrawnAtom& drawn = only_drawn();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(std::isfinite(vertex(drawn, i).x)) << i;
        EXPECT_TRUE(std::isfinite(vertex(drawn, i).y)) << i;
    }
}

// The producers follow the text's current fields, but must never write more
// than the atom's range the device asks for.
TEST_F(TextTest, TextChangedBeforeTheSceneEndsDoesNotOverrunTheBuffer)
{
    vlx::Text text(font);
    text.set_text("A");
    device.begin_scene();
    text.render(device);
    text.set_text("ABABABAB");
    device.end_scene();
    EXPECT_EQ(only_drawn().streams.at(0).count, 4);
    EXPECT_EQ(only_drawn().indices.size(), 6u);
}

// Vertex colours are clamped to [0, 1] before packing, so an over-bright or
// negative colour does not wrap round to another one.
TEST_F(TextTest, VertexColoursAreClampedRedFirst)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rgba[4];
        std::uint32_t packed;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000FFu},
        {{1.0f, 1.0f, 1.0f, 0.5f}, 0x7FFFFFFFu},
        {{2.0f, -0.5f, 0.999f, 0.0f}, 0x00FE00FFu},
        {{nan, 1e30f, -1e30f, 1.0f}, 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        vlx::Text text(font);
        text.set_text("A");
        text.set_colour(c.rgba);
        device.forget_drawn();
        device.begin_scene();
        text.render(device);
        device.end_scene();
        EXPECT_EQ(vertex(only_drawn(), 0).colour, c.packed) << std::hex << c.packed;
    }
}

TEST_F(TextTest, SetColourSetsAllFourCorners)
{
    vlx::Text text(font);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    text.set_colour(red);
    for (const auto& corner : text.corner_colours)
        EXPECT_EQ(std::vector<float>(corner, corner + 4), std::vector<float>(red, red + 4));
    EXPECT_EQ(std::vector<float>(text.colour, text.colour + 4), std::vector<float>(red, red + 4));
}

// --- Sprite ------------------------------------------------------------------

class SpriteTest : public DrawableFixture {
protected:
    // Screen positions of the square's four strip vertices after placement.
    std::vector<Vector3> placed_corners()
    {
        EXPECT_EQ(device.drawn.size(), 1u);
        const test::DrawnAtom& drawn = device.drawn.at(0);
        std::vector<Vector3> out;
        for (int i = 0; i < 4; ++i) {
            const ScreenVertex v = drawn.streams.at(0).value<ScreenVertex>(i, 0);
            out.push_back(vlx::transform_point(Vector3{v.x, v.y, v.z}, drawn.parameters.view));
        }
        return out;
    }
};

TEST_F(SpriteTest, PlacementCentresScalesAndTurnsTheSquare)
{
    const float k = 1.3333334f;
    struct Case {
        const char* what;
        float x, y, ys, yc, xc, xs;
        int corner;            // strip vertex
        Vector3 expected;
    };
    const Case cases[] = {
        {"default, bottom left", 0, 0, 0, 1, 1, 0, 0, {-0.5f, -0.5f * k, 0}},
        {"default, top right", 0, 0, 0, 1, 1, 0, 3, {0.5f, 0.5f * k, 0}},
        {"moved: y is up, not down", 0.5f, 0.25f, 0, 1, 1, 0, 0, {0.0f, -0.5f * k + 1.0f / 3.0f, 0}},
        {"quarter turn counter-clockwise", 0, 0, 1, 0, 0, 1, 1, {0.5f, 0.5f * k, 0}},
    };
    for (const Case& c : cases) {
        vlx::Sprite sprite;
        sprite.x = c.x;
        sprite.y = c.y;
        sprite.y_axis_sine = c.ys;
        sprite.y_axis_cosine = c.yc;
        sprite.x_axis_cosine = c.xc;
        sprite.x_axis_sine = c.xs;
        draw(sprite);
        EXPECT_TRUE(mathexpect::near(placed_corners().at(std::size_t(c.corner)), c.expected)) << c.what;
    }
}

TEST_F(SpriteTest, SquareIsAColouredStripWithTheImageTopAtTheTop)
{
    vlx::Sprite sprite;
    vlx::SimpleTexture picture;
    sprite.texture = &picture;
    sprite.set_colour(1.0f, 1.0f, 1.0f, 0.5f);
    draw(sprite);
    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& drawn = device.drawn[0];
    EXPECT_FALSE(drawn.indexed);
    EXPECT_EQ(drawn.queue_id, 4);
    EXPECT_EQ(drawn.primitive_type, vlx::kTriangleStrip);
    EXPECT_EQ(drawn.primitive_count, 2);
    EXPECT_EQ(drawn.parameters.diffuse_texture, &picture);
    EXPECT_EQ(drawn.parameters.dest_blend, 5);
    const float expected[4][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        const ScreenVertex v = drawn.streams.at(0).value<ScreenVertex>(i, 0);
        EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.u, v.v}),
                  (std::vector<float>{expected[i][0], expected[i][1], 0.0f, expected[i][2], expected[i][3]}));
        EXPECT_EQ(v.colour, 0x7FFFFFFFu);
    }

    std::vector<ScreenVertex> out(4);
    vlx::Sprite::SquareProducer square;
    EXPECT_THROW(square.produce(out.data(), 2, 3), std::out_of_range);
}

}  // namespace
