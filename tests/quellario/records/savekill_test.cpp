// Saves killed mid-write. A child process writes the player's four files in
// a loop through the game's own writers: the save file, the high-score
// tables, the options and the key bindings, every round with contents that
// name the round. The parent kills it with SIGKILL at random moments and,
// after every kill, reads each file through the game's own reader. Each must
// load and hold the round that last finished writing it or the round that
// was writing it when the kill came: never a mix, never missing, never set
// aside as damaged. The temporary files killed writes leave behind must
// never be taken for the real ones.
//
// Half the kills come at a random moment of a round; the other half as soon
// as the parent sees a write's temporary file, so kills inside a write do not
// depend on how this machine splits a round between building the contents
// (slow under the sanitizers) and the file's own I/O.
//
// The seed is printed; QUELLARIOS_SAVEKILL_SEED=<seed> replays a run.

#include "quellario/config/keybindings.h"
#include "quellario/config/options.h"
#include "quellario/input/inputsystem.h"
#include "quellario/records/highscores.h"
#include "quellario/records/savefile.h"

#include "quellario/input/fakeinput.h"
#include "recordfixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;

enum File { kRoster, kHighScores, kOptions, kBindings, kFileCount };
const char* const kFileNames[kFileCount] = {"Savegames/quellarios.sav", "Common/highscores.bin",
                                            "Common/Options.txt", "Common/Bindings.txt"};

const std::vector<std::string> kTracks = {"SKY TOWN", "ZENSOKU"};

// Where the writer stands, in memory shared with the parent. A file's
// `writing` is set before its write starts, `written` once it has returned.
struct Progress {
    std::array<std::atomic<std::int32_t>, kFileCount> writing;
    std::array<std::atomic<std::int32_t>, kFileCount> written;
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the counters are shared between processes");

// The shipped files a first save starts from. Their values are no round's:
// a reader that fell back to them shows.
std::string shipped_options()
{
    return "namespace [Audio Options]={\n"
           "  integer [Quality]=-1; integer [Music Volume]=0; integer [Effects Volume]=7;\n"
           "  integer [Environmental Audio]=1; integer [Engine Sound]=2; integer [Race Events]=1;\n"
           "  integer [Silence]=0; }\n"
           "namespace [Video Options]={\n"
           "  integer [Level of Detail]=2; integer [Chrome]=1; integer [Particles]=0;\n"
           "  integer [Scenes]=1; integer [Animated Textures]=0; integer [MIP Mapping]=1;\n"
           "  integer [Texture Detail]=3; integer [Speeder Detail]=1; integer [View Depth]=-1;\n"
           "  float [HUD Hue]=120.5; float [HUD Opacity]=0.75; float [Gamma]=1.5; }\n"
           "namespace [Game Options]={\n"
           "  integer [Difficulty]=1; integer [Use MPH]=1; integer [Force Skins]=0;\n"
           "  integer [Shake Camera]=1; }\n";
}

std::string shipped_bindings()
{
    std::string text =
        "typedef [key]={ string [Device Name]; string [Object Name]; integer [type];\n"
        "  float [increase speed]; float [decrease speed]; }\n";
    for (const KeyBindings::Action& action : KeyBindings::actions) {
        std::string name(action.name);
        name.pop_back();
        text += "key [" + name + "]={ [Device Name]=\"Keyboard\"; [Object Name]=\"q\"; [type]=2; "
                "[increase speed]=1; [decrease speed]=0; };\n";
    }
    return text + "string [device name]=\"Keyboard\"; integer [sensitivity]=-1; integer [inverse]=0;\n";
}

// A round's roster: one to three pilots, each naming the round.
std::vector<PilotRecord> roster_of(std::int32_t round)
{
    std::vector<PilotRecord> pilots(std::size_t(1 + round % 3));
    for (std::size_t i = 0; i < pilots.size(); ++i) {
        pilots[i]._name = "R" + std::to_string(round) + "-" + std::to_string(i);
        pilots[i]._cash = round;
        pilots[i]._wins = std::int32_t(i);
    }
    return pilots;
}

std::string score_name(std::int32_t round) { return "R" + std::to_string(round); }
float race_time_of(std::int32_t round) { return 100.0f + float(round % 1000); }

// The game's writers with the objects they write from.
class Writers {
public:
    Writers() : _input(5, 16, _backend), _tables(kTracks, "Common\\")
    {
        _options.load_options("Common\\");
        _bindings.load_bindings(_input, "Common\\");
    }

