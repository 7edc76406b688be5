// The front end's loop: SDL events, the loop's results, one frame's
// screen updates, overlays and animations by name, and the game object
// building its front end.

#include "frontendfixture.h"

#include "quellario/menus/mainmenu.h"
#include "quellario/menus/optionsmenu.h"
#include "quellario/menus/quitmenu.h"
#include "support/allocationcounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test::FrontEndFixture;
using test::FrontEndTest;
using test::high_word;
using test::low_word;
using test::ProbeMenu;

void push_quit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

TEST(InterfaceToScreen, WindowPixelsBecomeGUIUnitsWithYUp)
{
    struct Case {
        int x, y, w, h;
        float gx, gy;
    };
    const Case cases[] = {
        {0, 0, 640, 480, -1.0f, 0.75f},       // top left
        {640, 480, 640, 480, 1.0f, -0.75f},   // bottom right
        {320, 240, 640, 480, 0.0f, 0.0f},     // centre
        {0, 600, 800, 600, -1.0f, -0.75f},    // bottom left of another size
        {160, 120, 640, 480, -0.5f, 0.375f},
    };
    for (const Case& c : cases) {
        const GUIPoint p = Interface::to_screen(c.x, c.y, c.w, c.h);
        EXPECT_FLOAT_EQ(p.x, c.gx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.gy) << c.x << "," << c.y;
    }
}

TEST_F(FrontEndTest, KeysReachTheFocusWidgetAsCharacters)
{
    ASSERT_TRUE(step_until_idle());
    test::KeyRecorder recorder;
    front().gui().set_focus(&recorder);
    struct Case {
        SDLKey key;
        int modifiers;
        std::string typed;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, "\r"},
        {SDLK_ESCAPE, KMOD_NONE, std::string(1, '\0')},     // "escape": a name longer than one character
        {SDLK_UP, KMOD_NONE, std::string(1, '\0')},
        {SDLK_KP1, KMOD_NONE, std::string(1, '\0')},
        {SDLK_SPACE, KMOD_NONE, " "},
        {SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDLK_DELETE, KMOD_NONE, "\b"},
        {SDLK_a, KMOD_NONE, "a"},
        {SDLK_a, KMOD_LSHIFT, "a"},                           // the edit boxes upper-case
        {SDLK_1, KMOD_LSHIFT, "!"},
        {SDLK_SLASH, KMOD_RSHIFT, "?"},
        {SDLK_SEMICOLON, KMOD_LSHIFT, ":"},
        {SDLK_2, KMOD_LSHIFT, "2"},
        {SDLK_1, KMOD_NONE, "1"},
        {SDLK_g, KMOD_NONE, "g"},
        {SDLK_g, KMOD_LCTRL, ""},                             // the input grab, no character
        {SDLK_g, KMOD_RCTRL, ""},
        {SDLK_RETURN, KMOD_LALT, ""},                         // full screen, no character
        {SDLK_RETURN, KMOD_RALT, ""},
    };
    for (const Case& c : cases) {
        recorder.keys.clear();
        key(c.key, c.modifiers);
        EXPECT_EQ(recorder.keys, c.typed) << SDL_GetKeyName(c.key) << " with " << c.modifiers;
    }
    front().gui().set_focus(nullptr);
}

// Alt-Return stores the surface's full-screen state; SDL's dummy driver
// cannot switch, so the window stays a window.
TEST_F(FrontEndTest, AltReturnStoresTheFullScreenChoice)
{
    test::write_file(user("display_settings.txt"), "[Video]\nWidth=640\nHeight=480\nFullscreen=1\n");
    key(SDLK_RETURN, KMOD_LALT);
    EXPECT_NE(test::read_file(user("display_settings.txt")).find("Fullscreen=0"), std::string::npos)
        << test::read_file(user("display_settings.txt"));
    EXPECT_EQ(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
}

// The same front end in an X window (a private Xvfb), where SDL can switch
// to full screen and grab the input.
class FrontEndOnXTest : public FrontEndFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.ok());
        FrontEndFixture::SetUp();
        if (!HasFatalFailure())
            build();
    }

    test::XvfbDisplay xvfb;
    test::ScopedEnv x11{"SDL_VIDEODRIVER", "x11"};
};

TEST_F(FrontEndOnXTest, AltReturnSwitchesFullScreenAndCtrlGTheInputGrab)
{
    test::write_file(user("display_settings.txt"), "[Video]\nWidth=640\nHeight=480\nFullscreen=0\n");
    const auto stored = [this] { return test::read_file(user("display_settings.txt")); };
    struct Case {
        int modifiers;
        bool full_screen;
        const char* line;
    };
    for (const Case& c : {Case{KMOD_LALT, true, "Fullscreen=1"}, Case{KMOD_RALT, false, "Fullscreen=0"}}) {
        key(SDLK_RETURN, c.modifiers);
        EXPECT_EQ((SDL_GetVideoSurface()->flags & SDL_FULLSCREEN) != 0, c.full_screen) << c.line;
        EXPECT_NE(stored().find(c.line), std::string::npos) << stored();
    }

    ASSERT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
    key(SDLK_g, KMOD_LCTRL);
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON);
    key(SDLK_g, KMOD_RCTRL);
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
}

