// quellarios_zare, the game linked against SDL, Ogg Vorbis and the C++
// run-time from their static archives: the shared libraries it still asks
// the dynamic loader for, its command line beside that of `quellarios`, and
// a start to the main menu on a private X server with Mesa's software
// OpenGL, ended through QUIT and YES as a player ends it, or by the X
// server's end: the handler of a lost display is set on the one shared Xlib
// that the static SDL draws through too.

#include "gui/gamewindowprobe.h"
#include "menus/screentexts.h"
#include "support/gamelaunch.h"
#include "support/sampledatadir.h"
#include "support/savedpilot.h"
#include "support/testsupport.h"
#include "tools/mkdata/interfacelayout.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The NEEDED entries of a program's dynamic section, as readelf shows them.
std::vector<std::string> needed_libraries(const std::string& program)
{
    const test::ProcessResult r = test::run_process({QUELLARIOS_READELF, "-d", program});
    EXPECT_TRUE(r.exited && r.status == 0) << "readelf failed: " << r.err;
    std::vector<std::string> needed;
    const std::string marker = "(NEEDED)";
    for (std::size_t at = r.out.find(marker); at != std::string::npos; at = r.out.find(marker, at + 1)) {
        const std::size_t open = r.out.find('[', at);
        const std::size_t close = r.out.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            needed.push_back(r.out.substr(open + 1, close - open - 1));
    }
    return needed;
}

// "libpulse-simple.so.0" -> "libpulse-simple".
std::string base_name(const std::string& soname)
{
    return soname.substr(0, soname.find(".so"));
}

bool needs(const std::vector<std::string>& needed, const std::string& base)
{
    return std::any_of(needed.begin(), needed.end(), [&](const std::string& n) { return base_name(n) == base; });
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += n + " ";
    return text;
}

// What the static program may still load. The C library's parts. X11 and
// its extension library, which libSDL.a calls: the OpenGL library, loaded
// at run time, draws through the Display SDL opened, so both use the
// process's one shared Xlib (whose own needs, xcb and the rest, are its
// NEEDED entries, not the program's). And what ships no static archive:
// OpenAL, and PulseAudio and ALSA, which libSDL.a calls.
const std::set<std::string> allowed_in_static = {
    "libc", "libm", "libpthread", "libdl", "ld-linux-x86-64",
    "libX11", "libXext",
    "libopenal", "libpulse", "libpulse-simple", "libasound",
};

TEST(StaticProgram, NeedsOnlyTheSystemX11AndLibrariesWithoutStaticArchives)
{
    const std::vector<std::string> needed = needed_libraries(QUELLARIOS_STATIC_GAME);
    // SDL, Vorbis, Ogg, libcaca, libstdc++ and libgcc_s are linked in; OpenGL
    // is loaded at run time: none of them may show here.
    for (const std::string& library : needed)
        EXPECT_TRUE(allowed_in_static.count(base_name(library))) << library << " in " << joined(needed);
    // The entries were read at all: the C library and OpenAL stay shared.
    EXPECT_TRUE(needs(needed, "libc")) << joined(needed);
    EXPECT_TRUE(needs(needed, "libopenal")) << joined(needed);
}

TEST(StaticProgram, TheSharedProgramStillLinksItsLibrariesShared)
{
    const std::vector<std::string> needed = needed_libraries(QUELLARIOS_GAME);
    for (const char* shared : {"libSDL-1.2", "libvorbisfile", "libopenal", "libstdc++"})
        EXPECT_TRUE(needs(needed, shared)) << shared << " not in " << joined(needed);
}

// Both programs answer the command line alike and keep their per-user
// files in the same directory.
struct CommandLineCase {
    std::vector<std::string> arguments;
    std::string out_begins;
};

class StaticProgramCommandLine : public ::testing::TestWithParam<CommandLineCase> {
protected:
    test::GameDirs dirs;
};

TEST_P(StaticProgramCommandLine, AnswersAsTheSharedProgram)
{
    test::ProcessOptions options;
    options.unset_env = {"DISPLAY", "OPENPLAY_LIB"};
    std::vector<std::string> shared_run = {QUELLARIOS_GAME};
    std::vector<std::string> static_run = {QUELLARIOS_STATIC_GAME};
    for (const std::string& argument : GetParam().arguments) {
        shared_run.push_back(argument);
        static_run.push_back(argument);
    }
    const test::ProcessResult shared = test::run_process(shared_run, options);
    fs::remove_all(dirs.home() + "/.nxq");
    const test::ProcessResult linked = test::run_process(static_run, options);

    ASSERT_TRUE(linked.exited) << "signal " << linked.signal << "\n" << linked.err;
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(linked.out.rfind(GetParam().out_begins, 0), 0u) << linked.out;
    EXPECT_EQ(linked.status, shared.status);
    EXPECT_EQ(linked.out, shared.out);
    EXPECT_EQ(linked.err, shared.err);
    EXPECT_TRUE(fs::is_directory(dirs.user())) << dirs.user();
}

const std::string version_line = "Quellarios version 1.0.1 on i386\n";

INSTANTIATE_TEST_SUITE_P(
    Options, StaticProgramCommandLine,
    ::testing::Values(CommandLineCase{{"--version"}, version_line}, CommandLineCase{{"-w", "-s", "-v"}, version_line},
                      CommandLineCase{{"--help"}, "Quellarios: hover-bike racing"}));

constexpr const char* kCaption = "Quellarios";
constexpr double kScreenSeconds = 30.0;
// A text is shown when this many of its pixels have the normal text colour.
constexpr int kPresent = 12;

