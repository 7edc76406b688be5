// The whole front end as a player meets it: `quellarios` started in a
// 640 x 480 window on a private Xvfb with Mesa's software OpenGL and silent
// sound, over the sample data and a home holding one saved pilot, driven by
// real pointer moves, clicks and key presses (xdotool, through XTest) at
// the window pixels the interface layout table gives, and checked by the
// pixels of the game window read back with XGetImage.
//
// Every screen is waited for by polling the window, with a bound. Each
// checked picture is written as a PNG under <build>/frontendwalk/ for a
// person to look at.

#include "gui/gamewindowprobe.h"
#include "quellario/context/context.h"
#include "support/gamelaunch.h"
#include "support/sampledatadir.h"
#include "support/savedpilot.h"
#include "support/testsupport.h"
#include "support/xvfbenvironment.h"
#include "tools/mkdata/interfacelayout.h"
#include "vexlor/engine.h"
#include "vexlor/gamefixture.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using interface_layout::AnchorPlace;
using test::Rgb;
using test::WindowShot;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kCaption = "Quellarios";

// The GUI's colour table: normal text and the text under the pointer.
const Rgb kNormal = test::rgb_of(0.0f, 0.702f, 0.612f);
const Rgb kFocused = test::rgb_of(0.9f, 0.9f, 0.9f);
constexpr int kTolerance = 12;

// Text is there when this many of its pixels show a text colour, and gone
// when at most kGone do.
constexpr int kPresent = 12;
constexpr int kGone = 2;

// Bounds of the waits, in seconds of a normal build.
constexpr double kScreenSeconds = 30.0;
constexpr double kRaceSeconds = 60.0;

// Where the layout table's text stands in window pixels: the first
// characters of the text, inside its height. The text's bottom-left corner
// is the anchor and the text stands above it (y grows downwards).
struct PixelRect {
    int x0, y0, x1, y1;
    bool overlaps(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

int pixel_x(float x) { return int(std::lround((x + 1.0f) * 0.5f * kWidth)); }
int pixel_y(float y) { return int(std::lround((y / 0.75f + 1.0f) * 0.5f * kHeight)); }

PixelRect text_rect(const AnchorPlace& place)
{
    const float size = place.text_size;
    return {pixel_x(place.x), pixel_y(place.y - size), pixel_x(place.x + 1.6f * size), pixel_y(place.y)};
}

int count_in(const WindowShot& shot, const PixelRect& r, const Rgb& colour)
{
    return test::count_near(shot, r.x0, r.y0, r.x1, r.y1, colour, kTolerance);
}

int text_pixels(const WindowShot& shot, const PixelRect& r)
{
    return count_in(shot, r, kNormal) + count_in(shot, r, kFocused);
}

std::vector<const AnchorPlace*> rows_of(const char* screen)
{
    std::vector<const AnchorPlace*> rows;
    for (const AnchorPlace& place : interface_layout::anchor_places)
        if (std::string(place.screen) == screen)
            rows.push_back(&place);
    return rows;
}

// Whether the shot shows the screen at rest: every row of its text at its
// place in the normal colour (the pointer is kept off the texts; while a
// screen fades in its texts have other colours) and, unless the screen
// stands over a race, no text of another screen where none of its own
// stands. `why` says what failed.
bool shows(const WindowShot& shot, const char* screen, std::string* why, bool over_race = false)
{
    std::vector<PixelRect> own;
    for (const AnchorPlace* row : rows_of(screen)) {
        own.push_back(text_rect(*row));
        const int n = count_in(shot, own.back(), kNormal);
        if (n < kPresent) {
            *why = std::string(screen) + " " + row->anchor + " (" + row->text + "): " + std::to_string(n) +
                   " pixels in the normal colour";
            return false;
        }
    }
    if (over_race)
        return true;
    for (const AnchorPlace& other : interface_layout::anchor_places) {
        if (std::string(other.screen) == screen)
            continue;
        const PixelRect r = text_rect(other);
        if (std::any_of(own.begin(), own.end(), [&](const PixelRect& o) { return o.overlaps(r); }))
            continue;
        const int n = text_pixels(shot, r);
        if (n > kGone) {
            *why = std::string("text where ") + other.screen + " " + other.anchor + " stands: " + std::to_string(n) +
                   " pixels";
            return false;
        }
    }
    return true;
}

int distinct_colours(const WindowShot& shot)
{
    std::set<int> colours;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2) {
            const Rgb p = shot.at(x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
        }
    return int(colours.size());
}

int differing_pixels(const WindowShot& a, const WindowShot& b)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        n += (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ? 1 : 0;
    return n;
}

// The pixels of the rectangle that differ between two shots.
int differing_pixels_in(const WindowShot& a, const WindowShot& b, const PixelRect& r)
{
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const Rgb p = a.at(x, y), q = b.at(x, y);
            n += (p.r != q.r || p.g != q.g || p.b != q.b) ? 1 : 0;
        }
    return n;
}

// The rectangle the loading indicator draws in (fractions of the window,
// as the indicator's manager sets its viewport).
PixelRect indicator_rect()
{
    return {int(0.556f * kWidth), int(0.370f * kHeight), int((0.556f + 0.361f) * kWidth),
            int((0.370f + 0.476f) * kHeight)};
}

struct FileStamp {
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    std::string content;
    bool operator==(const FileStamp& o) const
    {
        return inode == o.inode && modified_ns == o.modified_ns && content == o.content;
    }
};

FileStamp stamp_of(const std::string& path)
{
    FileStamp stamp;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        stamp.inode = st.st_ino;
        stamp.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    stamp.content = test::read_file(path);
    return stamp;
}

using test::only_foreign_leaks;

class FrontEndWalk : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        if (HasFatalFailure())
            return;
        // scripts/setup installs it; a missing one fails rather than skips.
        ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
        ASSERT_FALSE(test::sample_data_dir().empty());

