// One race frame of the largest sample track, GRAND CANYON at the high level
// of detail, drawn by the OpenGL device at 1024 x 768 on Mesa's software
// renderer under a private Xvfb, from a camera 30 m before the first
// checkpoint, where the portal view is drawn into the render target when the
// device has the portal shader. Prints the time per frame (to the end of the
// drawing: glFinish, then present), the frame's primitives and how the
// portals were drawn; the frame also runs as a benchmark.
#include "support/privatehome.h"
#include "support/testsupport.h"
#include "vexlor/recordingsounddevice.h"  // tests/vexlor

#include "quellario/base/soundclip.h"
#include "quellario/track/descriptionitems.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kTrackName = "GRAND CANYON";
constexpr int kHighLevel = 2;
constexpr float kTubeRadius = 440.0f;      // the sample tube's wall around the curve
constexpr float kEyeAboveFloor = 150.0f;
constexpr float kBeforePortal = 3000.0f;   // cm
constexpr int kWarmUpFrames = 5;           // textures and buffers made, shaders built
constexpr int kTimedFrames = 10;

// The sample data, the engine, the device's window, the track and a camera
// looking along the curve from a little above the tube's floor.
class Bench {
public:
    explicit Bench(const std::string& home) : device(0, home)
    {
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        auto block = device.create_parameter_block();
        block->from_string("1024 768 0 libGL.so.1");
        device.set_parameter_block(*block);
        device.set_viewport(0.0f, 0.0f, 1.0f, 1.0f);   // as the loading indicator leaves it for the race
        SoundClip::set_sound_device(&sounds);   // the description's spoken comment
        context._render_device = &device;
        context._options._level_of_detail = kHighLevel;
        track.emplace(kTrackName, nullptr);
        camera.near_plane = 20.0f;
        camera.far_plane = 200000.0f;
        environment.camera = &camera;
        place_camera();
    }

    void frame()
    {
        track->update_fog(device, position);
        track->find_closest_checkpoint();
        track->_track_scene.offscene_update();
        track->_scenery_scene.offscene_update();
        track->render_frame(device);
        vlx::gl.glFinish();
        device.present();
    }

    bool portal_view() { return track->uses_render_target() && track->_closest_checkpoint != nullptr; }

    vlx::Engine engine{"render_methods.txt"};
    vlx::OGLRenderDevice device;

private:
    void place_camera()
    {
        const vlx::BezierGroup& curve = *track->curve()._curve;
        float checkpoint = 1.0f;
        for (const auto& item : track->_description->_items)
            if (item->_kind == DescriptionItem::checkpoint) {
                checkpoint = item->_position;
                break;
            }
        const vlx::Vector3 portal = curve.position(checkpoint, 0);
        position = checkpoint;
        while (position > checkpoint - 1.0f && vlx::length(curve.position(position, 0) - portal) < kBeforePortal)
            position -= 0.01f;
        const vlx::Vector3 along = vlx::normalized(curve.tangent(position, 0));
        const vlx::Vector3 world_up{0.0f, 1.0f, 0.0f};
        const vlx::Vector3 up = vlx::normalized(world_up - along * vlx::dot(along, world_up));
        const vlx::Vector3 eye = curve.position(position, 0) - up * (kTubeRadius - kEyeAboveFloor);
        vlx::aim_object(camera, eye, eye + along * 1000.0f, 0.0f);
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
    }

    test::RecordingSoundDevice sounds;
    HeadlessContext context;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
    std::optional<Track> track;
    float position = 0.0f;
};

Bench* bench = nullptr;

void BM_TrackFrameOpenGL(benchmark::State& state)
{
    for (auto _ : state)
        bench->frame();
}
BENCHMARK(BM_TrackFrameOpenGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const std::string& home = test::start_private_home("bench-track-ogl");
    {
        const DataWriter writer(home);
        build_render_methods(writer);
        build_tracks(writer);
    }
    test::XvfbDisplay display;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!display.ok() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_track_ogl: no display\n");
        return 1;
    }
    bench = new Bench(home);   // Mesa's state outlives main; so does the bench
    for (int i = 0; i < kWarmUpFrames; ++i)
        bench->frame();

    const std::uint64_t primitives = bench->device.get_primitive_count();
    bench->frame();
    const std::uint64_t frame_primitives = bench->device.get_primitive_count() - primitives;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimedFrames; ++i)
        bench->frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A device without the portal shader falls back from it in the first
    // frame; the track then draws its portals see-through, without the view.
    std::printf("%s at 1024 x 768: %.2f ms/frame, %llu primitives/frame, portals %s\n", kTrackName,
                seconds / kTimedFrames * 1e3, static_cast<unsigned long long>(frame_primitives),
                bench->portal_view() ? "with the portal view" : "see-through (no portal shader)");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
