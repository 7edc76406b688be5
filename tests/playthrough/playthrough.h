#pragma once
// The fixture of the playthrough (playthrough_test.cpp): the real
// `quellarios` on a private 1024 x 768 Xvfb, a home that starts empty, the
// build's sample data, and the walk's checks (texts measured with the
// game's own font at the interface layout table's places, flat picture
// colours, the race's closing signs) over a window of that size.
//
// The walk's checks measure a 640 x 480 window. Every shot of the larger
// window is scaled to that size by the nearest pixel, which keeps the
// front end's flat text colours, before the checks see it; pointer moves
// are scaled up the other way. The full-size pictures are what is kept.

#include "menus/firststartwalk.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/records/savefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace playthrough {

using interface_layout::AnchorPlace;
using test::WindowShot;
using walk::Check;
using walk::PixelRect;
using walk::TextPlace;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Bounds of the waits, in seconds of a normal build: a start or an exit,
// a whole tutorial (its script runs 75 s of game time), a race.
constexpr double kStartSeconds = 30.0;
constexpr double kTutorialSeconds = 180.0;
constexpr double kRaceSeconds = 180.0;
constexpr double kShotEverySeconds = 15.0;
// How long a screen's title may stay after a click that leaves the screen
// before the click counts as lost, and how often it is given.
constexpr double kLeaveSeconds = 2.0;
constexpr int kLeaveClicks = 3;

// A picture of the race: most of the window differs from the menu's and it
// has many colours (the menus have a few dozen).
constexpr int kRaceColours = 200;
// A screen is not blank when it has at least this many colours.
constexpr int kFewestColours = 8;

// The first start finds no save file; nothing else the log holds may read
// as an error.
constexpr const char* kNoSaveYet = "could not open Savegames/quellarios.sav";
// Nor does the first race find high scores.
constexpr const char* kNoHighScoresYet = "could not open Common/highscores.bin";
constexpr const char* kHighScoresNotLoaded = "Couldn't load high scores!";

// The front end's pointer rests here between clicks (GUI units), and goes
// there through a point beside it so that the game sees a move.
constexpr GUIPoint kAway = walk::kAway;
constexpr GUIPoint kBesideAway{0.40f, -0.60f};

// The lines of a log that report a fault: the words a failure is written
// with, case aside. OpenGL's extension list (it names GL_KHR_no_error) and
// the lines the caller allows are not faults.
inline std::vector<std::string> error_lines(const std::string& text, const std::vector<std::string>& allowed)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.rfind("extension:", 0) == 0)
            continue;
        bool fault = false;
        for (const char* word : {"error", "exception", "failed", "could not", "couldn't", "unable", "assert"})
            fault = fault || lower.find(word) != std::string::npos;
        for (const std::string& ok : allowed)
            fault = fault && line.find(ok) == std::string::npos;
        if (fault)
            found.push_back(line);
    }
    return found;
}

// The window's picture at the walk's 640 x 480, nearest pixel.
inline WindowShot scaled_to_walk(const WindowShot& full)
{
    WindowShot small;
    small.width = walk::window_width;
    small.height = walk::window_height;
    small.rgb.resize(std::size_t(small.width) * std::size_t(small.height) * 3);
    for (int y = 0; y < small.height; ++y) {
        const int sy = std::min(full.height - 1, int((y + 0.5) * full.height / small.height));
        for (int x = 0; x < small.width; ++x) {
            const int sx = std::min(full.width - 1, int((x + 0.5) * full.width / small.width));
            const std::size_t from = (std::size_t(sy) * std::size_t(full.width) + std::size_t(sx)) * 3;
            const std::size_t to = (std::size_t(y) * std::size_t(small.width) + std::size_t(x)) * 3;
            std::copy(full.rgb.begin() + std::ptrdiff_t(from), full.rgb.begin() + std::ptrdiff_t(from + 3),
                      small.rgb.begin() + std::ptrdiff_t(to));
        }
    }
    return small;
}

