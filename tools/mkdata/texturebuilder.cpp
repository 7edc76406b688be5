#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/sampledata.h"

#include <cmath>
#include <cstdint>

// Small procedural images under "textures/", one per file form the engine
// reads, for the sample scene's materials, halos and snow:
//   textures/checker.tga   64 x 64 R8G8B8 checkerboard (bottom-first rows)
//   textures/gradient.mip  64 x 64 A8R8G8B8 colour ramp with its full chain
//   textures/stripes.dds   64 x 64 DXT1 diagonal stripes with its full chain
//   textures/glow.dds      64 x 64 DXT5 soft round glow, colour and alpha falling outwards
//   textures/flake.tga     16 x 16 L8 grey spot

namespace {

constexpr std::int32_t texture_side = 64;

PixelBytes pixels(std::int32_t width, std::int32_t height, std::int32_t bytes,
                  void (*shade)(std::int32_t x, std::int32_t y, std::uint8_t* pixel))
{
    PixelBytes out(std::size_t(width) * std::size_t(height) * std::size_t(bytes));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            shade(x, y, &out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytes)]);
    return out;
}

// Distance from the image centre, 0 at the centre and 1 at the middle of an edge.
float texture_radius(std::int32_t x, std::int32_t y, std::int32_t size)
{
    const float half = size / 2.0f;
    return std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
}

std::uint8_t falloff(float r)
{
    const float v = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
    return std::uint8_t(std::lround(v * 255.0f));
}

void checker(std::int32_t x, std::int32_t y, std::uint8_t* p)
{
    const std::uint8_t v = ((x / 8 + y / 8) % 2) ? 0xE0 : 0x30;
    p[0] = v;
    p[1] = v;
    p[2] = v;
}

void gradient(std::int32_t x, std::int32_t y, std::uint8_t* p)
{
    p[0] = std::uint8_t(255 - x * 4);   // blue
    p[1] = std::uint8_t(y * 4);         // green
    p[2] = std::uint8_t(x * 4);         // red
    p[3] = 0xFF;
}

void stripes(std::int32_t x, std::int32_t y, std::uint8_t* p)
{
    const bool dark = ((x + y) / 8) % 2 != 0;
    p[0] = dark ? 0x40 : 0x20;
    p[1] = dark ? 0x40 : 0xC0;
    p[2] = dark ? 0x40 : 0xF0;
    p[3] = 0xFF;
}

// Colour premultiplied by the alpha: halos add their texture to the scene,
// so the colour itself must fade out towards the edge.
void glow(std::int32_t x, std::int32_t y, std::uint8_t* p)
{
    const int a = falloff(texture_radius(x, y, texture_side));
    p[0] = std::uint8_t(0xFF * a / 255);
    p[1] = std::uint8_t(0xE0 * a / 255);
    p[2] = std::uint8_t(0xC0 * a / 255);
    p[3] = std::uint8_t(a);
}

void flake(std::int32_t x, std::int32_t y, std::uint8_t* p)
{
    p[0] = falloff(texture_radius(x, y, 16));
}

}  // namespace

void build_textures(const DataWriter& writer)
{
    writer.make_dir("textures");
    writer.write_bytes("textures/checker.tga", tga_bytes({vlx::R8G8B8, texture_side, texture_side}, pixels(texture_side, texture_side, 3, checker)));
    const vlx::ImageInfo ramp{vlx::A8R8G8B8, texture_side, texture_side};
    writer.write_bytes("textures/gradient.mip", mip_bytes(ramp, mip_chain(ramp, pixels(texture_side, texture_side, 4, gradient))));
    writer.write_bytes("textures/stripes.dds", dxt_chain_dds(vlx::DXT1, texture_side, texture_side, pixels(texture_side, texture_side, 4, stripes)));
    writer.write_bytes("textures/glow.dds", dxt_chain_dds(vlx::DXT5, texture_side, texture_side, pixels(texture_side, texture_side, 4, glow)));
    writer.write_bytes("textures/flake.tga", tga_bytes({vlx::L8, 16, 16}, pixels(16, 16, 1, flake)));
}
