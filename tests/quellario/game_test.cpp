#include "quellario/game.h"

#include "headlessracefixture.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/racesetup.h"
#include "quellario/base/soundclip.h"
#include "quellario/input/fakeinput.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/race.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/records/savefile.h"
#include "quellario/speeder/speedercontroller.h"
#include "support/sampledatadir.h"
#include "support/unreadablefile.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/progress.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test::HeadlessGame;

// A front end that asks for the scripted results of its modal loop and
// records where the game sends it next. The race runs the loop too, for its
// opening fade; those calls are told apart by the race's frame time. As the
// window's widget root it always has the focus.
class ScriptedFrontEnd : public test::QuietFrontEnd {
public:
    int run(vlx::RenderDevice&) override
    {
        if (Context::instance()._frame_time)
            return 0;
        ++outer_runs;
        if (script.empty())
            return run_quit;
        const int result = script.front();
        script.erase(script.begin());
        return result;
    }

    // The pause menu's answers, one per update, then 0 (the menu stays).
    int update(bool from_race) override
    {
        if (from_race)
            ++race_updates;
        if (pause_answers.empty())
            return 0;
        const int answer = pause_answers.front();
        pause_answers.erase(pause_answers.begin());
        return answer;
    }
    void set_race_started(bool started) override
    {
        if (started)
            ++starts;
    }

    std::vector<int> script;
    int outer_runs = 0;
    int race_updates = 0;
    std::vector<int> pause_answers;
    int starts = 0;   // gos given
};

class GameTest : public test::HeadlessRaceFixture {
protected:
    // A single race of one lap on SKY TOWN for a new pilot.
    static RaceSetup single_race()
    {
        RaceSetup setup;
        setup.mode = RaceSetup::single_race;
        setup.track = 0;
        setup.laps = 1;
        setup.opponents = 0;
        setup.difficulty = 0;
        return setup;
    }
};

TEST(GameTables, GammaRamp)
{
    const Game::GammaTable linear = Game::gamma_table(1.0f);
    for (std::size_t i = 0; i < linear.size(); ++i)
        ASSERT_EQ(linear[i], 257 * i) << i;

    const Game::GammaTable bright = Game::gamma_table(2.0f);
    EXPECT_EQ(bright[0], 0);
    EXPECT_EQ(bright[1], 4103);
    EXPECT_EQ(bright[64], 32831);
    EXPECT_EQ(bright[255], 65535);
}

TEST(GameTables, DisplayText)
{
    EXPECT_EQ(Game::display_text({800, 600, true}, ""), "800 600 1 libGL.so.1") << "found by the dynamic loader";
    EXPECT_EQ(Game::display_text({1024, 768, false}, "/opt/gl/libGL.so"), "1024 768 0 /opt/gl/libGL.so");
}

TEST(GameTables, AStartHoldsAtMostEightRacers)
{
    struct Row {
        std::int32_t asked;
        std::int32_t held;
    };
    for (const Row& row : {Row{-1, 0}, Row{0, 0}, Row{3, 3}, Row{7, 7}, Row{8, 7}, Row{100, 7}}) {
        RaceSetup setup;
        setup.opponents = row.asked;
        EXPECT_EQ(Game::opponent_count(setup), row.held) << row.asked;
    }
}

// The front end's loop ends with the quit result after QUIT's YES and after
// a quit event (the window closed, the desktop left) alike; the event skips
// the QUIT screen, so the end of the run keeps the pilots as YES does.
TEST_F(GameTest, QuittingAtOnceSavesTheOptionsAndThePilots)
{
    HeadlessGame game(input);
    game.context()._options._hud_hue = 33.0f;
    game.context()._options._gamma = 2.0f;
    game.context()._pilots.resize(1);
    game.context()._pilots[0]._name = "NOVA";
    ScriptedFrontEnd front_end;
    front_end.script = {FrontEnd::run_quit};

    EXPECT_EQ(game.run(front_end), Game::status_ok);
    EXPECT_EQ(game.inits, 1);
    EXPECT_EQ(front_end.outer_runs, 1);
    EXPECT_TRUE(front_end.menus.empty()) << "no race";
    const std::string options = test::read_file(user("Common/Options.txt"));
    EXPECT_NE(options.find("33"), std::string::npos) << options;
    std::vector<PilotRecord> saved;
    std::int32_t current = 0;
    ASSERT_EQ(load_roster(saved, current), RosterLoad::loaded) << "the pilot made this run is kept";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]._name, "NOVA");

    // The ramp of the context's gamma, in the environment and on the device.
    EXPECT_EQ(environment->gamma_red[1], 4103);
    EXPECT_EQ(environment->gamma_blue[64], 32831);
    EXPECT_EQ(game.device().gamma_ramp[1], 4103);
    EXPECT_EQ(game.device().gamma_ramp[256 + 64], 32831);
    EXPECT_EQ(game.device().gamma_ramp[512 + 255], 65535);

    ASSERT_NE(game.context()._input_system, nullptr);
    EXPECT_GT(game.context()._input_system->binding_count(), 0) << "Bindings.txt was read";
}

