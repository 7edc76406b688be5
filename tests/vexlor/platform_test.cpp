/*
 * Tests the platform layer. Its file API takes handles, access bits and creation codes, and maps
 * game paths, with backslashes and any letter case, onto a per-user directory and a data
 * directory. Also tested are the per-user file check and stream openers, directory searches, path
 * case resolution, the tick and counter clocks, threads, and two memory helpers. FileLayer and
 * Search run on GameFixture, which supplies user(), data(), log_text() and the test:: file
 * helpers. After nxq_shutdown inside a test, the layer answers as if it had no per-user or data
 * directory.
 */
#include "vexlor/platform.h"

#include "gamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vlx;
using test::GameFixture;

class FileLayer : public GameFixture {};

TEST_F(FileLayer, AccessWithoutReadOrWriteAnswersNullSilently)
{
    test::write_file(user("present.bin"), "x");
    // Neither open sets the read or write bit, and neither failure writes a log file.
    EXPECT_EQ(open_file("present.bin", 0, 0, nullptr, FILE_OPEN_EXISTING), nullptr);
    EXPECT_EQ(open_file("present.bin", 0x14000, 0, nullptr, FILE_CREATE_OR_OPEN), nullptr);
    EXPECT_FALSE(test::file_exists(user("log.txt")));
}

TEST_F(FileLayer, FailedOpenLogsThePathWithSlashes)
{
    // The logged path has its backslashes turned into slashes and ends with the system error text.
    EXPECT_EQ(open_file("Missing\\Sub\\file.bin", FILE_ACCESS_READ, 0, nullptr, FILE_OPEN_EXISTING), nullptr);
    EXPECT_NE(log_text().find("ERROR: could not open Missing/Sub/file.bin (No such file or directory)\n"),
              std::string::npos)
        << log_text();
}

TEST_F(FileLayer, DataFilesOpenWhateverTheSpellingOfTheirPath)
{
    test::make_dirs(data("speeders/bodies"));
    test::write_file(data("speeders/bodies/ZED.VEXLOR"), "z");
    test::write_file(data("speeders/bodies/lower.vexlor"), "l");
    // Every component is matched without regard to case against the data directory. Since none
    // fails, no log file appears.
    for (const char* name : {"Speeders\\Bodies\\ZED.VEXLOR", "speeders/bodies/zed.vexlor", "SPEEDERS\\bodies\\Lower.Vexlor"}) {
        SCOPED_TRACE(name);
        FileHandle* handle = open_file(name, FILE_ACCESS_READ, 0, nullptr, FILE_OPEN_EXISTING);
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(close_file(handle));
    }
    EXPECT_FALSE(test::file_exists(user("log.txt"))) << "nothing failed";
}

