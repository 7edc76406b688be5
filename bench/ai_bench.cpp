// Seven computer opponents racing on SKY TOWN (the sample data in a private
// home), frames of 1/60 s, after a warm-up of 600 frames so the race is
// steady.
//
// BM_OpponentOwnWork: the seven opponents' own work in a racing frame
// (perception, reviews, cooler and state: everything after the base step),
// µs per frame; the base step and the collisions run untimed around it.
// BM_OpponentPerception: the perception alone (scan_targets: the track's
// obstacles, ramps and suck boxes and the other racers, ranked).
// BM_OpponentFrame: the seven opponents' whole update (base step included)
// and the collision step, µs per frame. Global operator new is replaced to
// count allocations: "allocations" counts those in frames in which no
// opponent changed its state and the base recorded no checkpoint, lap or
// message (must be 0); "state_changes" is the rate of frames with a change
// (each makes one state object).
#include "support/allocationcounter.h"
#include "support/privatehome.h"
#include "vexlor/recordingdevice.h"       // tests/vexlor
#include "vexlor/recordingsounddevice.h"  // tests/vexlor

#include "quellario/base/soundclip.h"
#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/speeder/speeder.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/startgrid.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/headlessrace/headlessrace.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/fastsqrt.h"
#include "vexlor/random.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int opponents = 7;
constexpr double step = 1.0 / 60.0;
constexpr int warm_up_frames = 600;

// The race as the opponents see it: SKY TOWN, its collision volumes, no
// display, PRO's factors.
class BenchRace : public SpeederRace, public SpeederDisplay, public SpeederOptions {
public:
    explicit BenchRace(Track& track) : _track(track) { track.classify_object(_collisions); }

    double race_time() const override { return time; }
    int lap_count() const override { return 1000; }
    int difficulty_class() const override { return 1; }
    int controller_count() const override { return int(controllers.size()); }
    SpeederController& controller(int index) override { return *controllers[std::size_t(index)]; }
    CollisionSystem& collisions() override { return _collisions; }
    SpeederTrack& track() override { return _track; }
    SpeederDisplay& display() override { return *this; }
    const SpeederOptions& options() const override { return *this; }
    void checkpoint_flash() override {}
    void lap_flash() override {}
    void event_flash() override {}
    void boost_tint(float) override {}
    void report_speeder_event(SpeederController&) override {}
    void play_effect(int) override {}
    void store_lap_time(const SpeederController&, int, int, double) override {}
    void show_award(const std::string&, int) override {}
    void stop_alarm() override {}
    float difficulty_speed_factor() const override { return 0.7f; }
    float difficulty_heat_factor() const override { return 0.2f; }
    bool silence() const override { return true; }

    double time = 0.0;
    std::vector<SpeederController*> controllers;

private:
    Track& _track;
    CollisionSystem _collisions;
};

