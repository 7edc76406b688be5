// quellarios-config: stores the display mode the game starts with in the
// per-user "display_settings.txt" (section "Video": Width, Height and
// Fullscreen). The game starts it with no argument when no size is stored.
//
// Exit status: 0 after storing, listing or --help; 1 when there is no display
// to ask, the settings could not be written, or a damaged settings file could
// not be set aside; 2 for a bad command line.

#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "tools/config/configoptions.h"
#include "tools/config/displaymodes.h"
#include "tools/config/sdlscreen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* video_section = "Video";

int list_modes()
{
    ScreenInfo screen;
    std::string error;
    if (!query_screen(screen, error)) {
        std::fprintf(stderr, "quellarios-config: %s\n", error.c_str());
        return 1;
    }
    if (screen.desktop.width > 0)
        std::printf("Desktop: %dx%d\n", screen.desktop.width, screen.desktop.height);
    else
        std::printf("Desktop: size unknown\n");
    std::printf("Full-screen modes:\n");
    if (screen.any_size)
        std::printf("  any size\n");
    else if (screen.modes.empty())
        std::printf("  none\n");
    for (const DisplayMode& mode : screen.modes)
        std::printf("  %dx%d\n", mode.width, mode.height);
    return 0;
}

// The mode from the command line, else the default for this display.
bool pick_mode(const ConfigOptions& options, DisplayMode& mode)
{
    if (options.width > 0) {
        mode = {options.width, options.height};
        return true;
    }
    ScreenInfo screen;
    std::string error;
    if (!query_screen(screen, error)) {
        std::fprintf(stderr, "quellarios-config: %s\n", error.c_str());
        return false;
    }
    mode = choose_default_mode(screen, options.windowed);
    return true;
}

// A settings file that exists but can't be read whole is never written over:
// it goes aside as "<name>.damaged" first, or, when it can't, nothing is
// stored. Checked before the display is asked, so that the message names
// the file rather than a missing display.
bool clear_damaged_settings()
{
    const DisplaySettings::Snapshot existing = DisplaySettings::Snapshot::read();
    if (existing.state() != DisplaySettings::FileState::damaged || !existing.players_copy())
        return true;
    std::string kept;
    std::string error;
    if (!DisplaySettings::set_aside(kept, error)) {
        std::fprintf(stderr,
                     "quellarios-config: %s %s and could not be set aside (%s); it is left as it is. "
                     "Remove or repair it, then run quellarios-config again.\n",
                     existing.path().c_str(), existing.reason().c_str(), error.c_str());
        return false;
    }
    std::fprintf(stderr, "quellarios-config: %s %s; kept as %s\n", existing.path().c_str(),
                 existing.reason().c_str(), kept.c_str());
    return true;
}

int store_mode(const ConfigOptions& options)
{
    if (!clear_damaged_settings())
        return 1;
    DisplayMode mode;
    if (!pick_mode(options, mode))
        return 1;
    const int fullscreen = options.windowed ? 0 : 1;
    // Each call rewrites the whole file; stop at the first failure, whose
    // system reason errno still holds.
    errno = 0;
    bool stored = DisplaySettings::set_int(video_section, "Width", mode.width) &&
                  DisplaySettings::set_int(video_section, "Height", mode.height) &&
                  DisplaySettings::set_int(video_section, "Fullscreen", fullscreen);
    const char* user_dir = nxq_user_dir();
    const std::string path = std::string(user_dir ? user_dir : ".") + "/" + DisplaySettings::file_name;
    if (!stored) {
        // A folder that can't be written is the cause, not the file it
        // then can't find.
        const int error = errno;
        const std::string problem = nxq_user_dir_problem();
        const std::string reason = nxq_replace_failure();
        if (!problem.empty())
            std::fprintf(stderr, "quellarios-config: could not write %s: %s\n", path.c_str(), problem.c_str());
        else
            std::fprintf(stderr, "quellarios-config: could not write %s (%s)\n", path.c_str(),
                         !reason.empty() ? reason.c_str() : error ? std::strerror(error) : "reason unknown");
        return 1;
    }
    std::printf("Stored in %s:\n  Width=%d\n  Height=%d\n  Fullscreen=%d\n", path.c_str(), mode.width, mode.height,
                fullscreen);
    std::printf("Start the game with: quellarios\n");
    return 0;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libX11, opened by SDL's X11 driver, keeps a few strings (its locale
// modifiers) for the life of the process; SDL_Quit cannot free them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n";
}
#endif

int main(int argc, char** argv)
{
    ConfigOptions options;
    std::string error;
    if (!parse_config_options(argc, argv, options, error)) {
        std::fprintf(stderr, "quellarios-config: %s\nTry 'quellarios-config --help'.\n", error.c_str());
        return 2;
    }
    if (options.action == ConfigOptions::Action::Help) {
        std::fputs(config_usage(), stdout);
        return 0;
    }

    // Shares the game's per-user directory; the data directory is not needed,
    // so the result (which only reports a missing data directory) is ignored.
    nxq_init(argv[0], "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr);
    int status = options.action == ConfigOptions::Action::List ? list_modes() : store_mode(options);
    nxq_shutdown();
    return status;
}
