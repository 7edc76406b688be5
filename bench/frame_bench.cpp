// One steady frame of a race-like scene queued on the recording device: 500
// models sharing one mesh, halos, sprites, a text line and a snow system of
// 2,000 particles. Global operator new is replaced to count allocations; the
// counter "allocations" is the number made while the frame is simulated and
// queued (snow step and every render call), which must be 0 once the scene
// has run a few frames. The device's own drawing (which snapshots every atom
// for tests) is timed in a second benchmark and not counted.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"  // tests/vexlor

#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/font.h"
#include "vexlor/geometry.h"
#include "vexlor/halo.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/snow.h"
#include "vexlor/sprite.h"
#include "vexlor/text.h"
#include "vexlor/texture.h"
#include "vexlor/timer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>


namespace {

constexpr int kModels = 500;
constexpr int kHalos = 100;
constexpr int kSprites = 20;
// One frame's share of the fake counter: 1e6 / 60 = 16666.67, which becomes 16666 when queue_frame
// converts it to an int64.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Time source that scene() installs for the timer through set_counter_source, so every queued
// frame moves time forward by the same amount, whatever the wall clock does.
std::int64_t fake_counter = 0;

// Reports fake_counter to whatever reads it through set_counter_source.
int read_fake_counter(std::int64_t* counter)
{
    *counter = fake_counter;
    return 1;
}

// Every printable glyph a box of the same size.
class BlockFont : public vlx::Font {
public:
    vlx::Texture* texture() override { return &_texture; }
    // Only ' ' to 'Z' get a box, 1/64 wide and 1/32 high, placed by character code; for example
    // 'A' is 33 past ' ', so left = 33/64 = 0.515625. The '\n' in the text line falls below ' '
    // and gets an empty box.
    vlx::GlyphBox glyph_box(char c) const override
    {
        if (c < ' ' || c > 'Z')
            return vlx::GlyphBox{};
        const float left = float(c - ' ') / 64.0f;
        return vlx::GlyphBox{left, 0.0f, left + 1.0f / 64.0f, 1.0f / 32.0f};
    }

private:
    vlx::SimpleTexture _texture;
};

// The whole scene; built once, kept for every benchmark of the process.
class Scene {
public:
    Scene() : engine("")
    {
        // Gives each of the five chains the same one-method definition, parsed from an in-memory
        // archive before build_models reads material.render_method().
        std::string text;
        for (const char* chain : {"Gouraud", "Diffuse", "Halo", "Sprite", "Text"})
            text += std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        vlx::Archive methods("methods", new vlx::ResourceDataStore(text.data(), std::uint32_t(text.size())), 0,
                             std::uint32_t(text.size()), false);
        engine.render_methods.parse(methods);
        timer = std::make_unique<vlx::Timer>();
        device = std::make_unique<test::RecordingRenderDevice>();
        environment.camera = &camera;
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        build_mesh();
        build_models();
        build_effects();
    }

    // Simulates and queues one frame.
    void queue_frame()
    {
        // Time moves only here, so the timer update and the snow step below always see one frame
        // of 1/60 s.
        fake_counter += std::int64_t(kFrameSeconds * 1e6);
        timer->update();
        // Steps the snow simulation inside the counted region, so any allocation made by the
        // particle pool shows in "allocations".
        snow.offscene_update();
        device->begin_scene();
        for (vlx::Model& model : models)
            model.render(*device);
        for (vlx::Halo& halo : halos)
            halo.render(*device);
        for (vlx::Sprite& sprite : sprites)
            sprite.render(*device);
        line->render(*device);
        snow.render(*device);
    }

    // Kept apart from queue_frame so BM_SteadyFrameQueue can pause its timer around the device's
    // drawing and leave it out of the allocation count.
    void draw_frame()
    {
        device->end_scene();
        device->forget_drawn();
    }

private:
    // One cube that every model shares: 8 corners and 12 triangles (36 indices), which matches the
    // vertex_count 8 and primitive_count 12 set in build_models.
    void build_mesh()
    {
        const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        geometry.reformat(8, {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}});
        // Fills the single FLOAT3 position channel that reformat made for 8 vertices: 8 × 3
        // floats.
        std::memcpy(geometry.channel_data(0), corners, sizeof corners);
        const std::uint16_t faces[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                         1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
        topology.indices.assign(faces, faces + 36);
        topology.normal_groups.assign(8, 0);
        producer.geometry = &geometry;
        producer.topology = &topology;
        indices.topology = &topology;
        group.materials = {&material};
        lights.lights = {&light};
    }

