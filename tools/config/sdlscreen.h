#pragma once
// Asks SDL 1.2 what the display offers.

#include "tools/config/displaymodes.h"

#include <string>

// Opens SDL video, reads the desktop size and the full-screen OpenGL modes and
// closes SDL again. Returns false, with a message in error, when there is no
// display to ask.
bool query_screen(ScreenInfo& screen, std::string& error);
