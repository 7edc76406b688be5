// The 24 screens the front end builds: each registered under its id with its
// title; the multiplayer screens, whose own tests enter them with a
// session end, at least play their own animation when entered bare.

#include "menufixture.h"

#include <gtest/gtest.h>

#include <iterator>

namespace test {
namespace {

struct ScreenCase {
    MenuId id;
    const char* title;
    const char* animation;  // the multiplayer screens'; null for the others
};

// Ids written out as the screens' documentation gives them, not through the
// classes' constants, so a wrong constant shows.
const ScreenCase screen_cases[] = {
    {0x059AB76352A461E6, "SELECT PILOT", nullptr},
    {0x38E34EF174057BD6, "NEW PILOT", nullptr},
    {0x101BCE6174021BD1, "ERASE PILOT", nullptr},
    {0x054E071F7ADD7BDF, "MAIN", nullptr},
    {0x6C9C50FE3C394912, "SINGLE RACE", nullptr},
    {0x0114530847B14216, "CHAMPIONSHIP", nullptr},
    {0x46AE783D378C0F9C, "NEW CHAMPIONSHIP", nullptr},
    {0x3A5456005BD17313, "NEXT TRACK", nullptr},
    {0x01295086C9CD74EA, "RACE RESULTS", nullptr},
    {0x28990805299A0F3E, "RACE RESULTS", nullptr},
    {0x46B602AF4296115C, "OPTIONS", nullptr},
    {0x0118EFABC6114216, "SHOP", nullptr},
    {0x2D3334D531D00F26, "GAME OPTIONS", nullptr},
    {0x0067B649BF282D91, "CONTROLS", nullptr},
    {0x08A5057132E26005, "QUIT?", nullptr},
    {0x34EB71B2755233C8, "HIGH SCORES", nullptr},
    {0x07F020A2D8D65ECD, "LOADING", nullptr},
    {0x0BF456DE5DBB2E89, "CREDITS", nullptr},
    {0x2D7A38D04D1D6680, "PAUSE", nullptr},
    {0x0A0A3C4D220A08B7, "MULTIPLAYER", "MP"},
    {0x356949A147B47AF8, "PLAYERS", "WF"},
    {0x286D3A1150712F18, "JOIN", "JO"},
    {0x5DE85B83391B1607, "FINDING HOST", "CG"},
    {0x61985CA570BA1F38, "RACE RESULTS", "MR"},
};

class ScreensTest : public MenuTest {};

TEST_F(ScreensTest, TwentyFourScreensUnderTheirIdsWithTheirTitles)
{
    EXPECT_EQ(front().menus().size(), std::size(screen_cases));
    for (const ScreenCase& screen : screen_cases) {
        SCOPED_TRACE(screen.title);
        Menu* menu = front().find_menu(screen.id);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->class_id(), screen.id);
        EXPECT_EQ(menu->title().text().text, screen.title);
        EXPECT_EQ(menu->widgets().front(), &menu->title());
    }
}

TEST_F(ScreensTest, MultiplayerScreensPlayTheirAnimationOnEntry)
{
    for (const ScreenCase& screen : screen_cases) {
        if (!screen.animation)
            continue;
        SCOPED_TRACE(screen.title);
        Menu* menu = front().find_menu(screen.id);
        ASSERT_NE(menu, nullptr);
        menu->enter();
        ASSERT_NE(front().pending_animation(), nullptr);
        EXPECT_EQ(front().pending_animation()->name(), screen.animation);
    }
}

}  // namespace
}  // namespace test