class Field {
public:
    Field()
    {
        // Before the context: the data tool records the tutorial's run with
        // a speeder context of its own.
        build_sample_data(test::start_private_home("ai_bench"));
        context.emplace();
        engine.emplace("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        SoundClip::set_sound_device(&sounds);
        device.emplace();
        context->_render_device = &*device;
        context->load_catalogue();
        vlx::build_sqrt_table();
        use_headless_time();
        vlx::srand(1);
        track.emplace("SKY TOWN", nullptr);
        race.emplace(*track);
        for (int i = 0; i < AISpeederController::personality_choices; ++i)
            personalities.emplace_back("Medium_" + std::to_string(i + 1));
        const AITrackObjects objects{&track->_obstacles, &track->_b_light_ramps, &track->_c_light_ramps,
                                     &track->_suck_boxes};
        const RacerParts parts = default_parts(context->catalogue());
        for (int i = 0; i < opponents; ++i) {
            speeders.push_back(std::make_unique<Speeder>(context->catalogue(), 0));
            for (const SpeederComponent* part : parts)
                speeders.back()->install_component(*part, false);
            speeders.back()->select_variant(0);
            drivers.push_back(std::make_unique<AISpeederController>(
                *race, *speeders.back(), "CPU " + std::to_string(i + 1), &personalities, nullptr, objects));
            race->controllers.push_back(drivers.back().get());
        }
        for (int i = 0; i < opponents; ++i) {
            const vlx::Matrix4 grid = grid_start_transform(track->curve(), i);
            drivers[std::size_t(i)]->set_state(grid.m);
            drivers[std::size_t(i)]->set_tracked(true);
            drivers[std::size_t(i)]->_race_state = SpeederController::racing;
        }
        for (int i = 0; i < warm_up_frames; ++i)
            frame();
    }

    // One frame whose opponents' own work alone is timed; answers those
    // seconds.
    double timed_own_work_frame()
    {
        race->time += step;
        advance_headless_time(step);
        vlx::FrameTime f;
        f.time = race->time;
        f.delta = step;
        std::chrono::steady_clock::duration own{};
        for (auto& d : drivers) {
            d->SpeederController::update(f);
            if (d->_destroyed)
                continue;
            const auto start = std::chrono::steady_clock::now();
            d->think(f);
            own += std::chrono::steady_clock::now() - start;
        }
        race->collisions().step(float(step));
        return std::chrono::duration<double>(own).count();
    }

    // One frame; answers whether an opponent changed its state, and sets
    // books_grew when the base recorded a checkpoint, a lap or a message.
    bool frame()
    {
        books_grew = false;
        race->time += step;
        advance_headless_time(step);
        vlx::FrameTime f;
        f.time = race->time;
        f.delta = step;
        bool changed = false;
        for (auto& d : drivers) {
            const AISpeederController::State* before = &d->state();
            const std::size_t books = d->_checkpoint_times.size() + d->_lap_times.size() + d->_messages.size();
            d->update(f);
            changed = changed || &d->state() != before;
            // The base's own books (checkpoint and lap times, messages) grow at
            // their events; those frames are not steady either.
            books_grew = books_grew ||
                         d->_checkpoint_times.size() + d->_lap_times.size() + d->_messages.size() != books;
        }
        race->collisions().step(float(step));
        return changed;
    }

    bool books_grew = false;
    std::optional<vlx::Engine> engine;
    test::RecordingSoundDevice sounds;
    std::optional<test::RecordingRenderDevice> device;
    std::optional<HeadlessContext> context;
    vlx::RenderingEnvironment environment;
    std::optional<Track> track;
    std::optional<BenchRace> race;
    std::vector<AISpeederController::Personality> personalities;
    std::vector<std::unique_ptr<Speeder>> speeders;
    std::vector<std::unique_ptr<AISpeederController>> drivers;
};

Field& field()
{
    static Field* instance = new Field;   // lives to the end of the process
    return *instance;
}

void BM_OpponentOwnWork(benchmark::State& state)
{
    Field& f = field();
    for (auto _ : state)
        state.SetIterationTime(f.timed_own_work_frame());
}
BENCHMARK(BM_OpponentOwnWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpponentPerception(benchmark::State& state)
{
    Field& f = field();
    for (auto _ : state)
        for (auto& d : f.drivers)
            d->scan_targets();
}
BENCHMARK(BM_OpponentPerception)->Unit(benchmark::kMicrosecond);

void BM_OpponentFrame(benchmark::State& state)
{
    Field& f = field();
    long steady = 0, allocations = 0, changes = 0, frames = 0;
    for (auto _ : state) {
        const long before = test::heap_allocations();
        const bool changed = f.frame();
        const long made = test::heap_allocations() - before;
        ++frames;
        if (changed)
            ++changes;
        if (!changed && !f.books_grew) {
            ++steady;
            allocations += made;
        }
    }
    state.counters["allocations"] = double(allocations);
    state.counters["steady_frames"] = double(steady);
    state.counters["state_changes"] = benchmark::Counter(double(changes) / double(frames ? frames : 1));
}
BENCHMARK(BM_OpponentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
