// The tutorial through Game::play_race on the sample data: the ghost replays
// the data tool's "ghost.bin" on SKY TOWN frame by frame, riding at speed on
// the track all the way, the script's texts show on the head-up display at
// their times, and the race ends on the tutorial script, before the
// recording runs out; without its recording the tutorial is not set up.

#include "quellario/game.h"

#include "../headlessgame.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/racesetup.h"
#include "quellario/hud/hud.h"
#include "quellario/input/fakeinput.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/tutorialscript.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/progress.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RecordedSample {
    float time;
    vlx::Vector3 position;
};

// Time and position of every sample of the recording.
std::vector<RecordedSample> read_recording(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<RecordedSample> samples;
    for (std::size_t at = 0; at + 108 <= bytes.size(); at += 108) {
        float v[4];
        std::memcpy(v, bytes.data() + at, sizeof v);
        samples.push_back({v[0], {v[1], v[2], v[3]}});
    }
    return samples;
}

// Where the recording has the speeder at frame time t (before its end).
vlx::Vector3 recorded_position(const std::vector<RecordedSample>& samples, double t)
{
    if (t <= samples.front().time)
        return samples.front().position;
    std::size_t i = 1;
    while (samples[i].time < t)
        ++i;
    const RecordedSample& a = samples[i - 1];
    const RecordedSample& b = samples[i];
    const float f = float((t - a.time) / (b.time - a.time));
    return a.position * (1.0f - f) + b.position * f;
}

constexpr std::pair<std::uint32_t, std::uint32_t> main_menu{0x7ADD7BDFu, 0x054E071Fu};
constexpr double script_end = 75.0;   // the "end" of the sample tutorial.txt
constexpr double hover_wobble = 14.0;  // cm: the model's wobble round the state, at most
constexpr double riding_from = 21.0;   // frame time from which the ghost rides fast (the go is at 18.5)
constexpr double riding_speed = 150.0 / 0.036;   // cm/s: 150 km/h
constexpr double shortest_lap = 10.0;  // s: SKY TOWN at full throttle takes longer

// A text's first and last frames on the display, by frame time.
struct Shown {
    double first = -1.0;
    double last = -1.0;
};

class GhostTutorial : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        use_headless_time();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        front_end.setup.mode = RaceSetup::tutorial;
        front_end.setup.track = 0;
        front_end.setup.laps = 3;
        front_end.setup.difficulty = 0;
    }

    void TearDown() override
    {
        environment.reset();
        GameFixture::TearDown();
    }

    void provide_data(bool copy_tracks)
    {
        test::provide_sample_data(dirs.data(),
                                  {"common", "speeders", "skins", "pilot", "fx", "fonts", "hud", "interface",
                                   "textures", "render_methods.txt"},
                                  false);
        test::provide_sample_data(dirs.data(), {"tracks"}, copy_tracks);
        test::make_dirs(user("Common"));
        test::make_dirs(user("Savegames"));
    }

    std::unique_ptr<vlx::RenderingEnvironment> environment;
    test::FakeInputBackend input;
    test::QuietFrontEnd front_end;
};

