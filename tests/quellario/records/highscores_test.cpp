/*
 * Tests HighScores: its in-memory lists, its checks on submitted results, the texts it shows, and
 * the fixed-size binary file it loads and saves under Common. Each test opens tables through
 * open_tables, usually submits results, then reads entries back or inspects the file bytes at
 * offsets from track_offset and all_tracks_offset. Submit does its own save, so a test can tell
 * from the file whether any list changed. The later tests damage the file, make it unreadable or
 * take its directory away, and check what is loaded, said and kept aside.
 */
#include "quellario/records/highscores.h"

#include "recordfixture.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

// The order here gives each track its index, from SKY TOWN at 0 to SHARP REEF at 6, which the
// all-tracks entries store and the offsets use.
const std::vector<std::string> tracks{"SKY TOWN",           "ZENSOKU",     "NOVOSIBIRSK SIBERIA", "THE BELIZE BRILLIANCE",
                                      "THE HOUSTON SEWERS", "GRAND CANYON", "SHARP REEF"};

// Mode indices passed to submit and the lookups; anything but 0 or 1 is rejected.
constexpr int single = 0;
constexpr int championship = 1;

class HighScoresTest : public test::RecordFileTest {
protected:
    // Tracks are named by text, and the per-user subdirectory is given with a backslash. The
    // DisplayTexts test passes a use_mph callback that reads a captured bool, so changing it
    // switches the speed unit for later calls.
    std::unique_ptr<HighScores> open_tables(std::function<bool()> use_mph = {})
    {
        return std::make_unique<HighScores>(tracks, "Common\\", std::move(use_mph));
    }
    std::string file() const { return user("Common/highscores.bin"); }
    std::string bytes() const { return test::read_file(file()); }

    // Values of a list from worst (slot 0) to best.
    static std::vector<float> values(const HighScores& scores, int mode, int track, int c, int category)
    {
        std::vector<float> list;
        // Slot 9 holds the best entry, so a full list reads back in falling quality, e.g. race
        // times from 110 down to 20.
        for (int slot = 0; slot < HighScores::slot_count; ++slot)
            list.push_back(scores.entry(mode, track, c, category, slot).value);
        return list;
    }
};

// Per-track entries are 19 bytes: a 15-byte name, then a float at +15. The index runs over 2
// modes, 7 tracks, 3 classes, 3 categories and 10 slots, 1260 entries or 23940 bytes in all.
std::uint32_t track_offset(int m, int t, int c, int k, int s) { return 19 * ((((m * 7 + t) * 3 + c) * 3 + k) * 10 + s); }
// All-tracks entries start after the 23940 per-track bytes (3420 per track times 7). Each is 23
// bytes: a name, the track index as a 4-byte integer at +15 and the speed at +19. 60 entries add
// 1380, for the 25320-byte file.
std::uint32_t all_tracks_offset(int m, int c, int s) { return 3420 * 7 + 23 * ((m * 3 + c) * 10 + s); }

