#pragma once
// A render device for tests: it draws nothing and records everything. Atoms
// are queued like on the real device (by address, on the queue with their
// queue id; none: dropped) and at end_scene (or at once in immediate mode)
// each is "drawn": a DrawnAtom snapshot of the atom, its method chain, its
// shader-parameter source's answers and what its producers write for the
// range a draw reads. States, clears, scenes, releases and the counters
// (primitives; vertices as the real device counts them: 3 per
// primitive for plain atoms, the vertex count for indexed ones) are kept too.
//
//     test::RecordingRenderDevice device;   // needs a live Engine (device set)
//     device.begin_scene();
//     model.render(device);
//     device.end_scene();
//     ASSERT_EQ(device.drawn.size(), 1u);
//     EXPECT_EQ(device.drawn[0].queue_id, 0);
//
// Producer output: a dynamic producer (usage 2) that is the atom's only
// stream writes just the atom's range (first vertex, and the primitive rule's
// count or, indexed, the vertex count); any other producer writes all its
// described vertices from 0. Index producers likewise (usage 2: the atom's
// index range). A range outside what the producer describes throws
// std::logic_error from the draw: a fault in the code under test.

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/renderatom.h"
#include "vexlor/renderdevice.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vlx {
class RenderMethod;
}

namespace test {

// What one geometry stream wrote for a draw.
struct RecordedStream {
    vlx::GeometryProducer* producer = nullptr;
    std::int32_t usage = 0;
    std::vector<vlx::VertexChannel> channels;   // as described
    std::int32_t described_count = 0;   // vertex count from describe
    std::int32_t vertex_size = 0;       // bytes per vertex of the described layout
    std::int32_t first = 0;             // first vertex produced
    std::int32_t count = 0;             // vertices produced
    std::vector<std::uint8_t> vertices; // count x vertex_size bytes

    // A value at a byte offset inside vertex i (0 = the first produced).
    template <class T>
    T value(std::int32_t i, std::int32_t byte_offset) const
    {
        std::size_t at = std::size_t(i) * std::size_t(vertex_size) + std::size_t(byte_offset);
        if (i < 0 || byte_offset < 0 || at + sizeof(T) > vertices.size())
            throw std::out_of_range("RecordedStream::value outside the produced vertices");
        T result;
        std::memcpy(&result, vertices.data() + at, sizeof(T));
        return result;
    }
};

// The shader-parameter source's answers at draw time.
struct RecordedParameters {
    vlx::ShaderParameterSource* source = nullptr;
    bool has_rasterizer = false;
    std::int32_t cull_mode = 0, fill_mode = 0, depth_mode = 0, source_blend = 0, dest_blend = 0;
    bool has_transform = false;
    vlx::Matrix4 world, view, projection;   // copies; zero when there is no transform
    bool has_light = false;
    std::size_t light_count = 0;
    bool has_fog = false;
    std::uint32_t fog_color = 0;
    float fog_density = 0.0f;
    bool has_perturbation = false;
    vlx::Texture* diffuse_texture = nullptr;
    vlx::Texture* blend_texture = nullptr;
    vlx::Texture* self_illumination_texture = nullptr;
    vlx::Texture* bump_texture = nullptr;
    vlx::Texture* distortion_texture = nullptr;
    vlx::Texture* environment_texture = nullptr;
};

// One atom as it was drawn.
struct DrawnAtom {
    vlx::RenderAtom* atom = nullptr;        // the address submitted
    bool indexed = false;
    std::int32_t scene = 0;                 // 1 for the first begin_scene, ...; 0 outside any
    std::int32_t queue_id = 0;
    float depth = 0.0f;
    vlx::PrimitiveType primitive_type = vlx::kTriangleList;
    std::int32_t first_vertex = 0;
    std::int32_t primitive_count = 0;
    std::int32_t first_index = 0;
    std::int32_t vertex_count = 0;
    vlx::RenderMethod* method = nullptr;                // the atom's method when drawn
    std::vector<const vlx::RenderMethod*> chain;        // method and its fall-backs, in order
    RecordedParameters parameters;
    std::vector<RecordedStream> streams;                // one per geometry stream
    vlx::IndexProducer* index_producer = nullptr;
    std::int32_t index_usage = 0;
    std::int32_t index_primitive_type = 0;              // from the index producer's describe
    std::int32_t described_index_count = 0;
    std::int32_t index_first = 0;                       // first index produced
    std::vector<std::uint16_t> indices;                 // indices produced
};

struct RecordedClear {
    std::uint32_t flags = 0;
    bool in_scene = false;
    std::uint32_t color = 0;   // the clear colour at the time
};

// A parameter block that keeps the text it was given.
class RecordingParameterBlock : public vlx::ParameterBlock {
public:
    std::string to_string() override { return text; }
    std::int32_t from_string(const std::string& value) override;
    void set_callback(vlx::ParameterChangeCallback* value) override { callback = value; }
    void parameters(std::vector<vlx::ParameterDescriptor>& out) override;
    void refresh() override {}
    void set_flag(std::int32_t parameter, std::int32_t value) override;
    void select(std::uint32_t parameter, std::int32_t index) override;

