#include "tools/config/sdlscreen.h"

#include "tools/config/configoptions.h"

#include <SDL.h>

#include <cstdlib>

namespace {

bool sane(int width, int height)
{
    return width > 0 && height > 0 && width <= max_display_side && height <= max_display_side;
}

void read_screen(ScreenInfo& screen)
{
    // current_w/current_h hold the desktop size while no video mode is set.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info && sane(info->current_w, info->current_h))
        screen.desktop = {info->current_w, info->current_h};

    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL);
    if (modes == reinterpret_cast<SDL_Rect**>(-1)) {
        screen.any_size = true;
        return;
    }
    for (int i = 0; modes && modes[i]; ++i) {
        if (sane(modes[i]->w, modes[i]->h))
            screen.modes.push_back({modes[i]->w, modes[i]->h});
    }
}

}  // namespace

bool query_screen(ScreenInfo& screen, std::string& error)
{
    // The game draws with OpenGL, which SDL 1.2 offers here only through X11.
    // Without this, a missing X display makes SDL fall back to a terminal
    // driver (caca, aalib) that draws over the console and is no screen for
    // the game. A driver the user chose is left alone.
    setenv("SDL_VIDEODRIVER", "x11", 0);

    // No parachute: the platform utilities' crash handler stays in charge.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        error = std::string("No display available (") + SDL_GetError() + "); give --width and --height";
        return false;
    }
    screen = ScreenInfo{};
    read_screen(screen);
    SDL_Quit();
    return true;
}