        test::provide_sample_data_for_game(dirs.data());
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));
        test::write_file(user("display_settings.txt"),
                         "[Video]\nWidth=" + std::to_string(kWidth) + "\nHeight=" + std::to_string(kHeight) +
                             "\nFullscreen=0\n");
        launch.write_leak_suppressions(dirs.home() + "/leaks.txt");
        save_one_pilot();

        shots = std::string(QUELLARIOS_BIN_DIR) + "/frontendwalk";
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

    // The roster the game finds: one new pilot, written by the save file's
    // own writer over the sample catalogue.
    void save_one_pilot() { ASSERT_TRUE(test::save_one_new_pilot()); }

    // The pilots' names as the game's loader reads the roster back.
    std::vector<std::string> load_pilot_names()
    {
        vlx::Timer timer;
        vlx::RenderingEnvironment environment;
        vlx::Engine engine("render_methods.txt");
        Context context;
        std::vector<std::string> names;
        for (const PilotRecord& pilot : context._pilots)
            names.push_back(pilot._name);
        return names;
    }

    std::string save_path() const { return user("Savegames/quellarios.sav"); }
    std::string game_printed() const { return launch.printed(); }
    std::string game_output() const { return launch.output(); }

    void start_game()
    {
        ASSERT_TRUE(test::start_game_window(game, probe, launch, {kCaption, kWidth, kHeight, kScreenSeconds}));
    }

    // Shots until the predicate holds (true) or the bound passes or the game
    // ends (false); `last` is the last shot taken.
    bool wait_for(const std::function<bool(const WindowShot&)>& holds, double seconds, WindowShot& last)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        while (test::seconds_since(start) < seconds * test::wait_scale) {
            if (!game.running())
                return false;
            if (probe.grab(last) && holds(last))
                return true;
            test::sleep_seconds(0.02);
        }
        return false;
    }

    // Waits for the screen at rest and keeps its picture as name.png.
    ::testing::AssertionResult screen_comes(const char* screen, const std::string& name, bool over_race = false)
    {
        WindowShot shot;
        std::string why;
        const bool shown =
            wait_for([&](const WindowShot& s) { return shows(s, screen, &why, over_race); }, kScreenSeconds, shot);
        keep(shot, name);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the " << screen << " screen did not come: " << why << "\n"
                                             << game_output();
    }

    void keep(const WindowShot& shot, const std::string& name)
    {
        if (!shot.empty()) {
            EXPECT_TRUE(test::save_png(shot, shots + "/" + name + ".png"));
        }
    }

    static ::testing::AssertionResult run_xdotool(const std::string& arguments)
    {
        if (test::xdotool(arguments))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool " << arguments << " failed";
    }

    // The pointer to a GUI position (y down).
    ::testing::AssertionResult point_at(float x, float y)
    {
        const auto [rx, ry] = probe.to_root(pixel_x(x), pixel_y(y));
        return run_xdotool("mousemove --sync " + std::to_string(rx) + " " + std::to_string(ry));
    }

    // The pointer off every screen's texts.
    ::testing::AssertionResult point_away() { return point_at(0.45f, -0.40f); }

    // A click on the text the layout table puts at the anchor, a little
    // right of and above the anchor; then the pointer goes away.
    ::testing::AssertionResult click(const char* screen, const char* anchor)
    {
        const AnchorPlace* place = interface_layout::find(screen, anchor);
        if (!place)
            return ::testing::AssertionFailure() << "no layout row " << screen << " " << anchor;
        ::testing::AssertionResult done = point_at(place->x + 0.02f, place->y - place->text_size * 0.5f);
        if (done)
            done = run_xdotool("click 1");
        return done ? point_away() : done;
    }

    // A key pressed and held as a person does: the race reads its keys'
    // state once a frame, so a tap shorter than a frame can pass unseen.
    ::testing::AssertionResult press(const char* name)
    {
        ::testing::AssertionResult done = run_xdotool(std::string("keydown ") + name);
        test::sleep_seconds(0.25 * test::wait_scale);
        return done ? run_xdotool(std::string("keyup ") + name) : done;
    }

    test::WindowProbe probe;
    test::GameProcess game;
    test::GameLaunch launch{QUELLARIOS_GAME, {"-w"}, dirs.home(), dirs.user()};
    std::string shots;
};

