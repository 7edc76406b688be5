// The race's own loop, run headless over the sample data: the countdown,
// the racing, the finish and the closing scene, the pause menu, the clocks,
// the buttons, the screenshots, the intro and the watching of other racers;
// and the operations the controllers and the network call on the race.
// Each test reads the race at the start of every frame through the scripted
// front end, which also presses its keys.

#include "racefixture.h"

#include "quellario/hud/hud.h"
#include "quellario/race/raceclosure.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/startgrid.h"
#include "vexlor/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::RaceFixture;

// What a race frame shows at its start (the state the previous frame left).
struct FrameRecord {
    double time;         // the previous frame's frame time
    double delta;
    double race_time;
    int camera_type;
    int overlay_mode;
    int voices_queued;
    int queued_voice;    // the newest voice on the queue, -1 when empty
    int race_state;
    int humans_racing;
};

class RaceTest : public RaceFixture {
protected:
    // Records every frame; then calls the test's own step, if any.
    void record_frames(std::function<void(Race&, const FrameRecord&)> step = nullptr)
    {
        front_end.on_frame = [this, step](Race& r) {
            const std::deque<std::int32_t>& voices = voice_queue();
            FrameRecord record{frame_time(),
                               context->_frame_time ? context->_frame_time->delta : -1.0,
                               r.race_time(),
                               r._camera_man._type,
                               r.overlay() ? r.overlay()->_mode : -1,
                               r.overlay() ? r.overlay()->_voices_queued : -1,
                               voices.empty() ? -1 : voices.back(),
                               r._controllers.front()->_race_state,
                               r._humans_racing};
            frames.push_back(record);
            if (step)
                step(r, record);
        };
    }

    // The values a field took, in order, without repeats.
    template <class Field>
    std::vector<int> changes(Field field) const
    {
        std::vector<int> out;
        for (const FrameRecord& f : frames)
            if (out.empty() || out.back() != field(f))
                out.push_back(field(f));
        return out;
    }

    // The first recorded frame whose field differs from the one before.
    template <class Field>
    const FrameRecord* first_change_to(Field field, int value) const
    {
        for (std::size_t i = 1; i < frames.size(); ++i)
            if (field(frames[i]) == value && field(frames[i - 1]) != value)
                return &frames[i];
        return nullptr;
    }

    // Presses a key for exactly one frame once the frame time has reached at.
    struct Tap {
        int key;
        double at;
        bool pressed = false;
        bool released = false;
    };
    void run_taps(std::vector<Tap>& taps, double frame_time_now)
    {
        for (Tap& tap : taps) {
            if (tap.pressed && !tap.released) {
                backend.press(tap.key, false);
                tap.released = true;
            } else if (!tap.pressed && frame_time_now >= tap.at) {
                backend.press(tap.key, true);
                tap.pressed = true;
            }
        }
    }

    std::vector<FrameRecord> frames;
};

