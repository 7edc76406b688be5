// The real game started on a player's home where one of the four files the
// player keeps is damaged (cut short, overwritten by random bytes, or
// empty; or damaged while the game runs, before a save reads it again) or
// can't be read at all (a directory or a link to a device in its place, a
// file no open succeeds on) and the other three are valid: the
// save file with one pilot, the high-score file with one championship
// result, and the player's own copies of the options and the key bindings.
// The game must come up (the main menu, or NEW PILOT when the roster is
// lost), say in its log and on the terminal what it set aside and why,
// keep the damaged file as
// "<name>.damaged" rather than lose it, or, where it can't be moved, keep it
// where it is and not write it, and leave the valid files as they were.
// Where the main menu shows, the high-score browser is opened too: that is
// when the game reads the tables, and the valid ones must show the seeded
// result.
//
// Each case starts the game once under the program's own Xvfb; the pictures
// go to <build>/damagedstart/<case>/.

#include "menus/firststartwalk.h"
#include "quellario/config/configdatabase.h"
#include "quellario/config/options.h"
#include "quellario/records/savefile.h"
#include "support/unreadablefile.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace walk;

enum class Kept {
    aside,                 // renamed to <name>.damaged at start
    in_place_until_saved,  // the tables: moved aside by the save that replaces them
    aside_and_rewritten,   // damaged while running: renamed by the save, which then writes the file
    in_place_not_written,  // can't be moved aside: stays, and is not written in this run
};

struct PlayerFile {
    const char* path;      // below the per-user directory
    const char* log_text;  // what the log says when the game sets it aside
    const char* printed;   // what the terminal shows of it, or null
};

const PlayerFile kSave{"Savegames/quellarios.sav", "kept as quellarios.sav.damaged", "Quellarios: save file "};
const PlayerFile kHighScores{"Common/highscores.bin", "to be kept aside before the tables are saved",
                             "Quellarios: high-score file "};
const PlayerFile kOptions{"Common/Options.txt", "kept as Options.txt.damaged", "Quellarios: Common/Options.txt "};
const PlayerFile kBindings{"Common/Bindings.txt", "kept as Bindings.txt.damaged", "Quellarios: Common/Bindings.txt "};
const PlayerFile* const kPlayerFiles[] = {&kSave, &kHighScores, &kOptions, &kBindings};

enum class Damage { truncated, random_bytes, empty, directory, zero_device, unopenable };

struct Case {
    const char* name;
    const PlayerFile* file;
    Damage damage;
    Kept kept;
    bool quit = false;  // on the main menu, ends through QUIT and YES, which save what they may
    bool while_running = false;  // damaged on the main menu, then OPTIONS and OK write it
};

// The high-score tables are read when first shown and kept aside by the
// save that would replace them; an empty save file lost its roster.
const Case kCases[] = {
    {"save_truncated", &kSave, Damage::truncated, Kept::aside},
    {"save_random", &kSave, Damage::random_bytes, Kept::aside},
    {"save_empty", &kSave, Damage::empty, Kept::aside},
    {"save_unopenable", &kSave, Damage::unopenable, Kept::aside},
    {"highscores_truncated", &kHighScores, Damage::truncated, Kept::in_place_until_saved},
    {"highscores_random", &kHighScores, Damage::random_bytes, Kept::in_place_until_saved},
    {"highscores_empty", &kHighScores, Damage::empty, Kept::in_place_until_saved},
    {"highscores_unopenable", &kHighScores, Damage::unopenable, Kept::in_place_until_saved},
    {"options_truncated", &kOptions, Damage::truncated, Kept::aside},
    {"options_random", &kOptions, Damage::random_bytes, Kept::aside},
    {"options_empty", &kOptions, Damage::empty, Kept::aside},
    {"options_directory", &kOptions, Damage::directory, Kept::aside},
    {"options_unopenable_not_movable", &kOptions, Damage::unopenable, Kept::in_place_not_written, true},
    {"options_random_while_running", &kOptions, Damage::random_bytes, Kept::aside_and_rewritten, true, true},
    {"bindings_truncated", &kBindings, Damage::truncated, Kept::aside},
    {"bindings_random", &kBindings, Damage::random_bytes, Kept::aside},
    {"bindings_empty", &kBindings, Damage::empty, Kept::aside},
    {"bindings_device", &kBindings, Damage::zero_device, Kept::aside},
};

// The kinds that are no damaged text but no readable file either.
bool unreadable(Damage damage)
{
    return damage == Damage::directory || damage == Damage::zero_device || damage == Damage::unopenable;
}

test::Unreadable unreadable_kind(Damage damage)
{
    return damage == Damage::directory     ? test::Unreadable::directory
           : damage == Damage::zero_device ? test::Unreadable::zero_device
                                           : test::Unreadable::unopenable;
}

