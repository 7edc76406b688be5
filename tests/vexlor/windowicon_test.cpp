/*
 * Checks that the XPM parser turns colour lines and pixel rows into an RGB buffer and a
 * one-bit-per-pixel mask, that it refuses malformed headers, colours and rows, and that the SDL
 * wrapper accepts a parsed icon but refuses a broken one. The mask packs each row into width/8
 * bytes with the leftmost pixel in the top bit, and the pixel buffer holds three bytes per pixel,
 * row by row.
 */
#include "vexlor/windowicon.h"

#include "support/testsupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using vlx::XpmIcon;

// 8 x 8: a transparent border, an orange and a blue pixel, and '?' matching no colour.
const char* const SMALL[] = {
    "8 8 3 1",
    ". c None",
    "# c #FF8000",
    "b\tc\t#0000ff",
    "#.......",
    ".b......",
    "........",
    "........",
    "........",
    "........",
    "......?.",
    ".......#",
};

TEST(XpmIcon, MaskAndPixelsFollowTheColours)
{
    XpmIcon icon;
    ASSERT_TRUE(vlx::parse_xpm_icon(SMALL, icon));
    EXPECT_EQ(icon.width, 8);
    EXPECT_EQ(icon.height, 8);
    // Row 0 has '#' at x=0, giving 0x80, and row 1 has 'b' at x=1, giving 0x40. Row 6's '?' stays
    // out of the mask like '.', and row 7's '#' at x=7 gives 0x01.
    std::vector<std::uint8_t> mask = {0x80, 0x40, 0, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(icon.mask, mask);
    ASSERT_EQ(icon.pixels.size(), 8u * 8u * 3u);
    auto pixel = [&](int x, int y) {
        // Each pixel takes three bytes, so (x, y) starts at (y * 8 + x) * 3; pixel (1, 1) starts
        // at byte 27.
        const std::uint8_t* p = &icon.pixels[(y * 8 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0xFF, 0x80, 0x00}));
    // The colour line for 'b' uses tabs and lowercase hex, which must parse the same as spaces and
    // uppercase.
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{0x00, 0x00, 0xFF}));
    EXPECT_EQ(pixel(7, 7), (std::vector<int>{0xFF, 0x80, 0x00}));
    EXPECT_EQ(pixel(6, 6), (std::vector<int>{0, 0, 0})) << "unknown characters: transparent black";
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{0, 0, 0}));
}

TEST(XpmIcon, WideKeysAndRepeatedColours)
{
    const char* const xpm[] = {
        "16 8 3 2",
        "aa c #102030",
        "aa c #FFFFFF",  // a later colour of the same key is ignored
        "   c None",
        "aa              aa              aa              aa              ",  // longer rows are fine
        "                                ",
        "                                ",
        "                                ",
        "                                ",
        "                                ",
        "                                ",
        "                              aa",
    };
    XpmIcon icon;
    ASSERT_TRUE(vlx::parse_xpm_icon(xpm, icon));
    // With 16 pixels and 2 characters per pixel, each row takes two mask bytes. The "aa" at
    // characters 0 and 16 of row 0 set the top bits of bytes 0 and 1, and the last pixel of row 7
    // sets the low bit of byte 15.
    std::vector<std::uint8_t> mask(16, 0);
    mask[0] = 0x80;
    mask[1] = 0x80;
    mask[15] = 0x01;
    EXPECT_EQ(icon.mask, mask);
    // Pixel (0, 0) carries the first colour given for "aa", which shows that the later duplicate
    // was skipped.
    EXPECT_EQ(icon.pixels[0], 0x10);
    EXPECT_EQ(icon.pixels[1], 0x20);
    EXPECT_EQ(icon.pixels[2], 0x30);
}

TEST(XpmIcon, MalformedImagesGiveNoIcon)
{
    const char* const row = "........";
    struct Case {
        const char* what;
        std::vector<const char*> lines;
    };
    // Cases whose lines run out end in nullptr, which the parser has to treat as the end of the
    // image.
    const Case cases[] = {
        {"three numbers", {"8 8 1", ". c None", row, row, row, row, row, row, row, row}},
        {"width not a multiple of 8", {"7 8 1 1", ". c None", row, row, row, row, row, row, row, row}},
        {"height not a multiple of 8", {"8 4 1 1", ". c None", row, row, row, row}},
        {"zero size", {"0 0 1 1", ". c None"}},
        {"negative size", {"-8 -8 1 1", ". c None"}},
        {"huge size", {"8192 8192 1 1", ". c None"}},
        {"no characters per pixel", {"8 8 1 0", ". c None", row, row, row, row, row, row, row, row}},
        {"named colour", {"8 8 1 1", ". c red", row, row, row, row, row, row, row, row}},
        {"symbolic colour", {"8 8 1 1", ". s #FFFFFF", row, row, row, row, row, row, row, row}},
        {"short colour line", {"8 8 1 2", ".", row, row, row, row, row, row, row, row}},
        {"short pixel row", {"8 8 1 1", ". c None", row, row, row, ".......", row, row, row, row}},
        {"missing pixel rows", {"8 8 1 1", ". c None", row, row, nullptr}},
        {"missing colour lines", {"8 8 3 1", ". c None", nullptr}},
        {"no header", {nullptr}},
    };
    for (const Case& c : cases) {
        XpmIcon icon;
        EXPECT_FALSE(vlx::parse_xpm_icon(c.lines.data(), icon)) << c.what;
    }
    XpmIcon icon;
    EXPECT_FALSE(vlx::parse_xpm_icon(nullptr, icon));
}

TEST(WindowIcon, IsHandedToSdl)
{
    test::XvfbDisplay display;
    ASSERT_TRUE(display.ok());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const char* const broken[] = {"8 8 1", nullptr};
    EXPECT_FALSE(vlx::set_window_icon_xpm(broken));
    EXPECT_TRUE(vlx::set_window_icon_xpm(SMALL));
    // SDL 1.2 takes a window icon only before the video mode is set, so the icon is handed over
    // first and the mode is opened afterwards.
    EXPECT_NE(SDL_SetVideoMode(64, 64, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
    SDL_Quit();
}

}  // namespace