    bool write(int file, std::int32_t round)
    {
        switch (file) {
        case kRoster:
            return save_roster(roster_of(round));
        case kHighScores:
            _tables.reset();
            return _tables.submit(score_name(round), kTracks[0], 0, 0, race_time_of(round), 30.0f, 4000.0f);
        case kOptions:
            _options._audio_quality = round;
            _options._view_depth = round;
            return _options.save_options("Common\\");
        default:
            _bindings._sensitivity = round;
            _bindings._inverse = round % 2 != 0;
            return _bindings.save_bindings(_input, "Common\\");
        }
    }

private:
    test::FakeInputBackend _backend;
    InputSystem _input;
    HighScores _tables;
    Options _options;
    KeyBindings _bindings;
};

// The child's loop; it ends only by the kill, or by _exit(3) when a write
// fails, which the parent reports.
[[noreturn]] void write_rounds(Writers& writers, Progress& progress, std::int32_t first_round)
{
    for (std::int32_t round = first_round;; ++round)
        for (int file = 0; file < kFileCount; ++file) {
            progress.writing[std::size_t(file)].store(round);
            if (!writers.write(file, round))
                _exit(3);
            progress.written[std::size_t(file)].store(round);
        }
}

// The round each file holds, read through the game's readers; a reason when
// it loads no round or a mix of two.
::testing::AssertionResult round_in(int file, std::int32_t& round)
{
    try {
        switch (file) {
        case kRoster: {
            std::vector<PilotRecord> pilots;
            std::int32_t current = 0;
            if (load_roster(pilots, current) != RosterLoad::loaded || pilots.empty())
                return ::testing::AssertionFailure() << "the save file did not load";
            round = pilots[0]._cash;
            std::vector<PilotRecord> expected = roster_of(round);
            if (pilots.size() != expected.size())
                return ::testing::AssertionFailure() << pilots.size() << " pilots in round " << round;
            for (std::size_t i = 0; i < pilots.size(); ++i)
                if (pilots[i]._name != expected[i]._name || pilots[i]._cash != round ||
                    pilots[i]._wins != expected[i]._wins)
                    return ::testing::AssertionFailure() << "pilot " << pilots[i]._name << " mixed into round " << round;
            return ::testing::AssertionSuccess();
        }
        case kHighScores: {
            HighScores tables(kTracks, "Common\\");
            const HighScoreEntry& lap = tables.entry(0, 0, 0, HighScores::best_lap, HighScores::best_slot);
            const HighScoreEntry& time = tables.entry(0, 0, 0, HighScores::race_time, HighScores::best_slot);
            const HighScoreEntry& speed = tables.all_tracks_entry(0, 0, HighScores::best_slot);
            if (lap.name.size() < 2 || lap.name[0] != 'R')
                return ::testing::AssertionFailure() << "the high scores hold \"" << lap.name << "\"";
            round = std::stoi(lap.name.substr(1));
            if (time.name != lap.name || speed.name != lap.name || time.value != race_time_of(round) ||
                tables.entry(0, 0, 0, HighScores::best_lap, HighScores::best_slot - 1).name != "NONE")
                return ::testing::AssertionFailure() << "the high scores mix rounds: " << lap.name << ", "
                                                     << time.name << " " << time.value << ", " << speed.name;
            return ::testing::AssertionSuccess();
        }
        case kOptions: {
            Options options;
            options.load_options("Common\\");
            round = options._audio_quality;
            if (options._view_depth != round)
                return ::testing::AssertionFailure()
                       << "the options mix rounds " << round << " and " << options._view_depth;
            return ::testing::AssertionSuccess();
        }
        default: {
            test::FakeInputBackend backend;
            InputSystem input(5, 16, backend);
            KeyBindings bindings;
            bindings.load_bindings(input, "Common\\");
            round = bindings._sensitivity;
            if (bindings._inverse != (round % 2 != 0))
                return ::testing::AssertionFailure() << "the bindings mix round " << round << " with another";
            return ::testing::AssertionSuccess();
        }
        }
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << kFileNames[file] << " failed to load: " << error.what();
    }
}

class SaveKill : public test::RecordFileTest {
protected:
    void SetUp() override
    {
        test::RecordFileTest::SetUp();
        test::make_dirs(dirs.data() + "/common");
        test::write_file(dirs.data() + "/common/options.txt", shipped_options());
        test::write_file(dirs.data() + "/common/bindings.txt", shipped_bindings());
        void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        progress = new (shared) Progress();
    }
    void TearDown() override
    {
        if (progress)
            munmap(progress, sizeof(Progress));
        test::RecordFileTest::TearDown();
    }

    bool is_temporary(const std::string& path) const
    {
        const std::string infix = ".quellarios-tmp-";
        const std::size_t at = path.rfind(infix);
        if (at == std::string::npos || path.size() - at != infix.size() + 6)
            return false;
        const std::string real = path.substr(0, at);
        for (const char* name : kFileNames)
            if (real == user(name))
                return true;
        return false;
    }

