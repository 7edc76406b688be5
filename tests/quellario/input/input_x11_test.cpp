// Real key and mouse-button presses, sent by xdotool to an SDL window on a
// private X server, reach the input system through SDL.

#include "quellario/input/inputsystem.h"
#include "support/testsupport.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* caption = "Quellarios input test";
constexpr const char* xdotool = "/usr/bin/xdotool";
constexpr int key_q = 113;  // SDL 1.2 key symbol of "q"

void send(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions options;
    options.exe = xdotool;
    options.timeout_seconds = 20;
    const test::ProcessResult result = test::run_process(argv, options);
    ASSERT_TRUE(result.exited && result.status == 0) << "xdotool " << args.front() << ": " << result.err;
}

// Updates the input system until the button has the wanted state (or 5 s pass).
bool wait_for_button(InputSystem& input, int button, bool wanted)
{
    vlx::FrameTime time;
    time.delta = 0.01;
    for (int frame = 0; frame < 500; ++frame) {
        input.update(time);
        if (input.button(button) == wanted)
            return true;
        SDL_Delay(10);
    }
    return false;
}

TEST(InputUnderX, KeyAndMouseButtonPressesReachTheInputSystem)
{
    test::XvfbDisplay display;
    ASSERT_TRUE(display.ok());
    test::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    struct Quit {
        ~Quit() { SDL_Quit(); }
    } quit;
    ASSERT_NE(SDL_SetVideoMode(320, 240, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
    SDL_WM_SetCaption(caption, caption);
    {
        InputSystem input(5, 16);
        ASSERT_GE(input.device_count(), 2);
        const int mouse = input.device_count() - 1;
        Binding key;
        key.type = Binding::button_to_button;
        key.device = 0;
        key.object = key_q;
        key.target = 0;
        input.add_binding(key);
        Binding click = key;
        click.device = mouse;
        click.object = 0;  // left button
        click.target = 1;
        input.add_binding(click);
        input.enable_devices();

        // Without a window manager the keyboard focus follows the pointer.
        send({"search", "--sync", "--name", caption, "mousemove", "--window", "%1", "40", "40"});
        ASSERT_TRUE(wait_for_button(input, 0, false));

        send({"keydown", "q"});
        EXPECT_TRUE(wait_for_button(input, 0, true)) << "key press not seen";
        EXPECT_TRUE(input.device(0).is_down(key_q));
        send({"keyup", "q"});
        EXPECT_TRUE(wait_for_button(input, 0, false)) << "key release not seen";

        send({"mousedown", "1"});
        EXPECT_TRUE(wait_for_button(input, 1, true)) << "mouse button not seen";
        send({"mouseup", "1"});
        EXPECT_TRUE(wait_for_button(input, 1, false)) << "mouse release not seen";
    }
}

}  // namespace
