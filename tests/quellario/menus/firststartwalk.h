#pragma once
// The fixture of the first-start walk (firststartwalk_test.cpp): the game
// started in a sandbox with the sample data and a seeded high-score file,
// what the sample catalogue holds, and the checks and actions of a walk
// through the game's window: texts at layout-table places measured with the
// game's own font, pictures by their flat colours, clicks at anchors and
// on roll box arrows, typed keys, each waited for with a bound.

#include "gui/gamewindowprobe.h"
#include "quellario/context/context.h"
#include "quellario/records/highscores.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "screentexts.h"
#include "support/gamelaunch.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "tools/mkdata/interfacelayout.h"
#include "vexlor/engine.h"
#include "vexlor/gamefixture.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace walk {

using interface_layout::AnchorPlace;
using test::Rgb;
using test::WindowShot;

constexpr const char* kCaption = "Quellarios";

// Bounds of the waits, in seconds of a normal build.
constexpr double kScreenSeconds = 30.0;
constexpr double kLoadSeconds = 90.0;
constexpr double kRaceSeconds = 180.0;
constexpr double kRaceShotSeconds = 15.0;
constexpr double kKeystrokeSeconds = 0.05;
constexpr double kKeyEffectSeconds = 3.0;

// Text sizes of the screens' widgets.
constexpr float kTitle = 0.095f;
constexpr float kLarge = 0.075f;
constexpr float kSmall = 0.05f;
constexpr float kShopText = 0.045f;
constexpr float kRollBoxText = 0.065f;
constexpr float kPilotListText = 0.06f;
constexpr float kStatisticsText = 0.045f;
constexpr float kHighScoreText = 0.055f;
constexpr float kSelectPilotOk = 0.12f;

// A screen at rest draws its texts in the colour table's colours exactly.
// Words of a title stand apart by a space's width, less this at each side.
constexpr int kRestTolerance = 2;
constexpr float kWordGapInset = 0.006f;

// What the walk types and what the seeded table holds.
constexpr const char* kNewPilotDefault = "JOHN DOE";
constexpr const char* kPilotName = "NOVA";
constexpr const char* kSeededName = "VETERAN";
constexpr const char* kSeededTrack = "SKY TOWN";
constexpr int kSeededMode = 1;         // championship: what the browser shows first
constexpr int kSeededClass = 0;        // ROOKIE
constexpr float kSeededSpeed = 10000.0f;  // cm/s: 360 km/h
constexpr const char* kSeededSpeedText = "360KPH";
constexpr const char* kAffordableEngine = "ZERO FRICTION";
constexpr std::int32_t kStartingCash = 20000;

// Fixed places of the screens' lists and edit box (GUI units).
constexpr GUIPoint kNameBox{-0.75f, -0.25f};
constexpr GUIPoint kRosterList{-0.98f, -0.2f};
constexpr GUIPoint kPilotValues{0.98f, -0.2f};
constexpr GUIPoint kScoreNames{-0.98f, 0.0f};
constexpr GUIPoint kScoreTracks{0.45f, 0.0f};
constexpr GUIPoint kScoreValues{0.98f, 0.0f};
constexpr float kStatisticsValuesOffset = 0.8f;

// The sample pictures the walk looks for, by their names in the data's
// interface textures; a picture is in view when this share of a grid of
// points over its plate shows its texels (texts and the pointer may stand
// over the rest), each channel within the tolerance of a texel at or next
// to the point's place in the picture.
constexpr const char* kCityPicture = "trackpicture_city";
constexpr const char* kWinnerPicture = "winner";
constexpr int kPictureTolerance = 24;
constexpr double kPictureShare = 0.6;
constexpr int kPictureGridColumns = 24;
constexpr int kPictureGridRows = 18;

// The texels of an uncompressed 32-bit TGA as the data tool writes them
// (rows bottom first unless the descriptor says otherwise), rows from the
// top; empty when the file is not one.
struct PictureTexels {
    int width = 0;
    int height = 0;
    std::vector<Rgb> texels;