TEST_F(GhostTutorial, FollowsTheRecordingAndEndsOnItsScript)
{
    provide_data(false);
    const std::vector<RecordedSample> samples = read_recording(data("tracks/sky_town/ghost.bin"));
    ASSERT_GE(samples.size(), 2u);
    ASSERT_GT(samples.back().time, script_end) << "the recording outlasts the script";

    test::HeadlessGame game(input, 1.0 / 30.0, 30 * 200);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    Context& context = game.context();
    context._pilots.resize(1);
    context._window->set_gui(&front_end);

    int frames = 0, far_frames = 0, slow_frames = 0, lap_steps = 0;
    double last_time = 0.0, worst = 0.0, first_slow = -1.0, last_lap_change = 0.0, shortest = 1e9;
    std::int32_t last_end_state = -1, humans = -1, lap = 1;
    std::vector<TutorialEvent> texts;
    std::map<std::string, Shown> shown;
    game.device().on_present = [&] {
        if (!front_end.race || !context._frame_time)
            return;
        const SpeederController& ghost = front_end.race->controller(0);
        ASSERT_EQ(ghost.kind(), SpeederController::ghost);
        EXPECT_EQ(ghost._name, "PLAYER 1");
        const double t = context._frame_time->time;
        if (t < 15.0)
            return;   // before the countdown
        if (texts.empty())
            for (const TutorialEvent& event : front_end.race->_tutorial._events)
                if (event.command == TutorialEvent::text)
                    texts.push_back(event);

        // What the player reads: the speed as the display takes it, the
        // lap counter and the message lines.
        const float speed = ghost._attached ? ghost._speed : vlx::length(ghost._state.velocity);
        if (t >= riding_from && !(ghost._attached && speed > riding_speed) && slow_frames++ == 0)
            first_slow = t;
        const std::int32_t shown_lap = 1 - ghost._track_point.wraps;
        if (shown_lap != lap) {
            EXPECT_EQ(shown_lap, lap + 1) << "at " << t << " s";
            if (lap_steps++ > 0)
                shortest = std::min(shortest, t - last_lap_change);
            last_lap_change = t;
            lap = shown_lap;
        }
        // A message counts only once the display draws its line in a colour
        // one can read: the line powers up some seconds into the countdown
        // and is transparent, then black, before that.
        const vlx::Text& message_line = front_end.race->_camera_man._hud._message_text;
        const float* corner = message_line.corner_colours[0];
        const bool readable = corner[3] > 0.5f && std::max({corner[0], corner[1], corner[2]}) > 0.5f;
        for (const TutorialEvent& event : texts)
            if (readable && message_line.text.find(event.words) != std::string::npos) {
                Shown& s = shown[event.words];
                if (s.first < 0.0)
                    s.first = t;
                s.last = t;
            }
        // The shown model: the collision step still moves the state on
        // by the ride speed, which the next replay overwrites.
        const Speeder& model = *front_end.race->_speeders.front();
        const double off = vlx::length(model.position - recorded_position(samples, t));
        worst = std::max(worst, off);
        if (vlx::length(ghost._state.position - samples.front().position) > 1000.0f)
            ++far_frames;
        ++frames;
        last_time = t;
        last_end_state = front_end.race->_end_state;
        humans = front_end.race->_humans_racing;
    };
    game.play_race(front_end.setup, front_end);

    EXPECT_GT(frames, 30 * 50) << "the whole tutorial ran";
    EXPECT_GT(far_frames, frames / 2) << "the ghost left the grid";
    EXPECT_LT(worst, hover_wobble) << "cm off the recording";
    EXPECT_EQ(last_end_state, Race::abort) << "the script ended the race";
    EXPECT_GE(last_time, script_end);
    EXPECT_LT(last_time, script_end + 1.0);
    EXPECT_EQ(humans, 1) << "the replay never ran out, so it never reported a finish";
    ASSERT_EQ(front_end.menus.size(), 1u);
    EXPECT_EQ(front_end.menus.front(), main_menu);

    EXPECT_EQ(slow_frames, 0) << "frames off the track or below 150 km/h, the first at " << first_slow << " s";
    EXPECT_GE(lap_steps, 2) << "the ghost rode on into later laps";
    EXPECT_GE(shortest, shortest_lap) << "s between two lap counts";

    // Every text from the frame after its time (the display reads the
    // messages before the script runs) for its seconds on the engine timer,
    // which a headless frame advances as much as the frame time.
    EXPECT_GE(texts.size(), 8u) << "the script teaches the controls";
    for (const TutorialEvent& event : texts) {
        SCOPED_TRACE(event.words);
        const Shown& s = shown[event.words];
        EXPECT_GE(s.first, double(event.time));
        EXPECT_LE(s.first, double(event.time) + 0.1);
        EXPECT_GE(s.last, double(event.time) + TutorialScript::text_seconds - 0.1);
        EXPECT_LE(s.last, double(event.time) + TutorialScript::text_seconds + 0.1);
    }
}

TEST_F(GhostTutorial, WithoutItsRecordingTheTutorialIsNotSetUp)
{
    provide_data(true);
    ASSERT_TRUE(fs::remove(data("tracks/sky_town/ghost.bin")));
    test::HeadlessGame game(input, 1.0 / 30.0, 30 * 200);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    game.context()._pilots.resize(1);
    game.context()._window->set_gui(&front_end);
    try {
        game.play_race(front_end.setup, front_end);
        ADD_FAILURE() << "the tutorial ran without its recording";
    } catch (const RaceLoadError& error) {
        // A race that fails to load: the game goes back to the menu.
        EXPECT_EQ(std::string(error.what()), "Game::play_race - the race could not be loaded: "
                                             "Game::play_race - Could not find ghost.bin in Tracks\\SKY_TOWN\\");
    }
}

}  // namespace
