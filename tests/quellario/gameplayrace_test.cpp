// Single-race requests through Game::play_race on the headless game: who
// races with which driver, what the opponents' speeders are fitted with and
// which skins they wear (the race is looked at in its first frame and ended
// there as an abort); and which races reach the high-score tables.

#include "headlessracefixture.h"
#include "quellario/context/context.h"
#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/input/gamewindow.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/records/highscores.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using test::HeadlessGame;

// A fitted component is a copy that answers no names: it is known by its
// float properties, which it copies from the catalogue's component.
std::string identity(const SpeederComponent* component)
{
    std::string text;
    if (component)
        for (const auto& [key, value] : component->properties().floats())
            text += key + "=" + std::to_string(value) + ";";
    return text;
}

// What the first race frame showed.
struct Start {
    std::vector<int> kinds;                       // per controller
    std::vector<std::vector<std::string>> models; // per speeder, per component kind
    std::vector<const Skin*> speeder_skins;
    std::vector<const Skin*> pilot_skins;
    int frames = 0;
};

class LookingFrontEnd : public test::QuietFrontEnd {
public:
    void update_race_network(Race& running) override
    {
        QuietFrontEnd::update_race_network(running);
        if (start.frames++ > 0)
            return;
        for (SpeederController* controller : running._controllers)
            start.kinds.push_back(controller->kind());
        for (Speeder* speeder : running._speeders) {
            std::vector<std::string> fitted;
            for (int kind = 0; kind < component_kind_count; ++kind)
                fitted.push_back(identity(speeder->component(ComponentKind(kind))));
            start.models.push_back(fitted);
            start.speeder_skins.push_back(speeder->speeder_skin());
            start.pilot_skins.push_back(speeder->pilot_skin());
        }
        running._pending_end = Race::abort;   // ends with this frame
        running._pending_end_frames = 1;
    }
    Start start;
};

class PlayRaceTest : public test::HeadlessRaceFixture {};

TEST_F(PlayRaceTest, OpponentsDriveDefaultSpeedersInRandomOrTheForcedPilotSkins)
{
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "skins forced" : "random skins");
        HeadlessGame game(input);
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        Context& context = game.context();
        const SpeederResourceDatabase& catalogue = *context._resource_database;
        const std::vector<Skin*>& speeder_list = catalogue.skins(speeder_skins);
        const std::vector<Skin*>& pilot_list = catalogue.skins(pilot_skins);
        ASSERT_GE(speeder_list.size(), 2u);
        ASSERT_GE(pilot_list.size(), 2u);

        // A pilot in the last skins of both lists (a new one wears the first).
        context._pilots.resize(1);
        context._current_pilot = 0;
        PilotRecord& pilot = context._pilots[0];
        pilot._name = "TESTER";
        pilot.set_speeder_skin(speeder_list.back());
        pilot.set_pilot_skin(pilot_list.back());
        context._options._force_skins = forced;

        LookingFrontEnd front_end;
        context._window->set_gui(&front_end);
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = 3;
        front_end.setup.opponents = 3;
        front_end.setup.difficulty = 1;
        game.play_race(front_end.setup, front_end);

        const Start& start = front_end.start;
        ASSERT_GE(start.frames, 1);
        EXPECT_EQ(start.kinds, (std::vector<int>{SpeederController::player, SpeederController::computer,
                                                 SpeederController::computer, SpeederController::computer}));
        ASSERT_EQ(start.models.size(), 4u);

        // The player's speeder wears the pilot's fitted components and skins.
        for (int kind = 0; kind < component_kind_count; ++kind) {
            const SpeederComponent* fitted = pilot.equipped(kind);
            ASSERT_NE(fitted, nullptr);
            EXPECT_EQ(start.models[0][std::size_t(kind)], identity(fitted)) << kind;
        }
        EXPECT_EQ(start.speeder_skins[0], speeder_list.back());
        EXPECT_EQ(start.pilot_skins[0], pilot_list.back());

        // Every opponent: the catalogue's first component of every kind and
        // either the player's skins or skins of the catalogue's lists.
        for (std::size_t i = 1; i < start.models.size(); ++i) {
            SCOPED_TRACE(i);
            for (int kind = 0; kind < component_kind_count; ++kind) {
                const std::vector<SpeederComponent*>& parts = catalogue.components(ComponentKind(kind));
                ASSERT_FALSE(parts.empty());
                ASSERT_NE(identity(parts.front()), "");
                EXPECT_EQ(start.models[i][std::size_t(kind)], identity(parts.front())) << kind;
            }
            if (forced) {
                EXPECT_EQ(start.speeder_skins[i], speeder_list.back());
                EXPECT_EQ(start.pilot_skins[i], pilot_list.back());
            } else {
                EXPECT_NE(std::find(speeder_list.begin(), speeder_list.end(), start.speeder_skins[i]),
                          speeder_list.end());
                EXPECT_NE(std::find(pilot_list.begin(), pilot_list.end(), start.pilot_skins[i]), pilot_list.end());
            }
        }

        // The abort is recorded as the fixed result.
        EXPECT_FLOAT_EQ(pilot._last_race_time, -1.0f);
        ASSERT_EQ(front_end.menus.size(), 1u);
        EXPECT_EQ(front_end.menus[0], std::make_pair(0x299A0F3Eu, 0x28990805u)) << "the single-race results";
        context._window->set_gui(nullptr);
    }
}