    const Rgb& at(int x, int y) const { return texels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline PictureTexels read_picture(const std::string& name)
{
    const std::string bytes = test::read_file(test::sample_data_dir() + "/interface/textures/" + name + ".tga");
    PictureTexels picture;
    if (bytes.size() < 18 || bytes[2] != 2 || std::uint8_t(bytes[16]) != 32)
        return picture;
    const auto byte = [&](std::size_t i) { return int(std::uint8_t(bytes[i])); };
    const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
    const std::size_t start = 18 + std::size_t(byte(0));
    if (bytes.size() < start + std::size_t(width) * std::size_t(height) * 4)
        return picture;
    const bool top_first = (byte(17) & 0x20) != 0;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(top_first ? y : height - 1 - y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = start + (row + std::size_t(x)) * 4;
            picture.texels.push_back({byte(i + 2), byte(i + 1), byte(i)});
        }
    }
    return picture;
}

// Where the pointer rests between clicks: the upper right, where no screen
// puts anything. Its cross shows there in white, this many pixels of it
// within this reach of the point.
constexpr GUIPoint kAway{0.45f, -0.62f};
const Rgb kPointerWhite{255, 255, 255};
constexpr int kPointerTolerance = 20;
constexpr int kPointerReach = 15;
constexpr int kPointerPixels = 30;

// The sample race overlay's signs are white: once the player has finished,
// "RACE OVER" stands in a band above the middle of the window and
// "POSITION" left of the middle, each covering a part of its band that
// these bounds hold. The countdown's signs fly through the view before the
// start and can flood a band with white for a frame or two; the finish's
// signs stand still, so they must show alike in two shots in a row.
struct WhiteBand {
    PixelRect rect;
    int fewest, most;
};
constexpr WhiteBand kRaceOverBand{{160, 100, 480, 155}, 2500, 6500};
constexpr WhiteBand kPositionBand{{100, 222, 290, 256}, 800, 3200};
const Rgb kOverlayWhite{255, 255, 255};
constexpr int kOverlayTolerance = 5;
constexpr double kSteadySignShare = 0.05;

using test::only_foreign_leaks;

inline int distinct_colours(const WindowShot& shot)
{
    std::set<int> colours;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2) {
            const Rgb p = shot.at(x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
        }
    return int(colours.size());
}

inline int differing_pixels(const WindowShot& a, const WindowShot& b, const PixelRect& r)
{
    int n = 0;
    for (int y = std::max(0, r.y0); y < std::min({a.height, b.height, r.y1}); ++y)
        for (int x = std::max(0, r.x0); x < std::min({a.width, b.width, r.x1}); ++x) {
            const Rgb p = a.at(x, y), q = b.at(x, y);
            n += (p.r != q.r || p.g != q.g || p.b != q.b) ? 1 : 0;
        }
    return n;
}

inline PixelRect whole_window()
{
    return {0, 0, window_width, window_height};
}

// One condition a shot of the window must meet; it says why not in `why`.
using Check = std::function<bool(const WindowShot&, std::string*)>;

// What the catalogue and the track list of the sample data hold, read
// through the game's own context before the game starts.
struct Catalogue {
    std::vector<std::string> tracks;   // the track list
    std::vector<std::string> engines;  // model names in catalogue order
    int fitted_engine = -1;            // a new pilot's
    int affordable_engine = -1;
    std::int32_t affordable_price = 0;
};

class FirstStartWalk : public test::GameFixture {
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
                         "[Video]\nWidth=" + std::to_string(window_width) +
                             "\nHeight=" + std::to_string(window_height) + "\nFullscreen=0\n");
        launch.write_leak_suppressions(dirs.home() + "/leaks.txt");

        shots = std::string(QUELLARIOS_BIN_DIR) + "/" + shots_folder;
        std::filesystem::remove_all(shots);
        std::filesystem::create_directories(shots);

