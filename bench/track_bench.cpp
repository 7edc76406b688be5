// The largest sample track, GRAND CANYON, on the recording render device.
//
// BM_LoadTrack/<level>: building the Track at each level of detail (ms),
// against reading the level's stream bytes alone through the same locator;
// counters "stream_kB", "read_ms" and "load_over_read" (the Track's time as
// a multiple of the read).
//
// BM_TrackFrame: one steady race frame of the track at the high level, as
// the race draws it (fog, portal search, both scenes' update, the portal
// view and the window's view) from a camera 30 m before the first
// checkpoint, so that the portal view is drawn too (µs). Global operator new
// is replaced to count allocations; the counter "allocations" is the number
// the track made per frame, which must be 0. The recording device's own
// work (its snapshot of every drawn atom, its lists of clears and targets)
// is neither timed nor counted.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"       // tests/vexlor
#include "vexlor/recordingsounddevice.h"  // tests/vexlor

#include "quellario/base/soundclip.h"
#include "quellario/track/descriptionitems.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTrackName = "GRAND CANYON";
constexpr const char* kTrackFolder = "Tracks\\GRAND_CANYON\\";
constexpr const char* kStreamNames[] = {"GRAND_CANYON-low.vexlor", "GRAND_CANYON-medium.vexlor",
                                        "GRAND_CANYON-high.vexlor"};
constexpr int kHighLevel = 2;
constexpr float kTubeRadius = 440.0f;      // the sample tube's wall around the curve
constexpr float kEyeAboveFloor = 150.0f;
constexpr float kBeforePortal = 3000.0f;   // cm
constexpr int kWarmUpFrames = 5;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The recording device, with what it does for tests (snapshots of the drawn
// atoms, lists of clears and targets) kept apart: its time and allocations
// are summed here and the lists emptied as they are made.
class FrameDevice : public test::RecordingRenderDevice {
public:
    void end_scene() override
    {
        own([this] {
            RecordingRenderDevice::end_scene();
            forget_drawn();
        });
    }
    void clear(std::uint32_t flags) override
    {
        own([this, flags] {
            RecordingRenderDevice::clear(flags);
            clears.clear();
        });
    }
    void set_render_target(vlx::Texture* target) override
    {
        own([this, target] {
            RecordingRenderDevice::set_render_target(target);
            render_targets.clear();
        });
    }

    double own_seconds = 0.0;
    long own_allocations = 0;

private:
    template <class F>
    void own(F work)
    {
        const Clock::time_point start = Clock::now();
        const long before = test::heap_allocations();
        work();
        own_allocations += test::heap_allocations() - before;
        own_seconds += seconds_since(start);
    }
};

// The sample render methods and tracks in a private home, the engine over
// them, the track's context and a camera; built once.
class Circuit {
public:
    Circuit()
    {
        const std::string& home = test::start_private_home("track_bench");
        const DataWriter writer(home);
        build_render_methods(writer);
        build_tracks(writer);
        engine.emplace("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        SoundClip::set_sound_device(&sounds);   // the description's spoken comment
        device.emplace();
        context._render_device = &*device;
        camera.near_plane = 20.0f;
        camera.far_plane = 200000.0f;
        environment.camera = &camera;
    }

    // Looks along the curve from a little above the tube's floor, 30 m before
    // the first checkpoint; returns the camera's curve parameter.
    float place_camera(const Track& track)
    {
        const vlx::BezierGroup& curve = *track.curve()._curve;
        float checkpoint = 1.0f;
        for (const auto& item : track._description->_items)
            if (item->_kind == DescriptionItem::checkpoint) {
                checkpoint = item->_position;
                break;
            }
        const vlx::Vector3 portal = curve.position(checkpoint, 0);
        float u = checkpoint;
        while (u > checkpoint - 1.0f && vlx::length(curve.position(u, 0) - portal) < kBeforePortal)
            u -= 0.01f;
        const vlx::Vector3 along = vlx::normalized(curve.tangent(u, 0));
        const vlx::Vector3 world_up{0.0f, 1.0f, 0.0f};
        const vlx::Vector3 up = vlx::normalized(world_up - along * vlx::dot(along, world_up));
        const vlx::Vector3 eye = curve.position(u, 0) - up * (kTubeRadius - kEyeAboveFloor);
        vlx::aim_object(camera, eye, eye + along * 1000.0f, 0.0f);
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        return u;
    }

    std::optional<vlx::Engine> engine;   // before the device, which registers with it
    test::RecordingSoundDevice sounds;
    std::optional<FrameDevice> device;
    HeadlessContext context;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
};

Circuit& circuit()
{
    static Circuit* instance = new Circuit;   // lives to the end of the process
    return *instance;
}

// The stream's bytes through the locator the track opens it with.
std::size_t read_stream(int level, std::vector<unsigned char>& bytes)
{
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(kTrackFolder).find(kStreamNames[level]);
    if (!archive)
        return 0;
    bytes.resize(archive->size());
    archive->checked_read(bytes.data(), archive->size());
    return bytes.size();
}

void BM_LoadTrack(benchmark::State& state)
{
    Circuit& c = circuit();
    const int level = int(state.range(0));
    c.context._options._level_of_detail = level;
    std::vector<unsigned char> bytes;
    std::size_t stream_bytes = 0;
    double read_seconds = 0.0, load_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const Clock::time_point read_start = Clock::now();
        stream_bytes = read_stream(level, bytes);
        read_seconds += seconds_since(read_start);
        state.ResumeTiming();

        const Clock::time_point load_start = Clock::now();
        std::optional<Track> track;
        track.emplace(kTrackName, nullptr);
        load_seconds += seconds_since(load_start);

        state.PauseTiming();
        track.reset();
        c.device->preloaded_textures.clear();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["stream_kB"] = double(stream_bytes) / 1024.0;
    state.counters["read_ms"] = read_seconds / n * 1e3;
    state.counters["load_over_read"] = read_seconds > 0.0 ? load_seconds / read_seconds : 0.0;
}
BENCHMARK(BM_LoadTrack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_TrackFrame(benchmark::State& state)
{
    Circuit& c = circuit();
    c.context._options._level_of_detail = kHighLevel;
    Track track(kTrackName, nullptr);
    const float position = c.place_camera(track);
    auto frame = [&] {
        track.update_fog(*c.device, position);
        track.find_closest_checkpoint();
        track._track_scene.offscene_update();
        track._scenery_scene.offscene_update();
        track.render_frame(*c.device);
        c.device->present();
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    const bool portal_view = track.uses_render_target() && track._closest_checkpoint != nullptr;

    long counted = 0;
    for (auto _ : state) {
        c.device->own_seconds = 0.0;
        c.device->own_allocations = 0;
        const Clock::time_point start = Clock::now();
        const long before = test::heap_allocations();
        frame();
        counted += test::heap_allocations() - before - c.device->own_allocations;
        state.SetIterationTime(seconds_since(start) - c.device->own_seconds);
    }
    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
    state.counters["portal_view"] = portal_view ? 1.0 : 0.0;
}
BENCHMARK(BM_TrackFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
