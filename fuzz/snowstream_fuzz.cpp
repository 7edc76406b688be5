// Feeds arbitrary bytes to ObjectDatabase::load_content with the snow
// particle system, vertex-animation data and textures registered, under a
// running Engine and timer. A stream that loads has every snow system run
// steps over a few seconds and draw: the billboards, vertices and indices it
// produces must fit what it described. It must then save, load again and
// save to the same bytes.
#include "streamroundtrip.h"
#include "support/privatehome.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"
#include "vexlor/renderatom.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/timer.h"
#include "vexlor/vertexanimation.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Time source for the engine timer, in microseconds. run() sets it before each timer update, so
// every step's time comes from its list and not from a clock.
std::int64_t fake_counter = 0;

// Installed by set_counter_source in LLVMFuzzerInitialize. It hands the timer whatever run() last
// stored in fake_counter and always returns 1.
int read_fake_counter(std::int64_t* counter)
{
    *counter = fake_counter;
    return 1;
}

// Draws indexed atoms at once by having their producers write exactly what
// they describe; everything else does nothing.
class ProducingDevice : public vlx::RenderDevice {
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
    void set_clear_color(std::uint32_t) override {}
    std::uint32_t get_clear_color() override { return 0; }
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
    void end_scene() override {}
    std::int32_t present() override { return 0; }

    // Checks an indexed atom against its own description. Stream 0 must report exactly
    // atom->vertex_count vertices. A buffer of that many vertices is filled through produce. There
    // must be three indices per primitive, and every index must name a produced vertex.
    void render_indexed(vlx::RenderAtom* atom) override
    {
        std::int32_t count = 0;
        atom->streams.at(0)->describe(_layout, count);
        // The 65536 cap keeps the vertex buffer bounded. It is also the most vertices a
        // std::uint16_t index (0 to 65535) can reach.
        if (count != atom->vertex_count || count > 65536)
            std::abort();
        // The buffer is sized to the layout just described; for example, 4 vertices of a 24-byte
        // layout give 96 bytes. produce then writes into exactly this space.
        _vertices.assign(std::size_t(count) * std::size_t(vlx::vertex_size(_layout)), 0);
        atom->streams[0]->produce(_vertices.data(), 0, count);
        std::int32_t type = 0, index_count = 0;
        atom->indices->describe(type, index_count);
        // For example, 2 primitives must come with exactly 6 indices, or the run aborts.
        if (index_count != 3 * atom->primitive_count)
            std::abort();
        _indices.assign(std::size_t(index_count), 0);
        atom->indices->produce(_indices.data(), 0, index_count);
        // An index at or past count would point outside the vertices that were produced.
        for (std::uint16_t index : _indices)
            if (index >= count)
                std::abort();
    }

private:
    // These buffers are reused by every render_indexed call; assign resizes and zeroes them each
    // time.
    std::vector<vlx::VertexChannel> _layout;
    std::vector<std::uint8_t> _vertices;
    std::vector<std::uint16_t> _indices;
};

// Created once in LLVMFuzzerInitialize, never freed, and shared by every input.
vlx::Engine* engine = nullptr;
vlx::Timer* timer = nullptr;
ProducingDevice* device = nullptr;
vlx::RenderingEnvironment* environment = nullptr;
vlx::Camera* camera = nullptr;


// Steps one snow system through a fixed timeline, checking its live count and drawing it through
// the producing device after each step.
void run(vlx::SnowParticleSystem& snow)
{
    // The timer is updated at time zero before restart, so the system starts from a known time on
    // every input.
    fake_counter = 0;
    timer->update();
    snow.restart();
    // The times are 0.25 s, 1 s, 1 s again (a step in which no time passes), 3.5 s and a 60 s
    // jump.
    for (std::int64_t ms : {250, 1000, 1000, 3500, 60000}) {
        // Milliseconds become microseconds; for example, 250 becomes 250000.
        fake_counter = ms * 1000;
        timer->update();
        snow.offscene_update();
        // The live count must lie between 0 and capacity inclusive.
        if (snow.live_count() < 0 || std::uint32_t(snow.live_count()) > snow.capacity())
            std::abort();
        snow.render(*device);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::start_private_home("fuzz-snow");
    // Set before any Timer is constructed, so the global timer reads fake_counter.
    vlx::set_counter_source(read_fake_counter);
    engine = new vlx::Engine("");
    // A one-line method table defining a Halo chain, parsed into the engine's table before any
    // stream is loaded.
    std::string text = "Halo { Method { d3dff_transform shader White } }\n";
    vlx::Archive archive("methods", new vlx::ResourceDataStore(text.data(), std::uint32_t(text.size())), 0,
                         std::uint32_t(text.size()), false);
    engine->render_methods.parse(archive);
    vlx::ObjectFactory& factory = vlx::ObjectFactory::instance();
    // Each of these registrations lets load_content create that class by its class id.
    factory.register_class(vlx::SnowParticleSystem::kClassId, vlx::create_object<vlx::SnowParticleSystem>);
    factory.register_class(vlx::VertexAnimationData::kClassId, vlx::create_object<vlx::VertexAnimationData>);
    factory.register_class(vlx::SimpleTexture::kClassId, vlx::create_object<vlx::SimpleTexture>);
    timer = new vlx::Timer();
    device = new ProducingDevice();
    environment = new vlx::RenderingEnvironment();
    camera = new vlx::Camera();
    // The camera's transforms, view, projection and frustum are all computed once here, before the
    // environment refers to it.
    camera->update_transforms();
    camera->update_view();
    camera->update_projection();
    camera->update_frustum();
    environment->camera = camera;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lambda captures nothing, so it converts to the plain function pointer the harness takes.
    // It runs every loaded snow system before the stream is saved.
    return fuzz::load_exercise_and_round_trip(data, size, [](vlx::ObjectDatabase& database) {
        for (vlx::PersistentObject* object : database.objects())
            if (auto* snow = dynamic_cast<vlx::SnowParticleSystem*>(object))
                run(*snow);
    });
}
