// The steps before the countdown, headless over the sample data: the
// warm-up pass that draws the track unseen from eight places per curve
// segment, the skip rule of the intro's fly-by and grid scene, the
// announcer's rare spoof and when the engines start to sound.

#include "racefixture.h"

#include "quellario/drivers/airaceseed.h"
#include "quellario/speeder/speedersounds.h"
#include "quellario/track/camerapath.h"
#include "vexlor/geometry.h"
#include "vexlor/progress.h"
#include "vexlor/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using test::RaceFixture;

// What the warm-up shows when it reports its progress: the meter's
// fraction and where the race camera stands.
class PoseRecorder : public vlx::ProgressManager {
public:
    struct Step {
        float fraction;
        vlx::Vector3 position;
        vlx::Vector3 x, y, z;
    };
    void update() override
    {
        const vlx::Matrix4& m = camera->local_matrix;
        steps.push_back(Step{meter ? meter->fraction() : -1.0f, camera->position, m.row(0), m.row(1), m.row(2)});
    }
    const vlx::Camera* camera = nullptr;
    const vlx::ProgressMeter* meter = nullptr;
    std::vector<Step> steps;
};

void expect_near(const vlx::Vector3& got, const vlx::Vector3& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class RaceStartTest : public RaceFixture {};

TEST_F(RaceStartTest, WarmUpDrawsEightUnseenViewsPerSegmentBackwardsAndFreesTheVertexData)
{
    build_race();
    race->start();
    const vlx::BezierPath& path = track->_curve._curve->paths.front();
    const int segments = path.segment_count();
    ASSERT_GT(segments, 1);
    const int steps = 8 * segments;

    int geometries_with_vertices = 0;
    for (vlx::PersistentObject* object : track->_objects.objects())
        if (auto* geometry = dynamic_cast<vlx::Geometry*>(object); geometry && geometry->vertex_count() > 0)
            ++geometries_with_vertices;
    ASSERT_GT(geometries_with_vertices, 0);

    PoseRecorder recorder;
    recorder.camera = &race->_camera;
    vlx::ProgressMeter meter(&recorder, 1.0f);
    recorder.meter = &meter;
    recorder.steps.clear();
    race->_progress = &meter;
    const std::int32_t scenes_before = device->scenes_begun;
    const std::int32_t frames_before = device->frame_count;
    const std::size_t clears_before = device->clears.size();

    race->preload_track();
    race->_progress = nullptr;

    EXPECT_EQ(device->scenes_begun - scenes_before, steps);
    EXPECT_EQ(device->scenes_ended, device->scenes_begun);
    EXPECT_EQ(device->frame_count, frames_before) << "nothing is presented";
    ASSERT_GT(device->clears.size(), clears_before);
    EXPECT_EQ(device->clears[clears_before].flags, 2u) << "each view starts by clearing depth only";

    // One report per step, then the closing 1.0.
    ASSERT_EQ(recorder.steps.size(), std::size_t(steps) + 1);
    for (int i = 0; i < steps; ++i) {
        SCOPED_TRACE(i);
        const PoseRecorder::Step& s = recorder.steps[std::size_t(i)];
        EXPECT_NEAR(s.fraction, std::min(1.0f, float(i + 1) / float(steps - 1)), 1e-6f);

        // Step k = steps - 1 - i looks from parameter 0.125 k + 0.5 (wrapped)
        // along the curve, with the world's up.
        const int k = steps - 1 - i;
        const float p = 0.125f * float(k) + 0.5f;
        const float whole = std::trunc(p);
        const float u = float(int(whole) % segments) + (p - whole);
        expect_near(s.position, path.position(u), 0.5f);
        const vlx::Vector3 z = -vlx::normalized(path.tangent(u));
        expect_near(s.z, z, 1e-4f);
        expect_near(s.x, vlx::normalized(vlx::Vector3{z.z, 0.0f, -z.x}), 1e-4f);
        expect_near(s.y, vlx::cross(z, s.x), 1e-4f);
    }
    EXPECT_FLOAT_EQ(recorder.steps.back().fraction, 1.0f);
    // The first view wraps past the end of the lap: S + 0.375 is 0.375.
    expect_near(recorder.steps.front().position, path.position(0.375f), 0.5f);
    // The last view is the middle of the first segment.
    expect_near(recorder.steps[std::size_t(steps) - 1].position, path.position(0.5f), 0.5f);

    for (vlx::PersistentObject* object : track->_objects.objects()) {
        if (auto* geometry = dynamic_cast<vlx::Geometry*>(object)) {
            EXPECT_EQ(geometry->vertex_count(), 0) << "system-memory vertex data is freed";
        }
    }
}

// Presses "escape." from the work list, which the intro updates every frame
// of the fly-by and of the grid scene; records each frame's time and phase.
class IntroScript : public vlx::Controller {
public:
    struct Frame {
        double time;
        bool fly_by;
    };
    void update(const vlx::FrameTime& frame) override
    {
        const bool in_fly_by = path_cameras.count(vlx::RenderingEnvironment::instance().camera) != 0;
        frames.push_back(Frame{frame.time, in_fly_by});
        const double from = in_fly_by ? fly_by_press : grid_press;
        const double to = in_fly_by ? fly_by_release : grid_release;
        backend->press(test::key_escape, frame.time >= from && frame.time < to);
    }
    std::set<const vlx::Camera*> path_cameras;
    test::RaceInputBackend* backend = nullptr;
    double fly_by_press = 1.0, fly_by_release = 2.0;
    double grid_press = 3.0, grid_release = 3.5;
    std::vector<Frame> frames;
};

TEST_F(RaceStartTest, HeldEscapeSkipsOnReleaseTheFlyByAndTheGridSceneEachNeedTheirOwn)
{
    front_end.setup.track = 1;   // a sample track with an intro: two fly-by paths of 5 and 8 s
    build_race();
    race->start();
    ASSERT_FALSE(track->_intro_cameras.empty());
    double fly_by_length = 0.0;
    IntroScript script;
    for (CameraPath* path : track->_camera_paths) {
        script.path_cameras.insert(path->camera());
        fly_by_length += path->end_time();
    }
    ASSERT_GT(fly_by_length, 4.0);
    script.backend = &backend;
    race->_work_list.controllers.push_back(&script);

    context->_options._environmental_audio = 1;

    vlx::FrameTime frame;
    race->intro(frame);
    backend.press(test::key_escape, false);

    std::vector<IntroScript::Frame> fly_by, grid;
    for (const IntroScript::Frame& f : script.frames)
        (f.fly_by ? fly_by : grid).push_back(f);
    ASSERT_FALSE(fly_by.empty());
    ASSERT_FALSE(grid.empty());
    EXPECT_FALSE(script.frames.back().fly_by) << "the grid scene follows the fly-by";

    // Held from 1.0 s the key skipped nothing; the first frame after its
    // release (seen one frame late by the input system) ended the fly-by.
    EXPECT_GE(fly_by.back().time, 2.0);
    EXPECT_LT(fly_by.back().time, 2.1);
    EXPECT_LT(fly_by.back().time, fly_by_length) << "the fly-by was cut short";

    // The grid scene starts from its own zero and is not ended by the fly-by's
    // skip: only its own press, on release, jumps it to 15 s.
    // The skipping frame itself already reads 15 s.
    ASSERT_GE(grid.size(), 2u);
    EXPECT_LT(grid.front().time, 0.1);
    const double before_skip = grid[grid.size() - 2].time;
    EXPECT_GE(before_skip, 3.5);
    EXPECT_LT(before_skip, 3.6);
    EXPECT_DOUBLE_EQ(grid.back().time, 15.0);
    EXPECT_DOUBLE_EQ(frame.time, 15.0);

    // The announcer spoke once at 1 s of the fly-by and was stopped and
    // released at the end of the intro.
    std::vector<const test::RecordedVoice*> announcer;
    for (const auto& voice : sounds.voices())
        if (voice->file_name.rfind("speaker_", 0) == 0)
            announcer.push_back(voice.get());
    ASSERT_EQ(announcer.size(), 1u);
    EXPECT_EQ(announcer[0]->plays, 1);
    EXPECT_FALSE(announcer[0]->playing);
    EXPECT_EQ(announcer[0]->voice, nullptr);
}

TEST_F(RaceStartTest, WithoutEnvironmentalAudioThereIsNoAnnouncer)
{
    front_end.setup.track = 1;
    build_race();
    race->start();
    IntroScript script;   // skips both parts at once
    for (CameraPath* path : track->_camera_paths)
        script.path_cameras.insert(path->camera());
    script.fly_by_press = 0.0;
    script.fly_by_release = 0.05;
    script.grid_press = 0.0;
    script.grid_release = 0.05;
    script.backend = &backend;
    race->_work_list.controllers.push_back(&script);
    context->_options._environmental_audio = 0;

    vlx::FrameTime frame;
    race->intro(frame);
    backend.press(test::key_escape, false);

    EXPECT_DOUBLE_EQ(frame.time, 15.0);
    for (const auto& voice : sounds.voices())
        EXPECT_NE(voice->file_name.rfind("speaker_", 0), 0u) << voice->file_name;
}

// The intro's announcer: the seed of the race decides, through the engine
// generator, between the plain clip and, one race in a hundred, the spoof.
unsigned intro_seed = 0;
unsigned fixed_seed() { return intro_seed; }

// Gives the clock back as the race's seed source, also when a check fails.
struct FixedSeed {
    FixedSeed() { set_race_seed_source(fixed_seed); }
    ~FixedSeed() { set_race_seed_source(nullptr); }
};

// Whether the intro that seeds the engine generator with `seed` picks the
// spoof: the first number picks the intro camera, the second the clip.
bool spoof_for(unsigned seed)
{
    vlx::srand(seed);
    vlx::rand();
    return vlx::rand() % 100 == 1;
}

// A script that skips the fly-by and the grid scene at once.
void skip_everything(IntroScript& script, const Track& track, test::RaceInputBackend& backend)
{
    for (CameraPath* path : track._camera_paths)
        script.path_cameras.insert(path->camera());
    script.fly_by_press = script.grid_press = 0.0;
    script.fly_by_release = script.grid_release = 0.05;
    script.backend = &backend;
}

TEST_F(RaceStartTest, TheAnnouncerSpoofsOneRaceInAHundred)
{
    int spoofs = 0;
    unsigned spoof_seed = 0, plain_seed = 0;
    bool found_spoof = false, found_plain = false;
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        if (spoof_for(seed)) {
            ++spoofs;
            if (!found_spoof)
                spoof_seed = seed, found_spoof = true;
        } else if (!found_plain) {
            plain_seed = seed, found_plain = true;
        }
    }
    EXPECT_GT(spoofs, 60);
    EXPECT_LT(spoofs, 140);
    ASSERT_TRUE(found_spoof);
    ASSERT_TRUE(found_plain);

    front_end.setup.track = 1;   // a sample track with an intro and both announcer clips
    std::string file_name = context->_track_names.at(1);
    vlx::to_file_name(file_name);
    context->_options._environmental_audio = 1;
    const FixedSeed fixed;
    for (const bool spoof : {false, true}) {
        SCOPED_TRACE(spoof ? "spoof" : "plain");
        intro_seed = spoof ? spoof_seed : plain_seed;
        build_race();
        race->start();
        IntroScript script;
        skip_everything(script, *track, backend);
        race->_work_list.controllers.push_back(&script);
        const std::size_t voices_before = sounds.voices().size();

        vlx::FrameTime frame;
        race->intro(frame);
        backend.press(test::key_escape, false);
        race.reset();
        player.reset();
        speeder.reset();

        std::vector<std::string> announcer;
        for (std::size_t i = voices_before; i < sounds.voices().size(); ++i)
            if (sounds.voices()[i]->file_name.rfind("speaker_", 0) == 0)
                announcer.push_back(sounds.voices()[i]->file_name);
        EXPECT_EQ(announcer,
                  std::vector<std::string>{"speaker_" + file_name + (spoof ? "_spoof" : "") + ".wav"});
    }
}