// memcpy reads the 4 bytes whatever their alignment inside the string.
float float_at(const std::string& bytes, std::size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(HighScoresTest, WithoutAFileEveryListIsEmpty)
{
    auto scores = open_tables();
    // Loading with no file is logged but still gives empty tables.
    EXPECT_NE(test::read_file(user("log.txt")).find("Quellarios: Couldn't load high scores!"), std::string::npos);
    std::vector<std::string> names, values;
    for (int category = 0; category < 3; ++category) {
        scores->highscore(championship, 2, "SHARP REEF", category, names, values);
        EXPECT_EQ(names, std::vector<std::string>(10, "NONE"));
        // An empty entry holds 3600 seconds for times, shown as 60:00:00, and 0 for speed.
        EXPECT_EQ(values, std::vector<std::string>(10, category == 2 ? "0KPH" : "60:00:00"));
    }
    std::vector<std::string> track_names;
    scores->highscore_all_tracks(single, 0, names, track_names, values);
    EXPECT_EQ(track_names, std::vector<std::string>(10, "SKY TOWN"));
    EXPECT_EQ(values, std::vector<std::string>(10, "0KPH"));
    // Loading alone writes nothing, but file_size already reports the full 25320 bytes.
    EXPECT_FALSE(test::file_exists(file()));
    EXPECT_EQ(scores->file_size(), 25320u);
}

TEST_F(HighScoresTest, FirstResultEntersEveryListAndWritesTheWholeFile)
{
    auto scores = open_tables();
    ASSERT_TRUE(scores->submit("JOHN DOE", "THE BELIZE BRILLIANCE", championship, 2, 185.5f, 60.25f, 12345.0f));
    EXPECT_TRUE(scores->_new_record);
    // The first result beats every empty entry, so all four entered bits are set.
    EXPECT_EQ(scores->_record_mask, 15);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(scores->entry(championship, 3, 2, k, 9).name, "JOHN DOE") << k;
    EXPECT_EQ(scores->entry(championship, 3, 2, HighScores::race_time, 9).value, 185.5f);
    // THE BELIZE BRILLIANCE is index 3 in tracks, and the all-tracks entry keeps that index.
    EXPECT_EQ(scores->all_tracks_entry(championship, 2, 9).track, 3);

    std::string file_bytes = bytes();
    ASSERT_EQ(file_bytes.size(), 25320u);
    EXPECT_EQ(test::file_mode(file()), 0600u);
    std::size_t lap = track_offset(championship, 3, 2, HighScores::best_lap, 9);
    // The name is stored zero-terminated inside its 15 bytes.
    EXPECT_EQ(file_bytes.substr(lap, 9), std::string("JOHN DOE\0", 9));
    EXPECT_EQ(float_at(file_bytes, lap + 15), 60.25f);
    std::size_t empty = track_offset(single, 0, 0, HighScores::race_time, 0);
    EXPECT_EQ(file_bytes.substr(empty, 5), std::string("NONE\0", 5));
    EXPECT_EQ(float_at(file_bytes, empty + 15), 3600.0f);
    std::size_t all = all_tracks_offset(championship, 2, 9);
    EXPECT_EQ(file_bytes.substr(all, 9), std::string("JOHN DOE\0", 9));
    // Only the low byte of the track integer is checked, so this holds for a little-endian layout.
    EXPECT_EQ(file_bytes[all + 15], 3);
    EXPECT_EQ(float_at(file_bytes, all + 19), 12345.0f);
}

TEST_F(HighScoresTest, ResultsOutsideTheLimitsAreRejected)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::string track;
        int mode, c;
        float race_time, best_lap, top_speed;
        bool accepted;
    };
    // Race at least 15 s and lap at least 2 s. Speed must stay between 27.777779 and 194444.453125
    // in the stored unit. At the ratio DisplayTexts shows (2777.78 stored reads as 100KPH), the
    // lowest speed reads as 1KPH. A track name must match exactly, so lowercase is unknown.
    const std::vector<Case> cases{
        {"at every limit", "ZENSOKU", 0, 0, 15.0f, 2.0f, 27.777779f, true},
        {"fastest speed", "ZENSOKU", 0, 0, 100.0f, 20.0f, 194444.453125f, true},
        {"race too short", "ZENSOKU", 0, 0, 14.99f, 2.0f, 1000.0f, false},
        {"lap too short", "ZENSOKU", 0, 0, 100.0f, 1.99f, 1000.0f, false},
        {"too slow", "ZENSOKU", 0, 0, 100.0f, 20.0f, 27.0f, false},
        {"too fast", "ZENSOKU", 0, 0, 100.0f, 20.0f, 194444.47f, false},
        {"no result", "ZENSOKU", 0, 0, -1.0f, -1.0f, 0.0f, false},
        {"not a number", "ZENSOKU", 0, 0, nan, 20.0f, 1000.0f, false},
        {"unknown track", "zensoku", 0, 0, 100.0f, 20.0f, 1000.0f, false},
        {"mode 2", "ZENSOKU", 2, 0, 100.0f, 20.0f, 1000.0f, false},
        {"class 3", "ZENSOKU", 0, 3, 100.0f, 20.0f, 1000.0f, false},
        {"class -1", "ZENSOKU", 0, -1, 100.0f, 20.0f, 1000.0f, false},
    };
    for (const Case& k : cases) {
        auto scores = open_tables();
        // Leftovers from an earlier result are set first, so the checks show that a rejected
        // result clears them.
        scores->_new_record = true;
        scores->_record_mask = 3;
        EXPECT_EQ(scores->submit("ACE", k.track, k.mode, k.c, k.race_time, k.best_lap, k.top_speed), k.accepted)
            << k.what;
        EXPECT_EQ(scores->_new_record, k.accepted) << k.what;
        EXPECT_EQ(scores->_record_mask, k.accepted ? 15 : 0) << k.what;
        EXPECT_EQ(test::file_exists(file()), k.accepted) << k.what;
        // Each accepted case writes the file, so it is removed to keep the next case's file_exists
        // check meaningful.
        std::filesystem::remove(file());
    }
}

