// The head-up display over SKY TOWN with eight racers, three message lines
// and the track's icon boxes ahead of the camera, past its power-up, on the
// recording render device.
//
// BM_HUDFrame/<view>: one steady frame of the display, its update and its
// render, in the cockpit view (0: nose cone and radar too) and the chase
// view (1), in µs. Global operator new is replaced to count allocations;
// the counter "allocations" is the number the display made per frame,
// which must be 0. The counters "markers" and "standings" show that the
// frame had work for both. The recording device's own work (its snapshot
// of every drawn atom) is neither timed nor counted.
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"       // tests/vexlor
#include "vexlor/recordingsounddevice.h"  // tests/vexlor
#include "quellario/hud/fakehudrace.h"    // tests/quellario/hud
#include "quellario/speeder/speederrig.h" // tests/quellario/speeder

#include "quellario/base/soundclip.h"
#include "quellario/hud/hud.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRacers = 8;
constexpr int kWarmUpFrames = 5;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kBehindTheBoxes = 8000.0f;   // cm between the camera and the first icon box

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t counter = 0;   // microseconds on the engine timer

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

// The recording device with its test snapshots kept apart: their time and
// allocations are summed here and the lists emptied as they are made.
class FrameDevice : public test::RecordingRenderDevice {
public:
    void end_scene() override
    {
        const Clock::time_point start = Clock::now();
        const long before = test::heap_allocations();
        RecordingRenderDevice::end_scene();
        forget_drawn();
        own_allocations += test::heap_allocations() - before;
        own_seconds += seconds_since(start);
    }

    double own_seconds = 0.0;
    long own_allocations = 0;
};

// The sample data in a private home, the engine, devices, the track, the
// race font and eight racers; built once.
class Grandstand {
public:
    Grandstand()
    {
        // Before the context: the data tool records the tutorial's run with
        // a speeder context of its own.
        build_sample_data(test::start_private_home("hud_bench"));
        context.emplace();
        engine.emplace("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        vlx::set_counter_source(read_counter);
        timer.emplace();
        device.emplace();
        SoundClip::set_sound_device(&sounds);
        context->_render_device = &*device;
        context->_options._environmental_audio = 1;
        context->_options._engine_sound = 1;
        context->_options._hud_hue = 200.0f;
        context->_options._hud_opacity = 0.8f;
        camera.near_plane = 20.0f;
        camera.far_plane = 200000.0f;
        environment.camera = &camera;
        track.emplace("SKY TOWN", nullptr);
        font_locator.emplace("Fonts");
        font_image.emplace("rosiban", &*font_locator);
        font.emplace(*font_image);
        race.track_ = &*track;
        race.font_ = &*font;
        for (int i = 0; i < kRacers; ++i) {
            models.push_back(std::make_unique<test::FakeModel>(new_pilot_parameters()));
            controllers.push_back(std::make_unique<test::TestController>(
                speeder_race, *models.back(), i == 0 ? SpeederController::player : SpeederController::computer));
            controllers.back()->_name = "PILOT " + std::to_string(i + 1);
            controllers.back()->_race_position = i + 1;
            race.racers.push_back(controllers.back().get());
        }
    }

    // The camera kBehindTheBoxes before the first plain icon box, looking
    // at it; the racers spread out along the way.
    void place()
    {
        const std::vector<vlx::Matrix4>& boxes = track->_icon_boxes;
        const vlx::Vector3 box = boxes.empty() ? vlx::Vector3{0.0f, 0.0f, -10000.0f} : boxes.front().translation();
        const vlx::Vector3 eye = box + vlx::Vector3{0.0f, 500.0f, kBehindTheBoxes};
        vlx::aim_object(camera, eye, box, 0.0f);
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            SpeederController& c = *controllers[i];
            c._state.orientation = camera.world_matrix;
            c._state.orientation.set_translation(vlx::Vector3{});
            c._state.position = eye + camera.world_matrix.row(2) * (-600.0f * float(i));
            c._speed = 12000.0f;
            c._heat = 40.0f;
            c._fuel = 20.0f;
            c._mega_boost_time = 3.5;
        }
    }

    std::optional<vlx::Engine> engine;   // before the device, which registers with it
    std::optional<vlx::Timer> timer;
    test::RecordingSoundDevice sounds;
    std::optional<FrameDevice> device;
    std::optional<HeadlessContext> context;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
    std::optional<Track> track;
    std::optional<vlx::FileArchiveLocator> font_locator;
    std::optional<vlx::GeneralImageParser> font_image;
    std::optional<vlx::ImageFont> font;
    test::FakeHUDRace race;
    test::FakeRace speeder_race;
    std::vector<std::unique_ptr<test::FakeModel>> models;
    std::vector<std::unique_ptr<test::TestController>> controllers;
};

Grandstand& grandstand()
{
    static Grandstand* instance = new Grandstand;   // lives to the end of the process
    return *instance;
}

void BM_HUDFrame(benchmark::State& state)
{
    Grandstand& g = grandstand();
    g.place();
    SpeederController& player = *g.controllers.front();
    player._messages.clear();
    for (const char* text : {"CHECKPOINT 1 AT 00.12.34", "SPEED ZONE", "LAP 2"})
        player._messages.push_back({text, 1e9f});

    counter = 0;
    g.timer->update();
    HUD hud(&g.race, &*g.font, nullptr);
    hud._player = &player;
    hud._nose_cone._player = &player;
    hud._radar._player = &player;
    hud._view_mode = int(state.range(0));
    hud._intro_start = 0.0;

    double now = 6.0;   // past the power-up and the texts' reveal
    vlx::FrameTime time;
    auto frame = [&] {
        now += kFrameSeconds;
        counter = std::int64_t(now * 1e6);
        g.timer->update();
        time.time = now;
        time.delta = kFrameSeconds;
        hud.update(time);
        g.device->begin_scene();
        hud.render(*g.device);
        g.device->end_scene();
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();

    long counted = 0;
    for (auto _ : state) {
        g.device->own_seconds = 0.0;
        g.device->own_allocations = 0;
        const Clock::time_point start = Clock::now();
        const long before = test::heap_allocations();
        frame();
        counted += test::heap_allocations() - before - g.device->own_allocations;
        state.SetIterationTime(seconds_since(start) - g.device->own_seconds);
    }
    std::size_t markers = 0;
    for (const HUD::MarkerList& list : hud._markers)
        markers += list.transforms.size();
    state.counters["allocations"] = benchmark::Counter(double(counted), benchmark::Counter::kAvgIterations);
    state.counters["markers"] = double(markers);
    state.counters["standings"] = double(hud._standings_count);
}
BENCHMARK(BM_HUDFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
