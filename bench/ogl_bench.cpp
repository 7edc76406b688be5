// The OpenGL device against a minimal hand-written OpenGL loop, on Mesa's
// software renderer under a private Xvfb: 200 meshes of 1,000 triangles
// (200,000 triangles) with per-vertex colours modulating one of 20 textures,
// each at its own world transform, drawn as indexed triangle lists. Prints,
// in one run, the frame
// time of both and their ratio, the OpenGL calls the device issues per
// steady frame (counted through the entry-point table) and the heap
// allocations per steady frame; the two also run as benchmarks.
#include "glcalls.h"
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "support/testsupport.h"

#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/imageproducer.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/texture.h"

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kModels = 200;
constexpr int kGrid = 22;                          // 22 x 22 vertices
constexpr int kVertices = kGrid * kGrid;           // 484
constexpr int kTriangles = 1000;
constexpr int kQuads = (kGrid - 1) * (kGrid - 1);  // 441 quads, 882 triangles; the list wraps round to 1,000
constexpr int kTextures = 20;
constexpr int kTextureSize = 64;

struct Vertex {
    float x, y, z;
    std::uint8_t rgba[4];
    float u, v;
};

// One mesh's vertices and indices, shared by the engine's producers and the
// hand-written loop.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    Mesh()
    {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
                vertices.push_back({float(i) / (kGrid - 1) - 0.5f, float(j) / (kGrid - 1) - 0.5f, 0.0f,
                                    {std::uint8_t(i * 11), std::uint8_t(j * 11), 128, 255},
                                    float(i) / (kGrid - 1), float(j) / (kGrid - 1)});
        for (int t = 0; int(indices.size()) < 3 * kTriangles; ++t) {
            const int q = t / 2 % kQuads;
            const int a = q / (kGrid - 1) * kGrid + q % (kGrid - 1);
            const std::uint16_t quad[2][3] = {{std::uint16_t(a), std::uint16_t(a + 1), std::uint16_t(a + kGrid)},
                                              {std::uint16_t(a + 1), std::uint16_t(a + kGrid + 1),
                                               std::uint16_t(a + kGrid)}};
            indices.insert(indices.end(), quad[t % 2], quad[t % 2] + 3);
        }
    }
};

const Mesh& mesh()
{
    static const Mesh instance;
    return instance;
}

class MeshProducer : public vlx::GeometryProducer {
public:
    std::uint32_t class_id() const override { return 0xbe0c0001; }
    void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override
    {
        channels = {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                    {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                    {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}};
        count = kVertices;
    }
    void produce(void* destination, std::int32_t first, std::int32_t count) override
    {
        std::memcpy(destination, &mesh().vertices[std::size_t(first)], std::size_t(count) * sizeof(Vertex));
    }
};

class MeshIndices : public vlx::IndexProducer {
public:
    std::uint32_t class_id() const override { return 0xbe0c0002; }
    void describe(std::int32_t& type, std::int32_t& count) const override
    {
        type = vlx::kTriangleList;
        count = std::int32_t(mesh().indices.size());
    }
    void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override
    {
        std::memcpy(destination, &mesh().indices[std::size_t(first)], std::size_t(count) * 2);
    }
};

// Texture n: a checker of two shades of its own colour, bytes as the
// device's texture format (B, G, R, A) and as the hand-written loop uploads
// them.
struct Pattern {
    std::vector<std::uint8_t> bgra;
    explicit Pattern(int n)
    {
        bgra.resize(std::size_t(kTextureSize) * kTextureSize * 4);
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x) {
                const int shade = ((x / 8 + y / 8) % 2) ? 255 : 160;
                std::uint8_t* texel = &bgra[(std::size_t(y) * kTextureSize + std::size_t(x)) * 4];
                texel[0] = std::uint8_t(shade * (n % 3) / 2);
                texel[1] = std::uint8_t(shade * (n / 3 % 3) / 2);
                texel[2] = std::uint8_t(shade * (n / 9 % 3 + 1) / 3);
                texel[3] = 255;
            }
    }
};