TEST_F(HighScoresTest, InsertionKeepsOrderAndOlderTiesAbove)
{
    auto scores = open_tables();
    // Ten race times, submitted out of order, with the same lap and speed each time.
    for (float time : {50.0f, 20.0f, 90.0f, 40.0f, 30.0f, 100.0f, 60.0f, 80.0f, 70.0f, 110.0f})
        ASSERT_TRUE(scores->submit("T" + std::to_string(int(time)), "ZENSOKU", single, 1, time, 3000.0f, 100.0f));
    EXPECT_EQ(values(*scores, single, 1, 1, HighScores::race_time),
              (std::vector<float>{110, 100, 90, 80, 70, 60, 50, 40, 30, 20}));

    // Equal to the best: goes just below it; the old slot 0 leaves.
    ASSERT_TRUE(scores->submit("TIE", "ZENSOKU", single, 1, 20.0f, 3000.0f, 50.0f));
    // TIE's lap equals all ten stored laps and its speed is below them. A tie lands below the
    // entries equal to it, and below slot 0 it is out, so only the race-time list takes it.
    EXPECT_EQ(scores->_record_mask, HighScores::entered_race_time);
    EXPECT_EQ(values(*scores, single, 1, 1, HighScores::race_time),
              (std::vector<float>{100, 90, 80, 70, 60, 50, 40, 30, 20, 20}));
    // Equal times: the older T20 keeps the best slot and TIE takes slot 8.
    EXPECT_EQ(scores->entry(single, 1, 1, HighScores::race_time, 9).name, "T20");
    EXPECT_EQ(scores->entry(single, 1, 1, HighScores::race_time, 8).name, "TIE");

    // Worse than every entry of every list: nothing changes or is written.
    std::filesystem::remove(file());
    // Submit still returns true when no list changes, but nothing is written, as the missing file
    // shows.
    EXPECT_TRUE(scores->submit("SLOW", "ZENSOKU", single, 1, 200.0f, 3600.0f, 28.0f));
    EXPECT_FALSE(scores->_new_record);
    EXPECT_EQ(scores->_record_mask, 0);
    EXPECT_FALSE(test::file_exists(file()));

    // Only faster: the two speed lists.
    EXPECT_TRUE(scores->submit("FAST", "ZENSOKU", single, 1, 200.0f, 3600.0f, 150.0f));
    // A speed of 150 beats the stored 100s, so it enters the track's top-speed list and the
    // all-tracks list of mode and class.
    EXPECT_EQ(scores->_record_mask, HighScores::entered_top_speed | HighScores::entered_all_tracks);
    EXPECT_EQ(scores->_record_mask, 12);
}