std::string damaged(const std::string& valid, Damage damage)
{
    switch (damage) {
    case Damage::truncated:
        return valid.substr(0, valid.size() / 2);
    case Damage::random_bytes: {
        std::mt19937 random(22);
        std::string bytes(valid.size(), '\0');
        for (char& c : bytes)
            c = char(random() & 0xff);
        return bytes;
    }
    default:
        break;
    }
    return std::string();
}

// An options text as the values it gives, in the writer's own form.
std::string options_in(const std::string& text)
{
    std::vector<unsigned char> bytes(text.begin(), text.end());
    ConfigDatabase database;
    database.load(*test::reader(bytes));
    Options options;
    options.read(database);
    options.write(database);
    return database.to_text();
}

constexpr const char* kPilot = "NOVA";
constexpr double kStartSeconds = 10.0;

class DamagedStart : public FirstStartWalk, public ::testing::WithParamInterface<Case> {
protected:
    DamagedStart() { shots_folder = std::string("damagedstart/") + GetParam().name; }

    void SetUp() override
    {
        FirstStartWalk::SetUp();
        if (HasFatalFailure())
            return;

        // The valid files: a pilot saved by the game's writer, the seeded
        // tables, the shipped options and bindings as the player's copies.
        {
            Context context;
            context._pilots.emplace_back();
            context._pilots.back()._name = kPilot;
            ASSERT_TRUE(context.save_game());
        }
        fs::copy_file(data("common/options.txt"), user(kOptions.path));
        fs::copy_file(data("common/bindings.txt"), user(kBindings.path));
        for (const PlayerFile* file : kPlayerFiles) {
            valid.push_back(test::read_file(user(file->path)));
            ASSERT_FALSE(valid.back().empty()) << file->path;
        }
        ASSERT_EQ(valid[1], seeded_high_scores);
    }

    std::size_t index_of(const PlayerFile* file) const
    {
        return std::size_t(std::find(std::begin(kPlayerFiles), std::end(kPlayerFiles), file) - std::begin(kPlayerFiles));
    }

    // No file may hold the start: the first screen stands within 10 s.
    static void expect_prompt_start(test::SteadyClock::time_point started)
    {
        EXPECT_LT(test::seconds_since(started), kStartSeconds * test::wait_scale) << "a slow start";
    }

    // A click, then the screen it leads to. A click is lost now and then
    // under Xvfb; a person clicks again.
    ::testing::AssertionResult click_and_see(const char* screen, const char* name, float size,
                                             const std::string& shot, const std::vector<Check>& checks)
    {
        ::testing::AssertionResult clicked = click(screen, name, size);
        if (!clicked || screen_comes(shot, checks, kKeyEffectSeconds))
            return clicked;
        std::cerr << "the click on " << name << " did not reach the game; clicked again\n";
        clicked = click(screen, name, size);
        return clicked ? screen_comes(shot, checks) : clicked;
    }

    // What the log must say of the case's file.
    static std::vector<std::string> log_texts(const Case& c)
    {
        std::vector<std::string> texts;
        if (unreadable(c.damage))
            texts.push_back("can't be read (" + test::unreadable_reason(unreadable_kind(c.damage)) + ")");
        texts.push_back(c.kept == Kept::in_place_not_written ? "not written in this run" : c.file->log_text);
        return texts;
    }

    // The valid files as they were; the damaged one (as bad describes it)
    // where the case keeps it.
    void expect_files_kept(const Case& c, const std::string& bad, bool tables_read)
    {
        for (const PlayerFile* file : kPlayerFiles) {
            SCOPED_TRACE(file->path);
            const std::string path = user(file->path);
            if (file != c.file) {
                EXPECT_EQ(test::read_file(path), valid[index_of(file)]) << "a valid file changed";
                EXPECT_FALSE(test::file_exists(path + ".damaged"));
                continue;
            }
            bool said = false;
            switch (c.kept) {
            case Kept::aside:
                EXPECT_EQ(test::describe_node(path + ".damaged"), bad);
                EXPECT_EQ(test::describe_node(path), "missing") << "nothing was written over the damaged file yet";
                said = true;
                break;
            case Kept::in_place_until_saved:
                EXPECT_EQ(test::describe_node(path), bad);
                EXPECT_EQ(test::describe_node(path + ".damaged"), "missing");
                said = tables_read;
                break;
            case Kept::aside_and_rewritten:
                EXPECT_EQ(test::describe_node(path + ".damaged"), bad);
                EXPECT_EQ(options_in(test::read_file(path)), options_in(valid[index_of(file)]))
                    << "the same options, written again";
                said = true;
                break;
            case Kept::in_place_not_written:
                EXPECT_EQ(test::describe_node(path), bad);
                EXPECT_EQ(test::describe_node(path + ".damaged"), blocker);
                said = true;
                break;
            }
            if (!said)
                continue;
            for (const std::string& text : log_texts(c))
                EXPECT_TRUE(log_says(text)) << "the log does not say \"" << text << "\"\n" << log_text();
            // NEW PILOT or empty tables must not be all the player sees of it.
            if (file->printed) {
                EXPECT_NE(game_printed().find(file->printed), std::string::npos)
                    << "the terminal does not show \"" << file->printed << "\"\n" << game_printed();
            }
        }
    }