class PatternImage : public vlx::ImageProducer {
public:
    explicit PatternImage(int n) : _pattern(n) {}
    void get_info(vlx::ImageInfo& info) const override
    {
        info.format = vlx::A8R8G8B8;
        info.width = kTextureSize;
        info.height = kTextureSize;
    }
    void read_level(void* destination, const vlx::ImageInfo& request) override
    {
        if (request.format == vlx::A8R8G8B8 && request.width == kTextureSize && request.height == kTextureSize)
            std::memcpy(destination, _pattern.bgra.data(), _pattern.bgra.size());
        else
            std::memset(destination, 0x80, vlx::image_bytes(request.format, request.width, request.height));
    }
    const Pattern& pattern() const { return _pattern; }

private:
    Pattern _pattern;
};

// Each model's world transform and texture, identity view and projection.
class Placement : public vlx::ShaderParameterSource, public vlx::TransformSP {
public:
    vlx::Matrix4 world_matrix = vlx::Matrix4::identity();
    vlx::Texture* texture = nullptr;
    vlx::TransformSP* transform() override { return this; }
    vlx::Texture* diffuse_texture() override { return texture; }
    const vlx::Matrix4* world() override { return &world_matrix; }
    const vlx::Matrix4* view() override { return &vlx::Matrix4::identity(); }
    const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }
};

using glcount::count_gl_calls;
using glcount::entry_counts;
using glcount::EntryCount;
using glcount::gl_calls;

class Bench {
public:
    Bench() : engine(""), device(0, "")
    {
        auto block = device.create_parameter_block();
        block->from_string("640 480 0 libGL.so.1");
        device.set_parameter_block(*block);
        device.set_viewport(0, 0, 1, 1);
        for (int n = 0; n < kTextures; ++n) {
            images.push_back(std::make_unique<PatternImage>(n));
            textures.push_back(std::make_unique<vlx::SimpleTexture>(images.back().get()));
        }
        atoms.resize(kModels);
        places.resize(kModels);
        for (int i = 0; i < kModels; ++i) {
            vlx::Matrix4& m = places[std::size_t(i)].world_matrix;
            m.m[0] = m.m[5] = m.m[10] = 0.12f;
            m.m[12] = float(i % 20) * 0.1f - 0.95f;
            m.m[13] = float(i / 20) * 0.2f - 0.9f;
            places[std::size_t(i)].texture = textures[std::size_t(i % kTextures)].get();
            vlx::RenderAtom& atom = atoms[std::size_t(i)];
            atom.method = &method;
            atom.parameters = &places[std::size_t(i)];
            atom.streams = {&producers[i % 4]};
            atom.indices = &indices;
            atom.primitive_type = vlx::kTriangleList;
            atom.primitive_count = kTriangles;
            atom.vertex_count = kVertices;
        }
        build_hand_loop();
    }

    void engine_frame()
    {
        device.begin_scene();
        device.clear(3);
        for (vlx::RenderAtom& atom : atoms)
            device.render_indexed(&atom);
        device.end_scene();
        vlx::gl.glFinish();
        device.present();
    }

    // The same vertex data in one buffer object per model, drawn with the
    // least state a fixed-function loop needs.
    void hand_frame()
    {
        auto& gl = vlx::gl;
        gl.glClearColor(0, 0, 0.376f, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < kModels; ++i) {
            gl.glLoadMatrixf(places[std::size_t(i)].world_matrix.m);
            gl.glBindTexture(GL_TEXTURE_2D, texture_names[std::size_t(i % kTextures)]);
            gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertex_buffers[std::size_t(i)]);
            gl.glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
            gl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<void*>(12));
            gl.glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(16));
            gl.glDrawRangeElements(GL_TRIANGLES, 0, kVertices - 1, GLsizei(mesh().indices.size()), GL_UNSIGNED_SHORT,
                                   nullptr);
        }
        gl.glFinish();
        SDL_GL_SwapBuffers();
    }

    // Takes OpenGL over from the device (which must not draw afterwards:
    // its state cache no longer matches).
    void prepare_hand_state()
    {
        auto& gl = vlx::gl;
        gl.glDisable(GL_LIGHTING);
        gl.glDisable(GL_VERTEX_PROGRAM_ARB);
        for (GLenum unit = 0; unit < 8; ++unit) {
            gl.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gl.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            gl.glDisable(GL_TEXTURE_2D);
            gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
            gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
        gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
        gl.glEnable(GL_TEXTURE_2D);
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.glEnableClientState(GL_VERTEX_ARRAY);
        gl.glEnableClientState(GL_COLOR_ARRAY);
        gl.glDisableClientState(GL_NORMAL_ARRAY);
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadIdentity();
        gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer);
    }

    vlx::Engine engine;
    vlx::OGLRenderDevice device;

