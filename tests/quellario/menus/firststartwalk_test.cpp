// A first start as a player meets it: `quellarios` in a 640 x 480 window on
// a private Xvfb with Mesa's software OpenGL and silent sound, over the
// sample data, a home with no save file and a "highscores.bin" seeded with
// one championship result. Real key presses and clicks (xdotool) at the
// places the interface layout table gives walk it from NEW PILOT through
// the pilot list, the shop (one engine bought), a one-lap single race
// against one opponent behind the LOADING screen, its results and the
// high-score browser to the quit; every screen is checked by the pixels of
// the window (XGetImage), texts by the widths the game's own font gives
// them. Then the save file, read back by the game's reader, must hold the
// pilot, the engine owned and fitted and the cash left after the purchase.
//
// Every wait polls the window with a bound. The pictures checked are kept as
// PNG files under <build>/firststartwalk/ for a person to look at, with the
// save file and the high-score file the walk leaves.

#include "firststartwalk.h"

#include "quellario/records/pilotrecord.h"
#include "support/xvfbenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;
using interface_layout::AnchorPlace;
using test::WindowShot;

// One private X server for the program; DISPLAY names it while it runs.
const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

TEST_F(FirstStartWalk, NewPilotBuysAnEngineRacesAndFindsTheSeededHighScore)
{
    ASSERT_FALSE(test::file_exists(save_path())) << "the walk starts without a save file";
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_away());

    // NEW PILOT: the box prefilled, its caret blinking behind the text.
    const TextPlace name_box{kNameBox.x, kNameBox.y, kLarge};
    const GUIPoint in_name_box{kNameBox.x + 0.015f, kNameBox.y + 0.02f};
    auto name_in_box = [&](const std::string& name) {
        return text(name_box, {name, name + "|"}, "the name box");
    };
    ASSERT_TRUE(screen_comes("01_new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge),
                                              text_on("NP", "NO", "CANCEL", kLarge), name_in_box(kNewPilotDefault)}));

    // The pointer over the box gives it the keyboard; moved on to where
    // nothing is, it leaves the focus there, so the keys still reach the
    // box while the pointer stands clear of the text. Each key's effect is
    // waited for before the next key.
    auto box_shows = [&](const std::string& name) {
        if (!name.empty())
            return name_in_box(name);
        const TextPlace behind_caret{name_box.x + font->width("|", kLarge) + 0.01f, name_box.top, kLarge};
        return no_text(behind_caret, font->width(kNewPilotDefault, kLarge), "the name box");
    };
    ASSERT_TRUE(point_at(in_name_box));
    ASSERT_TRUE(point_away());
    std::string name = kNewPilotDefault;
    while (!name.empty()) {
        name.pop_back();
        ASSERT_TRUE(type_and_see("BackSpace", "02_name_box", {title("NP", "NEW PILOT"), box_shows(name)}))
            << "\"" << name << "\"";
    }
    for (const char* letter : {"n", "o", "v", "a"}) {
        name += char(std::toupper(static_cast<unsigned char>(*letter)));
        ASSERT_TRUE(type_and_see(letter, "03_name_typed", {title("NP", "NEW PILOT"), box_shows(name)}))
            << "\"" << name << "\"";
    }
    ASSERT_EQ(name, kPilotName);
    ASSERT_TRUE(type("Return"));

    // SELECT PILOT: the one pilot, chosen, and a new pilot's first rows.
    ASSERT_TRUE(screen_comes(
        "04_select_pilot",
        {title("PR", "SELECT PILOT"), text_on("PR", "OK", "OK", kSelectPilotOk),
         text(list_row(kRosterList.x, kRosterList.y, kPilotListText, 0), {kPilotName}, "the roster's first row"),
         no_text(list_row(kRosterList.x, kRosterList.y, kPilotListText, 1),
                 font->width("WWWWWWWW", kPilotListText), "the roster's second row"),
         text(list_row(kPilotValues.x, kPilotValues.y, kPilotListText, 0, true), {"ROOKIE"}, "the title row"),
         text(list_row(kPilotValues.x, kPilotValues.y, kPilotListText, 1, true), {"20000$"}, "the cash row")}));

    // OK to the main menu, SHOP from there.
    ASSERT_TRUE(click("PR", "OK", kSelectPilotOk));
    ASSERT_TRUE(screen_comes("05_main", {title("GT", "MAIN"), text_on("GT", "SHOP", "SHOP", kSmall)}));
    ASSERT_TRUE(click("GT", "SHOP", kSmall));

    // The shop opens on the engines with the fitted one, which is owned:
    // no BUY, "SELECTED", the whole cash.
    const AnchorPlace* part = anchor("SP", "SPEEDERPART");
    ASSERT_TRUE(part) << "no layout row SP SPEEDERPART";
    const RollBoxPlaces engines = roll_box(*part, kShopText, kAlignRight, kAlignLeft, catalogue.engines);
    // The shop lists its components aligned left.
    const TextPlace engine_item = roll_box_item(engines, kShopText, false);
    const std::string fitted = catalogue.engines[std::size_t(catalogue.fitted_engine)];
    const std::string cash_text = std::to_string(kStartingCash) + " $";
    const AnchorPlace* buy = anchor("SP", "BUY");
    ASSERT_TRUE(buy) << "no layout row SP BUY";
    const TextPlace buy_place = above(buy->x, buy->y, kLarge);
    ASSERT_TRUE(screen_comes("06_shop",
                             {title("SP", "SHOP"), text_on("SP", "BACK", "OK", kLarge),
                              text_on("SP", "ENGINE", "ENGINE", kShopText),
                              text(engine_item, {fitted}, "the engine box"),
                              text_on("SP", "ACQUIREDLABEL", "SELECTED", kShopText),
                              text_on("SP", "CALABEL2", cash_text, kShopText),
                              no_text(buy_place, font->width("BUY", kLarge), "BUY")}));

    // Step to the affordable engine: BUY and its price show.
    const int steps = catalogue.affordable_engine - catalogue.fitted_engine;
    ASSERT_TRUE(step_roll_box(engines, kShopText, steps > 0 ? engines.down : engines.up, std::abs(steps),
                              "07_shop_stepping"));
    const std::string price_text = std::to_string(catalogue.affordable_price) + " $";
    ASSERT_TRUE(screen_comes("07_shop_affordable_engine",
                             {title("SP", "SHOP"), text(engine_item, {kAffordableEngine}, "the engine box"),
                              text_on("SP", "PRLABEL2", price_text, kShopText),
                              text_on("SP", "BUY", "BUY", kLarge)}));

    // BUY: paid, owned and fitted; its text gone. The cash's digits change
    // (the width alone may not tell 20000 from 10000).
    WindowShot before_buying;
    ASSERT_TRUE(probe.grab(before_buying));
    const AnchorPlace* cash = anchor("SP", "CALABEL2");
    ASSERT_TRUE(cash) << "no layout row SP CALABEL2";
    const PixelRect cash_rect = {pixel_x(cash->x), pixel_y(cash->y - kShopText),
                                 pixel_x(cash->x + font->width(cash_text, kShopText)), pixel_y(cash->y)};
    const Check cash_changed = [&](const WindowShot& s, std::string* why) {
        if (differing_pixels(before_buying, s, cash_rect) > 10)
            return true;
        *why = "the cash did not change";
        return false;
    };
    ASSERT_TRUE(click("SP", "BUY", kLarge));
    const std::string cash_left = std::to_string(kStartingCash - catalogue.affordable_price) + " $";
    ASSERT_TRUE(screen_comes("08_shop_bought",
                             {title("SP", "SHOP"), no_text(buy_place, font->width("BUY", kLarge), "BUY"),
                              text(engine_item, {kAffordableEngine}, "the engine box"),
                              text_on("SP", "ACQUIREDLABEL", "SELECTED", kShopText),
                              text_on("SP", "CALABEL2", cash_left, kShopText), cash_changed}));

    // OK back to the main menu, SINGLE RACE.
    ASSERT_TRUE(click("SP", "BACK", kLarge));
    ASSERT_TRUE(screen_comes("09_main_again",
                             {title("GT", "MAIN"), text_on("GT", "SINGLERACE", "SINGLE RACE", kLarge)}));
    ASSERT_TRUE(click("GT", "SINGLERACE", kLarge));

    // SINGLE RACE: the first track with its picture, 3 laps and 3
    // opponents; stepped to 1 lap and 1 opponent.
    const AnchorPlace* laps_anchor = anchor("SR", "LAPSBUTTON");
    const AnchorPlace* opponents_anchor = anchor("SR", "AIBUTTON");
    ASSERT_TRUE(laps_anchor && opponents_anchor) << "no layout rows SR LAPSBUTTON, AIBUTTON";
    const std::vector<std::string> lap_items = {"10 LAPS", "9 LAPS", "8 LAPS", "7 LAPS", "6 LAPS",
                                                "5 LAPS",  "4 LAPS", "3 LAPS", "2 LAPS", "1 LAP"};
    const std::vector<std::string> opponent_items = {"7", "6", "5", "4", "3", "2", "1"};
    const RollBoxPlaces laps = roll_box(*laps_anchor, kRollBoxText, kAlignRight, kAlignRight, lap_items);
    const RollBoxPlaces opponents =
        roll_box(*opponents_anchor, kRollBoxText, kAlignRight, kAlignRight, opponent_items);
    const TextPlace laps_item = roll_box_item(laps, kRollBoxText, true);
    const TextPlace opponents_item = roll_box_item(opponents, kRollBoxText, true);
    const AnchorPlace* track_anchor = anchor("SR", "TRKBUTTON");
    ASSERT_TRUE(track_anchor) << "no layout row SR TRKBUTTON";
    const std::vector<std::string> open_tracks(catalogue.tracks.begin(), catalogue.tracks.begin() + 2);
    const TextPlace track_item =
        roll_box_item(roll_box(*track_anchor, kRollBoxText, kAlignRight, kAlignRight, open_tracks), kRollBoxText, true);
    ASSERT_TRUE(screen_comes("10_single_race",
                             {title("SR", "SINGLE RACE"), text_on("SR", "OK", "GO", kLarge),
                              text(track_item, {kSeededTrack}, "the track"), text(laps_item, {"3 LAPS"}, "laps"),
                              text(opponents_item, {"3"}, "opponents"),
                              picture("SR", kCityPicture, "the track picture")}));
    ASSERT_TRUE(step_roll_box(laps, kRollBoxText, laps.down, 2, "11_laps"));
    ASSERT_TRUE(step_roll_box(opponents, kRollBoxText, opponents.down, 2, "11_opponents"));
    ASSERT_TRUE(screen_comes("11_one_lap_one_opponent", {title("SR", "SINGLE RACE"), text(laps_item, {"1 LAP"}, "laps"),
                                                         text(opponents_item, {"1"}, "opponents")}));

    // GO: LOADING names the track and shows its picture.
    WindowShot menu_picture;
    ASSERT_TRUE(probe.grab(menu_picture));
    ASSERT_TRUE(click("SR", "OK", kLarge));
    ASSERT_TRUE(screen_comes("12_loading", {title("LS", "LOADING"), text_on("LS", "TRKLABEL", kSeededTrack, kLarge),
                                            picture("LS", kCityPicture, "the track picture")}));

    // The race: a picture of many colours that is no longer the menu's.
    // Thrust is held on the first mouse button with the pointer still in
    // the middle of the window, so the mouse steers nothing.
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    {
        const int most = window_width * window_height;
        const Check racing = [&](const WindowShot& s, std::string* why) {
            if (differing_pixels(s, menu_picture, whole_window()) > most / 2 && distinct_colours(s) > 200)
                return true;
            *why = "no race picture: " + std::to_string(distinct_colours(s)) + " colours";
            return false;
        };
        ASSERT_TRUE(screen_comes("13_race", {racing}, kLoadSeconds, false));
    }
    ASSERT_TRUE(run_xdotool("mousedown 1"));

    // Held to the finish, which "RACE OVER" shows; then Escape ends the
    // race's closing at once, as a player does.
    {
        const Check race_over = race_over_signs();
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        int kept = 0;
        // A picture of the race now and then, for a person to look at.
        const Check racing_on = [&](const WindowShot& s, std::string* why) {
            if (test::seconds_since(start) > kRaceShotSeconds * (kept + 1))
                keep(s, "14_race_" + std::to_string(++kept));
            return race_over(s, why);
        };
        const bool finished = screen_comes("15_race_over", {racing_on}, kRaceSeconds, false);
        ASSERT_TRUE(run_xdotool("mouseup 1"));
        ASSERT_TRUE(finished);
    }
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(point_away());

    // RACE RESULTS: a placed verdict with the winner picture and the
    // statistics rows.
    const AnchorPlace* stats = anchor("ST", "STATS");
    ASSERT_TRUE(stats) << "no layout row ST STATS";
    std::vector<Check> results = {
        title("ST", "RACE RESULTS"),
        text_on("ST", "OK", "OK", kLarge),
        text_on("ST", "WINCASH", "NO $ IN SINGLE RACE", kSmall),
        picture("ST", kWinnerPicture, "the winner picture"),
    };
    {
        const AnchorPlace* verdict = anchor("ST", "WINMSG");
        ASSERT_TRUE(verdict) << "no layout row ST WINMSG";
        results.push_back(text(above(verdict->x, verdict->y, kLarge),
                               {"YOU CAME IN FIRST PLACE!!", "YOU CAME IN SECOND PLACE!"}, "the verdict"));
    }
    const std::vector<std::pair<int, const char*>> names = {
        {0, "TRACK TIME:"}, {3, "BEST LAP:"}, {6, "AVG SPEED:"}, {9, "TOP SPEED:"}, {12, "MACH:"}};
    // Each value on its name's line.
    for (const auto& [row, name] : names) {
        results.push_back(text(list_row(stats->x, stats->y, kStatisticsText, row), {name}, name));
        results.push_back(some_text(list_row(stats->x + kStatisticsValuesOffset, stats->y, kStatisticsText, row,
                                                   true),
                                    0.3f, std::string("the value of ") + name));
    }
    ASSERT_TRUE(screen_comes("16_results", results));

    // OK to SINGLE RACE, HIGHSCORE from there: the seeded row heads the
    // championship's all-tracks table, which the browser opens on.
    ASSERT_TRUE(click("ST", "OK", kLarge));
    ASSERT_TRUE(screen_comes("17_single_race_again", {title("SR", "SINGLE RACE")}));
    ASSERT_TRUE(click("SR", "HIGHSCORE", kSmall));
    ASSERT_TRUE(screen_comes(
        "18_high_scores",
        {title("HS", "HIGH SCORES"), text_on("HS", "BACK", "EXIT", kLarge),
         text(list_row(kScoreNames.x, kScoreNames.y, kHighScoreText, 0), {kSeededName}, "the first name"),
         text(list_row(kScoreTracks.x, kScoreTracks.y, kHighScoreText, 0, true), {kSeededTrack}, "its track"),
         text(list_row(kScoreValues.x, kScoreValues.y, kHighScoreText, 0, true), {kSeededSpeedText}, "its speed"),
         no_text(list_row(kScoreNames.x, kScoreNames.y, kHighScoreText, 1),
                 font->width("WWWWWWWW", kHighScoreText), "the second row")}));

    // EXIT, QUIT, YES: a normal end.
    ASSERT_TRUE(click("HS", "BACK", kLarge));
    ASSERT_TRUE(screen_comes("19_single_race_before_quit", {title("SR", "SINGLE RACE")}));
    ASSERT_TRUE(click("SR", "QUIT", kSmall));
    ASSERT_TRUE(screen_comes("20_quit", {title("QT", "QUIT?"), text_on("QT", "YES", "YES", kLarge)}));
    ASSERT_TRUE(click("QT", "YES", kLarge));
    expect_clean_end();

    // What the walk leaves, kept beside its pictures.
    fs::copy_file(save_path(), shots + "/quellarios.sav", fs::copy_options::overwrite_existing);
    fs::copy_file(user("Common/highscores.bin"), shots + "/highscores.bin", fs::copy_options::overwrite_existing);
    EXPECT_EQ(test::read_file(user("Common/highscores.bin")), seeded_high_scores)
        << "a one-lap race enters no table";

    // The save file as the game reads it: the pilot, the engine owned and
    // fitted, the cash less its price, one race run.
    Context context;
    ASSERT_EQ(context._pilots.size(), 1u);
    const PilotRecord& pilot = context._pilots.front();
    EXPECT_EQ(pilot._name, kPilotName);
    EXPECT_EQ(pilot._cash, kStartingCash - catalogue.affordable_price);
    EXPECT_EQ(pilot._races, 1);
    const SpeederComponent* engine_fitted = pilot.equipped(component_engine);
    ASSERT_TRUE(engine_fitted);
    EXPECT_EQ(engine_fitted->string_property("model"), kAffordableEngine);
    EXPECT_TRUE(pilot.owns(engine_fitted));
    const std::vector<std::string>& owned = pilot._owned_models[component_engine];
    EXPECT_NE(std::find(owned.begin(), owned.end(), fitted), owned.end()) << "the first engine is still owned";
}

}  // namespace
