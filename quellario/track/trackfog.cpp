#include "quellario/track/trackfog.h"

#include "quellario/config/configdatabase.h"
#include "vexlor/archivelocator.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Every key is declared in the file under its own name ("key" and at least
// one digit), so a file of N bytes cannot hold more than N / 4 keys.
constexpr std::uint32_t kMinimumKeyBytes = 4;

// Keeps the interpolation finite for keys at one position.
constexpr float kMinimumSpan = 0.00001f;
constexpr float kMinimumDensity = 1e-9f;

// Truncated towards zero, then held to a byte; also safe for the huge and
// NaN values that keys out of order or a far position can give.
std::uint8_t channel(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(value);
}

float blend(float from, float to, float h)
{
    return from + h * (to - from);
}

// The device's clear colour packs red in bits 0-7 and blue in 16-23; the
// models' fog sources hand the environment's fog colour to the device with
// red in 16-23 and blue in 0-7. The one colour goes to both in each one's
// packing, so that the fog fades into the background it shares a colour with.
std::uint32_t pack(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return std::uint32_t(blue) << 16 | std::uint32_t(green) << 8 | red;
}

std::uint32_t fog_packing(std::uint32_t clear_colour)
{
    return (clear_colour & 0xFFu) << 16 | (clear_colour & 0xFF00u) | (clear_colour >> 16 & 0xFFu);
}

void set_fog(vlx::RenderDevice& device, std::uint32_t colour, float density)
{
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    environment.fog_enabled = true;
    environment.fog_colour = fog_packing(colour);
    environment.fog_density = density;
    device.set_clear_color(colour);
}

}  // namespace

std::vector<FogKey> load_fog_keys(const std::string& track_folder)
{
    vlx::FileArchiveLocator locator(track_folder);
    std::unique_ptr<vlx::Archive> archive = locator.find("fog.txt");
    if (!archive)
        throw std::runtime_error("Track::Track - Could not find fog.txt");

    ConfigDatabase database;
    database.load(*archive);
    std::int32_t count = 0;
    database.get_integer("total fogkeys", count);
    if (count < 0 || std::uint32_t(count) > archive->size() / kMinimumKeyBytes)
        throw std::runtime_error("Track::Track - fog.txt in " + track_folder + " cannot hold " +
                                 std::to_string(count) + " fog keys");

    std::vector<FogKey> keys;
    keys.reserve(std::size_t(count));
    char name[32];
    for (std::int32_t i = 0; i < count; ++i) {
        FogKey key{};
        std::int32_t colour = 0;
        std::snprintf(name, sizeof name, "key%d.density", int(i));
        database.get_float(name, key.density);
        std::snprintf(name, sizeof name, "key%d.position", int(i));
        database.get_float(name, key.position);
        std::snprintf(name, sizeof name, "key%d.color", int(i));
        database.get_integer(name, colour);
        // Written 0xRRGGBB; bits above 23 mean nothing.
        key.red = std::uint8_t(std::uint32_t(colour) >> 16);
        key.green = std::uint8_t(std::uint32_t(colour) >> 8);
        key.blue = std::uint8_t(std::uint32_t(colour));
        keys.push_back(key);
    }
    return keys;
}

void update_fog(const std::vector<FogKey>& keys, int lap_segments, vlx::RenderDevice& device, float position)
{
    const std::size_t n = keys.size();
    if (n == 0)
        return;
    if (n == 1) {
        const FogKey& key = keys[0];
        set_fog(device, pack(key.red, key.green, key.blue), key.density);
        return;
    }

    // The first key beyond the position; a position at a key uses that key
    // as prev.
    std::size_t next = 0;
    while (next < n && !(keys[next].position > position))
        ++next;
    if (next == n)
        next = 0;
    const std::size_t prev = next == 0 ? n - 1 : next - 1;
    const FogKey& a = keys[prev];
    const FogKey& b = keys[next];

    float x = position;
    float span;
    if (prev == n - 1) {
        // Between the last key and the first, across the lap end.
        const float laps = float(lap_segments);
        span = b.position + laps - a.position;
        if (!(x > b.position))
            x += laps;
    } else {
        span = b.position - a.position;
    }
    if (span < kMinimumSpan)
        span = kMinimumSpan;

    const float h = (x - a.position) / span;
    const std::uint32_t colour = pack(channel(blend(a.red, b.red, h)), channel(blend(a.green, b.green, h)),
                                      channel(blend(a.blue, b.blue, h)));
    float density = blend(a.density, b.density, h);
    if (density < 0.0f)
        density = kMinimumDensity;
    set_fog(device, colour, density);
}