TEST_F(FrontEndTest, MouseEventsMoveThePointerAndClickTheButtonUnderIt)
{
    ASSERT_TRUE(step_until_idle());
    const interface_layout::AnchorPlace& options = *interface_layout::find("GT", "OPTIONS");
    const auto [px, py] = pixel_of(options.x + 0.02f, options.y - options.text_size * 0.5f);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = Uint16(px);
    motion.motion.y = Uint16(py);
    front().handle_event(motion);
    const vlx::Sprite& pointer = *front().gui().pointer();
    EXPECT_TRUE(pointer.visible);
    EXPECT_NEAR(pointer.x, options.x + 0.02f, 0.004f);
    EXPECT_NEAR(pointer.y, -(options.y - options.text_size * 0.5f), 0.004f) << "sprites count y upwards";
    EXPECT_NE(front().gui().focus(), nullptr) << "the button under the pointer";

    click("GT", "OPTIONS");
    EXPECT_EQ(front().current_id(), OptionsMenu::id);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), OptionsMenu::id);
}

// Two clicks, or a click and typing, queued in one frame: only the first
// acts, because the switch it asks for turns input off at once.
TEST_F(FrontEndTest, EventsQueuedBehindASwitchDoNotReachTheLeavingScreen)
{
    ASSERT_TRUE(step_until_idle());
    click("GT", "OPTIONS");
    click("GT", "QUIT");
    test::KeyRecorder recorder;
    front().gui().set_focus(&recorder);
    type("ab");
    EXPECT_EQ(front().current_id(), OptionsMenu::id);
    EXPECT_EQ(recorder.keys, "") << "dropped while input is off";

    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().current_menu()->class_id(), OptionsMenu::id);
    type("ab");
    EXPECT_EQ(recorder.keys, "ab");

    // A switch asked for before the loop starts (the race's next screen)
    // keeps input off through the loop's start.
    front().finish_run();
    front().goto_menu(low_word(MainMenu::id), high_word(MainMenu::id));
    front().prepare_run();
    EXPECT_FALSE(front().gui().input_enabled());
    type("c");
    EXPECT_EQ(recorder.keys, "ab");
    front().gui().set_focus(nullptr);
}

// The loop's results: a quit event ends it after the frame it arrived in,
// without waiting for the fade under way; a screen's result after a fade
// ends it once the switch and the animation are over.
TEST_F(FrontEndTest, TheLoopEndsOnAQuitAtOnceAndOnAResultAfterTheFade)
{
    // The main screen is still fading in: the quit does not wait for it.
    device().on_present = [this] {
        if (device().presents == 1)
            push_quit();
    };
    EXPECT_EQ(front().run(device()), FrontEnd::run_quit);
    EXPECT_EQ(device().presents, 3) << "the first frame, the one that saw the quit, the last render";
    EXPECT_FALSE(front().transition_idle());
    EXPECT_FALSE(front().gui().pointer()->visible) << "the loop's end hides the pointer";
    EXPECT_FALSE(front().gui().input_enabled());
}

TEST_F(FrontEndTest, AResultAskedForDuringASwitchEndsTheLoopOnceItIsOver)
{
    ASSERT_TRUE(step_until_idle());
    double asked_at = 0.0;
    const long before = device().presents;
    device().on_present = [&] {
        if (device().presents == before + 2) {
            front().goto_menu(low_word(QuitMenu::id), high_word(QuitMenu::id));
            front().end_run_after_fade(FrontEnd::run_race);
            asked_at = vlx::Timer::instance().now();
        }
        if (asked_at > 0.0 && !front().transition_idle()) {
            EXPECT_FALSE(front().gui().input_enabled());
        }
    };
    EXPECT_EQ(front().run(device()), FrontEnd::run_race);
    EXPECT_TRUE(front().transition_idle());
    EXPECT_EQ(front().current_menu()->class_id(), QuitMenu::id);
    EXPECT_GE(vlx::Timer::instance().now() - asked_at, 1.1) << "the whole switch";
    EXPECT_FALSE(front().running_animation()->is_running());
}

// The race drives the pause screen through update: 0 while it stays, then
// the code asked for once it has faded out.
TEST_F(FrontEndTest, UpdateReturnsTheResultOnceTheFadeIsOver)
{
    ASSERT_TRUE(step_until_idle());
    front().prepare_run();
    front().end_run_after_fade(Interface::abort_race);
    EXPECT_FALSE(front().gui().input_enabled()) << "nothing may act on the screens meanwhile";
    front().play_animation(" ");
    std::vector<int> results;
    for (int n = 0; n < 60; ++n) {
        vlx::Timer::instance().update();
        results.push_back(front().update(true));
        front().render(device(), true);
        device().present();
        if (results.back() != 0)
            break;
    }
    ASSERT_EQ(results.back(), Interface::abort_race);
    EXPECT_NEAR(double(results.size()) * frame_seconds, 0.5, 3 * frame_seconds) << "the screen's animation played out";
    front().finish_run();
    EXPECT_EQ(front().update(true), Interface::abort_race) << "the result stays until the next prepare_run";
    front().prepare_run();
    EXPECT_EQ(front().update(true), 0);
}

