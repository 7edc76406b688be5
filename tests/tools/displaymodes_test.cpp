/*
 * Tests choose_default_mode, which picks a start-up display mode from four inputs: the desktop
 * size, the modes on offer, whether any size is allowed, and whether the game runs windowed. Each
 * table row runs under its own trace label, so a failure names its case.
 */
#include "tools/config/displaymodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table row: the desktop size (0 x 0 when unknown), the offered modes, the any-size flag, the
// windowed flag and the expected mode.
struct ModeCase {
    const char* what;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;
    bool any_size;
    bool windowed;
    DisplayMode expected;
};

TEST(DefaultMode, ChoosesTheLargestModeThatFits)
{
    const std::vector<DisplayMode> common{{1024, 768}, {800, 600}, {640, 480}};
    // For example, a 1024 x 768 desktop gets 1024 x 768 full screen but 800 x 600 windowed, unless
    // no smaller mode is offered. Of the equal-area modes 800 x 1200 and 1200 x 800, the wider
    // wins. The modes 800 x 400 and 600 x 800 are passed over even though they fit, and a 320 x
    // 240 desktop falls back to fallback_mode.
    const ModeCase cases[] = {
        {"desktop-sized mode full screen",   {1024, 768},  common, false, false, {1024, 768}},
        {"window smaller than the desktop",  {1024, 768},  common, false, true,  {800, 600}},
        {"only the desktop size, windowed",  {1024, 768},  {{1024, 768}}, false, true, {1024, 768}},
        {"larger modes skipped",             {1280, 1024}, {{1600, 1200}, {1280, 1024}, {1024, 768}}, false, false,
                                                                                                     {1280, 1024}},
        {"too wide for the desktop",         {1024, 768},  {{1280, 720}, {800, 600}}, false, false, {800, 600}},
        {"list order does not matter",       {1920, 1080}, {{640, 480}, {1280, 720}, {800, 600}}, false, false,
                                                                                                     {1280, 720}},
        {"equal area: the wider one",        {1280, 1280}, {{800, 1200}, {1200, 800}}, false, false, {1200, 800}},
        {"no mode fits: the desktop",        {800, 600},   {{1024, 768}}, false, false, {800, 600}},
        {"any size: the desktop",            {1920, 1080}, {}, true, false, {1920, 1080}},
        {"desktop unknown: largest mode",    {0, 0},       common, false, true, {1024, 768}},
        {"nothing known: the fallback",      {0, 0},       {}, false, false, fallback_mode},
        {"modes the game refuses skipped",   {1024, 768},  {{800, 400}, {600, 800}, {640, 480}}, false, false,
                                                                                                     {640, 480}},
        {"small desktop: the fallback",      {320, 240},   {{320, 240}}, false, false, fallback_mode},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenInfo screen{c.desktop, c.modes, c.any_size};
        DisplayMode chosen = choose_default_mode(screen, c.windowed);
        EXPECT_EQ(chosen.width, c.expected.width);
        EXPECT_EQ(chosen.height, c.expected.height);
    }
}

}  // namespace
