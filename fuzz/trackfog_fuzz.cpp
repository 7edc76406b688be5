// Feeds arbitrary bytes as a track's "fog.txt" to load_fog_keys; keys that
// load are blended at positions before, inside and beyond a lap, on a lap of
// 20 segments and on none. A refusal must be a std::runtime_error (the
// configuration reader's or the key count's); a blend must leave the fog on
// with one colour for the fog and the clear colour, bits 24-31 clear, and,
// between two keys or more, no negative density.
#include "fuzzsetup.h"
#include "quellario/track/trackfog.h"
#include "support/privatehome.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the clear colour; everything else does nothing.
class ClearColourDevice : public vlx::RenderDevice {
public:
    void release_resources() override {}
    vlx::CountedHandle<vlx::ParameterBlock> create_parameter_block() override { return {}; }
    void set_parameter_block(vlx::ParameterBlock&) override {}
    void set_viewport(float, float, float, float) override {}
    void save_screenshot(const std::string&) override {}
    void preload_texture(vlx::Texture*) override {}
    void release_light(vlx::Light*) override {}
    void release_texture(vlx::Texture*) override {}
    void release_geometry(vlx::GeometryProducer*) override {}
    void release_indices(vlx::IndexProducer*) override {}
    void set_default_shader_parameters(vlx::ShaderParameterSource*) override {}
    // The device stores the colour, so blend can compare it with the fog colour.
    void set_clear_color(std::uint32_t colour) override { clear_colour = colour; }
    std::uint32_t get_clear_color() override { return clear_colour; }
    void set_gamma_ramp(const std::uint16_t*) override {}
    const std::uint16_t* get_gamma_ramp() override { return nullptr; }
    void get_render_queues(std::vector<vlx::RenderQueueInfo>&) override {}
    void set_render_queues(const std::vector<vlx::RenderQueueInfo>&) override {}
    std::int32_t get_frame_count() override { return 0; }
    std::uint64_t get_primitive_count() override { return 0; }
    std::uint64_t get_vertex_count() override { return 0; }
    std::int32_t get_texture_count() override { return 0; }
    std::int32_t get_texture_bytes() override { return 0; }
    std::int32_t get_geometry_count() override { return 0; }
    std::int32_t get_geometry_bytes() override { return 0; }
    void set_immediate_mode(bool) override {}
    void set_wireframe(bool) override {}
    bool get_wireframe() override { return false; }
    void set_render_target(vlx::Texture*) override {}
    void begin_scene() override {}
    void clear(std::uint32_t) override {}
    void render(vlx::RenderAtom*) override {}
    void render_indexed(vlx::RenderAtom*) override {}
    void end_scene() override {}
    std::int32_t present() override { return 0; }

    // blend resets this to kUntouched before each update_fog call.
    std::uint32_t clear_colour = 0;
};

// The folder passed to load_fog_keys. The fog bytes themselves are written to the path built in
// LLVMFuzzerInitialize.
constexpr const char* kTrackFolder = "Tracks\\Fuzz\\";
// A sentinel whose top byte, 0x5A, is non-zero. A fog colour left at this value fails the bits
// 24-31 check, and the empty-keys case uses it to detect any write.
constexpr std::uint32_t kUntouched = 0x5A5A5A5Au;

vlx::Engine* engine = nullptr;
vlx::RenderingEnvironment* environment = nullptr;
ClearColourDevice* device = nullptr;
std::string fog_file;

// Runs update_fog over every position, with a 20-segment lap and then with no lap, checking fog
// state after each call.
void blend(const std::vector<FogKey>& keys)
{
    // The positions are before the lap, at its start, inside it, just under 20, past it, both huge
    // extremes, and NaN.
    const float positions[] = {-1.0f, 0.0f, 0.5f, 7.25f, 19.999f, 25.0f, 1e9f, -1e9f,
                               std::numeric_limits<float>::quiet_NaN()};
    for (int lap_segments : {20, 0}) {
        for (float position : positions) {
            // Each call starts from reset state, so a value left by the previous position cannot
            // pass the checks.
            environment->fog_enabled = false;
            environment->fog_colour = kUntouched;
            device->clear_colour = kUntouched;
            update_fog(keys, lap_segments, *device, position);
            // With no keys, update_fog must leave the fog off and its colour untouched.
            if (keys.empty()) {
                if (environment->fog_enabled || environment->fog_colour != kUntouched)
                    std::abort();
                continue;
            }
            const std::uint32_t fog = environment->fog_colour;
            // Bytes 0 and 2 of the fog colour swap to form the clear colour; for example, fog
            // 0x00123456 gives 0x00563412.
            const std::uint32_t as_clear = (fog & 0xFFu) << 16 | (fog & 0xFF00u) | (fog >> 16 & 0xFFu);
            if (!environment->fog_enabled || device->clear_colour != as_clear || (fog >> 24) != 0)
                std::abort();
            // Only checked when there are two keys or more; a single key's density is not checked
            // for sign.
            if (keys.size() > 1 && environment->fog_density < 0.0f)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    const std::string& home = test::start_private_home("fuzz-trackfog");
    std::filesystem::create_directories(home + "/tracks/fuzz");
    fog_file = home + "/tracks/fuzz/fog.txt";
    engine = new vlx::Engine("");
    environment = new vlx::RenderingEnvironment();
    device = new ClearColourDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // "wb" truncates, so the file holds only this input's bytes.
    FILE* out = std::fopen(fog_file.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
    std::vector<FogKey> keys;
    try {
        // Reads the fog.txt just written.
        keys = load_fog_keys(kTrackFolder);
    } catch (const std::runtime_error&) {
        // Returning here skips blend, since there are no keys to test.
        return 0;  // a refused file; anything else escapes and is a finding
    }
    blend(keys);
    return 0;
}