// One private X server for the program; DISPLAY names it while it runs.
const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

TEST_F(FrontEndWalk, MenusTutorialPauseAndQuit)
{
    const FileStamp first_save = stamp_of(save_path());
    ASSERT_FALSE(first_save.content.empty());
    ASSERT_NO_FATAL_FAILURE(start_game());

    // The main menu in the normal colour, the pointer away from the texts.
    ASSERT_TRUE(point_away());
    ASSERT_TRUE(screen_comes("GT", "01_main"));
    {
        WindowShot shot;
        ASSERT_TRUE(probe.grab(shot));
        for (const AnchorPlace* row : rows_of("GT")) {
            const PixelRect r = text_rect(*row);
            EXPECT_GE(count_in(shot, r, kNormal), kPresent) << row->anchor;
            EXPECT_LE(count_in(shot, r, kFocused), kGone) << row->anchor;
        }
    }

    // The pointer over QUIT gives it the focused colour; the rest stay.
    // The pointer's cross is drawn over what it points at, so it points
    // at the lower right of the text and the upper part of the text is
    // checked.
    {
        const AnchorPlace& quit = *interface_layout::find("GT", "QUIT");
        ASSERT_TRUE(point_at(quit.x + 0.09f, quit.y - 0.01f));
        const PixelRect upper = {pixel_x(quit.x), pixel_y(quit.y - quit.text_size), pixel_x(quit.x + 0.07f),
                                 pixel_y(quit.y - 0.45f * quit.text_size)};
        const PixelRect options = text_rect(*interface_layout::find("GT", "OPTIONS"));
        WindowShot shot;
        const bool focused = wait_for(
            [&](const WindowShot& s) {
                return count_in(s, upper, kFocused) >= kPresent && count_in(s, upper, kNormal) <= kGone;
            },
            kScreenSeconds, shot);
        keep(shot, "02_main_quit_focused");
        EXPECT_TRUE(focused) << "QUIT focused: " << count_in(shot, upper, kFocused) << " pixels, normal "
                             << count_in(shot, upper, kNormal);
        EXPECT_GE(count_in(shot, options, kNormal), kPresent);
        EXPECT_LE(count_in(shot, options, kFocused), kGone);
    }

    // Options, credits rolling, back, OK.
    ASSERT_TRUE(click("GT", "OPTIONS"));
    ASSERT_TRUE(screen_comes("OP", "03_options"));
    ASSERT_TRUE(click("OP", "CREDITS"));
    ASSERT_TRUE(screen_comes("CD", "04_credits"));
    {
        WindowShot before, after;
        ASSERT_TRUE(probe.grab(before));
        test::sleep_seconds(1.0);
        ASSERT_TRUE(probe.grab(after));
        keep(after, "05_credits_a_second_later");
        EXPECT_GT(differing_pixels(before, after), 200) << "the credits do not move";
    }
    ASSERT_TRUE(click("CD", "BACK"));
    ASSERT_TRUE(screen_comes("OP", "06_options_again"));
    ASSERT_TRUE(click("OP", "OK"));
    ASSERT_TRUE(screen_comes("GT", "07_main_after_options"));

    // Quit, no.
    ASSERT_TRUE(click("GT", "QUIT"));
    ASSERT_TRUE(screen_comes("QT", "08_quit"));
    ASSERT_TRUE(click("QT", "NO"));
    ASSERT_TRUE(screen_comes("GT", "09_main_after_no"));

    // The tutorial: the loading indicator, then the race's picture, which
    // leaves little of the front end's picture.
    WindowShot menu_picture;
    ASSERT_TRUE(probe.grab(menu_picture));
    ASSERT_TRUE(click("GT", "TUTORIAL"));
    {
        WindowShot shot;
        const PixelRect indicator = indicator_rect();
        // The indicator shows the track's picture in its rectangle while
        // the rest of the window still shows the front end.
        const int most = kWidth * kHeight;
        const int area = (indicator.x1 - indicator.x0) * (indicator.y1 - indicator.y0);
        const auto indicator_shown = [&](const WindowShot& s) {
            const int inside = differing_pixels_in(s, menu_picture, indicator);
            return inside > area / 2 && differing_pixels(s, menu_picture) - inside < (most - area) / 3;
        };
        const bool loading = wait_for(indicator_shown, kRaceSeconds, shot);
        keep(shot, "10_loading");
        EXPECT_TRUE(loading) << "no loading indicator: " << differing_pixels_in(shot, menu_picture, indicator)
                             << " of " << area << " pixels of its rectangle changed, "
                             << differing_pixels(shot, menu_picture) << " of the window";
        // The latest picture of the indicator seen (its wedges grow with
        // the progress), kept for a person to look at.
        WindowShot latest_indicator = shot;
        const bool racing = wait_for(
            [&](const WindowShot& s) {
                if (indicator_shown(s))
                    latest_indicator = s;
                return differing_pixels(s, menu_picture) > most / 2 && distinct_colours(s) > 200;
            },
            kRaceSeconds, shot);
        keep(latest_indicator, "10_loading_last");
        keep(shot, "11_race");
        ASSERT_TRUE(racing) << "no race picture: " << distinct_colours(shot) << " colours, "
                            << differing_pixels(shot, menu_picture) << " pixels changed";
    }

    // Escape pauses; ABORT ends the race on the main menu.
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(screen_comes("PS", "12_pause", true));
    ASSERT_TRUE(click("PS", "ABORT"));
    ASSERT_TRUE(screen_comes("GT", "13_main_after_race"));

    // Quit, yes: a normal end, the roster written again and still readable.
    const FileStamp before_quit = stamp_of(save_path());
    ASSERT_TRUE(click("GT", "QUIT"));
    ASSERT_TRUE(screen_comes("QT", "14_quit_again"));
    ASSERT_TRUE(click("QT", "YES"));
    const int status = game.wait(kScreenSeconds * test::wait_scale);
    if (status == 1 && only_foreign_leaks(game_printed()))
        std::cerr << "the game's leak check counted memory of unloaded libraries only\n";
    else
        EXPECT_EQ(status, 0) << "signal " << game.signal() << "\n" << game_output();

    const FileStamp after_quit = stamp_of(save_path());
    EXPECT_FALSE(after_quit == before_quit) << "the save file was not written again";
    EXPECT_FALSE(after_quit.content.empty());
    EXPECT_EQ(load_pilot_names(), std::vector<std::string>{"TESTER"});
}

}  // namespace