TEST_F(RaceTest, OneLapOfSkyTownRunsFromTheCountdownThroughTheFinishToTheClosingScene)
{
    build_race();
    hold_thrust(true);
    double finish_seen = -1.0;
    record_frames([&](Race& r, const FrameRecord& f) {
        if (finish_seen < 0.0 && r._humans_racing == 0)
            finish_seen = f.time;
    });
    voice_queue().clear();

    EXPECT_EQ(race->run(), Race::running);

    ASSERT_FALSE(frames.empty());
    EXPECT_DOUBLE_EQ(frames.front().time, 15.0);

    // The countdown: voices three, two, one, go, each once its second is reached.
    const std::vector<int> voice_ids{2, 1, 0, 3};
    const std::vector<double> voice_times{15.5, 16.5, 17.5, 18.5};
    for (int n = 1; n <= 4; ++n) {
        const FrameRecord* f = first_change_to([](const FrameRecord& r) { return r.voices_queued; }, n);
        ASSERT_NE(f, nullptr) << n;
        EXPECT_GE(f->time, voice_times[std::size_t(n - 1)]);
        EXPECT_LT(f->time, voice_times[std::size_t(n - 1)] + 0.02);
        EXPECT_EQ(f->queued_voice, voice_ids[std::size_t(n - 1)]);
    }

    // Racing from 18.5 s on; the race clock starts at the go.
    for (const FrameRecord& f : frames) {
        if (f.time < 18.5) {
            EXPECT_EQ(f.race_state, SpeederController::waiting) << f.time;
            EXPECT_EQ(f.race_time, 0.0) << f.time;
        } else if (f.humans_racing == 1) {
            EXPECT_EQ(f.race_state, SpeederController::racing) << f.time;
        }
    }

    // The overlay: countdown signs, none from 19.63 s, the end from the finish.
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.overlay_mode; }), (std::vector<int>{0, 2, 3}));
    const FrameRecord* overlay_off = first_change_to([](const FrameRecord& r) { return r.overlay_mode; }, 2);
    ASSERT_NE(overlay_off, nullptr);
    EXPECT_GE(overlay_off->time, 19.63);
    EXPECT_LT(overlay_off->time, 19.63 + 0.02);

    // The cameras: inside from the go, the finish camera from the finish.
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.camera_type; }), (std::vector<int>{1, 7}));

    // Ten seconds of frame time after the finish, then the race ends.
    ASSERT_GT(finish_seen, 18.5);
    EXPECT_NEAR(frames.back().time - finish_seen, 10.0, 0.02);

    EXPECT_EQ(player->_race_position, 1);
    EXPECT_TRUE(player->_retired);
    EXPECT_GT(player->_best_lap, 0.0);
    EXPECT_EQ(player->_lap_times.size(), 1u);
    // The race clock stopped at the finish.
    EXPECT_NEAR(race->race_time(), player->_lap_times.front(), 0.05);
    EXPECT_EQ(race->race_time(), frames.back().race_time);

    // Leaving: no frame time, no overlay, the window without input, the start-up ramps.
    EXPECT_EQ(context->_frame_time, nullptr);
    EXPECT_EQ(race->overlay(), nullptr);
    EXPECT_EQ(window->input_system(), nullptr);
    EXPECT_TRUE(std::equal(race->_normal_ramp.begin(), race->_normal_ramp.end(), device->gamma_ramp));
}

TEST_F(RaceTest, EscapeAfterTheFinishEndsTheClosingSceneAtOnce)
{
    build_race();
    hold_thrust(true);
    double finish_seen = -1.0;
    record_frames([&](Race& r, const FrameRecord& f) {
        if (r._humans_racing != 0)
            return;
        if (finish_seen < 0.0)
            finish_seen = f.time;
        else if (f.time >= finish_seen + 1.0)
            backend.press(test::key_escape, true);
    });

    EXPECT_EQ(race->run(), Race::running);
    ASSERT_GT(finish_seen, 0.0);
    // The frame with escape down was the last: no pause menu opened.
    EXPECT_NEAR(frames.back().time, finish_seen + 1.0, 0.02);
    EXPECT_EQ(std::count(front_end.calls.begin(), front_end.calls.end(), "prepare_run"), 0);
}

// Escape in the countdown opens the pause menu; its answer, once faded out,
// becomes the end code minus one.
TEST_F(RaceTest, PauseMenuChoicesEndTheRaceWithTheirCodes)
{
    struct Case {
        int answer;
        int end_code;
    };
    for (const Case c : {Case{2, Race::restart}, Case{3, Race::abort}}) {
        SCOPED_TRACE(c.answer);
        build_race();
        front_end.pause_answer = c.answer;
        front_end.pause_frames = 3;
        front_end.calls.clear();
        std::vector<Tap> taps{{test::key_escape, 16.0}};
        record_frames([&](Race&, const FrameRecord& f) { run_taps(taps, f.time); });

        EXPECT_EQ(race->run(), c.end_code);
        const std::vector<std::string> expected{"prepare_run", "goto_menu", "finish_run"};
        std::vector<std::string> menu_calls;
        for (const std::string& call : front_end.calls)
            if (call == "prepare_run" || call == "goto_menu" || call == "finish_run")
                menu_calls.push_back(call);
        EXPECT_EQ(menu_calls, expected);
        ASSERT_EQ(front_end.menus.size(), 1u);
        EXPECT_EQ(front_end.menus[0].first, FrontEnd::pause_menu_low);
        EXPECT_EQ(front_end.menus[0].second, FrontEnd::pause_menu_high);
        EXPECT_EQ(front_end.menu_renders, 4);   // three frames of the open menu and the one of the choice

        race.reset();
        player.reset();
        speeder.reset();
        frames.clear();
        front_end.menus.clear();
        front_end.menu_renders = 0;
        backend.press(test::key_escape, false);
    }
}

