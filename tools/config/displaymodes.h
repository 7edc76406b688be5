#pragma once
// Display modes and the choice of a default one for the game.

#include <vector>

struct DisplayMode {
    int width = 0;   // pixels
    int height = 0;  // pixels
};

// What a display offers: its current desktop size (0 by 0 when unknown) and
// the full-screen modes, largest first as SDL lists them.
struct ScreenInfo {
    DisplayMode desktop;
    std::vector<DisplayMode> modes;
    bool any_size = false;  // every size is possible; modes is then empty
};

// The smallest size the game starts with, used when the display reports
// neither a mode nor a desktop size of at least this.
inline constexpr DisplayMode fallback_mode{640, 480};

// The largest offered mode (by area, then width) of at least fallback_mode
// that fits the desktop; for a window, one smaller than the desktop in both
// directions when there is one, so the window's frame fits too. Without a
// fitting mode: the desktop size when that is at least fallback_mode, else
// fallback_mode.
DisplayMode choose_default_mode(const ScreenInfo& screen, bool windowed);