    // The window as in the shot before: the menu has stopped flying in and
    // takes clicks.
    static Check steady()
    {
        auto last = std::make_shared<WindowShot>();
        return [last](const WindowShot& shot, std::string* why) {
            const bool same = !last->empty() && differing_pixels(*last, shot, whole_window()) == 0;
            *last = shot;
            if (!same)
                *why = "the screen still moves";
            return same;
        };
    }

    std::vector<std::string> valid;  // in the order of kPlayerFiles
    std::string blocker;             // what stands at <name>.damaged where the file can't be moved
};

TEST_P(DamagedStart, GameStartsKeepsTheDamagedFileAsideAndTheOthersAsTheyWere)
{
    const Case& c = GetParam();
    const std::string path = user(c.file->path);
    const auto damage = [&] {
        std::filesystem::remove(path);
        if (unreadable(c.damage))
            test::make_unreadable(path, unreadable_kind(c.damage));
        else
            test::write_file(path, damaged(valid[index_of(c.file)], c.damage), 0600);
        if (c.kept == Kept::in_place_not_written) {
            test::block_set_aside(path);
            blocker = test::describe_node(path + ".damaged");
        }
        return test::describe_node(path);
    };
    const std::string bad = c.while_running ? std::string() : damage();
    // QUIT, YES from the main menu: the game ends normally, and the file
    // that could not be read is as `kept` describes it.
    const auto quit_keeping = [&](const char* shot, const std::string& kept) {
        ASSERT_TRUE(click_and_see("GT", "QUIT", kSmall, shot,
                                  {title("QT", "QUIT?"), text_on("QT", "YES", "YES", kLarge)}));
        ASSERT_TRUE(click("QT", "YES", kLarge));
        expect_clean_end();
        expect_files_kept(c, kept, false);
        EXPECT_EQ(game_printed().find("An unexpected error occurred"), std::string::npos) << game_output();
    };

    const test::SteadyClock::time_point started = test::SteadyClock::now();
    ASSERT_NO_FATAL_FAILURE(start_game());
    // The pointer still rests where the previous case left it: a move the
    // game sees puts its cross there.
    ASSERT_TRUE(point_at({0.0f, 0.0f}));
    ASSERT_TRUE(point_away());
    const bool roster_lost = c.file == &kSave;
    if (roster_lost) {
        ASSERT_TRUE(screen_comes("01_new_pilot", {title("NP", "NEW PILOT"), text_on("NP", "YES", "OK", kLarge)}));
        expect_prompt_start(started);
        expect_files_kept(c, bad, false);
    } else {
        ASSERT_TRUE(screen_comes("01_main", {title("GT", "MAIN"), text_on("GT", "SHOP", "SHOP", kSmall), steady()}));
        expect_prompt_start(started);
        if (c.while_running) {
            // Damaged after the start had read it: OK reads it again before writing.
            const std::string damaged_now = damage();
            ASSERT_TRUE(click_and_see("GT", "OPTIONS", kSmall, "02_options",
                                      {title("OP", "OPTIONS"), text_on("OP", "OK", "OK", kLarge), steady()}));
            ASSERT_TRUE(click_and_see("OP", "OK", kLarge, "03_main_again", {title("GT", "MAIN"), steady()}));
            quit_keeping("04_quit", damaged_now);
            return;
        }
        if (c.quit) {
            // The quit writes the save file and the options: a file that
            // could not be read stays as it was all the same.
            quit_keeping("02_quit", bad);
            return;
        }
        // The tables are read when the browser opens; valid ones show the
        // seeded result first.
        std::vector<Check> browser = {title("HS", "HIGH SCORES"), text_on("HS", "BACK", "EXIT", kLarge)};
        if (c.file != &kHighScores)
            browser.push_back(
                text(list_row(kScoreNames.x, kScoreNames.y, kHighScoreText, 0), {kSeededName}, "the first name"));
        ASSERT_TRUE(click_and_see("GT", "HIGHSCORE", kSmall, "02_high_scores", browser));
        expect_files_kept(c, bad, true);
    }
    EXPECT_EQ(game_printed().find("An unexpected error occurred"), std::string::npos) << game_output();
    ASSERT_TRUE(game.running()) << game_output();
    game.kill_now();
}

INSTANTIATE_TEST_SUITE_P(PlayerFiles, DamagedStart, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
