/*
 * Parses the quellarios-config command line into ConfigOptions. Options are taken in order: size
 * options consume the next argument through take_side, and parse_side then checks it digit by
 * digit. Later options override earlier ones, and width and height must be given as a pair.
 */
#include "tools/config/configoptions.h"

namespace {

// A size is plain decimal digits (no sign, no spaces) within smallest..max_display_side.
bool parse_side(const char* text, int smallest, int& side)
{
    // An empty string would otherwise pass as 0.
    if (*text == '\0')
        return false;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        // Leading zeros are accepted, so "0640" reads as 640. For "1280" the value runs 1, 12,
        // 128, 1280.
        value = value * 10 + (*c - '0');
        // The check runs after every digit, so the value is rejected before it can exceed
        // max_display_side * 10 + 9.
        if (value > max_display_side)  // stop before the number can overflow
            return false;
    }
    // Both bounds are inclusive, and on failure side keeps its old value.
    if (value < smallest)
        return false;
    side = value;
    return true;
}

bool take_side(int argc, const char* const* argv, int& i, int smallest, int& side, std::string& error)
{
    const char* option = argv[i];
    if (i + 1 >= argc) {
        error = std::string(option) + " needs a number of pixels";
        return false;
    }
    // Advancing i here makes the caller's loop skip the number it consumed.
    const char* value = argv[++i];
    if (!parse_side(value, smallest, side)) {
        error = std::string("bad value for ") + option + ": \"" + value + "\" (expected a whole number from " +
                std::to_string(smallest) + " to " + std::to_string(max_display_side) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool parse_config_options(int argc, const char* const* argv, ConfigOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // --help wins even when later arguments are bad, but an error that comes before it is
        // still reported.
        if (argument == "--help") {
            options.action = ConfigOptions::Action::Help;
            return true;
        }
        if (argument == "--width") {
            if (!take_side(argc, argv, i, min_display_width, options.width, error))
                return false;
        } else if (argument == "--height") {
            if (!take_side(argc, argv, i, min_display_height, options.height, error))
                return false;
        } else if (argument == "--windowed") {
            options.windowed = true;
        } else if (argument == "--fullscreen") {
            options.windowed = false;
        } else if (argument == "--list") {
            options.action = ConfigOptions::Action::List;
        } else {
            error = "unknown option: " + argument;
            return false;
        }
    }
    // 0 marks a side as not given, so exactly one 0 means only one side was given, e.g. "--width
    // 800" alone.
    if ((options.width == 0) != (options.height == 0)) {
        error = "--width and --height must be given together";
        return false;
    }
    return true;
}

const char* config_usage()
{
    return "Usage: quellarios-config [options]\n"
           "Stores the display mode that quellarios starts with.\n"
           "\n"
           "  --width N      width in pixels (640 to 16384); needs --height\n"
           "  --height N     height in pixels (480 to 16384); needs --width\n"
           "  --windowed     run the game in a window\n"
           "  --fullscreen   run the game full screen (the default)\n"
           "  --list         list the full-screen modes of the display and store nothing\n"
           "  --help         show this text\n"
           "\n"
           "With --width and --height no display is needed. Without them the size is\n"
           "the largest full-screen mode that fits the desktop (for a window, one\n"
           "smaller than the desktop when there is such a mode).\n";
}