TEST_F(GameTest, AFailingRaceEndsTheRunWithAnErrorStatus)
{
    struct Case {
        const char* name;
        std::function<void(RaceSetup&, Context&)> prepare;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a track index past the list", [](RaceSetup& s, Context&) { s.track = 7; },
         "Game::play_race - no track with index 7"},
        {"a negative track index", [](RaceSetup& s, Context&) { s.track = -1; },
         "Game::play_race - no track with index -1"},
        {"no pilot", [](RaceSetup&, Context& c) { c._pilots.clear(); }, "Game::play_race - no current pilot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(user("Common/Options.txt"));
        HeadlessGame game(input);
        game.context()._pilots.resize(1);
        ScriptedFrontEnd front_end;
        front_end.setup = single_race();
        c.prepare(front_end.setup, game.context());
        front_end.script = {FrontEnd::run_race, FrontEnd::run_quit};

        testing::internal::CaptureStderr();
        const int status = game.run(front_end);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(status, Game::status_ok);
        EXPECT_EQ(printed, "\nERROR: \nAn unexpected error occurred: \n" + c.message + "\n\n");
        EXPECT_EQ(front_end.outer_runs, 1) << "the run ends at the error";
        // What the session holds is kept on the way out, as a quit keeps it.
        EXPECT_TRUE(fs::exists(user("Common/Options.txt"))) << "the options are saved on this path too";
        std::vector<PilotRecord> saved;
        std::int32_t current = 0;
        EXPECT_EQ(load_roster(saved, current), RosterLoad::loaded);
        EXPECT_EQ(saved.size(), game.context()._pilots.size());
    }
}

// A front end whose screen fails while it runs, after the player made a pilot.
class FailingFrontEnd : public ScriptedFrontEnd {
public:
    int run(vlx::RenderDevice& device) override
    {
        if (Context::instance()._frame_time)
            return ScriptedFrontEnd::run(device);
        Context& context = Context::instance();
        context._pilots.emplace_back();
        context._pilots.back()._name = "CHARLIE";
        context._options._hud_hue = 33.0f;
        throw std::runtime_error("Cannot find image trackpicture_city.*");
    }
};

// A game whose devices can't be opened (no display).
class NoDisplayGame : public HeadlessGame {
public:
    using HeadlessGame::HeadlessGame;
    bool init() override { throw std::runtime_error("Could not initialize SDL"); }
};

// An error that ends the run mid-session keeps the pilot made in it and the
// options, as a quit does, and still ends with the error status; a save
// file that could not be read at the start (and could not be moved aside)
// is left as it is all the same. A run that ends before its front end ran
// has nothing to keep and writes nothing.
TEST_F(GameTest, AnErrorEndingTheRunKeepsThePilotsAndOptionsButNoUnreadableFile)
{
    {
        NoDisplayGame game(input);
        ScriptedFrontEnd front_end;
        testing::internal::CaptureStderr();
        EXPECT_EQ(game.run(front_end), Game::status_error);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(front_end.outer_runs, 0);
        EXPECT_FALSE(fs::exists(user("Savegames/quellarios.sav")));
        EXPECT_FALSE(fs::exists(user("Common/Options.txt")));
    }
    {
        HeadlessGame game(input);
        FailingFrontEnd front_end;
        testing::internal::CaptureStderr();
        const int status = game.run(front_end);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, Game::status_error);
        EXPECT_NE(printed.find("Cannot find image trackpicture_city.*"), std::string::npos) << printed;
        std::vector<PilotRecord> saved;
        std::int32_t current = 0;
        ASSERT_EQ(load_roster(saved, current), RosterLoad::loaded) << "the pilot made this run is lost";
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]._name, "CHARLIE");
        const std::string options = test::read_file(user("Common/Options.txt"));
        EXPECT_NE(options.find("33"), std::string::npos) << options;
    }

    const std::string save = user("Savegames/quellarios.sav");
    fs::remove(save);
    test::make_unreadable(save, test::Unreadable::directory);
    test::block_set_aside(save);
    const std::string player_file = test::describe_node(save);
    {
        testing::internal::CaptureStderr();
        HeadlessGame game(input);
        FailingFrontEnd front_end;
        const int status = game.run(front_end);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, Game::status_error);
    }
    EXPECT_EQ(test::describe_node(save), player_file) << "written over a file that could not be read";
}

