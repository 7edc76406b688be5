#pragma once
// A small painter for the front end's pictures: an opaque square of texels
// that the screens show stretched to 4:3, painted in layers with
// anti-aliased edges, and written as a 32-bit TGA.
//
// Shapes are drawn in picture units, which are square on the screen: x from
// -aspect at the left edge to +aspect at the right, y from -1 at the top row
// to +1 at the bottom (rows run down). A texel is therefore aspect times as
// wide as it is tall in these units, and text is set with its glyphs
// narrowed by the same factor, so that both look right once stretched.
//
// Everything is plain arithmetic on floats in a fixed order and FreeType's
// own rasterizer, so one build paints the same bytes on every run.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Colour {
    float red, green, blue;   // 0 to 1
};

// Channel-wise f of the way from a to b.
Colour mix(const Colour& a, const Colour& b, float f);
// The colour of 0xRRGGBB.
Colour colour_of(std::uint32_t rgb);
Colour scaled(const Colour& c, float factor);

struct PicturePoint {
    float x, y;
};

// A picture-units rectangle that bounds a shape, to spare the samples outside.
struct PictureBox {
    float x0, y0, x1, y1;
};

class PictureCanvas {
public:
    static constexpr int side = 256;
    static constexpr float aspect = 4.0f / 3.0f;
    static constexpr PictureBox whole{-aspect, -1.0f, aspect, 1.0f};

    // Coverage of one picture point: 0 (outside) to 1 (inside).
    using Shape = std::function<float(float x, float y)>;
    using Paint = std::function<Colour(float x, float y)>;

    // Every texel black.
    PictureCanvas();

    // Lays paint over the texels the shape covers, each texel's coverage the
    // mean of 3 x 3 samples, its colour the paint at its centre.
    void fill(const Shape& shape, const Paint& paint, const PictureBox& bounds = whole);
    void fill(const Shape& shape, const Colour& colour, const PictureBox& bounds = whole);
    // Lays paint over every texel, times opacity.
    void fill_all(const Paint& paint, float opacity = 1.0f);
    // Lays the colour over every texel, times the coverage at its centre
    // alone: for coverage that is smooth already (shades, lines that work
    // out their own soft edges).
    void shade(const Shape& coverage, const Colour& colour);

    // Per-texel coverage, row by row from the top.
    using Mask = std::vector<float>;
    void fill(const Mask& mask, const Paint& paint, int shift_columns = 0, int shift_rows = 0);
    void fill(const Mask& mask, const Colour& colour, int shift_columns = 0, int shift_rows = 0);

    // The texel centre of a column and row, in picture units.
    static PicturePoint centre(int column, int row);
    // The shape's coverage of every texel, sampled as fill samples it.
    static Mask coverage(const Shape& shape, const PictureBox& bounds = whole);
    // The mask grown by one texel every way (for outlines behind text).
    static Mask grown(const Mask& mask);

    // The A8R8G8B8 TGA of the picture, fully opaque, rows from the top.
    std::string tga() const;

private:
    std::vector<Colour> _texels;   // row by row from the top
};

// A band of constant width along a polyline (closed when asked): its
// coverage per texel and, per texel, the polyline's value at the nearest
// point (values holds one per point, interpolated along each piece).
struct StrokeMask {
    PictureCanvas::Mask coverage;
    std::vector<float> value;
};
StrokeMask stroke(const std::vector<PicturePoint>& points, const std::vector<float>& values, bool closed,
                  float half_width);

// Upper-case text set in DejaVu Sans Bold, centred on centre_x with its
// baseline on baseline_y (picture units), its capitals height tall, and
// made smaller as needed to stay within max_width: the coverage per texel.
// MkdataError when the font cannot be read.
PictureCanvas::Mask text_mask(const std::string& text, float centre_x, float baseline_y, float height,
                              float max_width);