TEST_F(HighScoresTest, AllTracksListCarriesTheTrackAlong)
{
    auto scores = open_tables();
    ASSERT_TRUE(scores->submit("A", "SKY TOWN", single, 0, 100.0f, 30.0f, 3000.0f));
    ASSERT_TRUE(scores->submit("B", "SHARP REEF", single, 0, 100.0f, 30.0f, 5000.0f));
    ASSERT_TRUE(scores->submit("C", "GRAND CANYON", single, 0, 100.0f, 30.0f, 4000.0f));
    std::vector<std::string> names, track_names, values;
    scores->highscore_all_tracks(single, 0, names, track_names, values);
    // All-tracks entries are ordered by speed alone, whatever the track.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), (std::vector<std::string>{"B", "C", "A", "NONE"}));
    EXPECT_EQ(std::vector<std::string>(track_names.begin(), track_names.begin() + 3),
              (std::vector<std::string>{"SHARP REEF", "GRAND CANYON", "SKY TOWN"}));
    // 5000 stored reads as 180KPH, the same ratio as 2777.78 to 100KPH.
    EXPECT_EQ(values[0], "180KPH");

    std::string name, speed, track;
    int c = -1;
    scores->overall_top_speed(name, speed, track, single, c);
    EXPECT_EQ(name, "B");
    EXPECT_EQ(track, "SHARP REEF");
    // c is an output; it is set to -1 first so the check proves it was written.
    EXPECT_EQ(c, 0);
    ASSERT_TRUE(scores->submit("PRO", "ZENSOKU", single, 1, 100.0f, 30.0f, 5000.0f));
    scores->overall_top_speed(name, speed, track, single, c);
    // PRO ties B at 5000, and class 1 wins over class 0.
    EXPECT_EQ(name, "PRO");  // equal speeds: the higher class
    EXPECT_EQ(c, 1);
}

TEST_F(HighScoresTest, DisplayTexts)
{
    bool mph = false;
    auto scores = open_tables([&mph] { return mph; });
    ASSERT_TRUE(scores->submit("ACE", "ZENSOKU", championship, 0, 61.15f, 20.5f, 2777.78f));
    std::vector<std::string> names, values;
    scores->highscore(championship, 0, "ZENSOKU", HighScores::race_time, names, values);
    EXPECT_EQ(names[0], "ACE");
    EXPECT_EQ(names[1], "NONE");
    // 61.15 s reads as minutes, seconds and hundredths: 01:01:15.
    EXPECT_EQ(values[0], "01:01:15");
    scores->highscore(championship, 0, "ZENSOKU", HighScores::top_speed, names, values);
    EXPECT_EQ(values[0], "100KPH");
    mph = true;
    scores->highscore(championship, 0, "ZENSOKU", HighScores::top_speed, names, values);
    // The callback is asked on each call; 100 km/h reads as 62MPH.
    EXPECT_EQ(values[0], "62MPH");

    // An unknown track returns empty lists rather than throwing.
    scores->highscore(championship, 0, "NOWHERE", 0, names, values);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(values.empty());
    // A category outside 0 to 2 throws runtime_error.
    for (int category : {-1, 3})
        EXPECT_THROW(scores->highscore(single, 0, "ZENSOKU", category, names, values), std::runtime_error);
}