TEST_F(GameTest, ASingleRaceIsRecordedAndSaved)
{
    HeadlessGame game(input);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    Context& context = game.context();
    context._pilots.resize(1);
    context._pilots[0]._name = "TESTER";
    const std::int32_t races_before = context._pilots[0]._races;

    ScriptedFrontEnd front_end;
    context._window->set_gui(&front_end);   // the devices read input while the window has the focus
    // Full thrust from the left mouse button all race long.
    game.device().on_present = [&game] { game.input.mouse_mask = 1; };

    front_end.setup = single_race();
    game.play_race(front_end.setup, front_end);

    const PilotRecord& pilot = context._pilots[0];
    EXPECT_EQ(pilot._last_track, 0);
    EXPECT_EQ(pilot._last_position, 1) << "the only racer";
    EXPECT_GT(pilot._last_race_time, 0.0f) << "a finished race has a time";
    EXPECT_GT(pilot._last_best_lap, 0.0f);
    EXPECT_GT(pilot._last_top_speed, 0.0f);
    EXPECT_EQ(pilot._races, races_before + 1);
    EXPECT_EQ(context._frame_time, nullptr) << "the race let go of its frame time";

    ASSERT_EQ(front_end.menus.size(), 1u);
    EXPECT_EQ(front_end.menus[0], std::make_pair(0x299A0F3Eu, 0x28990805u)) << "the single-race results";
    EXPECT_EQ(front_end.race_updates, 0) << "no restart";
    EXPECT_EQ(front_end.starts, 1);

    // The save holds the pilot.
    context._pilots.clear();
    context.load_game();
    ASSERT_EQ(context._pilots.size(), 1u);
    EXPECT_EQ(context._pilots[0]._name, "TESTER");
}

// Restart from the pause menu: a new start on the same track, which then
// finishes and is the one recorded.
TEST_F(GameTest, ARestartRunsANewStart)
{
    HeadlessGame game(input);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    Context& context = game.context();
    context._pilots.resize(1);
    const std::int32_t races_before = context._pilots[0]._races;

    ScriptedFrontEnd front_end;
    context._window->set_gui(&front_end);
    front_end.pause_answers = {2};   // restart
    bool escaped = false;
    game.device().on_present = [&] {
        input.mouse_mask = 1;
        input.keys[27] = 0;
        if (!escaped && front_end.race && front_end.race->controller(0)._race_state == SpeederController::racing) {
            input.keys[27] = 1;   // Escape: the pause menu
            escaped = true;
        }
    };
    front_end.setup = single_race();
    game.play_race(front_end.setup, front_end);

    EXPECT_TRUE(escaped);
    EXPECT_EQ(front_end.starts, 2);
    EXPECT_EQ(front_end.race_updates, 2) << "the pause menu's answer, then the one update after a restart";
    EXPECT_EQ(context._pilots[0]._races, races_before + 1) << "only the finished start counts";
    EXPECT_GT(context._pilots[0]._last_race_time, 0.0f);
    ASSERT_FALSE(front_end.menus.empty());
    EXPECT_EQ(front_end.menus.front(), std::make_pair(FrontEnd::pause_menu_low, FrontEnd::pause_menu_high));
    EXPECT_EQ(front_end.menus.back(), std::make_pair(0x299A0F3Eu, 0x28990805u));
}

// A championship start without a try left is not run: the fixed result goes
// to the record and the league results come next.
TEST_F(GameTest, AChampionshipWithoutATryIsNotRun)
{
    HeadlessGame game(input);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    Context& context = game.context();
    context._pilots.resize(1);

    ScriptedFrontEnd front_end;
    front_end.setup = single_race();
    front_end.setup.mode = RaceSetup::championship;
    front_end.setup.laps = 3;
    game.play_race(front_end.setup, front_end);

    EXPECT_EQ(front_end.starts, 0) << "no race frame";
    EXPECT_EQ(game.device().presents, 0);
    const PilotRecord& pilot = context._pilots[0];
    EXPECT_EQ(pilot._last_position, 8);
    EXPECT_FLOAT_EQ(pilot._last_race_time, -1.0f);
    ASSERT_EQ(front_end.menus.size(), 1u);
    EXPECT_EQ(front_end.menus[0], std::make_pair(0xC9CD74EAu, 0x01295086u)) << "the league results";
    EXPECT_TRUE(fs::exists(user("Savegames/quellarios.sav")));
}

