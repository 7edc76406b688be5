/*
 * Draws the front end's textures in code and writes each as a TGA under interface/textures through
 * the DataWriter. The crosshair, backdrop and panel fill a BGRA buffer with images_put, top row
 * first, and go to tga_bytes as A8R8G8B8. The arrows and boxes pass a coverage function to
 * premultiplied_white_tga instead. write_interface_images makes the directory before writing any
 * file.
 */
#include "tools/mkdata/interfaceimages.h"

#include "tools/mkdata/hudimages.h"
#include "tools/mkdata/imagewriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int backdrop_side = 128;
constexpr int crosshair_side = 32;

struct Rgb {
    std::uint8_t red, green, blue;
};

// A filled triangle pointing up (apex at the top row).
float up_arrow(float x, float y)
{
    // The half-width grows linearly from 0 at y = -0.7 to 0.8 at y = 0.7; at y = 0 it is 0.4.
    return y > -0.7f && y < 0.7f && std::fabs(x) < (y + 0.7f) / 1.4f * 0.8f ? 1.0f : 0.0f;
}

struct ShapeImage {
    const char* name;
    Coverage coverage;
};

// The other arrows reuse up_arrow with mirrored or swapped axes: Arrow-Down-Big negates y, and
// left_arrow and right_arrow swap x and y so the apex lies on the x axis.
const std::array<ShapeImage, 6> shape_images{{
    {"Arrow-Up-Big", up_arrow},
    {"Arrow-Down-Big", [](float x, float y) { return up_arrow(x, -y); }},
    {"left_arrow", [](float x, float y) { return up_arrow(y, x); }},
    {"right_arrow", [](float x, float y) { return up_arrow(y, -x); }},
    {"inner_box", [](float x, float y) { return std::max(std::fabs(x), std::fabs(y)) < 0.94f ? 1.0f : 0.0f; }},
    {"outer_box", [](float x, float y) {
         const float edge = std::max(std::fabs(x), std::fabs(y));
         // Transparent beyond 0.94, a fully covered rim between 0.74 and 0.94, and quarter
         // coverage inside it.
         return edge >= 0.94f ? 0.0f : edge > 0.74f ? 1.0f : 0.25f;
     }},
}};

std::string file_name(const char* image)
{
    std::string name = std::string("interface/textures/") + image + ".tga";
    // The cast to unsigned char keeps tolower defined for bytes above 127; "Arrow-Up-Big" becomes
    // "interface/textures/arrow-up-big.tga".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

void images_put(PixelBytes& pixels, int width, int column, int row, Rgb colour, std::uint8_t alpha)
{
    // Four bytes a pixel, rows of width pixels: with width 32, row 2, column 3 starts at byte (2 *
    // 32 + 3) * 4 = 268.
    std::uint8_t* p = &pixels[(std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4];
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
    p[3] = alpha;
}

// The cross's arms, leaving the centre open but for a dot.
bool on_cross(float x, float y, float grow)
{
    // A positive grow makes the arms longer and wider, the centre gap narrower and the dot larger,
    // so the grown cross covers every point of the plain one.
    const float along = 0.88f + grow, across = 0.07f + grow, gap = 0.24f - grow;
    const bool vertical = std::fabs(x) < across && std::fabs(y) < along && std::fabs(y) > gap;
    const bool horizontal = std::fabs(y) < across && std::fabs(x) < along && std::fabs(x) > gap;
    return vertical || horizontal || std::hypot(x, y) < 0.08f + grow;
}

// White cross over a dark rim, so it shows on light and dark screens alike;
// 2 x 2 samples a pixel, premultiplied.
std::string crosshair_tga()
{
    PixelBytes pixels(std::size_t(crosshair_side) * crosshair_side * 4);
    for (int row = 0; row < crosshair_side; ++row)
        for (int column = 0; column < crosshair_side; ++column) {
            float white = 0.0f, covered = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // The four samples sit at a quarter and three quarters of the pixel on each axis.
                // k & 1 picks the column half and k >> 1 the row half, mapped onto -1..1.
                const float x = (float(column) + 0.25f + 0.5f * float(k & 1)) / crosshair_side * 2.0f - 1.0f;
                const float y = (float(row) + 0.25f + 0.5f * float(k >> 1)) / crosshair_side * 2.0f - 1.0f;
                white += on_cross(x, y, 0.0f) ? 0.25f : 0.0f;
                covered += on_cross(x, y, 0.07f) ? 0.25f : 0.0f;
            }
            // The grown cross covers the plain one, so white never exceeds covered and the colour
            // stays premultiplied; the rim is black with some alpha.
            const auto level = std::uint8_t(std::lround(white * 255.0f));
            images_put(pixels, crosshair_side, column, row, {level, level, level}, std::uint8_t(std::lround(covered * 255.0f)));
        }
    return tga_bytes({vlx::A8R8G8B8, crosshair_side, crosshair_side}, pixels);
}

std::uint8_t mix(int from, int to, float f)
{
    // Linear blend, rounded: mix(10, 30, 0.5) is 20.
    return std::uint8_t(std::lround(float(from) + (float(to) - float(from)) * f));
}

// Deep blue at the top to dark violet at the bottom, with a faint grid; the
// model repeats it around the backdrop cylinder.
std::string backdrop_tga()
{
    PixelBytes pixels(std::size_t(backdrop_side) * backdrop_side * 4);
    for (int row = 0; row < backdrop_side; ++row)
        for (int column = 0; column < backdrop_side; ++column) {
            const float f = float(row) / float(backdrop_side - 1);
            const bool grid = row % 16 == 0 || column % 16 == 0;
            // Every sixteenth row and column lifts each channel by 14, drawing the faint grid.
            const int lift = grid ? 14 : 0;
            images_put(pixels, backdrop_side, column, row,
                {mix(10 + lift, 30 + lift, f), mix(16 + lift, 10 + lift, f), mix(44 + lift, 52 + lift, f)}, 0xFF);
        }
    return tga_bytes({vlx::A8R8G8B8, backdrop_side, backdrop_side}, pixels);
}

// A plate behind a screen's texts: a bright stripe along its left edge, then
// blue darkening to the right.
std::string panel_tga()
{
    PixelBytes pixels(std::size_t(panel_image_side) * panel_image_side * 4);
    for (int row = 0; row < panel_image_side; ++row)
        for (int column = 0; column < panel_image_side; ++column) {
            // f spans the whole width, stripe included, so the body starts slightly darker than
            // its left-end colour.
            const float f = float(column) / float(panel_image_side - 1);
            const Rgb colour = column < panel_stripe_texels ? Rgb{120, 180, 255}
                                                            : Rgb{mix(36, 12, f), mix(56, 18, f), mix(118, 46, f)};
            images_put(pixels, panel_image_side, column, row, colour, 0xFF);
        }
    return tga_bytes({vlx::A8R8G8B8, panel_image_side, panel_image_side}, pixels);
}

}  // namespace

void write_interface_images(const DataWriter& writer)
{
    writer.make_dir("interface/textures");
    writer.write_bytes(file_name("crosshair"), crosshair_tga());
    for (const ShapeImage& image : shape_images)
        writer.write_bytes(file_name(image.name), premultiplied_white_tga(32, 32, image.coverage));
    writer.write_bytes(file_name(backdrop_image), backdrop_tga());
    writer.write_bytes(file_name(panel_image), panel_tga());
}
