// The speeder model on the sample data: the catalogue's construction (ms),
// building one speeder as the game does (µs), and one steady frame of eight
// speeders, their offscene update and render queued on the recording device
// (µs). Global operator new is replaced to count allocations; the counter
// "allocations" is the number made while the frame is updated and queued,
// which must be 0 once the speeders have run a few frames. The device's own
// drawing (which snapshots every atom for tests) is not timed or counted.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"  // tests/vexlor

#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/headlessrace/headlessworld.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/archive.h"
#include "vexlor/camera.h"
#include "vexlor/datastore.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSpeeders = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWarmUpFrames = 120;

// The sample data in a private home, an engine with the chains speeders
// draw with, a camera behind the field and the catalogue; built once.
class Garage {
public:
    Garage()
    {
        build_sample_data(test::start_private_home("speeder_bench"));
        world = std::make_unique<HeadlessWorld>();
        std::string text;
        for (const char* chain : {"Gouraud", "Diffuse", "Halo"})
            text += std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        vlx::Archive methods("methods", new vlx::ResourceDataStore(text.data(), std::uint32_t(text.size())), 0,
                             std::uint32_t(text.size()), false);
        vlx::Engine::instance().render_methods.parse(methods);
        use_headless_time();
        device = std::make_unique<test::RecordingRenderDevice>();
        world->context()._render_device = device.get();
        camera.far_plane = 100000.0f;
        camera.position = vlx::Vector3{0.0f, 300.0f, 1500.0f};
        camera.mark_dirty();
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        environment.camera = &camera;
    }

    const SpeederResourceDatabase& catalogue() { return world->catalogue(); }

    std::unique_ptr<Speeder> build(std::size_t slot)
    {
        const SpeederResourceDatabase& c = catalogue();
        auto speeder = std::make_unique<Speeder>(c, 0);
        speeder->set_skin(*c.skins(Skin::speeder_skin)[slot % c.skins(Skin::speeder_skin).size()]);
        speeder->set_skin(*c.skins(Skin::pilot_skin)[slot % c.skins(Skin::pilot_skin).size()]);
        for (int kind = 0; kind < component_kind_count; ++kind) {
            const std::vector<SpeederComponent*>& parts = c.components(ComponentKind(kind));
            speeder->install_component(*parts[slot % parts.size()], false);
        }
        speeder->parameters();
        speeder->select_variant(0);
        return speeder;
    }

    std::unique_ptr<HeadlessWorld> world;
    std::unique_ptr<test::RecordingRenderDevice> device;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
};

Garage& garage()
{
    static Garage* instance = new Garage;   // lives to the end of the process
    return *instance;
}

void BM_Catalogue(benchmark::State& state)
{
    Garage& g = garage();
    for (auto _ : state) {
        // Only one catalogue may live at a time: the world's steps aside.
        g.world->context().load_catalogue();
        benchmark::DoNotOptimize(&g.world->context().catalogue());
    }
}
BENCHMARK(BM_Catalogue)->Unit(benchmark::kMillisecond);

void BM_BuildSpeeder(benchmark::State& state)
{
    Garage& g = garage();
    std::size_t slot = 0;
    for (auto _ : state) {
        std::unique_ptr<Speeder> speeder = g.build(slot++);
        benchmark::DoNotOptimize(speeder.get());
    }
}
BENCHMARK(BM_BuildSpeeder)->Unit(benchmark::kMicrosecond);

void BM_EightSpeedersFrame(benchmark::State& state)
{
    Garage& g = garage();
    std::vector<std::unique_ptr<Speeder>> field;
    for (int i = 0; i < kSpeeders; ++i) {
        field.push_back(g.build(std::size_t(i)));
        // Two rows on the grid, the cooler bursts and engine trails running.
        field.back()->position = vlx::Vector3{float(i % 2) * 300.0f - 150.0f, 0.0f, -float(i / 2) * 600.0f};
        field.back()->mark_dirty();
        field.back()->cooler_burst(0.5f);
    }
    auto frame = [&] {
        advance_headless_time(kFrameSeconds);
        vlx::Timer::instance().update();
        for (auto& speeder : field)
            speeder->offscene_update();
        g.device->begin_scene();
        for (auto& speeder : field)
            speeder->render(*g.device);
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
        g.device->end_scene();
        g.device->forget_drawn();
    }

    long counted = 0;
    for (auto _ : state) {
        const long before = test::heap_allocations();
        frame();
        counted += test::heap_allocations() - before;
        state.PauseTiming();
        g.device->end_scene();
        g.device->forget_drawn();
        state.ResumeTiming();
    }
    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EightSpeedersFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