TEST_F(RaceTest, PauseInTheCountdownFreezesFrameTimeAndRaceClockUntilResumed)
{
    build_race();
    hold_thrust(true);
    front_end.pause_answer = 1;
    front_end.pause_frames = 30;
    std::vector<Tap> taps{{test::key_escape, 16.0}, {test::key_escape, 20.0}};
    record_frames([&](Race& r, const FrameRecord& f) {
        run_taps(taps, f.time);
        if (taps[1].pressed)
            front_end.pause_answer = 3;
        (void)r;
    });

    EXPECT_EQ(race->run(), Race::abort);

    // The frames behind the open menu all show the time of the escape.
    std::size_t paused_from = 0;
    while (paused_from < frames.size() && !(frames[paused_from].time >= 16.0))
        ++paused_from;
    ASSERT_LT(paused_from + 32, frames.size());
    const double stood = frames[paused_from + 1].time;
    for (std::size_t i = paused_from + 2; i < paused_from + 31; ++i) {
        EXPECT_EQ(frames[i].time, stood) << i;
        EXPECT_EQ(frames[i].delta, 0.0) << i;
        EXPECT_EQ(frames[i].race_time, 0.0) << i;
    }
    // Resumed: the countdown goes on from where it stood, the race clock starts at the go.
    EXPECT_GT(frames[paused_from + 33].time, stood);
    EXPECT_LT(frames[paused_from + 33].time, stood + 0.1);
    const FrameRecord* go = first_change_to([](const FrameRecord& r) { return r.race_state; }, 1);
    ASSERT_NE(go, nullptr);
    EXPECT_GE(go->time, 18.5);
    EXPECT_LT(go->race_time, 0.02);
    EXPECT_EQ(context->_frame_time, nullptr);
}

// A track with intro cameras: the fly-by and the grid scene run before the
// countdown, and the racers leave from the grid dummies.
TEST_F(RaceTest, ThreeLapsOfATrackWithAnIntroStartFromTheGridDummies)
{
    front_end.setup.track = 1;
    front_end.setup.laps = 3;
    build_race();
    ASSERT_FALSE(track->_intro_cameras.empty());
    ASSERT_FALSE(track->_speeder_dummies.empty());
    hold_thrust(true);
    vlx::Vector3 start_position{1e9f, 1e9f, 1e9f};
    std::int32_t presents_before_the_countdown = -1;
    bool crash_sign = false;
    bool position_sign = false;
    record_frames([&](Race& r, const FrameRecord&) {
        if (frames.size() == 1) {
            start_position = player->_state.position;
            presents_before_the_countdown = device->frame_count;
        }
        const RaceClosure& overlay = *r.overlay();
        if (overlay._mode == 3) {
            crash_sign = overlay._models[RaceClosure::sign_youcrashed]->visible;
            position_sign = overlay._models[RaceClosure::sign_position]->visible;
        }
    });

    EXPECT_EQ(race->run(), Race::running);

    // The intro presented frames of its own (fly-by and grid scene, about 15 s of them).
    EXPECT_GT(presents_before_the_countdown, 60 * 10);
    EXPECT_DOUBLE_EQ(frames.front().time, 15.0);
    vlx::Model& dummy = *track->_speeder_dummies[0];
    dummy.update_transforms();
    const vlx::Vector3 at = dummy.world_matrix.translation();
    EXPECT_NEAR(start_position.x, at.x, 0.01f);
    EXPECT_NEAR(start_position.y, at.y, 0.01f);
    EXPECT_NEAR(start_position.z, at.z, 0.01f);

    // Holding thrust the whole way may overheat the speeder before the third
    // lap ends: the closing scene then shows the crash instead of the place.
    EXPECT_TRUE(player->_retired);
    if (player->_destroyed) {
        EXPECT_TRUE(crash_sign);
        EXPECT_FALSE(position_sign);
    } else {
        EXPECT_EQ(player->_lap_times.size(), 3u);
        EXPECT_TRUE(position_sign);
        EXPECT_FALSE(crash_sign);
    }
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.overlay_mode; }), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.camera_type; }), (std::vector<int>{1, 7}));
    EXPECT_EQ(context->_frame_time, nullptr);
}