    void build_models()
    {
        // Resized once up front, so the references taken in the loop stay valid.
        models.resize(kModels);
        for (int i = 0; i < kModels; ++i) {
            vlx::Model& model = models[std::size_t(i)];
            model.resize_batches(1);
            vlx::RenderAtom& atom = model.batches[0];
            atom.queue_id = 0;
            atom.primitive_type = vlx::kTriangleList;
            atom.streams = {&producer};
            atom.indices = &indices;
            atom.primitive_count = 12;
            atom.vertex_count = 8;
            atom.method = material.render_method();
            model.material_group = &group;
            model.light_set = &lights;
            model.bounds.radius = 2.0f;
            // A grid 25 models wide: 500 / 25 = 20 rows, x from -100 to 92, y from -80 to 72, all
            // at z -400.
            model.position = vlx::Vector3{float(i % 25) * 8.0f - 100.0f, float(i / 25) * 8.0f - 80.0f, -400.0f};
            model.mark_dirty();
        }
    }

    void build_effects()
    {
        halos.resize(kHalos);
        for (int i = 0; i < kHalos; ++i) {
            halos[std::size_t(i)].size = 3.0f;
            // A 10 × 10 grid, x from -50 to 40 and y from 0 to 90, at z -300; the sprites keep
            // their defaults.
            halos[std::size_t(i)].position = vlx::Vector3{float(i % 10) * 10.0f - 50.0f, float(i / 10) * 10.0f, -300.0f};
        }
        line = std::make_unique<vlx::Text>(font);
        line->set_text("LAP 2/3  1:02.45\nPOSITION 4");
        line->size_x = 0.05f;
        line->size_y = 0.05f;
        line->absolute_size = false;
        // 1000 particles a second living 2 s each gives 2000 alive at once, exactly the capacity,
        // so the pool stays full and recycles.
        snow.set_capacity(2000);
        snow.emission_rate = 1000.0f;
        snow.lifetime = 2.0f;
        snow.velocity_spread = 5.0f;
        snow.emission_width = 200.0f;
        snow.emission_depth = 200.0f;
        snow.position = vlx::Vector3{0, 0, -300};
        snow.mark_dirty();
        snow.restart();
    }

    vlx::Engine engine;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<test::RecordingRenderDevice> device;
    vlx::Geometry geometry;
    vlx::Topology topology;
    vlx::NormalManagingGP producer;
    vlx::TopologyIP indices;
    vlx::Material material;
    vlx::MaterialGroup group;
    vlx::Light light;
    vlx::LightSet lights;
    std::vector<vlx::Model> models;
    std::vector<vlx::Halo> halos;
    std::array<vlx::Sprite, kSprites> sprites;
    BlockFont font;
    std::unique_ptr<vlx::Text> line;
    vlx::SnowParticleSystem snow;
};

Scene& scene()
{
    // Built once on first use. The private home and the counter source come before the Scene, and
    // the warm-up of 240 frames (4 s at 60 per second) lets the snow reach its steady state. The
    // instance is never deleted.
    static Scene* instance = [] {
        test::start_private_home("bench-frame");
        vlx::set_counter_source(read_fake_counter);
        auto* s = new Scene();
        for (int i = 0; i < 240; ++i) {  // four seconds: the snow pool fills and cycles
            s->queue_frame();
            s->draw_frame();
        }
        return s;
    }();
    return *instance;
}

void BM_SteadyFrameQueue(benchmark::State& state)
{
    Scene& s = scene();
    long counted = 0;
    for (auto _ : state) {
        const long before = test::heap_allocations();
        s.queue_frame();
        // Counts only the queueing; draw_frame runs after the second reading.
        counted += test::heap_allocations() - before;
        state.PauseTiming();
        s.draw_frame();
        state.ResumeTiming();
    }
    // Divided by the iteration count, so the figure reads as allocations per frame.
    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SteadyFrameQueue)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameWithRecordingDevice(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // Times queueing and the device's drawing together, with no allocation count.
        s.queue_frame();
        s.draw_frame();
    }
}
BENCHMARK(BM_SteadyFrameWithRecordingDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