// Only a single race of exactly three laps (or a championship race) is
// offered to the high-score tables; the tables of an empty home take any
// finished result.
TEST_F(PlayRaceTest, OnlyThreeLapSingleRacesReachTheHighScores)
{
    for (const int laps : {1, 3}) {
        SCOPED_TRACE(laps);
        HeadlessGame game(input);
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        Context& context = game.context();
        // Made on first use from the context's track names; kept to the end.
        HighScores& tables = HighScores::instance();
        if (laps == 1)
            tables.reset();
        context._pilots.resize(1);
        context._current_pilot = 0;
        context._pilots[0]._name = "TESTER";

        test::QuietFrontEnd front_end;
        context._window->set_gui(&front_end);
        game.device().on_present = [&game] { game.input.mouse_mask = 1; };   // full thrust
        front_end.setup.mode = RaceSetup::single_race;
        front_end.setup.track = 0;
        front_end.setup.laps = laps;
        front_end.setup.opponents = 0;
        front_end.setup.difficulty = 0;
        tables._record_mask = 0;
        game.play_race(front_end.setup, front_end);
        context._window->set_gui(nullptr);

        const PilotRecord& pilot = context._pilots[0];
        ASSERT_GT(pilot._last_race_time, 0.0f) << "finished";
        ASSERT_EQ(pilot._last_crashed, 0);
        const HighScoreEntry& best_time =
            tables.entry(0, 0, 0, HighScores::race_time, HighScores::best_slot);
        if (laps == 3) {
            EXPECT_NE(tables._record_mask, 0);
            EXPECT_EQ(best_time.name, "TESTER");
            EXPECT_FLOAT_EQ(best_time.value, pilot._last_race_time);
        } else {
            EXPECT_EQ(tables._record_mask, 0);
            EXPECT_EQ(best_time.name, "NONE");
        }
    }
}

// A championship race is offered to the championship tables whatever its
// laps; no race is offered when the player's speeder blew up in it or while
// a network session exists.
TEST_F(PlayRaceTest, ChampionshipRacesReachTheirTablesUnlessDestroyedOrNetworked)
{
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t laps;
        bool destroy;   // overheat the player's engine once a lap is done
        bool hosting;   // a network host session exists
        int tables;     // mode of the tables that take the result, -1 none
    };
    const Case cases[] = {
        {"championship", RaceSetup::championship, 2, false, false, 1},
        {"championship, destroyed", RaceSetup::championship, 3, true, false, -1},
        {"single race while hosting", RaceSetup::single_race, 3, false, true, -1},
        {"championship while hosting", RaceSetup::championship, 2, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessGame game(input);
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        Context& context = game.context();
        HighScores& tables = HighScores::instance();
        tables.reset();
        tables._record_mask = 0;
        context._pilots.resize(1);
        context._current_pilot = 0;
        PilotRecord& pilot = context._pilots[0];
        pilot._name = "TESTER";
        LeagueRecord& league = pilot.league();
        league.in_progress = 1;
        league.tries_left = 3;
        league.race_index = 0;
        league.difficulty_class = 0;
        std::unique_ptr<MultiplayerServer> server;
        if (c.hosting)
            server = std::make_unique<MultiplayerServer>();

        test::QuietFrontEnd front_end;
        context._window->set_gui(&front_end);
        bool destroyed = false;
        game.device().on_present = [&] {
            game.input.mouse_mask = 1;   // full thrust
            if (c.destroy && !destroyed && front_end.race) {
                SpeederController& player = *front_end.race->_controllers.front();
                if (!player._lap_times.empty() && player._race_state == SpeederController::racing) {
                    player._heat = 1e9f;
                    destroyed = true;
                }
            }
        };
        front_end.setup.mode = c.mode;
        front_end.setup.track = 0;
        front_end.setup.laps = c.laps;
        front_end.setup.opponents = 0;
        front_end.setup.difficulty = 0;
        game.play_race(front_end.setup, front_end);
        context._window->set_gui(nullptr);
        server.reset();

        // The result itself would be taken: a finished race with a lap and a
        // race time the tables accept.
        EXPECT_EQ(destroyed, c.destroy);
        EXPECT_EQ(pilot._last_crashed != 0, c.destroy);
        ASSERT_GT(pilot._last_race_time, 15.0f);
        ASSERT_GT(pilot._last_best_lap, 2.0f);
        for (int mode = 0; mode < HighScores::mode_count; ++mode) {
            SCOPED_TRACE(mode);
            const HighScoreEntry& best_time = tables.entry(mode, 0, 0, HighScores::race_time, HighScores::best_slot);
            if (mode == c.tables) {
                EXPECT_EQ(best_time.name, "TESTER");
                EXPECT_FLOAT_EQ(best_time.value, pilot._last_race_time);
            } else {
                EXPECT_EQ(best_time.name, "NONE");
            }
        }
        EXPECT_EQ(tables._record_mask != 0, c.tables >= 0);
    }
}