// The main menu's texts at their layout-table places, in window pixels: the
// text's bottom-left corner is its anchor, and it stands above it.
walk::PixelRect text_rect(const interface_layout::AnchorPlace& place)
{
    return {walk::pixel_x(place.x), walk::pixel_y(place.y - place.text_size),
            walk::pixel_x(place.x + 1.6f * place.text_size), walk::pixel_y(place.y)};
}

// Whether every text of the screen stands at its place in the normal colour;
// `why` names the first that does not.
bool shows(const test::WindowShot& shot, const char* screen, std::string* why)
{
    for (const interface_layout::AnchorPlace& place : interface_layout::anchor_places) {
        if (std::string(place.screen) != screen)
            continue;
        const walk::PixelRect r = text_rect(place);
        const int n =
            test::count_near(shot, r.x0, r.y0, r.x1, r.y1, walk::normal_colour(), walk::colour_tolerance);
        if (n < kPresent) {
            *why = std::string(screen) + " " + place.anchor + ": " + std::to_string(n) + " pixels";
            return false;
        }
    }
    return true;
}

class StaticProgramStart : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
        ASSERT_FALSE(test::sample_data_dir().empty());
        test::provide_sample_data_for_game(dirs.data());
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));
        test::write_file(user("display_settings.txt"),
                         "[Video]\nWidth=" + std::to_string(walk::window_width) +
                             "\nHeight=" + std::to_string(walk::window_height) + "\nFullscreen=0\n");
        ASSERT_TRUE(test::save_one_new_pilot());   // the game then opens on the main menu

        shots = std::string(QUELLARIOS_BIN_DIR) + "/staticprogram";
        fs::create_directories(shots);
    }

    void TearDown() override
    {
        if (game.running()) {
            game.kill_now();
            ADD_FAILURE() << "the game still ran\n" << game_output();
        } else if (HasFailure()) {
            std::cerr << "game output:\n" << game_output() << "\n";
        }
        GameFixture::TearDown();
    }

    std::string game_output() const { return launch.output(); }

    // Shots until the screen shows (true) or the bound passes or the game
    // ends; the last shot is kept as name.png.
    ::testing::AssertionResult screen_comes(const char* screen, const std::string& name)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        test::WindowShot shot;
        std::string why = "no shot";
        bool shown = false;
        while (!shown && game.running() && test::seconds_since(start) < kScreenSeconds * test::wait_scale) {
            shown = probe.grab(shot) && shows(shot, screen, &why);
            if (!shown)
                test::sleep_seconds(0.02);
        }
        if (!shot.empty()) {
            EXPECT_TRUE(test::save_png(shot, shots + "/" + name + ".png"));
        }
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the " << screen << " screen did not come: " << why << "\n"
                                             << game_output();
    }

    ::testing::AssertionResult point_at(float x, float y)
    {
        const auto [rx, ry] = probe.to_root(walk::pixel_x(x), walk::pixel_y(y));
        if (test::xdotool("mousemove --sync " + std::to_string(rx) + " " + std::to_string(ry)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool mousemove failed";
    }

    // A click on the text at the screen's anchor; then the pointer goes
    // off every text, where it leaves their colour alone.
    ::testing::AssertionResult click(const char* screen, const char* anchor)
    {
        const interface_layout::AnchorPlace* place = interface_layout::find(screen, anchor);
        if (!place)
            return ::testing::AssertionFailure() << "no layout row " << screen << " " << anchor;
        ::testing::AssertionResult done = point_at(place->x + 0.02f, place->y - place->text_size * 0.5f);
        if (done && !test::xdotool("click 1"))
            done = ::testing::AssertionFailure() << "xdotool click failed";
        return done ? point_at(0.45f, -0.40f) : done;
    }

    // The game started on the private display, its window found and MAIN
    // seen with the pointer off every text.
    void start_to_main()
    {
        ASSERT_TRUE(display.ok());
        ASSERT_TRUE(test::start_game_window(game, probe, launch,
                                            {kCaption, walk::window_width, walk::window_height, kScreenSeconds}));
        ASSERT_TRUE(point_at(0.45f, -0.40f));
        ASSERT_TRUE(screen_comes("GT", "01_main"));
    }

    test::XvfbDisplay display;
    test::WindowProbe probe;
    test::GameProcess game;
    test::GameLaunch launch{QUELLARIOS_STATIC_GAME, {"-w"}, dirs.home(), dirs.user()};
    std::string shots;
};

TEST_F(StaticProgramStart, OpensTheMainMenuAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(start_to_main());
    ASSERT_TRUE(click("GT", "QUIT"));
    ASSERT_TRUE(screen_comes("QT", "02_quit"));
    ASSERT_TRUE(click("QT", "YES"));
    EXPECT_EQ(game.wait(kScreenSeconds * test::wait_scale), 0) << game_output();
    EXPECT_EQ(game.signal(), 0);
}

TEST_F(StaticProgramStart, SavesSaysSoAndEndsWhenItsXServerEnds)
{
    ASSERT_NO_FATAL_FAILURE(start_to_main());
    ASSERT_FALSE(test::file_exists(user("Common/Options.txt")));

    probe.disconnect();
    display.end_server(SIGKILL);
    EXPECT_EQ(game.wait(kScreenSeconds * test::wait_scale), 1) << "signal " << game.signal() << "\n" << game_output();
    const std::string line = "Quellarios: the X display " + display.name() +
                             " was lost; the game saves the pilots and the options and ends\n";
    EXPECT_NE(launch.printed().find(line), std::string::npos) << game_output();
    EXPECT_NE(log_text().find(line), std::string::npos) << game_output();
    EXPECT_TRUE(test::file_exists(user("Common/Options.txt"))) << game_output();
}

}  // namespace