// A racer without a grid dummy keeps the start-grid transform through the intro.
TEST_F(RaceTest, IntroWithoutGridDummiesKeepsTheStartGridTransform)
{
    front_end.setup.track = 1;
    build_race();
    ASSERT_FALSE(track->_intro_cameras.empty());
    track->_speeder_dummies.clear();
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    vlx::Vector3 start_position{1e9f, 1e9f, 1e9f};
    record_frames([&](Race&, const FrameRecord&) {
        if (frames.size() == 1) {
            start_position = player->_state.position;
            backend.press(test::key_escape, true);
        }
    });

    EXPECT_EQ(race->run(), Race::abort);
    const vlx::Vector3 grid = grid_start_transform(track->_curve, 0).translation();
    EXPECT_NEAR(start_position.x, grid.x, 0.01f);
    EXPECT_NEAR(start_position.y, grid.y, 0.01f);
    EXPECT_NEAR(start_position.z, grid.z, 0.01f);
}

// A long frame: the simulation and the overlay see at most 0.05 s, the race
// clock the whole real time.
TEST_F(RaceTest, ALongFrameIsCappedForTheSimulationButNotForTheRaceClock)
{
    build_race();
    hold_thrust(true);
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    int long_frame = -1;
    record_frames([&](Race&, const FrameRecord& f) {
        const int n = static_cast<int>(frames.size()) - 1;
        if (long_frame < 0 && f.time >= 20.0) {
            device->next_frame_seconds = 0.2;
            long_frame = n + 1;
        }
        if (long_frame >= 0 && n == long_frame + 2)
            backend.press(test::key_escape, true);
    });

    EXPECT_EQ(race->run(), Race::abort);
    ASSERT_GT(long_frame, 0);
    ASSERT_GT(frames.size(), std::size_t(long_frame + 1));
    const FrameRecord& before = frames[std::size_t(long_frame)];
    const FrameRecord& after = frames[std::size_t(long_frame + 1)];
    EXPECT_NEAR(after.delta, 0.05, 1e-9);
    EXPECT_NEAR(after.time - before.time, 0.05, 1e-6);
    EXPECT_NEAR(after.race_time - before.race_time, 0.2, 1e-6);
}

// Screenshots go to the per-user directory under the first unused number
// from the context's counter up, one per press.
TEST_F(RaceTest, ScreenshotsTakeTheFirstUnusedNumberAndNeverOverwrite)
{
    test::write_file(user("shot0000.tga"), "earlier");
    test::write_file(user("shot0002.tga"), "earlier");
    build_race();
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    const int f5 = test::key_f1 + 4;
    std::vector<Tap> taps{{f5, 15.1}, {f5, 15.3}, {test::key_escape, 15.5}};
    record_frames([&](Race&, const FrameRecord& f) { run_taps(taps, f.time); });

    EXPECT_EQ(race->run(), Race::abort);
    EXPECT_EQ(device->screenshots,
              (std::vector<std::string>{user("shot0001.tga"), user("shot0003.tga")}));
    EXPECT_EQ(context->_screenshot_number, 4);
}