// Watches, from the work list, whether each speeder's engine sounds run and
// whether their pitch follows the throttle alone, in the fly-by and on the
// grid.
class EngineWatch : public IntroScript {
public:
    void update(const vlx::FrameTime& frame) override
    {
        IntroScript::update(frame);
        std::vector<std::pair<bool, bool>> now;
        for (const Speeder* s : *speeders)
            now.emplace_back(s->_sounds._running, s->_sounds._detached);
        (frames.back().fly_by ? fly_by : grid) = now;
    }
    const std::vector<Speeder*>* speeders = nullptr;
    std::vector<std::pair<bool, bool>> fly_by, grid;   // as last seen
};

TEST_F(RaceStartTest, OtherEnginesSoundOnTheGridThePlayersAfterIt)
{
    front_end.setup.track = 1;
    context->_options._engine_sound = 2;   // every speeder's engine
    context->_options._silence = false;
    build_race();
    ASSERT_NE(speeder->_sound_mode, 0);
    // Two other racers: one heard, one whose sound mode keeps it silent.
    const SpeederResourceDatabase& catalogue = *context->_resource_database;
    std::vector<std::unique_ptr<Speeder>> others;
    for (const int mode : {2, 0}) {
        others.push_back(std::make_unique<Speeder>(catalogue, 0));
        test::dress_speeder(*others.back(), catalogue);
        others.back()->_sound_mode = mode;
        race->_speeders.push_back(others.back().get());
    }
    race->start();
    EngineWatch watch;
    watch.speeders = &race->_speeders;
    skip_everything(watch, *track, backend);
    watch.fly_by_press = watch.grid_press = 0.5;   // after a few frames of each part
    watch.fly_by_release = watch.grid_release = 0.6;
    race->_work_list.controllers.push_back(&watch);

    vlx::FrameTime frame;
    race->intro(frame);
    backend.press(test::key_escape, false);
    race.reset();   // before the speeders it lists

    using State = std::pair<bool, bool>;   // running, detached
    ASSERT_EQ(watch.fly_by.size(), 3u);
    ASSERT_EQ(watch.grid.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(watch.fly_by[i], State(false, false)) << "silent through the fly-by: " << i;
    EXPECT_EQ(watch.grid[0], State(false, false)) << "the player's engine waits for the end of the grid scene";
    EXPECT_EQ(watch.grid[1], State(true, true));
    EXPECT_EQ(watch.grid[2], State(false, true)) << "sound mode 0 stays silent but has its engine values";
    EXPECT_TRUE(speeder->_sounds._running);
    EXPECT_TRUE(speeder->_sounds._detached);
    EXPECT_TRUE(speeder->_sounds.clip(SpeederSounds::clip_engine_1).is_playing());
    EXPECT_FALSE(others[1]->_sounds._running);
}

// SKY TOWN has no intro cameras, so no fly-by and no grid scene: the engines
// start all the same, each as its sound mode allows.
TEST_F(RaceStartTest, WithoutAnIntroTheEnginesStartAtOnce)
{
    front_end.setup.track = 0;
    context->_options._engine_sound = 2;
    context->_options._silence = false;
    build_race();
    ASSERT_TRUE(track->_intro_cameras.empty());
    const SpeederResourceDatabase& catalogue = *context->_resource_database;
    std::vector<std::unique_ptr<Speeder>> others;
    for (const int mode : {1, 0}) {
        others.push_back(std::make_unique<Speeder>(catalogue, 0));
        test::dress_speeder(*others.back(), catalogue);
        others.back()->_sound_mode = mode;
        race->_speeders.push_back(others.back().get());
    }
    race->start();

    vlx::FrameTime frame;
    race->intro(frame);
    race.reset();   // before the speeders it lists

    EXPECT_TRUE(speeder->_sounds._running);
    EXPECT_TRUE(speeder->_sounds._detached);
    EXPECT_TRUE(speeder->_sounds.clip(SpeederSounds::clip_engine_1).is_playing());
    EXPECT_TRUE(others[0]->_sounds._running) << "an opponent's positional engine";
    EXPECT_FALSE(others[1]->_sounds._running) << "sound mode 0";
    EXPECT_TRUE(others[1]->_sounds._detached);
}

// Without an intro the countdown is the first the player sees of the race:
// the speeders stand where they leave from at the go, their controllers'
// start-grid places, not at the world's origin where they were built.
TEST_F(RaceStartTest, WithoutAnIntroTheRacersStandOnTheGridForTheCountdown)
{
    front_end.setup.track = 0;
    build_race();
    ASSERT_TRUE(track->_intro_cameras.empty());
    race->start();
    const SpeederState& state = player->_state;
    ASSERT_GT(vlx::length(state.position), 100.0f) << "a start-grid place off the origin";

    vlx::FrameTime frame;
    race->intro(frame);

    speeder->update_transforms();
    const vlx::Matrix4& world = speeder->world_matrix;
    expect_near(world.translation(), state.position, 0.01f);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        expect_near(world.row(row), state.axis(row), 1e-4f);
    }
}

}  // namespace
