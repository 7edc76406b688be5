// The game played through as a player meets it, by the real `quellarios`
// on a private 1024 x 768 Xvfb with Mesa's software OpenGL and silent
// sound, over the build's sample data and a home that starts empty, driven
// by real key presses and clicks (xdotool): the first start hands over to
// quellarios-config, the display size is stored windowed, a new pilot is
// named, the tutorial plays to its end, an engine is bought, a single race
// and the first ROOKIE championship race are run to their results, the
// high-score browser shows the single race, a setting and a key binding
// are changed, and the game quits. Every screen is checked by its pixels;
// the files the game leaves are read back with the game's own readers; a
// second start shows the pilot and the changed setting and quits.
//
// Every wait polls the window (or the process) with a bound. The pictures
// are kept under <build>/playthrough/ in the order taken, with the game's
// log and output; a failure names its step through the trace.

#include "playthrough.h"

#include "quellario/config/options.h"
#include "support/xvfbenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace playthrough;
using interface_layout::AnchorPlace;
using test::WindowShot;
using walk::kLarge;
using walk::kPilotListText;
using walk::kRollBoxText;
using walk::kShopText;
using walk::kSmall;
using walk::kTitle;

// One private X server for the program; DISPLAY names it while it runs.
const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

constexpr const char* kPilot = walk::kPilotName;
// The key the control mapper binds to thrust; the championship race is
// driven with it (the mapper comes before that race for this reason).
constexpr const char* kThrustKey = "t";
constexpr const char* kThrustKeyName = "T";  // as the mapper names it
// The game-options box that is changed: the speed unit, km/h at first.
constexpr float kOptionText = 0.055f;
// The control mapper's lists: their text size, and the row of THRUST in
// the list of values (four setting rows, then roll and strafe both ways).
constexpr float kMapperText = 0.065f;
constexpr int kThrustRow = 8;
constexpr int kMapperRows = 12;
// The high-score browser's boxes and lists.
constexpr float kBrowserBox = 0.065f;
const std::vector<std::string> kBrowserModes = {"SINGLERACE", "CHAMPIONSHIP"};
const std::vector<std::string> kBrowserTables = {"ALL TIME TOP SPEED", "TOP SPEED", "TRACK RECORD", "LAP RECORD"};
constexpr int kTrackRecordTable = 2;