// The screenshot key held while the race begins takes no shot.
TEST_F(RaceTest, ScreenshotKeyHeldFromBeforeTheStartTakesNoShot)
{
    build_race();
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    backend.press(test::key_f1 + 4, true);
    std::vector<Tap> taps{{test::key_escape, 15.5}};
    record_frames([&](Race&, const FrameRecord& f) { run_taps(taps, f.time); });

    EXPECT_EQ(race->run(), Race::abort);
    EXPECT_TRUE(device->screenshots.empty());
}

TEST_F(RaceTest, TheFrameTimeIsForgottenWhenRunEndsByAnError)
{
    build_race();
    record_frames([&](Race&, const FrameRecord& f) {
        if (f.time > 15.1)
            throw std::runtime_error("connection gone");
    });
    EXPECT_THROW(race->run(), std::runtime_error);
    EXPECT_EQ(context->_frame_time, nullptr);
    EXPECT_EQ(race->overlay(), nullptr);
}

// The speeders are drawn in the track scene only, once a frame; the camera
// buttons act when let go.
TEST_F(RaceTest, EachSpeederIsDrawnOnceAFrameAndCameraButtonsActOnRelease)
{
    build_race();
    // The atoms the speeder queues, drawn on its own.
    vlx::Camera camera;
    camera.update_transforms();
    camera.update_view();
    camera.update_projection();
    camera.update_frustum();
    environment->camera = &camera;
    speeder->update_transforms();
    device->begin_scene();
    speeder->render(*device);
    device->end_scene();
    environment->camera = nullptr;
    const std::vector<const vlx::RenderAtom*> speeder_atoms = device->submitted;
    device->forget_drawn();
    ASSERT_FALSE(speeder_atoms.empty());

    hold_thrust(true);
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    int pressed_at = -1;
    int released_at = -1;
    std::vector<int> draws_per_frame;
    record_frames([&](Race& r, const FrameRecord& f) {
        const int n = static_cast<int>(frames.size()) - 1;
        if (pressed_at < 0 && f.time >= 19.0) {
            backend.press('2', true);
            pressed_at = n;
        } else if (pressed_at >= 0 && n == pressed_at + 5) {
            backend.press('2', false);
            released_at = n;
        } else if (released_at >= 0 && n > released_at + 1 && n <= released_at + 30) {
            int draws = 0;
            for (const vlx::RenderAtom* atom : device->last_frame)
                draws += int(std::count(speeder_atoms.begin(), speeder_atoms.end(), atom));
            draws_per_frame.push_back(draws);
        } else if (released_at >= 0 && n > released_at + 30) {
            backend.press(test::key_escape, true);
        }
        (void)r;
    });

    EXPECT_EQ(race->run(), Race::abort);
    ASSERT_GT(released_at, 0);
    // Held for five frames without a switch; switched in the frame it was let go.
    for (int n = pressed_at + 1; n <= released_at; ++n)
        EXPECT_EQ(frames[std::size_t(n)].camera_type, 1) << n;
    EXPECT_EQ(frames[std::size_t(released_at + 1)].camera_type, 2);
    ASSERT_EQ(draws_per_frame.size(), 29u);
    for (int draws : draws_per_frame)
        EXPECT_EQ(draws, int(speeder_atoms.size()));
    EXPECT_FALSE(speeder->hidden);
}

