/*
 * Parses an XPM image, given as an array of strings (a header of four numbers, one line per
 * palette colour, then one line per pixel row), into 24-bit RGB pixels and a mask with one bit per
 * pixel. It then passes both to SDL as the window icon. Any malformed part or allocation failure
 * makes the call return false.
 */
#include "vexlor/windowicon.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace vlx {

namespace {

// Bounds that keep a broken image from asking for absurd work.
constexpr int MAX_ICON_SIDE = 1024;
constexpr int MAX_COLOURS = 65536;
constexpr int MAX_CHARS_PER_PIXEL = 8;

// `opaque` is false for the "None" colour.
struct XpmColour {
    bool opaque;
    std::uint8_t red, green, blue;
};

bool read_colour(const char* line, int chars_per_pixel, std::string& key, XpmColour& colour)
{
    // `strnlen` reads no further than the key length.
    if (!line || static_cast<int>(strnlen(line, chars_per_pixel)) < chars_per_pixel)
        return false;
    key.assign(line, chars_per_pixel);
    const char* rest = line + chars_per_pixel;
    unsigned red, green, blue;
    // Expects whitespace, "c", whitespace, "#" and three two-digit hex values: "c #FF8000" gives
    // 255, 128, 0.
    if (std::sscanf(rest, "%*[ \t]c%*[ \t]#%2X%2X%2X", &red, &green, &blue) == 3) {
        colour = {true, static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                  static_cast<std::uint8_t>(blue)};
        return true;
    }
    // Five bytes hold four characters and the terminator, matching "%4s".
    char word[5] = {};
    if (std::sscanf(rest, "%*[ \t]c%*[ \t]%4s", word) == 1 && std::strcmp(word, "None") == 0) {
        colour = {false, 0, 0, 0};
        return true;
    }
    return false;
}

}  // namespace

bool parse_xpm_icon(const char* const* xpm, XpmIcon& icon)
{
    int width, height, colours, chars_per_pixel;
    if (!xpm || !xpm[0] || std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &chars_per_pixel) != 4)
        return false;
    // Sides must be multiples of 8 so that each mask row is a whole number of bytes.
    if (width <= 0 || height <= 0 || width % 8 != 0 || height % 8 != 0 || width > MAX_ICON_SIDE ||
        height > MAX_ICON_SIDE || colours < 0 || colours > MAX_COLOURS || chars_per_pixel < 1 ||
        chars_per_pixel > MAX_CHARS_PER_PIXEL)
        return false;

    std::unordered_map<std::string, XpmColour> palette;
    for (int i = 0; i < colours; ++i) {
        std::string key;
        XpmColour colour;
        if (!read_colour(xpm[1 + i], chars_per_pixel, key, colour))
            return false;
        palette.emplace(key, colour);  // an earlier colour of the same key stays
    }

    const std::size_t row_length = static_cast<std::size_t>(width) * chars_per_pixel;
    // A width of 32 gives 4 mask bytes per row.
    const int mask_pitch = width / 8;
    icon.width = width;
    icon.height = height;
    icon.mask.assign(static_cast<std::size_t>(mask_pitch) * height, 0);
    icon.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    std::string key;
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        if (!row || strnlen(row, row_length) < row_length)
            return false;
        for (int x = 0; x < width; ++x) {
            key.assign(row + static_cast<std::size_t>(x) * chars_per_pixel, chars_per_pixel);
            auto found = palette.find(key);
            // Keys missing from the palette are transparent too.
            if (found == palette.end() || !found->second.opaque)
                continue;  // transparent, black
            // The highest bit comes first: x 10 sets bit 0x20 of byte 1.
            icon.mask[static_cast<std::size_t>(y) * mask_pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            std::uint8_t* pixel = &icon.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = found->second.red;
            pixel[1] = found->second.green;
            pixel[2] = found->second.blue;
        }
    }
    return true;
}

bool set_window_icon_xpm(const char* const* xpm)
{
    XpmIcon icon;
    // Only allocation failure is caught; it turns into false like a parse error.
    try {
        if (!parse_xpm_icon(xpm, icon))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The masks take red from the lowest byte of each 24-bit pixel value; each row is width times
    // 3 bytes long.
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(icon.pixels.data(), icon.width, icon.height, 24, icon.width * 3,
                                                    0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface)
        return false;
    SDL_WM_SetIcon(surface, icon.mask.data());
    // SDL keeps its own copy of the icon; the surface only borrowed our pixels.
    SDL_FreeSurface(surface);
    return true;
}

}  // namespace vlx