TEST_F(HighScoresTest, RoundTripAndNamesCutTo14)
{
    {
        auto scores = open_tables();
        ASSERT_TRUE(scores->submit("ABCDEFGHIJKLMNOPQRST", "ZENSOKU", single, 2, 99.0f, 31.0f, 4000.0f));
        ASSERT_TRUE(scores->submit("B", "SKY TOWN", championship, 1, 98.0f, 32.0f, 4100.0f));
        // Names are cut to 14 characters on submit, leaving room for the terminating zero in 15
        // bytes.
        EXPECT_EQ(scores->entry(single, 1, 2, 0, 9).name, "ABCDEFGHIJKLMN");
    }
    std::string saved = bytes();
    auto loaded = open_tables();
    EXPECT_EQ(loaded->entry(single, 1, 2, HighScores::best_lap, 9).name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(loaded->entry(single, 1, 2, HighScores::best_lap, 9).value, 31.0f);
    // SKY TOWN is index 0, and ZENSOKU is index 1.
    EXPECT_EQ(loaded->all_tracks_entry(championship, 1, 9).track, 0);
    EXPECT_EQ(loaded->all_tracks_entry(single, 2, 9).track, 1);
    EXPECT_EQ(loaded->entry(championship, 0, 1, HighScores::top_speed, 9).value, 4100.0f);
    // Slot 8 was never filled and still holds the empty 3600 seconds.
    EXPECT_EQ(loaded->entry(championship, 0, 1, HighScores::race_time, 8).value, 3600.0f);
    ASSERT_TRUE(loaded->save());
    // Loading then saving gives back the same bytes.
    EXPECT_EQ(bytes(), saved);
}

TEST_F(HighScoresTest, FifteenCharacterNameInAFileIsSavedAsFourteen)
{
    {
        auto scores = open_tables();
        ASSERT_TRUE(scores->submit("X", "ZENSOKU", single, 0, 99.0f, 31.0f, 4000.0f));
    }
    std::string file_bytes = bytes();
    std::size_t lap = track_offset(single, 1, 0, HighScores::best_lap, 9);
    // Fifteen letters fill the name field, leaving no zero inside it.
    file_bytes.replace(lap, 15, "FIFTEEN LETTERS");
    test::write_file(file(), file_bytes, 0600);
    auto scores = open_tables();
    // The loaded name keeps all 15 characters.
    EXPECT_EQ(scores->entry(single, 1, 0, HighScores::best_lap, 9).name, "FIFTEEN LETTERS");
    ASSERT_TRUE(scores->save());
    file_bytes = bytes();
    ASSERT_EQ(file_bytes.size(), 25320u);
    // Saving cuts the name to 14 and ends it with a zero, leaving the float after it alone.
    EXPECT_EQ(file_bytes.substr(lap, 15), std::string("FIFTEEN LETTER\0", 15));
    EXPECT_EQ(float_at(file_bytes, lap + 15), 31.0f);
}

TEST_F(HighScoresTest, DamagedFilesLoadEmptyAndAreKeptAside)
{
    std::string good;
    {
        auto scores = open_tables();
        ASSERT_TRUE(scores->submit("OLD", "ZENSOKU", single, 0, 99.0f, 31.0f, 4000.0f));
        good = bytes();
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Overwrites 4 bytes of a copy of the good file at offset.
    auto with = [&](std::size_t offset, const void* value) {
        std::string damaged = good;
        std::memcpy(&damaged[offset], value, 4);
        return damaged;
    };
    const std::int32_t track_7 = 7, track_minus_1 = -1;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A file is refused if it is shorter than 25320 bytes, names a track outside 0 to 6, or holds
    // a value that is not a number.
    const std::vector<Case> cases{
        {"cut to 1000 bytes", good.substr(0, 1000)},
        {"cut one byte short", good.substr(0, good.size() - 1)},
        {"empty", ""},
        {"track index 7", with(all_tracks_offset(single, 0, 9) + 15, &track_7)},
        {"track index -1", with(all_tracks_offset(championship, 2, 0) + 15, &track_minus_1)},
        {"value not a number", with(track_offset(single, 1, 0, 1, 9) + 15, &nan)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::write_file(file(), k.bytes, 0600);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto scores = open_tables();
        // stdout gets some report as well; only its presence is checked.
        EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
        // Empty tables must not be all the player sees of it.
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("Quellarios: high-score file damaged, to be kept aside before the tables are saved"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(scores->entry(single, 1, 0, HighScores::best_lap, 9).name, "NONE");
        EXPECT_EQ(scores->all_tracks_entry(single, 0, 9).value, 0.0f);
        // The damaged file stays in place until a save replaces it.
        EXPECT_EQ(test::read_file(file()), k.bytes);  // loading alone touches nothing

        ASSERT_TRUE(scores->submit("NEW", "SKY TOWN", single, 0, 99.0f, 31.0f, 4000.0f));
        // The save from submit first renames the damaged bytes to .damaged, then writes a full new
        // file.
        EXPECT_EQ(test::read_file(file() + ".damaged"), k.bytes);
        EXPECT_EQ(bytes().size(), 25320u);
        // Removed so the next case's save can rename into that name again.
        std::filesystem::remove(file() + ".damaged");
    }

    // Bytes after the tables are ignored.
    test::write_file(file(), good + "trailing", 0600);
    auto scores = open_tables();
    EXPECT_EQ(scores->entry(single, 1, 0, HighScores::best_lap, 9).name, "OLD");
}

// A high-score file that is there but can't be read loads as empty tables;
// it must be said, also on the terminal, and kept: moved aside by the save
// that replaces it, or, when it can't be moved, not written in this run.
TEST_F(HighScoresTest, UnreadableFileIsSaidAndKept)
{
    using test::Unreadable;
    for (Unreadable kind :
         {Unreadable::directory, Unreadable::zero_device, Unreadable::null_device, Unreadable::unopenable}) {
        for (bool movable : {true, false}) {
            SCOPED_TRACE(test::unreadable_reason(kind) + (movable ? "" : ", can't be moved aside"));
            // Each round starts the library again and ends with nxq_shutdown, with the file and
            // its .damaged name and the log removed first. So every round reads a fresh log.
            ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
            std::filesystem::remove_all(file());
            std::filesystem::remove_all(file() + ".damaged");
            std::filesystem::remove(user("log.txt"));
            test::make_unreadable(file(), kind);
            // A node placed at .damaged stops the rename, so the unreadable file can't be moved
            // aside.
            if (!movable)
                test::block_set_aside(file());
            const std::string player_file = test::describe_node(file());
            const std::string blocker = test::describe_node(file() + ".damaged");

            testing::internal::CaptureStderr();
            auto scores = open_tables();
            const std::string printed = testing::internal::GetCapturedStderr();
            const std::string said = "high-score file highscores.bin can't be read (" + test::unreadable_reason(kind) + ")";
            EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos) << test::read_file(user("log.txt"));
            EXPECT_NE(printed.find(said), std::string::npos) << printed;
            EXPECT_EQ(scores->entry(single, 1, 0, HighScores::best_lap, 9).name, "NONE");
            // describe_node compares the node itself, so a directory or device still counts as
            // untouched.
            EXPECT_EQ(test::describe_node(file()), player_file) << "loading alone touches nothing";

            testing::internal::CaptureStderr();
            const bool saved = scores->submit("NEW", "SKY TOWN", single, 0, 99.0f, 31.0f, 4000.0f);
            const std::string save_printed = testing::internal::GetCapturedStderr();
            if (movable) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(test::describe_node(file() + ".damaged"), player_file);
                EXPECT_EQ(bytes().size(), 25320u);
            } else {
                // Not movable: submit refuses to write over the unreadable file and returns false.
                // The file and the blocker stay as they were.
                EXPECT_FALSE(saved);
                EXPECT_EQ(test::describe_node(file()), player_file);
                EXPECT_EQ(test::describe_node(file() + ".damaged"), blocker);
                EXPECT_NE(test::read_file(user("log.txt")).find("not written in this run"), std::string::npos);
                EXPECT_NE(save_printed.find("the high scores could not be saved"), std::string::npos) << save_printed;
            }
            scores.reset();
            nxq_shutdown();
        }
    }
    // The loop ends with nxq_shutdown, so the library is started again before the test returns.
    ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
}

TEST_F(HighScoresTest, FailedWriteIsReportedAndTheEntryKept)
{
    auto scores = open_tables();
    // Taking the directory away makes the write fail with "No such file or directory".
    std::filesystem::remove_all(user("Common"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scores->submit("ACE", "ZENSOKU", single, 0, 99.0f, 31.0f, 4000.0f));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("the high scores could not be saved to highscores.bin: No such file or directory"),
              std::string::npos)
        << printed;
    // The entry stays in memory with its entered bits, even though the save failed.
    EXPECT_EQ(scores->_record_mask, 15);
    EXPECT_EQ(scores->entry(single, 1, 0, HighScores::best_lap, 9).name, "ACE");
    test::make_dirs(user("Common"));
    // Once the directory exists again, save writes the kept entry.
    ASSERT_TRUE(scores->save());
    EXPECT_EQ(bytes().size(), 25320u);
}

}  // namespace