TEST_F(Playthrough, FirstStartTutorialShopRacesSettingsAndQuitThenBackAgain)
{
    const std::string& first_track = catalogue.tracks.front();

    {
        SCOPED_TRACE("step 1: the first start hands over to quellarios-config");
        ASSERT_FALSE(test::file_exists(user("display_settings.txt")));
        ASSERT_TRUE(launch.start(game));
        ASSERT_EQ(game.wait(kStartSeconds * test::wait_scale), 0) << game_output();
        EXPECT_NE(game_printed().find("Stored in"), std::string::npos)
            << "quellarios-config did not run in the game's place\n" << game_output();
        EXPECT_NE(test::read_file(user("display_settings.txt")).find("Width="), std::string::npos);

        const test::ProcessResult config =
            test::run_process({QUELLARIOS_CONFIG, "--width", std::to_string(kScreenWidth), "--height",
                               std::to_string(kScreenHeight), "--windowed"});
        ASSERT_TRUE(config.exited && config.status == 0) << config.out << config.err;
        const std::string settings = test::read_file(user("display_settings.txt"));
        for (const char* line : {"Width=1024", "Height=768", "Fullscreen=0"})
            EXPECT_NE(settings.find(line), std::string::npos) << line << " not in\n" << settings;
        ASSERT_FALSE(HasFailure());
    }

    const TextPlace name_box{walk::kNameBox.x, walk::kNameBox.y, kLarge};
    {
        SCOPED_TRACE("step 2: the window opens on NEW PILOT and a name is typed");
        ASSERT_TRUE(
            test::start_game_window(game, probe, launch, {walk::kCaption, kScreenWidth, kScreenHeight, kStartSeconds}));
        ASSERT_TRUE(rest());

        auto name_in_box = [&](const std::string& name) {
            return text(name_box, {name, name + "|"}, "the name box");
        };
        auto box_shows = [&](const std::string& name) {
            if (!name.empty())
                return name_in_box(name);
            const TextPlace behind_caret{name_box.x + font->width("|", kLarge) + 0.01f, name_box.top, kLarge};
            return no_text(behind_caret, font->width(walk::kNewPilotDefault, kLarge), "the name box");
        };
        ASSERT_TRUE(see("new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge),
                                      name_in_box(walk::kNewPilotDefault)}));
        // The pointer over the box gives it the keyboard, which it keeps
        // once the pointer rests again.
        ASSERT_TRUE(move_to({walk::kNameBox.x + 0.015f, walk::kNameBox.y + 0.02f}));
        ASSERT_TRUE(rest());
        std::string name = walk::kNewPilotDefault;
        while (!name.empty()) {
            name.pop_back();
            ASSERT_TRUE(type_seen("BackSpace", "name_box", {title("NP", "NEW PILOT"), box_shows(name)})) << name;
        }
        for (const char* letter : {"n", "o", "v", "a"}) {
            name += char(std::toupper(static_cast<unsigned char>(*letter)));
            ASSERT_TRUE(type_seen(letter, "name_typed", {title("NP", "NEW PILOT"), box_shows(name)})) << name;
        }
        ASSERT_EQ(name, kPilot);
        ASSERT_TRUE(see("name_typed", {title("NP", "NEW PILOT"), box_shows(name)}));
        ASSERT_TRUE(type("Return"));

        ASSERT_TRUE(see("select_pilot",
                        {not_previous(), title("PR", "SELECT PILOT"),
                         text(walk::list_row(walk::kRosterList.x, walk::kRosterList.y, kPilotListText, 0), {kPilot},
                              "the roster's first row"),
                         text(walk::list_row(walk::kPilotValues.x, walk::kPilotValues.y, kPilotListText, 1, true),
                              {"20000$"}, "the cash row")}));
        ASSERT_TRUE(leave_by("PR", "OK", walk::kSelectPilotOk));
        ASSERT_TRUE(see("main", {not_previous(), title("GT", "MAIN"), text_on("GT", "TUTORIAL", "TUTORIAL", kLarge)}));
        // The first start finds no save file yet.
        EXPECT_TRUE(log_is_clean("step 2", {kNoSaveYet}));
    }

    {
        SCOPED_TRACE("step 3: the tutorial plays to its end and returns to the main menu");
        const WindowShot menu = previous;
        ASSERT_TRUE(leave_by("GT", "TUTORIAL", kLarge));
        ASSERT_TRUE(see("tutorial", {race_picture(menu)}, walk::kLoadSeconds, false));
        // The script moves the camera and plays its voices for 75 s of
        // game time, then ends the run; pictures of it are kept on the way.
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        int pictures = 0;
        const Check main_title = title("GT", "MAIN");
        std::vector<WindowShot> tutorial_pictures;
        const Check back_in_menu = [&](const WindowShot& s, std::string* why) {
            if (test::seconds_since(start) > kShotEverySeconds * (pictures + 1)) {
                ++pictures;
                tutorial_pictures.push_back(s);
                WindowShot full;
                if (probe.grab(full))
                    keep_numbered(full, "tutorial_running");
            }
            return main_title(s, why);
        };
        ASSERT_TRUE(see("tutorial_over", {back_in_menu}, kTutorialSeconds, false));
        EXPECT_GE(test::seconds_since(start), 60.0 / test::wait_scale) << "the tutorial ended early";
        // Its views changed while it ran.
        ASSERT_GE(tutorial_pictures.size(), 2u);
        EXPECT_GT(walk::differing_pixels(tutorial_pictures.front(), tutorial_pictures.back(), walk::whole_window()),
                  walk::window_width * walk::window_height / 4)
            << "the tutorial showed one picture throughout";
        ASSERT_TRUE(rest());
        ASSERT_TRUE(see("main_after_tutorial", {title("GT", "MAIN"), text_on("GT", "SHOP", "SHOP", kSmall)}));
        EXPECT_TRUE(log_is_clean("step 3"));
    }

    {
        SCOPED_TRACE("step 4: the shop sells an affordable engine");
        ASSERT_TRUE(leave_by("GT", "SHOP", kSmall));
        const AnchorPlace* part = anchor("SP", "SPEEDERPART");
        ASSERT_TRUE(part);
        const walk::RollBoxPlaces engines = roll_box(*part, kShopText, kAlignRight, kAlignLeft, catalogue.engines);
        const TextPlace engine_item = roll_box_item(engines, kShopText, false);
        const std::string cash_text = std::to_string(walk::kStartingCash) + " $";
        ASSERT_TRUE(see("shop", {title("SP", "SHOP"),
                                 text(engine_item, {catalogue.engines[std::size_t(catalogue.fitted_engine)]},
                                      "the engine box"),
                                 text_on("SP", "CALABEL2", cash_text, kShopText)}));
        const int steps = catalogue.affordable_engine - catalogue.fitted_engine;
        ASSERT_TRUE(step_box(engines, kShopText, steps > 0 ? engines.down : engines.up, std::abs(steps),
                             "shop_stepping"));
        const std::string price_text = std::to_string(catalogue.affordable_price) + " $";
        ASSERT_TRUE(see("shop_affordable_engine",
                        {title("SP", "SHOP"), text(engine_item, {walk::kAffordableEngine}, "the engine box"),
                         text_on("SP", "PRLABEL2", price_text, kShopText), text_on("SP", "BUY", "BUY", kLarge)}));

        const AnchorPlace* cash = anchor("SP", "CALABEL2");
        ASSERT_TRUE(cash);
        const PixelRect cash_rect = {walk::pixel_x(cash->x), walk::pixel_y(cash->y - kShopText),
                                     walk::pixel_x(cash->x + font->width(cash_text, kShopText)),
                                     walk::pixel_y(cash->y)};
        const WindowShot before_buying = previous;
        const Check cash_changed = [&](const WindowShot& s, std::string* why) {
            if (walk::differing_pixels(before_buying, s, cash_rect) > 10)
                return true;
            *why = "the cash did not change";
            return false;
        };
        ASSERT_TRUE(hit("SP", "BUY", kLarge));
        const std::string cash_left = std::to_string(walk::kStartingCash - catalogue.affordable_price) + " $";
        ASSERT_TRUE(see("shop_bought", {title("SP", "SHOP"), text_on("SP", "ACQUIREDLABEL", "SELECTED", kShopText),
                                        text_on("SP", "CALABEL2", cash_left, kShopText), cash_changed}));

        // OK saves the roster.
        ASSERT_TRUE(leave_by("SP", "BACK", kLarge));
        ASSERT_TRUE(see("main_after_shop", {not_previous(), title("GT", "MAIN")}));
        std::vector<PilotRecord> pilots;
        ASSERT_TRUE(read_roster(pilots));
        EXPECT_EQ(pilots.front()._name, kPilot);
        EXPECT_EQ(pilots.front()._cash, walk::kStartingCash - catalogue.affordable_price);
        ASSERT_TRUE(pilots.front().equipped(component_engine));
        EXPECT_EQ(pilots.front().equipped(component_engine)->string_property("model"), walk::kAffordableEngine);
        EXPECT_TRUE(log_is_clean("step 4"));
    }

    std::string race_time;
    {
        SCOPED_TRACE("step 5: a single race against one computer opponent, to its results");
        ASSERT_TRUE(leave_by("GT", "SINGLERACE", kLarge));
        const AnchorPlace* opponents_anchor = anchor("SR", "AIBUTTON");
        const AnchorPlace* laps_anchor = anchor("SR", "LAPSBUTTON");
        ASSERT_TRUE(opponents_anchor && laps_anchor);
        const walk::RollBoxPlaces opponents = roll_box(*opponents_anchor, kRollBoxText, kAlignRight, kAlignRight,
                                                       {"7", "6", "5", "4", "3", "2", "1"});
        const walk::RollBoxPlaces laps =
            roll_box(*laps_anchor, kRollBoxText, kAlignRight, kAlignRight,
                     {"10 LAPS", "9 LAPS", "8 LAPS", "7 LAPS", "6 LAPS", "5 LAPS", "4 LAPS", "3 LAPS", "2 LAPS",
                      "1 LAP"});
        const TextPlace opponents_item = roll_box_item(opponents, kRollBoxText, true);
        // Three laps, the default: the high-score tables take single races
        // of three laps only, and the browser must show this one.
        ASSERT_TRUE(see("single_race", {title("SR", "SINGLE RACE"),
                                        text(roll_box_item(laps, kRollBoxText, true), {"3 LAPS"}, "laps"),
                                        text(opponents_item, {"3"}, "opponents")}));
        ASSERT_TRUE(step_box(opponents, kRollBoxText, opponents.down, 2, "opponents"));
        ASSERT_TRUE(see("single_race_one_opponent", {title("SR", "SINGLE RACE"), text(opponents_item, {"1"}, "opponents")}));

        const WindowShot menu = previous;
        ASSERT_TRUE(leave_by("SR", "OK", kLarge));
        ASSERT_TRUE(see("single_race_loading", {title("LS", "LOADING"), text_on("LS", "TRKLABEL", first_track, kLarge)}));
        // Thrust is the first mouse button, held with the pointer in the
        // middle of the window so that the mouse steers nothing.
        ASSERT_TRUE(move_to({0.0f, 0.0f}));
        ASSERT_TRUE(see("single_race_racing", {race_picture(menu)}, walk::kLoadSeconds, false));
        ASSERT_TRUE(drive_to_finish("mouse", "single_race"));
        ASSERT_TRUE(rest());

        const AnchorPlace* stats = anchor("ST", "STATS");
        const AnchorPlace* verdict = anchor("ST", "WINMSG");
        ASSERT_TRUE(stats && verdict);
        ASSERT_TRUE(see("single_race_results",
                        {title("ST", "RACE RESULTS"), text_on("ST", "WINCASH", "NO $ IN SINGLE RACE", kSmall),
                         text(walk::above(verdict->x, verdict->y, kLarge),
                              {"YOU CAME IN FIRST PLACE!!", "YOU CAME IN SECOND PLACE!"}, "the verdict"),
                         text(walk::list_row(stats->x, stats->y, walk::kStatisticsText, 0), {"TRACK TIME:"},
                              "TRACK TIME:"),
                         some_text(walk::list_row(stats->x + walk::kStatisticsValuesOffset, stats->y,
                                                  walk::kStatisticsText, 1, true),
                                   0.3f, "the track time")}));

        // The result in the tables, as the game's reader has them.
        HighScores tables(catalogue.tracks, "Common\\");
        std::vector<std::string> names, values;
        tables.highscore(0, 0, first_track, HighScores::race_time, names, values);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), kPilot) << "the single race is not the track's record";
        race_time = values.front();
        // The tables are read for the first time now, and there is no
        // file of them yet.
        EXPECT_TRUE(log_is_clean("step 5", {kNoHighScoresYet, kHighScoresNotLoaded}));
    }

    {
        SCOPED_TRACE("step 7a: the high-score browser shows the single race's time");
        ASSERT_TRUE(leave_by("ST", "OK", kLarge));
        ASSERT_TRUE(see("single_race_again", {title("SR", "SINGLE RACE")}));
        ASSERT_TRUE(leave_by("SR", "HIGHSCORE", kSmall));
        const AnchorPlace* mode_anchor = anchor("HS", "SETBUTTON");
        const AnchorPlace* table_anchor = anchor("HS", "SCOREBUTTON");
        ASSERT_TRUE(mode_anchor && table_anchor);
        const walk::RollBoxPlaces modes = roll_box(*mode_anchor, kBrowserBox, kAlignLeft, kAlignLeft, kBrowserModes);
        const walk::RollBoxPlaces tables = roll_box(*table_anchor, kBrowserBox, kAlignLeft, kAlignLeft, kBrowserTables);
        ASSERT_TRUE(see("high_scores", {title("HS", "HIGH SCORES"),
                                        text(roll_box_item(modes, kBrowserBox, false), {"CHAMPIONSHIP"}, "the mode")}));
        // The mode box wraps: one step either way is the single race.
        ASSERT_TRUE(step_box(modes, kBrowserBox, modes.down, 1, "high_scores_mode"));
        // The table box runs reversed: up goes down its list.
        ASSERT_TRUE(step_box(tables, kBrowserBox, tables.up, kTrackRecordTable, "high_scores_table"));
        ASSERT_TRUE(see(
            "high_scores_single_race",
            {title("HS", "HIGH SCORES"), text(roll_box_item(modes, kBrowserBox, false), {"SINGLERACE"}, "the mode"),
             text(roll_box_item(tables, kBrowserBox, false), {"TRACK RECORD"}, "the table"),
             text(walk::list_row(walk::kScoreNames.x, walk::kScoreNames.y, walk::kHighScoreText, 0), {kPilot},
                  "the first name"),
             text(walk::list_row(walk::kScoreValues.x, walk::kScoreValues.y, walk::kHighScoreText, 0, true),
                  {race_time}, "its time")}));
        ASSERT_TRUE(leave_by("HS", "BACK", kLarge));
        ASSERT_TRUE(see("single_race_before_main", {title("SR", "SINGLE RACE")}));
        ASSERT_TRUE(leave_by("SR", "BACK", kLarge));
        ASSERT_TRUE(see("main_before_options", {title("GT", "MAIN")}));
    }

    const AnchorPlace* unit_anchor = anchor("GO", "SUNITBUTTON");
    ASSERT_TRUE(unit_anchor);
    const walk::RollBoxPlaces units = roll_box(*unit_anchor, kOptionText, kAlignRight, kAlignRight, {"MPH", "KPH"});
    const TextPlace unit_item = roll_box_item(units, kOptionText, true);
    {
        SCOPED_TRACE("step 7b: the options menu changes the speed unit");
        ASSERT_TRUE(leave_by("GT", "OPTIONS", kSmall));
        ASSERT_TRUE(see("options", {title("OP", "OPTIONS"), text_on("OP", "GAMEOP", "GAME OPTIONS", kLarge)}));
        ASSERT_TRUE(leave_by("OP", "GAMEOP", kLarge));
        ASSERT_TRUE(see("game_options", {title("GO", "GAME OPTIONS"), text(unit_item, {"KPH"}, "the speed unit")}));
        ASSERT_TRUE(step_box(units, kOptionText, units.up, 1, "speed_unit"));
        ASSERT_TRUE(see("game_options_mph", {title("GO", "GAME OPTIONS"), text(unit_item, {"MPH"}, "the speed unit")}));
        ASSERT_TRUE(leave_by("GO", "OK", kLarge));
        ASSERT_TRUE(see("options_again", {title("OP", "OPTIONS")}));
    }

    {
        SCOPED_TRACE("step 7c: the control mapper binds thrust to a key");
        ASSERT_TRUE(leave_by("OP", "CONTROLS", kLarge));
        const AnchorPlace* keys = anchor("CO", "KEYSLIST");
        ASSERT_TRUE(keys);
        // The list stands above its anchor, one row of its text size a row.
        const float row_top = keys->y - float(kMapperRows - kThrustRow) * kMapperText;
        const PixelRect row = {walk::pixel_x(keys->x), walk::pixel_y(row_top), walk::pixel_x(keys->x + 0.6f),
                               walk::pixel_y(row_top + kMapperText)};
        ASSERT_TRUE(see("controls", {title("CO", "CONTROLS"),
                                     some_text({keys->x, row_top, kMapperText}, 0.6f, "the thrust binding")}));
        const WindowShot before = previous;
        ASSERT_TRUE(tap({keys->x + 0.05f, row_top + 0.5f * kMapperText}));
        // The capture arms once every button is up; the key is then held
        // as a person presses it.
        ASSERT_TRUE(press(kThrustKey));
        const Check row_changed = [&](const WindowShot& s, std::string* why) {
            if (walk::differing_pixels(before, s, row) > 10)
                return true;
            *why = "the thrust row did not change";
            return false;
        };
        // The front end skips pointer moves while it captures.
        ASSERT_TRUE(see_after_capture("controls_rebound",
                                      {title("CO", "CONTROLS"), row_changed,
                                       text({keys->x, row_top, kMapperText}, {kThrustKeyName}, "thrust")}));
        ASSERT_TRUE(leave_by("CO", "OK", kLarge));
        ASSERT_TRUE(see("options_after_controls", {title("OP", "OPTIONS")}));
        ASSERT_TRUE(leave_by("OP", "OK", kLarge));
        ASSERT_TRUE(see("main_after_options", {title("GT", "MAIN")}));
        EXPECT_TRUE(log_is_clean("step 7"));
    }

    std::int32_t final_cash = 0;
    {
        SCOPED_TRACE("step 6: the first ROOKIE championship race, driven with the rebound key");
        // With no championship running the championship menu passes
        // straight on to the choice of class.
        ASSERT_TRUE(leave_by("GT", "CHAMPIONSHIP", kLarge));
        ASSERT_TRUE(see("new_championship", {title("DC", "NEW CHAMPIONSHIP"), text_on("DC", "ROOKIE", "ROOKIE", kLarge),
                                             text_on("DC", "QUELLARIO", "QUELLARIO", kLarge)}));
        ASSERT_TRUE(leave_by("DC", "ROOKIE", kLarge));
        ASSERT_TRUE(see("next_track", {title("NR", "NEXT TRACK"), text_on("NR", "TRKLABEL", first_track, kLarge),
                                       text_on("NR", "OK", "GO!", kLarge)}));
        std::vector<PilotRecord> pilots;
        ASSERT_TRUE(read_roster(pilots));
        EXPECT_EQ(pilots.front().league().in_progress, 1) << "the new championship is not saved";

        const WindowShot menu = previous;
        ASSERT_TRUE(leave_by("NR", "OK", kLarge));
        ASSERT_TRUE(move_to({0.0f, 0.0f}));
        ASSERT_TRUE(see("championship_racing", {race_picture(menu)}, walk::kLoadSeconds, false));
        ASSERT_TRUE(drive_to_finish(kThrustKey, "championship"));
        ASSERT_TRUE(rest());
        // The race's end saved the roster with the prize paid before the
        // results came.
        ASSERT_TRUE(see("championship_results", {title("ST", "RACE RESULTS")}));
        ASSERT_TRUE(read_roster(pilots));
        const std::int32_t cash_before_race = walk::kStartingCash - catalogue.affordable_price;
        const std::int32_t cash_after_race = pilots.front()._cash;
        EXPECT_GT(cash_after_race, cash_before_race) << "the first place won no prize";
        const std::string reward = "CASH REWARD: " + std::to_string(cash_after_race - cash_before_race) + "$";
        ASSERT_TRUE(see("championship_reward", {title("ST", "RACE RESULTS"), text_on("ST", "WINCASH", reward, kSmall)}));
        ASSERT_TRUE(leave_by("ST", "OK", kLarge));
        ASSERT_TRUE(see("next_track_after_race", {not_previous(), title("NR", "NEXT TRACK"),
                                                  text_on("NR", "SAVEBUTTON", "SAVE", kLarge)}));

        // The championship's progress reaches the file when the player buys
        // a save.
        ASSERT_TRUE(hit("NR", "SAVEBUTTON", kLarge));
        ASSERT_TRUE(see("next_track_saved", {title("NR", "NEXT TRACK"), text_on("NR", "SAVEBUTTON", "SAVED", kLarge)}));
        ASSERT_TRUE(read_roster(pilots));
        const std::int32_t price = cash_after_race - pilots.front()._cash;
        EXPECT_GT(price, 0) << "the save cost nothing";
        ASSERT_TRUE(see("next_track_price",
                        {title("NR", "NEXT TRACK"), text_on("NR", "PRLABEL2", std::to_string(price) + "$", kShopText),
                         text_on("NR", "CALABEL2", std::to_string(pilots.front()._cash) + "$", kShopText)}));
        final_cash = pilots.front()._cash;
        const LeagueRecord& league = pilots.front()._saved_league;
        EXPECT_EQ(league.in_progress, 1);
        EXPECT_EQ(league.saved, 1);
        EXPECT_EQ(league.race_index, 1) << "the first race did not count";
        EXPECT_EQ(league.difficulty_class, 0);
        EXPECT_TRUE(log_is_clean("step 6"));
    }

    {
        SCOPED_TRACE("step 8: the quit menu ends the game with status 0");
        ASSERT_TRUE(leave_by("NR", "QUIT", kSmall));
        ASSERT_TRUE(see("quit", {title("QT", "QUIT?"), text_on("QT", "YES", "YES", kLarge)}));
        ASSERT_TRUE(leave_by("QT", "YES", kLarge));
        EXPECT_EQ(game.wait(kStartSeconds * test::wait_scale), 0) << "signal " << game.signal() << "\n" << game_output();
        EXPECT_TRUE(log_is_clean("step 8"));
    }

    {
        SCOPED_TRACE("the files the game left, read with its own readers");
        std::vector<PilotRecord> pilots;
        ASSERT_TRUE(read_roster(pilots));
        ASSERT_EQ(pilots.size(), 1u);
        const PilotRecord& pilot = pilots.front();
        EXPECT_EQ(pilot._name, kPilot);
        EXPECT_EQ(pilot._cash, final_cash);
        // The tutorial's run counts among the races, as every run does.
        EXPECT_EQ(pilot._races, 3);
        EXPECT_EQ(pilot._saved_league.race_index, 1);
        ASSERT_TRUE(pilot.equipped(component_engine));
        EXPECT_EQ(pilot.equipped(component_engine)->string_property("model"), walk::kAffordableEngine);

        HighScores tables(catalogue.tracks, "Common\\");
        std::vector<std::string> names, values;
        tables.highscore(0, 0, first_track, HighScores::race_time, names, values);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), kPilot);
        EXPECT_EQ(values.front(), race_time);
        tables.highscore(1, 0, first_track, HighScores::race_time, names, values);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), kPilot) << "the championship race is not in its table";

        Options options;
        options.load_options("Common\\");
        EXPECT_TRUE(options._use_mph);
        const std::string bindings = test::read_file(user("Common/Bindings.txt"));
        EXPECT_FALSE(bindings.empty());

        for (const std::string file : {"Savegames/quellarios.sav", "Common/highscores.bin", "Common/Options.txt",
                                        "Common/Bindings.txt"}) {
            std::filesystem::copy_file(user(file), shots + "/" + std::filesystem::path(file).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    {
        SCOPED_TRACE("the second start: the pilot and the setting are still there");
        log_seen = 0;
        ASSERT_TRUE(launch.start(game));
        ASSERT_TRUE(probe.find(walk::kCaption, kStartSeconds * test::wait_scale)) << "no window\n" << game_output();
        probe.focus();
        ASSERT_TRUE(rest());
        ASSERT_TRUE(see("again_main", {title("GT", "MAIN")}));
        ASSERT_TRUE(leave_by("GT", "MULTIPLAYER", kLarge));  // the row that reads SELECT PILOT
        ASSERT_TRUE(see("again_select_pilot",
                        {title("PR", "SELECT PILOT"),
                         text(walk::list_row(walk::kRosterList.x, walk::kRosterList.y, kPilotListText, 0), {kPilot},
                              "the roster's first row")}));
        ASSERT_TRUE(leave_by("PR", "OPTIONS", kSmall));
        ASSERT_TRUE(see("again_options", {title("OP", "OPTIONS")}));
        ASSERT_TRUE(leave_by("OP", "GAMEOP", kLarge));
        ASSERT_TRUE(see("again_game_options", {title("GO", "GAME OPTIONS"), text(unit_item, {"MPH"}, "the speed unit")}));
        ASSERT_TRUE(leave_by("GO", "OK", kLarge));
        ASSERT_TRUE(see("again_options_back", {title("OP", "OPTIONS")}));
        ASSERT_TRUE(leave_by("OP", "OK", kLarge));
        ASSERT_TRUE(see("again_back", {not_previous(), text_on("PR", "QUIT", "QUIT", kSmall)}));
        ASSERT_TRUE(leave_by("PR", "QUIT", kSmall));
        ASSERT_TRUE(see("again_quit", {title("QT", "QUIT?")}));
        ASSERT_TRUE(leave_by("QT", "YES", kLarge));
        EXPECT_EQ(game.wait(kStartSeconds * test::wait_scale), 0) << "signal " << game.signal() << "\n" << game_output();
        EXPECT_TRUE(log_is_clean("the second start"));
    }
}

}  // namespace