// A championship restart is a new start and uses up a further try; with no
// try left the restart is not run and the fixed result ends the
// championship.
TEST_F(GameTest, AChampionshipRestartUsesAFurtherTry)
{
    struct Case {
        std::int32_t tries;
        std::vector<std::int32_t> tries_at_go;   // left when each start's go was given
        bool finished;
    };
    for (const Case& c : {Case{2, {1, 0}, true}, Case{1, {0}, false}}) {
        SCOPED_TRACE(c.tries);
        HeadlessGame game(input);
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        Context& context = game.context();
        context._pilots.resize(1);
        PilotRecord& pilot = context._pilots[0];
        pilot.league().in_progress = 1;
        pilot.league().tries_left = c.tries;
        pilot.league().qualifying_place = 3;   // the only racer qualifies

        struct TryCounter : ScriptedFrontEnd {
            void set_race_started(bool started) override
            {
                ScriptedFrontEnd::set_race_started(started);
                if (started)
                    tries.push_back(pilot->league().tries_left);
            }
            PilotRecord* pilot = nullptr;
            std::vector<std::int32_t> tries;
        } front_end;
        front_end.pilot = &pilot;
        context._window->set_gui(&front_end);
        front_end.pause_answers = {2};   // restart
        bool escaped = false;
        game.device().on_present = [&] {
            input.mouse_mask = 1;
            input.keys[27] = 0;
            if (!escaped && front_end.race &&
                front_end.race->controller(0)._race_state == SpeederController::racing) {
                input.keys[27] = 1;   // Escape: the pause menu
                escaped = true;
            }
        };
        front_end.setup = single_race();
        front_end.setup.mode = RaceSetup::championship;
        game.play_race(front_end.setup, front_end);
        context._window->set_gui(nullptr);

        EXPECT_TRUE(escaped);
        EXPECT_EQ(front_end.tries, c.tries_at_go);
        if (c.finished) {
            EXPECT_GT(pilot._last_race_time, 0.0f);
            EXPECT_EQ(pilot._last_out_of_tries, 0) << "qualified on the restarted start";
        } else {
            EXPECT_EQ(pilot._last_position, 8);
            EXPECT_FLOAT_EQ(pilot._last_race_time, -1.0f);
            EXPECT_EQ(pilot._last_out_of_tries, 1);
            EXPECT_EQ(pilot.league().in_progress, 0) << "out of tries ends the championship";
        }
        ASSERT_FALSE(front_end.menus.empty());
        EXPECT_EQ(front_end.menus.back(), std::make_pair(0xC9CD74EAu, 0x01295086u)) << "the league results";
    }
}

// The start-up as the program runs it: SDL, the window, Mesa's OpenGL from
// the default library under a private Xvfb, OpenAL's null output, the
// bindings over SDL's devices. It runs in a child process that ends with
// _Exit: SDL_Quit, registered at exit by the start-up, must not run once the
// X server is gone. The status is 0, or the number of the first failed check.
[[noreturn]] void start_on_real_devices(const std::string& options_path)
{
    int failed = 0;
    {
        test::XvfbDisplay xvfb;
        test::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
        test::ScopedEnv null_sound("ALSOFT_DRIVERS", "null");
        if (!xvfb.ok())
            std::_Exit(10);
        ScriptedFrontEnd front_end;
        front_end.script = {FrontEnd::run_quit};
        {
            Game game;
            game._display_mode = {640, 480, false};
            const int status = game.run(front_end);
            Context& context = game.context();
            if (status != Game::status_ok)
                failed = 1;
            else if (!context._render_device || !context._window || !context._sound_device)
                failed = 2;
            else if (SoundClip::sound_device() != context._sound_device)
                failed = 3;
            else if (!context._input_system || context._input_system->binding_count() == 0)
                failed = 4;
            else if (!MusicPlayer::exists())
                failed = 5;
        }
        if (!failed && SoundClip::sound_device() != nullptr)
            failed = 6;
        if (!failed && !fs::exists(options_path))
            failed = 7;
    }
    std::_Exit(failed);
}

TEST_F(GameTest, StartsOnTheRealDevices)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_on_real_devices(user("Common/Options.txt")), testing::ExitedWithCode(0), "");
}

}  // namespace