    // Every entry of the record folders must be a real file or a temporary
    // file a killed write left ("<real name>.quellarios-tmp-XXXXXX"); none kept aside as
    // damaged. The temporaries are counted and removed, so the next kill's
    // are its own.
    ::testing::AssertionResult only_real_and_temporary_files(int& temporaries)
    {
        temporaries = 0;
        for (const char* folder : {"Savegames", "Common"})
            for (const fs::directory_entry& entry : fs::directory_iterator(user(folder))) {
                const std::string path = entry.path().string();
                bool real = false;
                for (const char* name : kFileNames)
                    real = real || path == user(name);
                if (real)
                    continue;
                if (!is_temporary(path))
                    return ::testing::AssertionFailure() << "unexpected file " << path;
                ++temporaries;
                fs::remove(entry.path());
            }
        return ::testing::AssertionSuccess();
    }

    // Waits, with a bound, until a write has created its temporary file.
    bool temporary_file_appears()
    {
        const auto began = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - began < std::chrono::seconds(10))
            for (const char* folder : {"Savegames", "Common"}) {
                std::error_code error;
                for (fs::directory_iterator it(user(folder), error), end; !error && it != end; it.increment(error))
                    if (is_temporary(it->path().string()))
                        return true;
            }
        return false;
    }

    Progress* progress = nullptr;
};

TEST_F(SaveKill, EveryFileHoldsTheOldOrTheNewRoundAfterEveryKill)
{
    std::uint32_t seed = std::random_device()();
    if (const char* given = std::getenv("QUELLARIOS_SAVEKILL_SEED"))
        seed = std::uint32_t(std::strtoul(given, nullptr, 10));
    std::cout << "savekill seed " << seed << " (QUELLARIOS_SAVEKILL_SEED replays it)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // Rounds 0 to 4 written here and timed: the kills fall within one
    // round's time after the child began, so every write of a round and the
    // gaps between them are hit.
    auto writers = std::make_unique<Writers>();
    const auto start = std::chrono::steady_clock::now();
    constexpr int kTimedRounds = 5;
    for (std::int32_t round = 0; round < kTimedRounds; ++round)
        for (int file = 0; file < kFileCount; ++file)
            ASSERT_TRUE(writers->write(file, round)) << kFileNames[file];
    const auto round_time = (std::chrono::steady_clock::now() - start) / kTimedRounds;
    for (int file = 0; file < kFileCount; ++file) {
        progress->writing[std::size_t(file)] = kTimedRounds - 1;
        progress->written[std::size_t(file)] = kTimedRounds - 1;
    }
    std::uniform_int_distribution<std::int64_t> delay_us(
        0, std::chrono::duration_cast<std::chrono::microseconds>(round_time).count());

    std::int32_t next_round = kTimedRounds;
    int torn = 0;  // kills that left a temporary file: they fell between its creation and its rename
    for (int kill_number = 1; kill_number <= kKills; ++kill_number) {
        SCOPED_TRACE("kill " + std::to_string(kill_number) + " of seed " + std::to_string(seed));
        const std::int32_t first_round = next_round;
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            write_rounds(*writers, *progress, first_round);

        // The child began its first round; then the random moment, or the
        // moment a write has its temporary file open.
        const auto began = std::chrono::steady_clock::now();
        while (progress->writing[0] < first_round && std::chrono::steady_clock::now() - began < std::chrono::seconds(10))
            std::this_thread::yield();
        if (kill_number % 2 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        else if (!temporary_file_appears())
            ADD_FAILURE() << "no write created its temporary file within 10 s";
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself (status " << status << "): a write failed";
        ASSERT_GE(progress->writing[0], first_round) << "the writer never began";
        next_round = progress->writing[0] + 1;  // every round the next writer writes is new

        for (int file = 0; file < kFileCount; ++file) {
            const std::int32_t written = progress->written[std::size_t(file)];
            const std::int32_t writing = progress->writing[std::size_t(file)];
            std::int32_t round = -1;
            ASSERT_TRUE(round_in(file, round)) << kFileNames[file];
            ASSERT_TRUE(round == written || round == writing)
                << kFileNames[file] << " holds round " << round << "; the last written was " << written
                << ", the one in writing " << writing;
            // What the disk holds is what the next writer replaces: a kill
            // after the rename but before `written` leaves the newer round.
            progress->written[std::size_t(file)] = round;
            progress->writing[std::size_t(file)] = round;
        }
        int temporaries = 0;
        ASSERT_TRUE(only_real_and_temporary_files(temporaries));
        torn += temporaries > 0 ? 1 : 0;
    }
    std::cout << kKills << " kills, " << torn << " of them inside a write (a temporary file left behind); a round took "
              << std::chrono::duration_cast<std::chrono::microseconds>(round_time).count() << " us" << std::endl;
    // Without kills inside the writes the test would prove nothing.
    EXPECT_GT(torn, kKills / 10);
}

}  // namespace