// The walk's fixture for its checks; the sandbox, the waits and the
// pointer are the playthrough's own.
class Playthrough : public walk::FirstStartWalk {
protected:
    void SetUp() override
    {
        // Not the walk's set-up: that one seeds a home and a display size,
        // and this home must start empty.
        test::GameFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
        ASSERT_FALSE(test::sample_data_dir().empty());
        namespace fs = std::filesystem;
        // The platform layer made the per-user folder; nothing is in it.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dirs.home()))
            ASSERT_TRUE(entry.is_directory()) << entry.path() << ": the home must start empty";

        test::provide_sample_data_for_game(dirs.data());
        shots = std::string(QUELLARIOS_BIN_DIR) + "/playthrough";
        fs::remove_all(shots);
        fs::create_directories(shots);
        // The leak suppressions (a sanitizer build of the game) live
        // beside the home, not in it.
        launch.arguments.clear();   // the stored display settings decide
        launch.write_leak_suppressions(shots + "/leaks.txt");

        // This process's engine measures the font; its Context reads the
        // catalogue now and the game's files later, with the game's own
        // readers. It writes nothing into the home.
        timer = std::make_unique<vlx::Timer>();
        environment = std::make_unique<vlx::RenderingEnvironment>();
        engine = std::make_unique<vlx::Engine>("render_methods.txt");
        font = std::make_unique<walk::SampleFont>();
        reader = std::make_unique<Context>();
        ASSERT_NO_FATAL_FAILURE(read_catalogue());
    }

    void TearDown() override
    {
        reader.reset();
        walk::FirstStartWalk::TearDown();
    }

    void read_catalogue()
    {
        const std::vector<SpeederComponent*>& engines = reader->_resource_database->components(component_engine);
        const PilotRecord fresh;
        for (std::size_t i = 0; i < engines.size(); ++i) {
            const std::string model = engines[i]->string_property("model");
            catalogue.engines.push_back(model);
            if (engines[i] == fresh.equipped(component_engine))
                catalogue.fitted_engine = int(i);
            if (model == walk::kAffordableEngine) {
                catalogue.affordable_engine = int(i);
                catalogue.affordable_price = std::int32_t(std::lround(engines[i]->float_property("price")));
            }
        }
        ASSERT_GE(catalogue.fitted_engine, 0) << "a new pilot has no engine of the catalogue";
        ASSERT_GE(catalogue.affordable_engine, 0) << "the catalogue has no " << walk::kAffordableEngine;
        ASSERT_LE(catalogue.affordable_price, walk::kStartingCash);
        catalogue.tracks = reader->_track_names;
        ASSERT_FALSE(catalogue.tracks.empty());
    }

    // The roster as the game's loader reads the save file now.
    ::testing::AssertionResult read_roster(std::vector<PilotRecord>& pilots)
    {
        pilots.clear();
        std::int32_t current = -1;
        if (load_roster(pilots, current) != RosterLoad::loaded)
            return ::testing::AssertionFailure() << "the save file did not load";
        if (pilots.empty())
            return ::testing::AssertionFailure() << "the save file holds no pilot";
        return ::testing::AssertionSuccess();
    }

    // --- the log ---

    // The game's log lines since the last call that report a fault
    // (besides the allowed), and what it printed.
    ::testing::AssertionResult log_is_clean(const std::string& step, const std::vector<std::string>& allowed = {})
    {
        const std::string log = test::read_file(user("log.txt"));
        if (log.size() < log_seen)
            log_seen = 0;  // a new start began a new log
        const std::vector<std::string> faults = error_lines(log.substr(log_seen), allowed);
        log_seen = log.size();
        std::vector<std::string> printed = error_lines(game_printed(), allowed);
        if (faults.empty() && printed.empty())
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << step << ": the game reported faults:";
        for (const std::string& line : faults)
            failure << "\n  log.txt: " << line;
        for (const std::string& line : printed)
            failure << "\n  output: " << line;
        return failure;
    }

    // --- the window ---

