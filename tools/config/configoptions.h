#pragma once
// The command line of quellarios-config.

#include "platform/displaysettings.h"

#include <string>

struct ConfigOptions {
    enum class Action { Store, List, Help };

    Action action = Action::Store;
    int width = 0;   // 0: not given
    int height = 0;  // 0: not given
    bool windowed = false;  // the later of --windowed and --fullscreen wins
};

// The sizes accepted on the command line, in pixels: those the game starts
// with (a smaller or larger one it refuses and asks for again).
inline constexpr int min_display_width = DisplaySettings::smallest_width;
inline constexpr int min_display_height = DisplaySettings::smallest_height;
inline constexpr int max_display_side = DisplaySettings::largest_side;

// Walks the arguments after the program name in order, stopping at "--help".
// Returns false, with a one-line message in error, for an unknown option, a
// missing or bad size (not a decimal number from min_display_width or
// min_display_height to max_display_side), or
// only one of --width and --height.
bool parse_config_options(int argc, const char* const* argv, ConfigOptions& options, std::string& error);

// The help text, ending in a newline.
const char* config_usage();