private:
    void build_hand_loop()
    {
        auto& gl = vlx::gl;
        vertex_buffers.resize(kModels);
        gl.glGenBuffersARB(kModels, vertex_buffers.data());
        for (GLuint name : vertex_buffers) {
            gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
            gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(mesh().vertices.size() * sizeof(Vertex)),
                               mesh().vertices.data(), GL_STATIC_DRAW_ARB);
        }
        texture_names.resize(kTextures);
        gl.glGenTextures(kTextures, texture_names.data());
        for (int n = 0; n < kTextures; ++n) {
            gl.glBindTexture(GL_TEXTURE_2D, texture_names[std::size_t(n)]);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                            images[std::size_t(n)]->pattern().bgra.data());
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glGenBuffersARB(1, &index_buffer);
        gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer);
        gl.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(mesh().indices.size() * 2),
                           mesh().indices.data(), GL_STATIC_DRAW_ARB);
    }

    // Gouraud colour times the diffuse texture, fixed-function transform.
    vlx::RenderMethod method{2, {23}, nullptr};
    std::vector<std::unique_ptr<PatternImage>> images;
    std::vector<std::unique_ptr<vlx::SimpleTexture>> textures;
    MeshProducer producers[4];
    MeshIndices indices;
    std::vector<vlx::RenderAtom> atoms;
    std::vector<Placement> places;
    std::vector<GLuint> vertex_buffers;
    std::vector<GLuint> texture_names;
    GLuint index_buffer = 0;
};

Bench* bench = nullptr;

void BM_EngineFrame(benchmark::State& state)
{
    for (auto _ : state)
        bench->engine_frame();
    state.counters["triangles"] = double(kModels * kTriangles);
}

void BM_HandWrittenFrame(benchmark::State& state)
{
    bench->prepare_hand_state();
    for (auto _ : state)
        bench->hand_frame();
    state.counters["triangles"] = double(kModels * kTriangles);
}

// Registered in this order on purpose: the hand-written loop takes OpenGL's
// state away from the device.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenFrame)->Unit(benchmark::kMillisecond);

template <class F>
double seconds_per_frame(F frame, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv)
{
    // Mesa's software renderer mallocs and frees a vertex buffer per draw.
    // With glibc's adaptive thresholds the heap top is then grown and
    // trimmed back on every draw (page faults dominate) until some large
    // free raises the trim threshold, so whichever loop ran first measured
    // several times slower. Fixed thresholds time both under the same
    // conditions.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    test::start_private_home("bench-ogl");
    test::XvfbDisplay display;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!display.ok() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_ogl: no display\n");
        return 1;
    }
    bench = new Bench;
    for (int i = 0; i < 5; ++i)   // buffers made, shaders built, caches warm
        bench->engine_frame();

    count_gl_calls();
    gl_calls = 0;
    const long before = test::heap_allocations();
    bench->engine_frame();
    const long frame_calls = gl_calls;
    const long frame_allocations = test::heap_allocations() - before;
    std::vector<EntryCount> per_entry;
    for (const EntryCount* count : entry_counts)
        if (count->calls > 0)
            per_entry.push_back(*count);
    std::sort(per_entry.begin(), per_entry.end(),
              [](const EntryCount& a, const EntryCount& b) { return a.calls > b.calls; });

    // The engine is timed (once here, then by the benchmark library) before
    // the hand-written loop takes OpenGL's state away from the device.
    constexpr int kFrames = 20;
    const double engine = seconds_per_frame([] { bench->engine_frame(); }, kFrames);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench->prepare_hand_state();
    const double hand = seconds_per_frame([] { bench->hand_frame(); }, kFrames);
    std::printf("engine %.2f ms/frame, hand-written %.2f ms/frame, ratio %.3f (target <= 1.25)\n", engine * 1e3,
                hand * 1e3, engine / hand);
    std::printf("steady frame: %ld OpenGL calls through the entry-point table, %ld heap allocations\n", frame_calls,
                frame_allocations);
    for (const EntryCount& count : per_entry)
        std::printf("  %6ld %s\n", count.calls, count.name);
    return 0;
}