// Holding "hud hue down." at hue 0 wraps below 360; the option follows.
TEST_F(RaceTest, HudHueWrapsAndOpacityClampsWhileTheirKeysAreHeld)
{
    context->_options._hud_hue = 0.0f;
    context->_options._hud_opacity = 1.0f;
    build_race();
    front_end.pause_answer = 3;
    front_end.pause_frames = 0;
    float hue_after_one = -1.0f;
    float opacity_after = -1.0f;
    int n = 0;
    record_frames([&](Race& r, const FrameRecord&) {
        ++n;
        if (n == 2) {
            backend.press(test::key_f1 + 10, true);   // hue down
            backend.press(test::key_f1 + 9, true);    // opacity up
        } else if (n == 3) {
            hue_after_one = r._camera_man._hud._hue;
            opacity_after = r._camera_man._hud._opacity;
            backend.press(test::key_f1 + 10, false);
            backend.press(test::key_f1 + 9, false);
            backend.press(test::key_escape, true);
        }
    });

    EXPECT_EQ(race->run(), Race::abort);
    EXPECT_NEAR(hue_after_one, 360.0f - 45.0f / 60.0f, 1e-3f);
    EXPECT_EQ(context->_options._hud_hue, race->_camera_man._hud._hue);
    EXPECT_EQ(race->_camera_man._hud._hue_int, 359);
    EXPECT_EQ(opacity_after, 1.0f);
    EXPECT_EQ(race->_camera_man._hud._opacity_percent, 100);
}

// A racer that stays on its grid place: a computer's kind without a driver.
class StandingController : public SpeederController {
public:
    StandingController(Race& race, Speeder& speeder) : SpeederController(race, speeder, "CPU 1", nullptr) {}
    int kind() const override { return computer; }
    void finish() override { _retired = 1; }
};

// In a network race the camera turns to the next racer still racing 2 s
// after the local player's finish, with the arcade finish camera and no
// overlay. (No message interface here: only the watching is networked.)
TEST_F(RaceTest, AfterTheFinishOfANetworkRaceTheCameraWatchesTheNextRacer)
{
    front_end.setup.mode = RaceSetup::network_host;
    build_race();
    const SpeederResourceDatabase& catalogue = *context->_resource_database;
    Speeder other_speeder(catalogue, 0);
    test::dress_speeder(other_speeder, catalogue, true);
    StandingController other(*race, other_speeder);
    race->_controllers.push_back(&other);
    race->_speeders.push_back(&other_speeder);
    hold_thrust(true);
    double finish_seen = -1.0;
    double switched_at = -1.0;
    SpeederController* watched_after = nullptr;
    record_frames([&](Race& r, const FrameRecord& f) {
        if (finish_seen < 0.0 && r._humans_racing == 0)
            finish_seen = f.time;
        if (switched_at < 0.0 && f.camera_type == 6) {
            switched_at = f.time;
            watched_after = r._camera_man._camera->target();
        }
    });

    EXPECT_EQ(race->run(), Race::running);
    ASSERT_GT(finish_seen, 0.0);
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.camera_type; }), (std::vector<int>{1, 7, 6}));
    EXPECT_NEAR(switched_at - finish_seen, 2.0, 0.05);
    EXPECT_EQ(watched_after, &other);
    EXPECT_EQ(race->_camera_man._hud._player, &other);
    EXPECT_EQ(changes([](const FrameRecord& r) { return r.overlay_mode; }), (std::vector<int>{0, 2, 3, 2}));
    EXPECT_FALSE(race->_spectate_armed);
    EXPECT_TRUE(race->_spectate_allowed);
    race.reset();
}

// The operations the controllers and the network call, without a running
// loop: start wires the race and builds the flash ramps.
class RaceOperationsTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        build_race();
        race->start();
        voice_queue().clear();
    }
    const GammaFader& fader() const { return race->_fader; }
};

TEST_F(RaceOperationsTest, CheckpointFlashShowsTheNegativeAndNamesTheLead)
{
    struct Case {
        int position;
        bool destroyed;
        int voice;   // -1: none
    };
    for (const Case c : {Case{1, false, HUD::voice_in_the_lead}, Case{2, false, HUD::voice_checkpoint},
                         Case{1, true, -1}}) {
        SCOPED_TRACE(c.position);
        voice_queue().clear();
        player->_race_position = c.position;
        player->_destroyed = c.destroyed;
        race->checkpoint_flash();
        EXPECT_EQ(fader().target(), &race->_flash_ramps[flash_checkpoint]);
        EXPECT_EQ(fader().duration(), 0.5f);
        EXPECT_EQ(fader().remaining(), 0.5f);
        if (c.voice < 0)
            EXPECT_TRUE(voice_queue().empty());
        else
            EXPECT_EQ(voice_queue(), (std::deque<std::int32_t>{c.voice}));
    }
    // The negative image.
    EXPECT_EQ(race->_flash_ramps[flash_checkpoint][0], 65535);
    EXPECT_EQ(race->_flash_ramps[flash_checkpoint][255], 65535 - 65280);
}

