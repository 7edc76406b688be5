#pragma once
// The window's icon, given as the lines of an XPM image (one string per line:
// the header "width height colours characters-per-pixel", the colour lines,
// then the pixel rows). Colours are "#RRGGBB" or "None" (transparent).

#include <cstdint>
#include <vector>

namespace vlx {

// An icon ready for the window system.
struct XpmIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;    // width / 8 bytes a row, leftmost pixel in the high bit, set = opaque
    std::vector<std::uint8_t> pixels;  // red, green, blue per pixel, rows top to bottom; transparent is black
};

// Reads the image into icon. False, leaving icon unspecified, when the header
// is not four numbers, width or height is not a positive multiple of 8 (or
// beyond 1024), a colour line is neither "c #RRGGBB" nor "c None", or a line
// is missing or too short. A pixel whose characters match no colour is
// transparent. The first colour with a given key wins.
bool parse_xpm_icon(const char* const* xpm, XpmIcon& icon);

// Sets the window's icon through SDL (call before the video mode is set).
// False when the image can't be read or SDL refuses the surface.
bool set_window_icon_xpm(const char* const* xpm);

}  // namespace vlx