// What each creation code does to a missing and to an existing per-user file.
TEST_F(FileLayer, CreationCodes)
{
    struct Case {
        std::uint32_t creation;
        bool exists;
        bool opens;
        const char* content_after;  // null: no file afterwards
    };
    // Code 9 is no known code and acts like FILE_OPEN_EXISTING. Each case uses its own file name,
    // so no case sees another's file.
    const Case cases[] = {
        {FILE_CREATE_OR_OPEN, false, true, ""},     {FILE_CREATE_OR_OPEN, true, true, "old"},
        {FILE_OPEN_OR_CREATE, false, true, ""},     {FILE_OPEN_OR_CREATE, true, true, "old"},
        {FILE_CREATE_NEW, false, true, ""},         {FILE_CREATE_NEW, true, false, "old"},
        {FILE_OPEN_EXISTING, false, false, nullptr}, {FILE_OPEN_EXISTING, true, true, "old"},
        {FILE_TRUNCATE_EXISTING, false, false, nullptr}, {FILE_TRUNCATE_EXISTING, true, true, ""},
        {9, false, false, nullptr},                 {9, true, true, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "file" + std::to_string(n++) + ".bin";
        SCOPED_TRACE("creation " + std::to_string(c.creation) + (c.exists ? " on an existing file" : " on a missing file"));
        if (c.exists)
            test::write_file(user(name), "old", 0600);
        FileHandle* handle = open_file(name.c_str(), FILE_ACCESS_READ | FILE_ACCESS_WRITE, 0, nullptr, c.creation);
        EXPECT_EQ(handle != nullptr, c.opens);
        if (handle) {
            EXPECT_TRUE(close_file(handle));
        }
        if (c.content_after) {
            EXPECT_EQ(test::read_file(user(name)), c.content_after);
            // A file the open creates gets mode 0600, and an existing file keeps the 0600 it was
            // written with.
            EXPECT_EQ(test::file_mode(user(name)), 0600u);
        } else {
            EXPECT_FALSE(test::file_exists(user(name)));
        }
    }
}

TEST_F(FileLayer, AccessBitsChooseTheDirection)
{
    test::write_file(user("rw.bin"), "abc");
    char buffer[8];
    std::uint32_t count = 99;

    // Read-only: the write fails and sets count to 0. The read asks for 8 bytes and gets the 3 the
    // file holds.
    FileHandle* reader = open_file("rw.bin", 0x14380, 0, nullptr, FILE_OPEN_EXISTING);  // read bit only
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(write_file(reader, "x", 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(read_file(reader, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 3u);
    close_file(reader);

    // Write-only: the write starts at offset 0 and does not truncate, so "abc" becomes "XYc".
    FileHandle* writer = open_file("rw.bin", 0x17804, 0, nullptr, FILE_OPEN_EXISTING);  // write bit only
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(read_file(writer, buffer, sizeof buffer, &count));
    EXPECT_TRUE(write_file(writer, "XY", 2, &count));
    EXPECT_EQ(count, 2u);
    close_file(writer);
    EXPECT_EQ(test::read_file(user("rw.bin")), "XYc");
}

TEST_F(FileLayer, ReadWriteSeekAndSize)
{
    FileHandle* file = open_file("data.bin", FILE_ACCESS_READ | FILE_ACCESS_WRITE, 0, nullptr, FILE_CREATE_NEW);
    ASSERT_NE(file, nullptr);
    std::uint32_t count = 0;
    ASSERT_TRUE(write_file(file, "0123456789", 10, &count));
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(flush_file(file));

    std::int32_t high = 42;
    // file_size and seek_file return the low 32 bits and write the high part through `high`.
    // Seeking -4 from the end of 10 bytes gives 6, then +1 from there gives 7.
    EXPECT_EQ(file_size(file, &high), 10);
    EXPECT_EQ(high, 0);
    high = 42;
    EXPECT_EQ(seek_file(file, -4, &high, FILE_SEEK_END), 6);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(seek_file(file, 1, nullptr, FILE_SEEK_CURRENT), 7);
    // A negative absolute position and an unknown origin (7) both answer -1.
    EXPECT_EQ(seek_file(file, -1, nullptr, FILE_SEEK_BEGIN), -1);
    EXPECT_EQ(seek_file(file, 0, nullptr, 7), -1);

    char buffer[16] = {};
    EXPECT_EQ(seek_file(file, 8, nullptr, FILE_SEEK_BEGIN), 8);
    EXPECT_TRUE(read_file(file, buffer, sizeof buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "89");
    count = 99;
    // A read at the end answers false with count 0, and a null count pointer is accepted.
    EXPECT_FALSE(read_file(file, buffer, sizeof buffer, &count)) << "at the end of the file";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(read_file(file, buffer, 1, nullptr) == false);
    EXPECT_TRUE(close_file(file));
}

TEST_F(FileLayer, NullHandlesFailEveryOperation)
{
    std::int32_t high = 42;
    std::uint32_t count = 99;
    char byte = 0;
    // Besides failing, each call zeroes the high word or count it was given.
    EXPECT_EQ(seek_file(nullptr, 0, &high, FILE_SEEK_BEGIN), -1);
    EXPECT_EQ(high, 0);
    high = 42;
    EXPECT_EQ(file_size(nullptr, &high), -1);
    EXPECT_EQ(high, 0);
    EXPECT_FALSE(read_file(nullptr, &byte, 1, &count));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(write_file(nullptr, &byte, 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(flush_file(nullptr));
    EXPECT_FALSE(close_file(nullptr));
}

// Reads go through the redirection: the per-user file first, then the data
// directory, where a backslash path finds a lower-case file.
TEST_F(FileLayer, BackslashPathsReachTheRedirection)
{
    test::make_dirs(data("tracks"));
    test::write_file(data("tracks/track1.txt"), "data copy");
    FileHandle* file = open_file("Tracks\\Track1.txt", FILE_ACCESS_READ, 0, nullptr, FILE_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    char buffer[32] = {};
    std::uint32_t count = 0;
    EXPECT_TRUE(read_file(file, buffer, sizeof buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "data copy");
    close_file(file);

    // The per-user directory has no Saves, so the open fails even though ".." would lead back out
    // of it. A created file goes to the per-user directory and never to the data directory.
    FileHandle* created = open_file("Saves\\..\\new.bin", FILE_ACCESS_WRITE, 0, nullptr, FILE_CREATE_OR_OPEN);
    EXPECT_EQ(created, nullptr) << "no Saves directory in the per-user directory";
    test::make_dirs(user("Saves"));
    created = open_file("Saves\\new.bin", FILE_ACCESS_WRITE, 0, nullptr, FILE_CREATE_OR_OPEN);
    ASSERT_NE(created, nullptr);
    close_file(created);
    EXPECT_TRUE(test::file_exists(user("Saves/new.bin")));
    EXPECT_FALSE(test::file_exists(data("Saves")));
}

TEST_F(FileLayer, UserFilesOpenInThePerUserDirectory)
{
    std::ofstream out;
    vlx::open_user_file(out, "Pilots\\..\\notes.txt", std::ios::out | std::ios::trunc);
    EXPECT_TRUE(out.fail()) << "no Pilots directory";

    std::ofstream good;
    vlx::open_user_file(good, "notes.txt", std::ios::out | std::ios::trunc);
    ASSERT_TRUE(good.is_open());
    good << "hello";
    good.close();
    EXPECT_EQ(test::read_file(user("notes.txt")), "hello");

    // After shutdown, stream opens fail and user_file_path answers an empty string.
    nxq_shutdown();
    std::ofstream none;
    vlx::open_user_file(none, "notes.txt", std::ios::out);
    EXPECT_TRUE(none.fail()) << "without a per-user directory";
    EXPECT_EQ(user_file_path("x"), "");
}

// What the per-user directory holds under a name, for the readers that must
// neither open a device or a pipe nor take a file they can't read for a
// missing one. Each row stands alone at "Common/Options.txt".
TEST_F(FileLayer, UserFileCheckTellsMissingReadableAndUnreadable)
{
    test::make_dirs(user("Common"));
    const std::string path = user("Common/Options.txt");
    // Root can read a mode-0000 file, so the permission row expects readable under root.
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* what;
        std::function<void()> make;
        UserFileCheck::State state;
        std::string reason;
        std::string found;  // the path check_user_file names
    };
    const std::vector<Row> rows = {
        {"nothing", [] {}, UserFileCheck::missing, "", ""},
        {"a file", [&] { test::write_file(path, "text"); }, UserFileCheck::readable, "", path},
        {"an empty file", [&] { test::write_file(path, ""); }, UserFileCheck::readable, "", path},
        {"a link to a file", [&] { test::write_file(user("elsewhere"), "x"); ::symlink("../elsewhere", path.c_str()); },
         UserFileCheck::readable, "", path},
        {"the lower-case spelling", [&] { test::make_dirs(user("common")); test::write_file(user("common/options.txt"), "x"); },
         UserFileCheck::readable, "", user("common/options.txt")},
        {"a directory", [&] { test::make_dirs(path); }, UserFileCheck::unreadable, "a directory", path},
        {"a link to /dev/zero", [&] { ::symlink("/dev/zero", path.c_str()); }, UserFileCheck::unreadable,
         "a link to a device", path},
        {"a pipe, which would hold an open", [&] { ::mkfifo(path.c_str(), 0600); }, UserFileCheck::unreadable,
         "a pipe", path},
        // A file the player links from elsewhere that is not there yet: the
        // first save writes it where the link leads.
        {"a link to a file not there, in a folder that is", [&] { ::symlink("gone", path.c_str()); },
         UserFileCheck::missing, "", ""},
        // The folder it lives in is gone (a synced folder not mounted): the
        // player's file may well be there later, so the link must stay.
        {"a link into a folder that is missing", [&] { ::symlink("gone/Options.txt", path.c_str()); },
         UserFileCheck::unreadable, "a link to " + user("Common/gone/Options.txt") + ", whose folder is missing",
         path},
        {"a link to itself", [&] { ::symlink("Options.txt", path.c_str()); }, UserFileCheck::unreadable,
         "Too many levels of symbolic links", path},
        // Root reads it all the same, and so does the game run as root.
        {"a file without permissions", [&] { test::write_file(path, "text", 0000); },
         root ? UserFileCheck::readable : UserFileCheck::unreadable, root ? "" : "Permission denied", path},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // remove_all deletes a link, not its target. The lower-case folder goes too, so each row
        // starts from an empty Common.
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(user("common"));
        row.make();
        // The name is given with a backslash. check.path is the spelling actually found, which for
        // the lower-case row is common/options.txt.
        const UserFileCheck check = check_user_file("Common\\Options.txt");
        EXPECT_EQ(check.state, row.state);
        EXPECT_EQ(check.reason, row.reason);
        EXPECT_EQ(check.path, row.found);
    }

    nxq_shutdown();
    EXPECT_EQ(check_user_file("Common\\Options.txt").state, UserFileCheck::missing) << "no per-user directory";
}

// A second damaged copy used to take the first one's place.
TEST_F(FileLayer, SetAsideKeepsEarlierCopiesAndAnswersTheNameGiven)
{
    // An existing .damaged copy means the next names tried are .damaged.1, then .damaged.2. Each
    // answer is the name used, and no earlier copy is overwritten.
    test::write_file(user("notes.txt.damaged"), "older");
    std::string error;
    for (const char* suffix : {".damaged.1", ".damaged.2"}) {
        SCOPED_TRACE(suffix);
        test::write_file(user("notes.txt"), suffix);
        EXPECT_EQ(set_aside_user_file(user("notes.txt"), &error), user("notes.txt") + suffix) << error;
        EXPECT_EQ(test::read_file(user("notes.txt") + suffix), suffix);
        EXPECT_FALSE(test::file_exists(user("notes.txt")));
    }
    EXPECT_EQ(test::read_file(user("notes.txt.damaged")), "older");

    // With no notes.txt to move, the answer is empty and error holds the system text.
    EXPECT_EQ(set_aside_user_file(user("notes.txt"), &error), "");
    EXPECT_EQ(error, "No such file or directory");
}

// What a reading open makes of a name that holds a pipe, a device or a
// directory, one line each; run in a child that dies rather than wait.
void open_irregular_files(void*)
{
    // If an open blocks, for instance on the pipe with no writer, SIGALRM (signal 14) kills the
    // child after 30 seconds, and the parent reports the signal.
    alarm(30);
    for (const char* name : {"Common\\Options.txt", "Common\\Bindings.txt", "Common\\highscores.bin"}) {
        FileHandle* handle = open_file(name, FILE_ACCESS_READ, 0, nullptr, FILE_OPEN_EXISTING);
        std::ifstream stream;
        vlx::open_user_file(stream, name, std::ios::in | std::ios::binary);
        // The parent compares these lines with the child's captured output.
        std::printf("%s: %s, stream %s\n", name, handle ? "opened" : "null", stream.is_open() ? "open" : "failed");
        if (handle)
            close_file(handle);
    }
}

// The options are read again when the game saves them: a pipe put in their
// place while the game ran held QUIT for ever. A reading open fails at once
// instead, the log says why, and the shipped copy does not stand in.
TEST_F(FileLayer, ReadingOpensRefuseWhatIsNoRegularFileWithoutWaiting)
{
    test::make_dirs(user("Common"));
    // The data directory holds shipped copies under the same names. The expected output shows a
    // refused per-user entry does not fall back to them.
    test::make_dirs(data("Common"));
    for (const char* name : {"Common/Options.txt", "Common/Bindings.txt", "Common/highscores.bin"})
        test::write_file(data(name), "shipped");
    ASSERT_EQ(::mkfifo(user("Common/Options.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", user("Common/Bindings.txt").c_str()), 0);
    test::make_dirs(user("Common/highscores.bin"));

    // The opens run in a child process, so an open that waits cannot hang the test run.
    const test::ProcessResult result = test::run_in_child(open_irregular_files, nullptr);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << " (14: an open waited)\n" << result.out;
    EXPECT_EQ(result.out,
              "Common\\Options.txt: null, stream failed\n"
              "Common\\Bindings.txt: null, stream failed\n"
              "Common\\highscores.bin: null, stream failed\n");
    for (const char* said : {"ERROR: could not open Common/Options.txt (a pipe, not a regular file)",
                             "ERROR: could not open Common/Bindings.txt (a device, not a regular file)",
                             "ERROR: could not open Common/highscores.bin (a directory, not a regular file)"})
        EXPECT_NE(log_text().find(said), std::string::npos) << said << "\n" << log_text();
}

// A stream that reads gets the file that was checked; one that creates
// still creates a missing file.
TEST_F(FileLayer, UserFileStreamsReadRegularFilesAndCreateMissingOnes)
{
    test::write_file(user("notes.txt"), "hello");
    std::ifstream in;
    vlx::open_user_file(in, "notes.txt", std::ios::in);
    std::string text;
    ASSERT_TRUE(std::getline(in, text));
    EXPECT_EQ(text, "hello");

    std::fstream both;
    // trunc with in|out creates the missing file. An in-only open of a missing file sets failbit.
    vlx::open_user_file(both, "new.txt", std::ios::in | std::ios::out | std::ios::trunc);
    ASSERT_TRUE(both.is_open());
    both << "made";
    both.close();
    EXPECT_EQ(test::read_file(user("new.txt")), "made");

    std::ifstream missing;
    vlx::open_user_file(missing, "absent.txt", std::ios::in);
    EXPECT_TRUE(missing.fail());
}

class Search : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Desert.TXT is a directory whose name still matches *.txt; the search reports it with
        // FIND_KIND_DIRECTORY.
        test::make_dirs(data("Tracks/Desert.TXT"));
        test::write_file(data("Tracks/one.txt"), "1");
        test::write_file(data("Tracks/Two.TXT"), "2");
        test::write_file(data("Tracks/three.dat"), "3");
    }

    // Every entry of a search, name to kind.
    static std::map<std::string, std::uint32_t> search(const char* pattern)
    {
        // A null handle means nothing matched and yields an empty map. find_first_file has already
        // filled in the first entry, hence the do-while.
        std::map<std::string, std::uint32_t> found;
        FindData entry;
        SearchHandle* handle = find_first_file(pattern, &entry);
        if (!handle)
            return found;
        do
            found[entry.name] = entry.kind;
        while (find_next_file(handle, &entry));
        EXPECT_TRUE(find_close(handle));
        return found;
    }
};

TEST_F(Search, MatchesDirectoryAndNamesWithoutRegardToCase)
{
    std::map<std::string, std::uint32_t> expected = {
        {"one.txt", FIND_KIND_OTHER}, {"Two.TXT", FIND_KIND_OTHER}, {"Desert.TXT", FIND_KIND_DIRECTORY}};
    EXPECT_EQ(search("tracks\\*.txt"), expected);
    EXPECT_EQ(search("TRACKS/*.Txt"), expected);
}

TEST_F(Search, PatternsAdmittingDotsFindThem)
{
    auto all = search("Tracks\\*");
    // Six entries: ".", "..", Desert.TXT, one.txt, Two.TXT and three.dat.
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all["."], FIND_KIND_DIRECTORY);
    EXPECT_EQ(all[".."], FIND_KIND_DIRECTORY);
    EXPECT_EQ(all["three.dat"], FIND_KIND_OTHER);
}

TEST_F(Search, AnswersNamesInByteOrderWhateverTheDirectorySays)
{
    // Created out of order; capitals sort before small letters, '_' between.
    test::make_dirs(data("Order"));
    for (const char* name : {"zeta.txt", "Beta.txt", "alpha.txt", "a_b.txt", "B.txt"})
        test::write_file(data(std::string("Order/") + name), "x");
    std::vector<std::string> names;
    FindData entry;
    SearchHandle* handle = find_first_file("Order\\*.txt", &entry);
    ASSERT_NE(handle, nullptr);
    do
        names.emplace_back(entry.name);
    while (find_next_file(handle, &entry));
    find_close(handle);
    // 'B' (0x42) sorts before '_' (0x5F), which sorts before 'a' (0x61). So "a_b.txt" precedes
    // "alpha.txt", and "B.txt" precedes "Beta.txt" because '.' sorts before 'e'.
    EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "Beta.txt", "a_b.txt", "alpha.txt", "zeta.txt"}));
}

TEST_F(Search, NothingFoundAnswersNull)
{
    FindData entry;
    EXPECT_EQ(find_first_file("Tracks\\*.png", &entry), nullptr);
    EXPECT_EQ(find_first_file("NoSuchDir\\*.txt", &entry), nullptr);
    // No match, a missing directory and a null pattern all answer null.
    EXPECT_EQ(find_first_file(nullptr, &entry), nullptr);
    nxq_shutdown();
    EXPECT_EQ(find_first_file("Tracks\\*.txt", &entry), nullptr) << "without a data directory";
}

TEST(ResolvePathCase, MatchesEachComponentUntilOneIsMissing)
{
    test::TempDir root;
    test::make_dirs(root / "Alpha/Beta");
    test::write_file(root / "Alpha/Beta/Gamma.txt", "");
    const std::string base = root.path();
    struct Case {
        std::string given;
        std::string expected;
    };
    // Each component takes the spelling found on disk until one is missing or lies under a file;
    // from there the rest is kept as given. Backslashes and doubled separators become single
    // slashes, and a trailing slash survives.
    const Case cases[] = {
        {base + "/alpha/BETA/gamma.TXT", base + "/Alpha/Beta/Gamma.txt"},
        {base + "\\\\ALPHA//beta\\gamma.txt", base + "/Alpha/Beta/Gamma.txt"},
        {base + "/ALPHA/nothing/BETA", base + "/Alpha/nothing/BETA"},
        {base + "/alpha/beta/", base + "/Alpha/Beta/"},
        {base + "/Alpha/Beta/Gamma.txt/x", base + "/Alpha/Beta/Gamma.txt/x"},
    };
    for (const Case& c : cases) {
        char buffer[4096];
        EXPECT_TRUE(resolve_path_case(c.given.c_str(), buffer, sizeof buffer));
        EXPECT_EQ(std::string(buffer), c.expected) << c.given;
    }
}

TEST(ResolvePathCase, RelativePathsStartAtTheWorkingDirectory)
{
    test::TempDir root;
    test::make_dirs(root / "Common/Sub");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    char buffer[256];
    // The result stays relative and is matched against the working directory. The old directory is
    // restored before any check, so a failed check cannot leave later tests in the temporary one.
    bool resolved = resolve_path_case("common\\SUB\\file", buffer, sizeof buffer);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(resolved);
    EXPECT_EQ(std::string(buffer), "Common/Sub/file");
}

TEST(ResolvePathCase, NullSourceAndSmallBuffer)
{
    char buffer[8] = "keep";
    // A null source leaves the buffer alone. A path that cannot fit in 8 bytes fails and leaves
    // the buffer empty.
    EXPECT_FALSE(resolve_path_case(nullptr, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_FALSE(resolve_path_case("/no/such/long/path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(Time, TicksAreMillisecondsWrappingAtThirtyTwoBits)
{
    struct Case {
        std::int64_t seconds, microseconds;
        std::int32_t ticks;
    };
    // Ticks are seconds * 1000 + microseconds / 1000, truncated and wrapped to 32 bits. 2147483 s
    // and 647999 us give INT32_MAX, and one millisecond more wraps to INT32_MIN. 4294967.296 s is
    // 2^32 ms, which gives 0.
    const Case cases[] = {
        {0, 0, 0},
        {1, 999999, 1999},
        {2147483, 647999, INT32_MAX},              // about 24.8 days
        {2147483, 648000, INT32_MIN},              // one millisecond later
        {4294967, 296000, 0},                      // 2^32 ms
        {1700000000, 123456, -807049093},          // a time of day in 2023
    };
    for (const Case& c : cases)
        EXPECT_EQ(ticks_from_time(c.seconds, c.microseconds), c.ticks) << c.seconds << " s " << c.microseconds << " us";
}

TEST(Time, CounterAndTicksFollowTheClock)
{
    std::int64_t frequency = 0, before = 0, after = 0;
    // A frequency of 1000000 puts the counter in microseconds, so a 20 ms sleep must add at least
    // 20000 counts.
    EXPECT_EQ(query_counter_frequency(&frequency), 0);
    EXPECT_EQ(frequency, 1000000);
    EXPECT_EQ(query_counter(&before), 0);
    std::int32_t ticks = get_ticks();
    EXPECT_EQ(sleep_ms(20), 0);
    query_counter(&after);
    EXPECT_GE(after - before, 20000);
    // The difference is taken as unsigned, so a tick wrap between the two reads still gives the
    // elapsed milliseconds.
    EXPECT_GE(static_cast<std::uint32_t>(get_ticks()) - static_cast<std::uint32_t>(ticks), 20u);
    // The counter is the epoch time in microseconds, the ticks its milliseconds.
    EXPECT_LE(static_cast<std::uint32_t>(ticks) - static_cast<std::uint32_t>(ticks_from_time(before / 1000000, before % 1000000)), 5u);
}

TEST(Threads, StartedThreadRunsWithItsArgument)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        int value = 0;
    } shared;
    auto body = [](void* argument) {
        auto* s = static_cast<Shared*>(argument);
        std::lock_guard<std::mutex> hold(s->mutex);
        s->value = 42;
        s->done.notify_one();
    };
    // The thread sets the value under the mutex. The predicate of wait_for covers both a notify
    // sent before the wait starts and spurious wakeups, and the wait gives up after 10 seconds.
    ASSERT_EQ(start_thread(body, 65536, &shared), 0);
    std::unique_lock<std::mutex> hold(shared.mutex);
    EXPECT_TRUE(shared.done.wait_for(hold, std::chrono::seconds(10), [&] { return shared.value == 42; }));
    // A null thread function answers -1.
    EXPECT_EQ(start_thread(nullptr, 0, nullptr), -1);
}

TEST(Memory, IntToStringIsDecimalWhateverTheRadix)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {-1, "-1"}, {255, "255"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) {
        char buffer[12];
        // Radix 16 is ignored and the text is decimal. The 12-byte buffer fits "-2147483648" and
        // its terminator.
        EXPECT_EQ(int_to_string(value, buffer, 16), buffer);
        EXPECT_STREQ(buffer, text);
    }
    char block[5] = {1, 2, 3, 4, 5};
    // Only the first 4 bytes are cleared; the fifth keeps its 5.
    zero_memory(block, 4);
    EXPECT_EQ(std::string(block, 5), std::string("\0\0\0\0\5", 5));
}

}  // namespace