TEST_F(RaceOperationsTest, LapAndEventFlashesAndTheDestroyedPlayersSilence)
{
    race->lap_flash();
    EXPECT_EQ(fader().target(), &race->_flash_ramps[flash_lap]);
    EXPECT_EQ(fader().duration(), 1.0f);
    EXPECT_TRUE(voice_queue().empty());

    HUD& hud = race->_camera_man._hud;
    player->_destroyed = true;
    race->event_flash();
    EXPECT_EQ(fader().target(), &race->_flash_ramps[flash_event]);
    EXPECT_EQ(fader().duration(), 0.5f);
    EXPECT_FALSE(hud._effects[4].is_playing());

    player->_destroyed = false;
    race->event_flash();
    EXPECT_TRUE(hud._effects[4].is_playing());
}

TEST_F(RaceOperationsTest, BoostTintStartsFromTheCapturedRampsEveryFrame)
{
    race->boost_tint(1.0f);
    EXPECT_EQ(fader().target(), &race->_boost_ramp);
    EXPECT_EQ(fader().duration(), 0.25f);
    // Start-up ramps i x 257: red + 32768, green + 24576, clamped; blue unchanged.
    EXPECT_EQ(race->_boost_ramp[0], 32768);
    EXPECT_EQ(race->_boost_ramp[255], 65535);
    EXPECT_EQ(race->_boost_ramp[256 + 10], 2570 + 24576);
    EXPECT_EQ(race->_boost_ramp[512 + 10], 2570);

    // Held: the device shows the tint, and the next tint is no brighter.
    vlx::FrameTime frame;
    frame.delta = 1.0 / 60.0;
    race->_fader.update(*device, frame);
    const GammaRamp first = race->_boost_ramp;
    race->boost_tint(1.0f);
    EXPECT_EQ(race->_boost_ramp, first);

    race->boost_tint(0.0f);
    EXPECT_EQ(race->_boost_ramp, fader().captured());
}

// A player who left is finished where it stands and ranks last; the network's start state ends the wait.
TEST_F(RaceOperationsTest, DroppedRacersFinishInPlaceAndTheStartStateEndsTheWait)
{
    player->_player_id = 7;
    player->_race_position = 1;
    player->_speed = 1234.0f;
    race->drop_speeder(8);
    EXPECT_FALSE(player->_retired);
    EXPECT_EQ(race->_humans_racing, 1);

    race->drop_speeder(7);
    EXPECT_TRUE(player->_retired);
    EXPECT_EQ(player->_race_state, SpeederController::out);
    EXPECT_TRUE(player->_left);
    EXPECT_EQ(player->_race_position, 1);   // until the next ranking, which puts it last
    SpeederController::rank_field(*race, 1.0);
    EXPECT_EQ(player->_race_position, race->controller_count());
    EXPECT_EQ(player->_finish_speed, 1234.0f);
    EXPECT_FLOAT_EQ(player->_finish_distance, std::sqrt(player->_track_point.dist_sq));
    EXPECT_EQ(race->_humans_racing, 0);
    EXPECT_EQ(race->_camera_man._type, 7);

    // Already finished: nothing more happens.
    player->_race_position = 3;
    race->drop_speeder(7);
    EXPECT_EQ(player->_race_position, 3);
    EXPECT_EQ(race->_humans_racing, 0);

    race->set_start_state(Race::connection_lost);
    EXPECT_TRUE(race->_ready);
    EXPECT_EQ(race->_end_state, Race::connection_lost);
}

}  // namespace
