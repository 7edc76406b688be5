/*
 * Ranks the display's modes by area and then width, and picks the default game mode. When no mode
 * fits, it falls back to the desktop size and then to fallback_mode.
 */
#include "tools/config/displaymodes.h"

namespace {

long long area(const DisplayMode& mode)
{
    return static_cast<long long>(mode.width) * mode.height;
}

bool larger(const DisplayMode& a, const DisplayMode& b)
{
    // Equal areas go to the wider mode: 1280x720 beats 960x960, since both are 921,600 pixels.
    return area(a) != area(b) ? area(a) > area(b) : a.width > b.width;
}

// At least the size the game's menus need: the game refuses a smaller one.
bool usable(const DisplayMode& mode)
{
    return mode.width >= fallback_mode.width && mode.height >= fallback_mode.height;
}

bool fits(const DisplayMode& mode, const DisplayMode& desktop, bool leave_room)
{
    if (!usable(mode))
        return false;
    if (desktop.width <= 0 || desktop.height <= 0)
        return true;  // desktop size unknown: every mode fits
    if (leave_room)
        return mode.width < desktop.width && mode.height < desktop.height;
    return mode.width <= desktop.width && mode.height <= desktop.height;
}

const DisplayMode* largest_fitting(const ScreenInfo& screen, bool leave_room)
{
    const DisplayMode* best = nullptr;
    for (const DisplayMode& mode : screen.modes) {
        // Because larger is strict, the first listed of two identical sizes stays.
        if (fits(mode, screen.desktop, leave_room) && (!best || larger(mode, *best)))
            best = &mode;
    }
    return best;
}

}  // namespace

DisplayMode choose_default_mode(const ScreenInfo& screen, bool windowed)
{
    // A window first looks for a mode strictly inside the desktop. With a 1920x1080 desktop and
    // modes 1920x1080 and 1600x900, a window gets 1600x900 and full screen gets 1920x1080.
    const DisplayMode* best = windowed ? largest_fitting(screen, true) : nullptr;
    if (!best)
        best = largest_fitting(screen, false);
    if (best)
        return *best;
    if (usable(screen.desktop))
        return screen.desktop;
    return fallback_mode;
}