    // Shots until every check holds on the scaled picture (true) or the
    // bound passes or the game ends (false). A blank picture never passes.
    bool wait_scaled(const std::vector<Check>& checks, double seconds, WindowShot& full, std::string* why)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        while (test::seconds_since(start) < seconds * test::wait_scale) {
            if (!game.running()) {
                *why = "the game ended";
                return false;
            }
            if (probe.grab(full)) {
                const WindowShot small = scaled_to_walk(full);
                bool all = walk::distinct_colours(small) >= kFewestColours;
                if (!all)
                    *why = "the window is blank";
                for (std::size_t i = 0; all && i < checks.size(); ++i)
                    all = checks[i](small, why);
                if (all)
                    return true;
            }
            test::sleep_seconds(0.05);
        }
        return false;
    }

    // Waits for the screen, its pointer at rest unless it has none, and
    // keeps the full picture as NN_name.png; the checked picture becomes
    // the previous screen.
    ::testing::AssertionResult see(const std::string& name, std::vector<Check> checks,
                                   double seconds = walk::kScreenSeconds, bool with_pointer = true)
    {
        if (with_pointer)
            checks.insert(checks.begin(), pointer_at_rest());
        WindowShot full;
        std::string why;
        const bool shown = wait_scaled(checks, seconds, full, &why);
        keep_numbered(full, name);
        if (shown) {
            previous = scaled_to_walk(full);
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name << " did not come: " << why << "\n" << game_output();
    }

    // The same for a screen whose front end may still be capturing a key
    // when the pointer goes to rest: a busy game can take the key and the
    // pointer's moves in one frame, and the capture swallows the moves. So
    // the pointer is sent to rest again until the screen shows it there.
    ::testing::AssertionResult see_after_capture(const std::string& name, std::vector<Check> checks)
    {
        checks.insert(checks.begin(), pointer_at_rest());
        WindowShot full;
        std::string why;
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        bool shown = false;
        while (!shown && test::seconds_since(start) < walk::kScreenSeconds * test::wait_scale) {
            const ::testing::AssertionResult moved = rest();
            if (!moved)
                return moved;
            shown = wait_scaled(checks, 1.0, full, &why);
        }
        keep_numbered(full, name);
        if (shown) {
            previous = scaled_to_walk(full);
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name << " did not come: " << why << "\n" << game_output();
    }

    void keep_numbered(const WindowShot& full, const std::string& name)
    {
        const std::string number = std::to_string(++kept_count);
        keep(full, std::string(number.size() < 2 ? "0" : "") + number + "_" + name);
    }

    // The screen is another than the one seen last: a good part of the
    // window changed.
    Check not_previous() const
    {
        const WindowShot before = previous;
        return [before](const WindowShot& s, std::string* why) {
            if (before.empty() ||
                walk::differing_pixels(before, s, walk::whole_window()) > walk::window_width * walk::window_height / 50)
                return true;
            *why = "the screen is still the previous one";
            return false;
        };
    }

    // A picture of a race: most of the window differs from the menu that
    // started it, in many colours.
    static Check race_picture(const WindowShot& menu)
    {
        return [menu](const WindowShot& s, std::string* why) {
            const int most = walk::window_width * walk::window_height;
            if (walk::differing_pixels(s, menu, walk::whole_window()) > most / 2 &&
                walk::distinct_colours(s) > kRaceColours)
                return true;
            *why = "no race picture: " + std::to_string(walk::distinct_colours(s)) + " colours";
            return false;
        };
    }

    // --- the pointer and the keys ---

    ::testing::AssertionResult move_to(GUIPoint p)
    {
        const int x = int(std::lround((p.x + 1.0f) * 0.5f * float(probe.width())));
        const int y = int(std::lround((p.y / 0.75f + 1.0f) * 0.5f * float(probe.height())));
        const auto [rx, ry] = probe.to_root(x, y);
        return run_xdotool("mousemove --sync " + std::to_string(rx) + " " + std::to_string(ry));
    }

    // The pointer off every screen's texts; moved through a point beside
    // the resting place, so that a front end that just came back from a
    // race sees it move there.
    ::testing::AssertionResult rest()
    {
        ::testing::AssertionResult done = move_to(kBesideAway);
        return done ? move_to(kAway) : done;
    }

    ::testing::AssertionResult tap(GUIPoint p)
    {
        ::testing::AssertionResult done = move_to(p);
        if (done)
            done = run_xdotool("click 1");
        return done ? rest() : done;
    }

    // A click on the text the layout table puts at the anchor.
    ::testing::AssertionResult hit(const char* screen, const char* name, float size)
    {
        const AnchorPlace* a = anchor(screen, name);
        if (!a)
            return ::testing::AssertionFailure() << "no layout row " << screen << " " << name;
        return tap({a->x + 0.02f, a->y - size * 0.5f});
    }

    // A click that leaves the screen for another. One that lands while the
    // screen is still fading in finds the input off and is lost; while the
    // screen's title stays in place after the click, the click is given
    // again. The input is off from the first frame of a switch on, so a
    // click that counted never reaches the next screen.
    ::testing::AssertionResult leave_by(const char* screen, const char* name, float size)
    {
        const AnchorPlace* label = anchor(screen, "LABEL");
        for (int click = 1;; ++click) {
            ::testing::AssertionResult done = hit(screen, name, size);
            if (!done || !label || click == kLeaveClicks || leaves(title(screen, label->text)))
                return done;
        }
    }

    // Whether the screen's check stops holding within the bound; the game
    // ending or its window going counts as leaving.
    bool leaves(const Check& shown)
    {
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        WindowShot full;
        std::string why;
        while (test::seconds_since(start) < kLeaveSeconds * test::wait_scale) {
            if (!game.running() || !probe.grab(full) || !shown(scaled_to_walk(full), &why))
                return true;
            test::sleep_seconds(0.05);
        }
        return false;
    }

    // A key typed, its effect waited for; a key whose effect does not show
    // is typed once more, as the walk does (Xvfb now and then drops one).
    ::testing::AssertionResult type_seen(const char* key, const std::string& name, const std::vector<Check>& checks)
    {
        ::testing::AssertionResult done = type(key);
        if (!done)
            return done;
        WindowShot full;
        std::string why;
        if (wait_scaled(checks, walk::kKeyEffectSeconds, full, &why))
            return done;
        std::cerr << "the key " << key << " did not reach the game (" << why << "); typed again\n";
        done = type(key);
        return done ? see(name, checks) : done;
    }

    // Clicks an arrow of the box `times` times, each time waiting until
    // the box's item changed and the pointer is back at rest.
    ::testing::AssertionResult step_box(const walk::RollBoxPlaces& box, float size, GUIPoint arrow, int times,
                                        const std::string& name)
    {
        const PixelRect rect = {walk::pixel_x(box.row.x), walk::pixel_y(box.row.y),
                                walk::pixel_x(box.row.x + box.width), walk::pixel_y(box.row.y + size)};
        for (int i = 0; i < times; ++i) {
            WindowShot full;
            if (!probe.grab(full))
                return ::testing::AssertionFailure() << "no picture of the window";
            const WindowShot before = scaled_to_walk(full);
            ::testing::AssertionResult clicked = tap(arrow);
            if (!clicked)
                return clicked;
            const Check changed = [&](const WindowShot& s, std::string* w) {
                if (walk::differing_pixels(before, s, rect) > 10)
                    return true;
                *w = "the item did not change";
                return false;
            };
            std::string why;
            if (!wait_scaled({pointer_at_rest(), changed}, walk::kScreenSeconds, full, &why)) {
                keep_numbered(full, name + "_step" + std::to_string(i + 1));
                return ::testing::AssertionFailure() << name << ", step " << i + 1 << ": " << why;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Holds the key (an xdotool key name, or "mouse" for the first mouse
    // button with the pointer in the middle of the window) until the
    // race's closing signs stand, keeping a picture now and then; then
    // lets go and ends the closing with Escape.
    ::testing::AssertionResult drive_to_finish(const std::string& key, const std::string& name)
    {
        const bool mouse = key == "mouse";
        ::testing::AssertionResult done =
            run_xdotool(mouse ? std::string("mousedown 1") : "keydown " + key);
        if (!done)
            return done;
        const Check race_over = race_over_signs();
        const test::SteadyClock::time_point start = test::SteadyClock::now();
        int pictures = 0;
        const Check racing_on = [&](const WindowShot& s, std::string* why) {
            if (test::seconds_since(start) > kShotEverySeconds * (pictures + 1)) {
                ++pictures;
                WindowShot full;
                if (probe.grab(full))
                    keep_numbered(full, name + "_racing");
            }
            return race_over(s, why);
        };
        const ::testing::AssertionResult finished = see(name + "_race_over", {racing_on}, kRaceSeconds, false);
        done = run_xdotool(mouse ? std::string("mouseup 1") : "keyup " + key);
        if (!finished)
            return finished;
        if (!done)
            return done;
        return press("Escape");
    }

    std::unique_ptr<Context> reader;
    std::size_t log_seen = 0;
    int kept_count = 0;
    WindowShot previous;
};

}  // namespace playthrough