        // The engine in this process serves the font measures and the
        // game's readers; the game runs in its own.
        timer = std::make_unique<vlx::Timer>();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        font = std::make_unique<SampleFont>();
        ASSERT_NO_FATAL_FAILURE(read_catalogue_and_seed_high_scores());
    }

    void TearDown() override
    {
        test::xdotool("mouseup 1");
        test::xdotool("keyup Escape");
        if (game.running()) {
            game.kill_now();
            ADD_FAILURE() << "the game still ran\n" << game_output();
        } else if (HasFailure()) {
            std::cerr << "game output:\n" << game_output() << "\n";
        }
        // The game's log and output, kept with the pictures.
        if (!shots.empty()) {
            test::write_file(shots + "/log.txt", test::read_file(user("log.txt")));
            test::write_file(shots + "/game.log", game_printed());
        }
        font.reset();
        engine.reset();
        environment.reset();
        timer.reset();
        GameFixture::TearDown();
    }

    // The engines of the catalogue, the one a new pilot has fitted and the
    // affordable one; and the high-score file with one championship result,
    // written by the tables' own writer.
    void read_catalogue_and_seed_high_scores()
    {
        Context context;
        const std::vector<SpeederComponent*>& engines = context._resource_database->components(component_engine);
        const PilotRecord fresh;
        for (std::size_t i = 0; i < engines.size(); ++i) {
            const std::string model = engines[i]->string_property("model");
            catalogue.engines.push_back(model);
            if (engines[i] == fresh.equipped(component_engine))
                catalogue.fitted_engine = int(i);
            if (model == kAffordableEngine) {
                catalogue.affordable_engine = int(i);
                catalogue.affordable_price = std::int32_t(std::lround(engines[i]->float_property("price")));
            }
        }
        ASSERT_GE(catalogue.fitted_engine, 0) << "a new pilot has no engine of the catalogue";
        ASSERT_GE(catalogue.affordable_engine, 0) << "the catalogue has no " << kAffordableEngine;
        ASSERT_LE(catalogue.affordable_price, kStartingCash);
        catalogue.tracks = context._track_names;
        ASSERT_GE(catalogue.tracks.size(), 2u);
        ASSERT_EQ(catalogue.tracks.front(), kSeededTrack);

        HighScores tables(context._track_names, "Common\\");
        ASSERT_TRUE(tables.submit(kSeededName, kSeededTrack, kSeededMode, kSeededClass, 100.0f, 30.0f, kSeededSpeed));
        ASSERT_TRUE(test::file_exists(user("Common/highscores.bin")));
        seeded_high_scores = test::read_file(user("Common/highscores.bin"));
    }

    std::string save_path() const { return user("Savegames/quellarios.sav"); }

    // Waits (with a bound) for the game's log to hold the text; a game that
    // has ended writes no more.
    bool log_says(const std::string& text, double seconds = kScreenSeconds)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        while (test::seconds_since(start) < seconds * test::wait_scale) {
            if (log_text().find(text) != std::string::npos)
                return true;
            if (!game.running())
                return false;
            test::sleep_seconds(0.05);
        }
        return false;
    }
    std::string game_printed() const { return launch.printed(); }
    std::string game_output() const { return launch.output(); }

    // Waits for the game's normal end: status 0, or in the sanitizer build
    // 1 with a leak report that only counts memory of unloaded libraries.
    void expect_clean_end(const std::string& how = "")
    {
        const int status = game.wait(kScreenSeconds * test::wait_scale);
        if (status == 1 && test::only_foreign_leaks(game_printed()))
            std::cerr << "the game's leak check counted memory of unloaded libraries only\n";
        else
            EXPECT_EQ(status, 0) << how << (how.empty() ? "" : ": ") << "signal " << game.signal() << "\n"
                                 << game_output();
    }

    void start_game()
    {
        ASSERT_TRUE(
            test::start_game_window(game, probe, launch, {kCaption, window_width, window_height, kScreenSeconds}));
    }

    // --- what a shot must show ---

    const AnchorPlace* anchor(const char* screen, const char* name) const
    {
        return interface_layout::find(screen, name);
    }

    static Check missing_row(const char* screen, const char* name)
    {
        const std::string row = std::string(screen) + " " + name;
        return [row](const WindowShot&, std::string* why) {
            *why = "the layout table has no row " + row;
            return false;
        };
    }

    // One of the texts at the place.
    Check text(const TextPlace& place, const std::vector<std::string>& texts, const std::string& what) const
    {
        std::vector<float> widths;
        for (const std::string& t : texts)
            widths.push_back(font->width(t, place.size));
        return [place, widths, what](const WindowShot& shot, std::string* why) {
            if (shows_text(shot, place, widths, why))
                return true;
            *why = what + ": " + *why;
            return false;
        };
    }

    // A text standing on an anchor of the screen (its bottom-left corner).
    Check text_on(const char* screen, const char* name, const std::string& t, float size) const
    {
        const AnchorPlace* a = anchor(screen, name);
        if (!a)
            return missing_row(screen, name);
        return text(above(a->x, a->y, size), {t}, std::string(screen) + " " + name + " \"" + t + "\"");
    }

    // The screen's title, told from another of the same width by the gaps
    // between its words, and the screen at rest: the title in the normal
    // colour, which the front end gives its texts only once a screen's
    // fade-in has ended; until then the screen takes no click.
    Check title(const char* screen, const std::string& t) const
    {
        const AnchorPlace* a = anchor(screen, "LABEL");
        if (!a)
            return missing_row(screen, "LABEL");
        const TextPlace place = above(a->x, a->y, kTitle);
        std::vector<TextPlace> gaps;
        float gap_width = 0.0f;
        for (std::size_t i = t.find(' '); i != std::string::npos; i = t.find(' ', i + 1)) {
            const float start = font->width(t.substr(0, i), kTitle), end = font->width(t.substr(0, i + 1), kTitle);
            TextPlace gap{place.x + start + kWordGapInset, place.top, kTitle};
            gap.margin = 0.0f;
            gap_width = end - start - 2.0f * kWordGapInset;
            gaps.push_back(gap);
        }
        const Check shown = text(place, {t}, std::string(screen) + " LABEL \"" + t + "\"");
        const float width = font->width(t, kTitle);
        return [shown, place, gaps, gap_width, width, t](const WindowShot& shot, std::string* why) {
            if (!shown(shot, why))
                return false;
            for (const TextPlace& gap : gaps)
                if (!shows_no_text(shot, gap, gap_width, why)) {
                    *why = "the title is not \"" + t + "\": " + *why;
                    return false;
                }
            const PixelRect r = {pixel_x(place.x), pixel_y(place.top + 0.1f * kTitle), pixel_x(place.x + width),
                                 pixel_y(place.top + 0.9f * kTitle)};
            const int drawn = text_span(shot, r).pixels;
            const int normal = test::count_near(shot, r.x0, r.y0, r.x1, r.y1, normal_colour(), kRestTolerance);
            if (normal * 2 >= drawn)
                return true;
            *why = "\"" + t + "\" is still fading in: " + std::to_string(normal) + " of " + std::to_string(drawn) +
                   " pixels in the normal colour";
            return false;
        };
    }

    Check no_text(const TextPlace& place, float width, const std::string& what) const
    {
        return [place, width, what](const WindowShot& shot, std::string* why) {
            if (shows_no_text(shot, place, width, why))
                return true;
            *why = what + ": " + *why;
            return false;
        };
    }

    // Some text ending (right-aligned) or starting at the place.
    Check some_text(const TextPlace& place, float max_width, const std::string& what) const
    {
        return [place, max_width, what](const WindowShot& shot, std::string* why) {
            if (shows_text(shot, place, {}, why, max_width))
                return true;
            *why = what + ": " + *why;
            return false;
        };
    }

    // The screen's picture plate (the layout table's rectangle) showing
    // that picture of the sample data, stretched over it.
    static Check picture(const char* screen, const char* name, const std::string& what)
    {
        const interface_layout::PicturePlace* place = nullptr;
        for (const interface_layout::PicturePlace& p : interface_layout::picture_places)
            if (std::string(p.screen) == screen)
                place = &p;
        if (!place)
            return missing_row(screen, "picture");
        const PictureTexels texels = read_picture(name);
        if (texels.texels.empty())
            return [name = std::string(name)](const WindowShot&, std::string* why) {
                *why = "no picture " + name + " in the sample data";
                return false;
            };
        const PixelRect rect = {pixel_x(place->x0), pixel_y(place->y0), pixel_x(place->x1), pixel_y(place->y1)};
        return [rect, texels, what](const WindowShot& shot, std::string* why) {
            int shown = 0;
            for (int j = 0; j < kPictureGridRows; ++j)
                for (int i = 0; i < kPictureGridColumns; ++i) {
                    const float u = (float(i) + 0.5f) / kPictureGridColumns, v = (float(j) + 0.5f) / kPictureGridRows;
                    const int x = rect.x0 + int(u * float(rect.x1 - rect.x0));
                    const int y = rect.y0 + int(v * float(rect.y1 - rect.y0));
                    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
                        continue;
                    const int tx = int(u * float(texels.width)), ty = int(v * float(texels.height));
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = colour_near(shot.at(x, y),
                                               texels.at(std::clamp(tx + dx, 0, texels.width - 1),
                                                         std::clamp(ty + dy, 0, texels.height - 1)),
                                               kPictureTolerance);
                    shown += near ? 1 : 0;
                }
            const int points = kPictureGridColumns * kPictureGridRows;
            if (shown >= kPictureShare * points)
                return true;
            *why = what + ": " + std::to_string(shown) + " of " + std::to_string(points) + " points show the picture";
            return false;
        };
    }

    // --- waiting and acting ---

    // Shots until every check holds (true) or the bound passes or the game
    // ends (false); `last` is the last shot taken, `why` the first check
    // that failed on it.
    bool wait_for(const std::vector<Check>& checks, double seconds, WindowShot& last, std::string* why)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        while (test::seconds_since(start) < seconds * test::wait_scale) {
            if (!game.running()) {
                *why = "the game ended";
                return false;
            }
            if (probe.grab(last)) {
                bool all = true;
                for (const Check& check : checks)
                    if (!check(last, why)) {
                        all = false;
                        break;
                    }
                if (all)
                    return true;
            }
            test::sleep_seconds(0.02);
        }
        return false;
    }

    // The front end's pointer drawn at the point.
    static Check pointer_shown_at(GUIPoint p, const std::string& where = "at the button")
    {
        const PixelRect r = {pixel_x(p.x) - kPointerReach, pixel_y(p.y) - kPointerReach,
                             pixel_x(p.x) + kPointerReach, pixel_y(p.y) + kPointerReach};
        return [r, where](const WindowShot& shot, std::string* why) {
            const int n = test::count_near(shot, r.x0, r.y0, r.x1, r.y1, kPointerWhite, kPointerTolerance);
            if (n >= kPointerPixels)
                return true;
            *why = "the pointer is not drawn " + where;
            return false;
        };
    }

    // The pointer where point_away put it, so that it stands over none of
    // the texts checked.
    Check pointer_at_rest() const { return pointer_shown_at(kAway, "at rest away from the texts"); }

    // "RACE OVER" and "POSITION" of the race's overlay, standing still over
    // two shots in a row. The check keeps the counts of the last shot.
    static Check race_over_signs()
    {
        auto last = std::make_shared<std::pair<int, int>>(-1, -1);
        return [last](const WindowShot& s, std::string* why) {
            auto white = [&](const WhiteBand& band) {
                return test::count_near(s, band.rect.x0, band.rect.y0, band.rect.x1, band.rect.y1, kOverlayWhite,
                                        kOverlayTolerance);
            };
            auto within = [](int n, const WhiteBand& band) { return n >= band.fewest && n <= band.most; };
            auto steady = [](int n, int before) { return std::abs(n - before) <= kSteadySignShare * n; };
            const int race_over = white(kRaceOverBand), position = white(kPositionBand);
            const bool shown = within(race_over, kRaceOverBand) && within(position, kPositionBand) &&
                               steady(race_over, last->first) && steady(position, last->second);
            *last = {race_over, position};
            if (shown)
                return true;
            *why = "no RACE OVER: " + std::to_string(race_over) + " and " + std::to_string(position) +
                   " white pixels";
            return false;
        };
    }

    // Waits for the screen to show what the checks ask, with the pointer
    // away from its texts unless the screen has none, and keeps the picture
    // as name.png.
    ::testing::AssertionResult screen_comes(const std::string& name, std::vector<Check> checks,
                                           double seconds = kScreenSeconds, bool with_pointer = true)
    {
        if (with_pointer)
            checks.insert(checks.begin(), pointer_at_rest());
        WindowShot shot;
        std::string why;
        const bool shown = wait_for(checks, seconds, shot, &why);
        keep(shot, name);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << " did not come: " << why << "\n" << game_output();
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

    ::testing::AssertionResult point_at(GUIPoint p)
    {
        const auto [rx, ry] = probe.to_root(pixel_x(p.x), pixel_y(p.y));
        return run_xdotool("mousemove --sync " + std::to_string(rx) + " " + std::to_string(ry));
    }

    // The pointer off every screen's texts.
    ::testing::AssertionResult point_away() { return point_at(kAway); }

    ::testing::AssertionResult click_at(GUIPoint p)
    {
        ::testing::AssertionResult done = point_at(p);
        if (done)
            done = run_xdotool("click 1");
        return done ? point_away() : done;
    }

    // A click on the text the layout table puts at the anchor: a little
    // right of the anchor, halfway up the text. The walk clicks only on a
    // screen whose title showed it at rest, but the front end turns its
    // input on one frame after it first draws the screen so: the pointer is
    // moved there first and the click waits until the game draws the
    // pointer there, a frame later than the one that showed the screen at
    // rest.
    ::testing::AssertionResult click(const char* screen, const char* name, float size)
    {
        const AnchorPlace* a = anchor(screen, name);
        if (!a)
            return ::testing::AssertionFailure() << "no layout row " << screen << " " << name;
        const GUIPoint spot{a->x + 0.02f, a->y - size * 0.5f};
        ::testing::AssertionResult done = point_at(spot);
        if (!done)
            return done;
        WindowShot shot;
        std::string why;
        if (!wait_for({pointer_shown_at(spot)}, kScreenSeconds, shot, &why)) {
            keep(shot, std::string("pointer_not_on_") + screen + "_" + name);
            return ::testing::AssertionFailure() << screen << " " << name << ": " << why;
        }
        done = run_xdotool("click 1");
        return done ? point_away() : done;
    }

    // A key pressed and let go, as a person types: the front end takes
    // keys as events.
    ::testing::AssertionResult type(const char* name)
    {
        ::testing::AssertionResult done = run_xdotool(std::string("keydown ") + name);
        test::sleep_seconds(kKeystrokeSeconds);
        return done ? run_xdotool(std::string("keyup ") + name) : done;
    }

    // A key typed, then the screen waited for. Under Xvfb a typed key
    // now and then never reaches the game (seen only on the name box's
    // last BackSpace); a key whose effect does not show within a few
    // seconds is typed once more, as a person would, and the walk says so.
    ::testing::AssertionResult type_and_see(const char* key, const std::string& name,
                                            const std::vector<Check>& checks)
    {
        ::testing::AssertionResult done = type(key);
        if (!done)
            return done;
        const ::testing::AssertionResult seen = screen_comes(name, checks, kKeyEffectSeconds);
        if (seen)
            return done;
        const std::string message = seen.message();
        std::cerr << "the key " << key << " did not reach the game (" << message.substr(0, message.find('\n'))
                  << "); typed again\n";
        done = type(key);
        return done ? screen_comes(name, checks) : done;
    }

    // A key pressed and held as a person does: the race reads its keys'
    // state once a frame, so a tap shorter than a frame can pass unseen.
    ::testing::AssertionResult press(const char* name)
    {
        ::testing::AssertionResult done = run_xdotool(std::string("keydown ") + name);
        test::sleep_seconds(0.25 * test::wait_scale);
        return done ? run_xdotool(std::string("keyup ") + name) : done;
    }

    // A roll box of a screen as the toolkit places it on its anchor.
    RollBoxPlaces roll_box(const AnchorPlace& a, float size, int item_alignment, int horizontal,
                           const std::vector<std::string>& items)
    {
        return roll_box_places(font->font(), size, {a.x, a.y}, item_alignment, horizontal, kAlignBottom, items);
    }

    // The shown item of a roll box, at the left or the right of the box's
    // width as its items are aligned.
    static TextPlace roll_box_item(const RollBoxPlaces& box, float size, bool right_aligned)
    {
        TextPlace place{right_aligned ? box.row.x + box.width : box.row.x, box.row.y, size, right_aligned};
        place.margin = 0.005f;  // the arrows stand 0.01 right of the widest item
        return place;
    }

    // Clicks an arrow of the box `times` times, each time waiting until the
    // box's item has changed and the pointer is back at rest (its cross
    // passes over the row on its way).
    ::testing::AssertionResult step_roll_box(const RollBoxPlaces& box, float size, GUIPoint arrow, int times,
                                             const std::string& name)
    {
        const PixelRect rect = {pixel_x(box.row.x), pixel_y(box.row.y), pixel_x(box.row.x + box.width),
                                pixel_y(box.row.y + size)};
        for (int i = 0; i < times; ++i) {
            WindowShot before;
            if (!probe.grab(before))
                return ::testing::AssertionFailure() << "no picture of the window";
            ::testing::AssertionResult clicked = click_at(arrow);
            if (!clicked)
                return clicked;
            std::string why;
            WindowShot after;
            const Check changed = [&](const WindowShot& s, std::string* w) {
                if (differing_pixels(before, s, rect) > 10)
                    return true;
                *w = "the item did not change";
                return false;
            };
            if (!wait_for({pointer_at_rest(), changed}, kScreenSeconds, after, &why)) {
                keep(after, name + "_step" + std::to_string(i + 1));
                return ::testing::AssertionFailure() << name << ", step " << i + 1 << ": " << why;
            }
        }
        return ::testing::AssertionSuccess();
    }

    Catalogue catalogue;
    std::string seeded_high_scores;
    std::unique_ptr<vlx::Timer> timer;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<SampleFont> font;
    test::WindowProbe probe;
    test::GameProcess game;
    test::GameLaunch launch{QUELLARIOS_GAME, {"-w"}, dirs.home(), dirs.user()};
    std::string shots;
    // Below the build directory; a fixture built on this one names its own,
    // so that programs run side by side never clear each other's pictures.
    std::string shots_folder = "firststartwalk";
};

}  // namespace walk
