// The real game over sample data whose first track has every stream cut in
// half, with a pilot saved (the first track is the one a new pilot may
// race). Chosen in SINGLE RACE, the track can't load: the game must not
// end, but come back to SINGLE RACE with the damaged file named in its log
// and on its standard error stream. With the track's files whole again,
// GO must then start the race as usual: nothing of the failed start is
// left in the way.
//
// One start under the program's own Xvfb; the pictures go to
// <build>/damagedtrack/.

#include "menus/firststartwalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;

// The first track's folder in the sample data, and what the log says.
constexpr const char* kDamagedFolder = "tracks/sky_town";
constexpr const char* kCouldNotStart = "The race could not start";

class DamagedTrack : public FirstStartWalk {
protected:
    DamagedTrack() { shots_folder = "damagedtrack"; }
};

TEST_F(DamagedTrack, ChosenInSingleRaceItReturnsThereNamedAndRacesOnceWhole)
{
    {
        Context context;
        context._pilots.emplace_back();
        context._pilots.back()._name = kPilotName;
        ASSERT_TRUE(context.save_game());
    }
    // A copy of the tracks: the build's own sample data stays whole.
    test::provide_sample_data(dirs.data(), {"tracks"}, true);
    ASSERT_EQ(catalogue.tracks.front(), kSeededTrack);
    std::vector<std::pair<std::string, std::string>> cut;  // path, whole content
    for (const fs::directory_entry& entry : fs::directory_iterator(data(kDamagedFolder)))
        if (entry.path().extension() == ".vexlor") {
            const std::string whole = test::read_file(entry.path().string());
            test::write_file(entry.path().string(), whole.substr(0, whole.size() / 2));
            cut.emplace_back(entry.path().string(), whole);
        }
    ASSERT_FALSE(cut.empty());

    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("01_main", {title("GT", "MAIN"), text_on("GT", "SINGLERACE", "SINGLE RACE", kLarge)}));
    ASSERT_TRUE(click("GT", "SINGLERACE", kLarge));

    const AnchorPlace* track_anchor = anchor("SR", "TRKBUTTON");
    ASSERT_TRUE(track_anchor) << "no layout row SR TRKBUTTON";
    // The box is as wide as the walk measures it: its first two tracks.
    const std::vector<std::string> first_tracks(catalogue.tracks.begin(), catalogue.tracks.begin() + 2);
    const TextPlace track_item = roll_box_item(
        roll_box(*track_anchor, kRollBoxText, kAlignRight, kAlignRight, first_tracks), kRollBoxText, true);
    const std::vector<Check> single_race = {title("SR", "SINGLE RACE"), text_on("SR", "OK", "GO", kLarge),
                                            text(track_item, {kSeededTrack}, "the track")};
    ASSERT_TRUE(screen_comes("02_single_race", single_race));

    // GO on the damaged track: LOADING, the error, SINGLE RACE again.
    ASSERT_TRUE(click("SR", "OK", kLarge));
    ASSERT_TRUE(log_says(kCouldNotStart, kLoadSeconds)) << game_output();
    ASSERT_TRUE(screen_comes("03_back_in_single_race", single_race));
    ASSERT_TRUE(game.running()) << game_output();
    const std::string log = log_text();
    const std::string printed = game_printed();
    const std::string name = fs::path(cut.front().first).filename().string();
    const std::string damaged = std::string(kDamagedFolder) + "/" + name.substr(0, name.find('-'));
    EXPECT_NE(log.find(damaged), std::string::npos) << "the log does not name the file " << damaged << "\n" << log;
    EXPECT_NE(printed.find(kCouldNotStart), std::string::npos) << printed;
    EXPECT_NE(printed.find(damaged), std::string::npos) << "the terminal does not name the file\n" << printed;
    EXPECT_EQ(printed.find("An unexpected error occurred"), std::string::npos) << printed;

    // The files whole again: GO, LOADING names the track, and the race
    // shows (a picture of many colours that is no longer the menu's).
    for (const auto& [path, whole] : cut)
        test::write_file(path, whole);
    test::WindowShot menu_picture;
    ASSERT_TRUE(probe.grab(menu_picture));
    ASSERT_TRUE(click("SR", "OK", kLarge));
    ASSERT_TRUE(screen_comes("04_loading", {title("LS", "LOADING"),
                                            text_on("LS", "TRKLABEL", kSeededTrack, kLarge)}));
    const int most = window_width * window_height;
    const Check racing = [&](const test::WindowShot& s, std::string* why) {
        if (differing_pixels(s, menu_picture, whole_window()) > most / 2 && distinct_colours(s) > 200)
            return true;
        *why = "no race picture: " + std::to_string(distinct_colours(s)) + " colours";
        return false;
    };
    ASSERT_TRUE(screen_comes("05_race", {racing}, kLoadSeconds, false));
    ASSERT_TRUE(game.running()) << game_output();
    game.kill_now();
}

}  // namespace