// A race whose data is cut short (or missing) goes back to the screen it
// was set up on: the error, naming the file, in the log; nothing of the race
// left behind (the loading indicator ended, a championship start given
// back); and the next race, on whole data, runs to its results.
TEST_F(PlayRaceTest, RaceWhoseDataFailsToLoadReturnsToItsSetUpScreen)
{
    using Menu = std::pair<std::uint32_t, std::uint32_t>;
    const Menu single_race{0x3C394912u, 0x6C9C50FEu}, single_race_results{0x299A0F3Eu, 0x28990805u};
    const Menu next_race{0x5BD17313u, 0x3A545600u}, league_results{0xC9CD74EAu, 0x01295086u};
    const Menu main_menu{0x7ADD7BDFu, 0x054E071Fu};
    struct Case {
        const char* name;
        const char* folder;       // the sample folder copied and damaged
        const char* file;         // below it; "*" cuts every stream of the folder
        bool removed;             // the file removed rather than cut in half
        std::int32_t mode;
        Menu back;                // the menu gone to
        Menu after_race;          // where a race on whole data ends
        const char* logged;       // the file as the log names it
    };
    const Case cases[] = {
        {"track", "tracks", "sky_town/*", false, RaceSetup::single_race, single_race, single_race_results,
         "/tracks/sky_town/sky_town-"},
        {"head-up display", "hud", "hud.vexlor", false, RaceSetup::championship, next_race, league_results,
         "/hud/hud.vexlor'"},
        {"closure", "fx", "closure/closure.vexlor", false, RaceSetup::championship, next_race, league_results,
         "/fx/closure/closure.vexlor'"},
        {"tutorial's recording", "tracks", "sky_town/ghost.bin", true, RaceSetup::tutorial, main_menu, main_menu,
         "ghost.bin"},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::provide_sample_data(dirs.data(), {c.folder}, true);
        const std::string file = dirs.data() + "/" + c.folder + "/" + c.file;
        std::vector<std::string> cut;
        if (file.back() == '*') {
            for (const fs::directory_entry& entry : fs::directory_iterator(file.substr(0, file.size() - 2)))
                if (entry.path().extension() == ".vexlor")
                    cut.push_back(entry.path().string());
        } else {
            cut.push_back(file);
        }
        ASSERT_FALSE(cut.empty());
        for (const std::string& path : cut) {
            const std::string whole = test::read_file(path);
            ASSERT_FALSE(whole.empty()) << path;
            if (c.removed)
                ASSERT_TRUE(fs::remove(path));
            else
                test::write_file(path, whole.substr(0, whole.size() / 2));
        }

        HeadlessGame game(input);
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        Context& context = game.context();
        context._pilots.resize(1);
        context._current_pilot = 0;
        PilotRecord& pilot = context._pilots[0];
        pilot._name = "TESTER";
        LeagueRecord& league = pilot.league();
        league.in_progress = 1;
        league.tries_left = 3;
        const LeagueRecord league_before = league;
        const float race_time_before = pilot._last_race_time;

        LookingFrontEnd front_end;
        context._window->set_gui(&front_end);
        front_end.setup.mode = c.mode;
        front_end.setup.track = 0;
        front_end.setup.laps = 1;
        front_end.setup.opponents = 1;
        front_end.setup.difficulty = 0;
        front_end.loading.begin();
        ASSERT_NO_THROW(game.start_race(front_end.setup, front_end));
        EXPECT_EQ(front_end.start.frames, 0) << "the race ran";
        EXPECT_EQ(front_end.menus, std::vector<Menu>{c.back});
        EXPECT_FALSE(front_end.loading.active()) << "the loading indicator still runs";
        EXPECT_EQ(pilot.league().tries_left, league_before.tries_left) << "a start that never ran used a try";
        EXPECT_TRUE(pilot.league() == league_before);
        EXPECT_EQ(pilot._last_race_time, race_time_before) << "a result was recorded";
        const std::string log = log_text();
        EXPECT_NE(log.find("The race could not start"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << "the log does not name the file\n" << log;

        // Whole data again: the next race runs (its first frame ends it).
        test::provide_sample_data(dirs.data(), {c.folder}, false);
        front_end.menus.clear();
        ASSERT_NO_THROW(game.start_race(front_end.setup, front_end));
        EXPECT_EQ(front_end.start.frames, 1);
        EXPECT_EQ(front_end.menus, std::vector<Menu>{c.after_race});
        context._window->set_gui(nullptr);
    }
}

}  // namespace