// Screens are updated at most 20 times a second and at most once a frame;
// a late frame brings no catch-up updates. Layouts run every frame.
TEST_F(FrontEndTest, ScreensAreUpdatedTwentyTimesASecondAtMost)
{
    std::vector<std::string> log;
    auto* probe = new ProbeMenu(front(), 0x5, "P", log);
    front().add_menu(probe);
    front().goto_menu(5, 0);
    ASSERT_TRUE(step_until_idle());

    struct Case {
        double frame_seconds;
        int frames;
        int updates;   // expected, give or take one
    };
    // At 50 frames a second every third frame updates (0.06 s apart).
    for (const Case& c : {Case{1.0 / 100.0, 100, 20}, Case{1.0 / 50.0, 50, 17}, Case{0.2, 5, 5}, Case{0.5, 4, 4}}) {
        SCOPED_TRACE(c.frame_seconds);
        device().step = c.frame_seconds;
        probe->updates = probe->layouts = 0;
        for (int n = 0; n < c.frames; ++n)
            frame();
        EXPECT_NEAR(probe->updates, c.updates, 1);
        EXPECT_GE(probe->layouts, c.frames);
    }
}

TEST_F(FrontEndTest, OverlaysAndAnimationsByName)
{
    ASSERT_TRUE(step_until_idle());
    std::vector<std::string> log;
    ProbeMenu overlay(front(), 0x77, "O", log);
    front().add_overlay(&overlay);
    EXPECT_EQ(log, std::vector<std::string>{"O.enter"});
    EXPECT_TRUE(overlay.shown());
    for (int n = 0; n < 10; ++n)
        frame();
    EXPECT_GE(overlay.layouts, 10);
    EXPECT_GE(overlay.updates, 3);
    front().remove_overlay(0x77, 0);
    front().remove_overlay(0x78, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"O.enter", "O.leave"}));
    EXPECT_FALSE(overlay.shown());
    const int updates = overlay.updates;
    frame();
    EXPECT_EQ(overlay.updates, updates);

    front().start_animation("no such");
    EXPECT_FALSE(front().is_animation_playing("no such"));
    EXPECT_EQ(front().animations().count("no such"), 0u) << "nothing is made for it";

    InterfaceAnimation& quit = *front().animations().at("QT");
    front().start_animation("QT");
    EXPECT_TRUE(front().is_animation_playing("QT"));
    for (int n = 0; n < 20; ++n)
        frame();
    EXPECT_TRUE(front().is_animation_playing("QT"));
    EXPECT_GT(quit.time(), 0.2);
    front().stop_animation("QT");
    EXPECT_FALSE(front().is_animation_playing("QT"));
    EXPECT_FALSE(quit.is_running());
    EXPECT_DOUBLE_EQ(quit.time(), 0.0) << "posed at its start";

    front().start_animation("QT");
    for (int n = 0; n < 60; ++n)
        frame();
    EXPECT_FALSE(front().is_animation_playing("QT")) << "played out whole";
    EXPECT_DOUBLE_EQ(quit.time(), quit.end_time());
}

// The idle main screen's frame of logic: the screens' update and layout, the
// switch machine, the animations and the model's controllers allocate
// nothing. (The recording device's drawing does, so render is left out.)
TEST_F(FrontEndTest, ASteadyFrameAllocatesNothing)
{
    ASSERT_TRUE(step_until_idle());
    for (int n = 0; n < 10; ++n)
        frame();
    long allocations = 0;
    for (int n = 0; n < 50; ++n) {
        vlx::Timer::instance().update();
        const long before = test::heap_allocations();
        front().update(false);
        allocations += test::heap_allocations() - before;
        device().present();
    }
    EXPECT_EQ(allocations, 0);
}

// The game object builds its front end after the devices and runs it; a
// window close quits, the options are saved and the window lets go of the GUI.
TEST_F(FrontEndFixture, TheGameRunsItsOwnFrontEnd)
{
    game->context()._options._hud_hue = 42.0f;
    push_quit();   // the close waits in SDL's queue for the loop's first frame
    EXPECT_EQ(game->run(), Game::status_ok);
    EXPECT_EQ(game->inits, 1);
    EXPECT_EQ(game->device().presents, 2) << "the frame that saw the close, then the last render";
    EXPECT_EQ(game->context()._window->gui(), nullptr);
    EXPECT_NE(test::read_file(user("Common/Options.txt")).find("42"), std::string::npos);
}

}  // namespace
