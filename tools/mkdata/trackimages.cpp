#include "tools/mkdata/trackimages.h"

#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/trackcourse.h"

#include <algorithm>
#include <array>
#include <cmath>

// The sky is painted per pixel from the direction that pixel shows: each
// face's corners are the sky box's own vertices, so the six images meet
// without seams, the zenith face is all sky and the nadir face all ground.
// Horizon colour is the fog colour, so the distance fades into the sky.

namespace {

struct Colour {
    float r, g, b;   // 0 to 1
};

Colour track_mix(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour unpack(std::uint32_t rgb)
{
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}

std::uint8_t byte(float c)
{
    return std::uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// The sky box's corners (x, y, z, u, v), four per face in face order.
struct TrackCorner {
    float x, y, z, u, v;
};
constexpr std::array<TrackCorner, 24> sky_corners{{
    {-1, 1, 1, 0, 0},   {1, 1, 1, 1, 0},   {1, -1, 1, 1, 1},   {-1, -1, 1, 0, 1},
    {1, 1, 1, 1, 0},    {1, 1, -1, 0, 0},  {1, -1, -1, 0, 1},  {1, -1, 1, 1, 1},
    {-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1}, {1, 1, -1, 1, 0},   {-1, 1, -1, 0, 0},
    {-1, -1, 1, 0, 1},  {-1, -1, -1, 1, 1}, {-1, 1, -1, 1, 0}, {-1, 1, 1, 0, 0},
    {-1, -1, 1, 1, 0},  {1, -1, 1, 0, 0},  {1, -1, -1, 0, 1},  {-1, -1, -1, 1, 1},
    {-1, 1, -1, 0, 1},  {1, 1, -1, 1, 1},  {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},
}};

// The direction that texture coordinates (u, v) of face f show.
vlx::Vector3 face_direction(int face, float u, float v)
{
    vlx::Vector3 sum{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        const TrackCorner& c = sky_corners[std::size_t(4 * face + k)];
        const float weight = (c.u > 0.5f ? u : 1.0f - u) * (c.v > 0.5f ? v : 1.0f - v);
        sum += vlx::Vector3{c.x, c.y, c.z} * weight;
    }
    return vlx::normalized(sum);
}

// Value noise on an integer lattice, hashed with the track's seed.
class CloudNoise {
public:
    explicit CloudNoise(std::uint32_t seed) : _seed(seed) {}

    // Four octaves, about 0 to 1.
    float at(const vlx::Vector3& p) const
    {
        float sum = 0.0f, weight = 0.5f, scale = 1.0f;
        for (int octave = 0; octave < 4; ++octave) {
            sum += weight * lattice(p * scale);
            weight *= 0.5f;
            scale *= 2.0f;
        }
        return sum / 0.9375f;
    }

private:
    float corner(int x, int y, int z) const
    {
        std::uint32_t h = _seed ^ (std::uint32_t(x) * 0x8DA6B343u) ^ (std::uint32_t(y) * 0xD8163841u) ^
                          (std::uint32_t(z) * 0xCB1AB31Fu);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return float(h & 0xFFFF) / 65535.0f;
    }

    float lattice(const vlx::Vector3& p) const
    {
        const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
        const int x = int(fx), y = int(fy), z = int(fz);
        auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
        const float tx = smooth(p.x - fx), ty = smooth(p.y - fy), tz = smooth(p.z - fz);
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        const float x00 = lerp(corner(x, y, z), corner(x + 1, y, z), tx);
        const float x10 = lerp(corner(x, y + 1, z), corner(x + 1, y + 1, z), tx);
        const float x01 = lerp(corner(x, y, z + 1), corner(x + 1, y, z + 1), tx);
        const float x11 = lerp(corner(x, y + 1, z + 1), corner(x + 1, y + 1, z + 1), tx);
        return lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
    }

    std::uint32_t _seed;
};

Colour sky_colour(const vlx::Vector3& d, const Colour& horizon, const CloudNoise& clouds)
{
    const Colour zenith = track_mix(horizon, {0.12f, 0.22f, 0.55f}, 0.55f);
    const Colour ground = track_mix(horizon, {0.22f, 0.18f, 0.12f}, 0.7f);
    const float e = d.y;
    if (e <= 0.0f)
        return track_mix(horizon, ground, std::min(1.0f, -e * 4.0f));
    const Colour sky = track_mix(horizon, zenith, std::pow(e, 0.6f));
    // Clouds thin out towards the horizon, where the fog takes over.
    const float n = clouds.at(d * 5.0f);
    const float cover = std::clamp((n - 0.5f) / 0.2f, 0.0f, 1.0f) * std::min(1.0f, e * 6.0f);
    return track_mix(sky, track_mix(horizon, {1.0f, 1.0f, 1.0f}, 0.7f), cover * 0.85f);
}

std::string sky_face(int face, const Colour& horizon, const CloudNoise& clouds)
{
    PixelBytes pixels(std::size_t(sky_side) * sky_side * 3);
    for (int y = 0; y < sky_side; ++y)
        for (int x = 0; x < sky_side; ++x) {
            const vlx::Vector3 d = face_direction(face, (float(x) + 0.5f) / sky_side, (float(y) + 0.5f) / sky_side);
            const Colour c = sky_colour(d, horizon, clouds);
            std::uint8_t* p = &pixels[(std::size_t(y) * sky_side + std::size_t(x)) * 3];
            p[0] = byte(c.b);
            p[1] = byte(c.g);
            p[2] = byte(c.r);
        }
    return tga_bytes({vlx::R8G8B8, sky_side, sky_side}, pixels, true);
}

// An image of side x side pixels of bytes each, shaded per pixel.
template <class Shade>
PixelBytes paint(int side, int bytes, Shade shade)
{
    PixelBytes out(std::size_t(side) * std::size_t(side) * std::size_t(bytes));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            shade(x, y, &out[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * std::size_t(bytes)]);
    return out;
}

void track_put(std::uint8_t* p, const Colour& c)
{
    p[0] = byte(c.b);
    p[1] = byte(c.g);
    p[2] = byte(c.r);
}

}  // namespace

void write_track_images(const DataWriter& writer, const std::string& media, const TrackRow& row, std::uint32_t seed)
{
    writer.make_dir(media);
    const Colour fog = unpack(row.fog_rgb);
    const CloudNoise clouds(seed);
    for (int face = 0; face < 6; ++face)
        writer.write_bytes(media + "/" + sky_faces[face] + ".tga", sky_face(face, fog, clouds));

    constexpr int side = 64;
    const Colour frame = track_mix(fog, {0.35f, 0.37f, 0.4f}, 0.7f);
    // Panes are see-through (alpha 0.25) between frames 6 pixels wide.
    const PixelBytes tube = paint(side, 4, [&](int x, int y, std::uint8_t* p) {
        const bool is_frame = x % 32 < 6 || y % 32 < 6;
        track_put(p, is_frame ? frame : track_mix(fog, {1.0f, 1.0f, 1.0f}, 0.5f));
        p[3] = is_frame ? 255 : 64;
    });
    // In the engine's own format, every level ready for the device.
    const vlx::ImageInfo tube_info{vlx::A8R8G8B8, side, side};
    writer.write_bytes(media + "/" + tube_image + ".mip", mip_bytes(tube_info, mip_chain(tube_info, tube)));

    // Opaque, so block-compressed as DXT1.
    const PixelBytes rock = paint(side, 4, [&](int x, int y, std::uint8_t* p) {
        const float n = clouds.at({float(x) / 8.0f, float(y) / 8.0f, 7.5f});
        track_put(p, track_mix(track_mix(fog, {0.3f, 0.28f, 0.25f}, 0.75f), {0.55f, 0.52f, 0.48f}, n));
        p[3] = 255;
    });
    writer.write_bytes(media + "/" + scenery_image + ".dds", dxt_chain_dds(vlx::DXT1, side, side, rock));

    // Bright across the middle of the band, fading to nothing at its edges.
    const PixelBytes ramp = paint(side, 4, [&](int, int y, std::uint8_t* p) {
        const float t = 1.0f - std::fabs((float(y) + 0.5f) / side * 2.0f - 1.0f);
        track_put(p, {t, t, t});
        p[3] = byte(t);
    });
    writer.write_bytes(media + "/" + ramp_image + ".tga", tga_bytes({vlx::A8R8G8B8, side, side}, ramp));

    const PixelBytes metal = paint(side, 3, [&](int x, int y, std::uint8_t* p) {
        const bool stripe = ((x + y) / 8) % 2 == 0;
        track_put(p, stripe ? Colour{0.9f, 0.75f, 0.1f} : Colour{0.15f, 0.15f, 0.15f});
    });
    writer.write_bytes(media + "/" + obstacle_image + ".tga", tga_bytes({vlx::R8G8B8, side, side}, metal));

    // Offsets as signed bytes around 128: rings spreading from the middle.
    const PixelBytes ripple = paint(side, 3, [&](int x, int y, std::uint8_t* p) {
        const float dx = (float(x) + 0.5f) / side - 0.5f, dy = (float(y) + 0.5f) / side - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy) + 1e-6f, wave = std::sin(r * 40.0f) * 0.5f;
        p[0] = 128;
        p[1] = byte(0.5f + wave * dy / r);
        p[2] = byte(0.5f + wave * dx / r);
    });
    writer.write_bytes(media + "/" + ripple_image + ".tga", tga_bytes({vlx::R8G8B8, side, side}, ripple));

    const PixelBytes view = paint(side, 3, [&](int, int y, std::uint8_t* p) {
        track_put(p, track_mix(fog, {1.0f, 1.0f, 1.0f}, float(y) / side));
    });
    writer.write_bytes(media + "/" + portal_image + ".tga", tga_bytes({vlx::R8G8B8, side, side}, view));
}