    std::string text;
    vlx::ParameterChangeCallback* callback = nullptr;
    std::vector<std::pair<std::int32_t, std::int32_t>> flags;       // (parameter, value) in call order
    std::vector<std::pair<std::uint32_t, std::int32_t>> selections; // (parameter, index) in call order
};

class RecordingRenderDevice : public vlx::RenderDevice {
public:
    // Queues 0 to 4 with parameters 0, 0, 2, 0, 0, like the real device.
    RecordingRenderDevice();
    ~RecordingRenderDevice() override;

    void release_resources() override { ++release_resources_calls; }
    vlx::CountedHandle<vlx::ParameterBlock> create_parameter_block() override;
    void set_parameter_block(vlx::ParameterBlock& block) override;
    void set_viewport(float x, float y, float width, float height) override;
    void save_screenshot(const std::string& path) override { screenshots.push_back(path); }
    void preload_texture(vlx::Texture* texture) override { preloaded_textures.push_back(texture); }
    void release_light(vlx::Light* light) override { released_lights.push_back(light); }
    void release_texture(vlx::Texture* texture) override { released_textures.push_back(texture); }
    void release_geometry(vlx::GeometryProducer* producer) override { released_geometry.push_back(producer); }
    void release_indices(vlx::IndexProducer* producer) override { released_indices.push_back(producer); }
    void set_default_shader_parameters(vlx::ShaderParameterSource* source) override { default_source = source; }
    void set_clear_color(std::uint32_t color) override { clear_color = color; }
    std::uint32_t get_clear_color() override { return clear_color; }
    void set_gamma_ramp(const std::uint16_t* ramp) override;
    const std::uint16_t* get_gamma_ramp() override { return gamma_ramp; }
    void get_render_queues(std::vector<vlx::RenderQueueInfo>& out) override;
    // Inside a scene: vlx::AssertionException "_in_scene==false".
    void set_render_queues(const std::vector<vlx::RenderQueueInfo>& queues) override;
    std::int32_t get_frame_count() override { return frame_count; }
    std::uint64_t get_primitive_count() override { return primitive_count; }
    std::uint64_t get_vertex_count() override { return vertex_count; }
    std::int32_t get_texture_count() override { return 0; }
    std::int32_t get_texture_bytes() override { return 0; }
    std::int32_t get_geometry_count() override { return 0; }
    std::int32_t get_geometry_bytes() override { return 0; }
    void set_immediate_mode(bool on) override { immediate = on; }
    void set_wireframe(bool on) override { wireframe = on; }
    bool get_wireframe() override { return wireframe; }
    void set_render_target(vlx::Texture* target) override { render_targets.push_back(target); }
    // Inside a scene: vlx::AssertionException "_in_scene != true".
    void begin_scene() override;
    void clear(std::uint32_t flags) override;
    void render(vlx::RenderAtom* atom) override;
    void render_indexed(vlx::RenderAtom* atom) override;
    // Outside a scene: vlx::AssertionException "_in_scene != false".
    void end_scene() override;
    std::int32_t present() override;

    // Forgets drawn and submitted atoms, clears and the dropped count;
    // states and counters stay.
    void forget_drawn();
    // The drawn atoms that were submitted with this address, in draw order.
    std::vector<const DrawnAtom*> drawn_for(const vlx::RenderAtom* atom) const;

    // Every atom drawn since construction or forget_drawn, in draw order.
    std::vector<DrawnAtom> drawn;
    // Atoms accepted by render / render_indexed, in submission order (also
    // those drawn at once in immediate mode); dropped ones are not here.
    std::vector<const vlx::RenderAtom*> submitted;
    std::int32_t dropped = 0;               // atoms whose queue id matched no queue
    std::vector<RecordedClear> clears;

    bool in_scene = false;
    bool scene_since_present = false;
    std::int32_t scenes_begun = 0;
    std::int32_t scenes_ended = 0;
    std::int32_t frame_count = 0;
    std::int32_t shown_frames = 0;          // presents that followed a begun scene
    std::uint64_t primitive_count = 0;
    std::uint64_t vertex_count = 0;

    bool immediate = false;
    bool wireframe = false;
    std::uint32_t clear_color = 0x00600000u;
    vlx::ShaderParameterSource* default_source = nullptr;
    std::uint16_t gamma_ramp[768] = {};
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::string parameter_text;              // to_string of the block last set
    std::int32_t release_resources_calls = 0;
    std::vector<std::string> screenshots;
    std::vector<vlx::Texture*> preloaded_textures;
    std::vector<vlx::Texture*> render_targets;
    std::vector<vlx::Light*> released_lights;
    std::vector<vlx::Texture*> released_textures;
    std::vector<vlx::GeometryProducer*> released_geometry;
    std::vector<vlx::IndexProducer*> released_indices;

private:
    struct Queue {
        vlx::RenderQueueInfo info;
        std::vector<std::pair<vlx::RenderAtom*, bool>> pending;   // (atom, indexed)
    };

    void submit(vlx::RenderAtom* atom, bool indexed);
    void draw(vlx::RenderAtom* atom, bool indexed);

    std::vector<Queue> _queues;
};

}  // namespace test
