// The real game over sample data without the first track's picture, with a
// pilot saved. SINGLE RACE shows that picture: the game must not end on it,
// but stay on MAIN with the missing file named in its log and on its
// standard error stream, and quit as usual afterwards, the pilot kept.
//
// One start under the program's own Xvfb; the pictures go to
// <build>/missingpicture/.

#include "menus/firststartwalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;

constexpr const char* kMissingPicture = "interface/textures/trackpicture_city";

class MissingPicture : public FirstStartWalk {
protected:
    MissingPicture() { shots_folder = "missingpicture"; }
};

TEST_F(MissingPicture, SingleRaceStaysOnMainWithTheFileNamedAndTheGameQuitsAsUsual)
{
    {
        Context context;
        context._pilots.emplace_back();
        context._pilots.back()._name = kPilotName;
        ASSERT_TRUE(context.save_game());
    }
    // A copy of the interface: the build's own sample data stays whole.
    test::provide_sample_data(dirs.data(), {"interface"}, true);
    ASSERT_TRUE(fs::remove(data(std::string(kMissingPicture) + ".tga")));

    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    const std::vector<Check> main_menu = {title("GT", "MAIN"), text_on("GT", "SINGLERACE", "SINGLE RACE", kLarge)};
    ASSERT_TRUE(screen_comes("01_main", main_menu));
    ASSERT_TRUE(click("GT", "SINGLERACE", kLarge));

    ASSERT_TRUE(log_says(kMissingPicture)) << game_output();
    ASSERT_TRUE(screen_comes("02_still_main", main_menu));
    ASSERT_TRUE(game.running()) << game_output();
    const std::string printed = game_printed();
    EXPECT_NE(printed.find(kMissingPicture), std::string::npos) << "the terminal does not name the file\n" << printed;
    EXPECT_EQ(printed.find("An unexpected error occurred"), std::string::npos) << printed;

    ASSERT_TRUE(probe.close());
    expect_clean_end("the window closed");
    Context context;
    ASSERT_EQ(context._pilots.size(), 1u);
    EXPECT_EQ(context._pilots[0]._name, kPilotName);
}

}  // namespace
