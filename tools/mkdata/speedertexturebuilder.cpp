#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/speederimages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// The speeders' images, all TGA but the canopy's "glass", a DXT5 DDS:
//   speeders/shared/   the base materials' images (a neutral panel skin,
//                      metal, glass, engine, cockpit, glow, placeholder) and
//                      the particle images "spark" (exhaust) and "vapour"
//                      (cooler bursts); the halo uses "glow"
//   skins/speeders/    the speeder skins, skins/pilots/ the pilot skins
//   pilot/             the figure's default suit and its visor
//   fx/explosion/      "fire" and "smoke" for the explosion's two systems
// Opaque images are 64 x 64 R8G8B8; images with alpha are 32 x 32 A8R8G8B8.

namespace {

constexpr std::int32_t speeder_side = 64;
constexpr std::int32_t spot_side = 32;

struct SpeederRgb {
    int red, green, blue;
};

SpeederRgb speeder_scaled(SpeederRgb c, float f)
{
    auto channel = [f](int v) { return std::clamp(int(std::lround(float(v) * f)), 0, 255); };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

template <class Shade>
std::string opaque_tga(Shade shade)
{
    PixelBytes pixels(std::size_t(speeder_side) * speeder_side * 3);
    for (std::int32_t y = 0; y < speeder_side; ++y)
        for (std::int32_t x = 0; x < speeder_side; ++x) {
            const SpeederRgb c = shade(x, y);
            std::uint8_t* p = &pixels[(std::size_t(y) * speeder_side + std::size_t(x)) * 3];
            p[0] = std::uint8_t(c.blue);
            p[1] = std::uint8_t(c.green);
            p[2] = std::uint8_t(c.red);
        }
    return tga_bytes({vlx::R8G8B8, speeder_side, speeder_side}, pixels);
}

// A round spot whose alpha falls from the centre to the edge; with
// premultiplied, the colour falls with it (for squares drawn additively).
std::string spot_tga(SpeederRgb centre, SpeederRgb edge, bool premultiplied)
{
    PixelBytes pixels(std::size_t(spot_side) * spot_side * 4);
    const float half = spot_side / 2.0f;
    for (std::int32_t y = 0; y < spot_side; ++y)
        for (std::int32_t x = 0; x < spot_side; ++x) {
            const float r = std::min(1.0f, std::hypot(x + 0.5f - half, y + 0.5f - half) / half);
            const float alpha = (1.0f - r) * (1.0f - r);
            auto blend = [r](int from, int to) { return int(float(from) + float(to - from) * r); };
            const SpeederRgb mix{blend(centre.red, edge.red), blend(centre.green, edge.green), blend(centre.blue, edge.blue)};
            const SpeederRgb c = premultiplied ? speeder_scaled(mix, alpha) : mix;
            std::uint8_t* p = &pixels[(std::size_t(y) * spot_side + std::size_t(x)) * 4];
            p[0] = std::uint8_t(c.blue);
            p[1] = std::uint8_t(c.green);
            p[2] = std::uint8_t(c.red);
            p[3] = std::uint8_t(std::lround(alpha * 255.0f));
        }
    return tga_bytes({vlx::A8R8G8B8, spot_side, spot_side}, pixels);
}

// A skin: its colour with a band of the second colour across the middle and
// darker panel lines every 16 pixels, so that it shows how it is mapped.
std::string skin_tga(SpeederRgb base, SpeederRgb band)
{
    return opaque_tga([&](std::int32_t x, std::int32_t y) {
        const SpeederRgb c = y >= 26 && y < 38 ? band : base;
        return x % 16 == 0 || y % 16 == 0 ? speeder_scaled(c, 0.7f) : c;
    });
}

// Block-compressed with its alpha (DXT5): the pane is graded, not cut out.
std::string glass_dds()
{
    PixelBytes pixels(std::size_t(spot_side) * spot_side * 4);
    for (std::int32_t y = 0; y < spot_side; ++y)
        for (std::int32_t x = 0; x < spot_side; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * spot_side + std::size_t(x)) * 4];
            const bool streak = (x + y) % 16 < 2;  // a glint across the pane
            p[0] = 0xF0;
            p[1] = streak ? 0xF0 : 0xC0;
            p[2] = streak ? 0xF0 : 0x90;
            p[3] = streak ? 0xC0 : 0x80;
        }
    return dxt_chain_dds(vlx::DXT5, spot_side, spot_side, pixels);
}

void write_shared_images(const DataWriter& writer)
{
    const std::string dir = "speeders/shared/";
    writer.make_dir("speeders/shared");
    writer.write_bytes(dir + "panel.tga", skin_tga({170, 170, 170}, {235, 235, 235}));
    writer.write_bytes(dir + "metal.tga", opaque_tga([](std::int32_t x, std::int32_t y) {
        const int v = 150 + (x * 7 + y * 3) % 11 * 4;  // brushed
        return SpeederRgb{v, v, v + 8};
    }));
    writer.write_bytes(dir + "glass.dds", glass_dds());
    writer.write_bytes(dir + "engine.tga", opaque_tga([](std::int32_t x, std::int32_t) {
        return x % 16 < 3 ? SpeederRgb{200, 90, 20} : SpeederRgb{70, 70, 75};  // dark casing with hot rings
    }));
    writer.write_bytes(dir + "cockpit.tga", opaque_tga([](std::int32_t x, std::int32_t y) {
        return (x / 8 + y / 8) % 2 != 0 ? SpeederRgb{40, 40, 48} : SpeederRgb{55, 55, 65};  // quilted padding
    }));
    writer.write_bytes(dir + "glow.tga", spot_tga({255, 240, 200}, {255, 120, 20}, true));
    writer.write_bytes(dir + "placeholder.tga", opaque_tga([](std::int32_t x, std::int32_t y) {
        return x % 8 == 0 || y % 8 == 0 ? SpeederRgb{120, 160, 255} : SpeederRgb{230, 235, 255};
    }));
    writer.write_bytes(dir + "spark.tga", spot_tga({255, 255, 220}, {255, 100, 0}, true));
    writer.write_bytes(dir + "vapour.tga", spot_tga({235, 245, 255}, {150, 200, 255}, false));
}

}  // namespace

void build_speeder_textures(const DataWriter& writer)
{
    write_shared_images(writer);
    for (const SkinImage& skin : skin_images) {
        writer.make_dir(skin.folder);
        const SpeederRgb base{skin.base[0], skin.base[1], skin.base[2]};
        const SpeederRgb band{skin.band[0], skin.band[1], skin.band[2]};
        writer.write_bytes(std::string(skin.folder) + "/" + skin.file, skin_tga(base, band));
    }

    writer.make_dir("pilot");
    writer.write_bytes("pilot/suit.tga", skin_tga({90, 90, 100}, {200, 200, 210}));
    writer.write_bytes("pilot/visor.tga", opaque_tga([](std::int32_t, std::int32_t y) {
        return SpeederRgb{20, 25 + y / 2, 40 + y};  // dark, lighter towards the top
    }));

    writer.make_dir("fx/explosion");
    writer.write_bytes("fx/explosion/fire.tga", spot_tga({255, 255, 230}, {255, 110, 10}, true));
    writer.write_bytes("fx/explosion/smoke.tga", spot_tga({110, 105, 100}, {70, 70, 70}, false));
}
