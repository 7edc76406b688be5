/*
 * Tests the display settings file: a text file of [section] headers and key=value lines, looked up
 * by section and key. Reads take the per-user copy when it exists and otherwise the shipped copy
 * in the data directory; writes rewrite only the per-user copy, which then wins over the shipped
 * one. Snapshot::read reports which file was read, and whether it was missing, loaded or damaged.
 * A damaged file yields the defaults and refuses writes until set_aside has moved it to a free
 * ".damaged" name.
 */
#include "platform/displaysettings.h"

#include "platform/nxqutils.h"
#include "support/damagedfile.h"
#include "support/testsupport.h"
#include "support/unreadablefile.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DisplaySettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // nxq_init sets up the per-user and data directories the settings are looked for in; after
        // nxq_shutdown set_int has nowhere to write and answers false.
        ASSERT_TRUE(nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr));
    }
    void TearDown() override { nxq_shutdown(); }

    // The same file name in both directories; the per-user one is read first when it exists.
    std::string user_file() const { return dirs.user() + "/display_settings.txt"; }
    std::string data_file() const { return dirs.data() + "/display_settings.txt"; }
    void write_user(const std::string& text) { test::write_file(user_file(), text); }
    std::string read_user() const { return test::read_file(user_file()); }

    test::GameDirs dirs;
};

TEST_F(DisplaySettingsTest, ReadsThePairsOfTheFileAsWritten)
{
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        // A null expectation is checked by pointer, so the lookup must hand back the very fallback
        // pointer it was given, not a copy of its text.
        const char* expected;  // null: the default
    };
    // 300 characters, used to check that a long line comes back whole and that its tail is not
    // taken for the next line.
    const std::string long_value(300, 'v');
    const Case cases[] = {
        {"plain", "[Video]\nWidth=800\n", "Video", "Width", "800"},
        {"comment after ';'", "[Video]\nWidth=800 ; the width\n", "Video", "Width", "800"},
        {"';' and '#' cut values", "[Video]\nA=x#y;z\nB=p;q#r\n", "Video", "A", "x"},
        {"';' before '#'", "[Video]\nA=x#y;z\nB=p;q#r\n", "Video", "B", "p"},
        {"spaces round '=' belong to key and value", "[Video]\nWidth = 800\n", "Video", "Width", nullptr},
        {"key with its trailing space", "[Video]\nWidth = 800\n", "Video", "Width ", " 800"},
        {"line trimmed at both ends", "  [Video]  \n\t Width=800 \r\n", "Video", "Width", "800"},
        {"section names are case-sensitive", "[video]\nWidth=800\n", "Video", "Width", nullptr},
        {"keys are case-sensitive", "[Video]\nwidth=800\n", "Video", "Width", nullptr},
        {"pair before any section dropped", "Width=1\n[Video]\nHeight=2\n", "Video", "Width", nullptr},
        {"empty section name keeps the current one", "[Video]\n[]\nWidth=3\n", "Video", "Width", "3"},
        {"'[' without ']' is no pair and no section", "[Video]\n[Audio=1\nWidth=4\n", "Video", "Width", "4"},
        {"'[' line never a pair", "[Video]\n[Audio=1\n", "Video", "[Audio", nullptr},
        {"text after ']' ignored", "[Video] extra\nWidth=5\n", "Video", "Width", "5"},
        {"empty key dropped", "[Video]\n=5\n", "Video", "", nullptr},
        {"line without '=' dropped", "[Video]\nWidth\n", "Video", "Width", nullptr},
        {"empty value is a value", "[Video]\nWidth=\n", "Video", "Width", ""},
        {"value keeps later '='", "[Video]\nMode=a=b\n", "Video", "Mode", "a=b"},
        {"no final newline", "[Video]\nWidth=6", "Video", "Width", "6"},
        {"first section holding the key", "[Video]\nA=1\n[Video]\nWidth=7\nA=2\n", "Video", "Width", "7"},
        {"first pair of a repeated key", "[Video]\nA=1\n[Video]\nWidth=7\nA=2\n", "Video", "A", "1"},
        {"null section is Default", "[Default]\nWidth=8\n", nullptr, "Width", "8"},
        {"long line read whole", "[Video]\nName=" + long_value + "\nWidth=9\n", "Video", "Name", long_value.c_str()},
        {"line after a long line", "[Video]\nName=" + long_value + "\nWidth=9\n", "Video", "Width", "9"},
    };
    // Each case rewrites the per-user file, and each lookup sees the new text, so nothing read
    // earlier is kept between calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_user(c.file);
        const char* fallback = "<default>";
        const char* value = DisplaySettings::get_string(c.section, c.key, fallback);
        if (c.expected)
            EXPECT_STREQ(value, c.expected);
        else
            EXPECT_EQ(value, fallback);
    }
}

TEST_F(DisplaySettingsTest, MissingFileGivesTheDefaults)
{
    EXPECT_EQ(DisplaySettings::get_int("Video", "Width", 0), 0);
    EXPECT_EQ(DisplaySettings::get_int("Video", "Fullscreen", 1), 1);
    const char* fallback = "none";
    EXPECT_EQ(DisplaySettings::get_string("Video", "Width", fallback), fallback);
}

TEST_F(DisplaySettingsTest, GetStringKeepsAtMost1023Characters)
{
    write_user("[Video]\nName=" + std::string(2000, 'n') + "\n");
    // 2000 characters are stored and only the first 1023 come back.
    EXPECT_EQ(std::string(DisplaySettings::get_string("Video", "Name", "")), std::string(1023, 'n'));
}

TEST_F(DisplaySettingsTest, GetIntConvertsLikeStrtolInThirtyTwoBits)
{
    struct Case {
        const char* value;
        int32_t expected;
    };
    // A leading space and '+' are accepted, conversion stops at the first non-digit, text without
    // digits gives 0 rather than the default 42, "0x10" stops at 'x', and values beyond 32 bits
    // clamp to INT32_MAX or INT32_MIN.
    const Case cases[] = {
        {"800", 800},        {" -5", -5},          {"+7", 7},
        {"12px", 12},        {"abc", 0},           {"", 0},
        {"0x10", 0},         {"4294967295", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        write_user(std::string("[Video]\nWidth=") + c.value + "\n");
        EXPECT_EQ(DisplaySettings::get_int("Video", "Width", 42), c.expected);
    }
}

TEST_F(DisplaySettingsTest, SetRewritesTheFileKeepingOrderAndDroppingComments)
{
    // A comment line, a pair before any section, a trailing comment, a blank line and a repeated
    // [Video] section, to show what a rewrite keeps.
    write_user("; made by hand\n"
               "Stray=1\n"
               "[Audio]\n"
               "Volume=3   # loud\n"
               "\n"
               "[Video]\n"
               "Width=800\n"
               "Fullscreen=0\n"
               "Height=600\n"
               "[Video]\n"
               "Depth=32\n");
    // The rewrite drops comments and the sectionless pair, keeps the two [Video] sections apart in
    // their order, changes Fullscreen in place and ends each section with one blank line.
    ASSERT_TRUE(DisplaySettings::set_int("Video", "Fullscreen", 1));
    EXPECT_EQ(read_user(), "[Audio]\nVolume=3\n\n"
                           "[Video]\nWidth=800\nFullscreen=1\nHeight=600\n\n"
                           "[Video]\nDepth=32\n\n");

    // A key missing from both sections of the name is added to the first.
    ASSERT_TRUE(DisplaySettings::set_string("Video", "Refresh", "60"));
    // A section that is not there yet is added at the end of the file.
    ASSERT_TRUE(DisplaySettings::set_string("Input", "Mouse", "on"));
    // A null value removes the key; for a section that does not exist it changes nothing and still
    // answers true.
    ASSERT_TRUE(DisplaySettings::set_string("Video", "Width", nullptr));
    ASSERT_TRUE(DisplaySettings::set_string("Nowhere", "Gone", nullptr));
    EXPECT_EQ(read_user(), "[Audio]\nVolume=3\n\n"
                           "[Video]\nFullscreen=1\nHeight=600\nRefresh=60\n\n"
                           "[Video]\nDepth=32\n\n"
                           "[Input]\nMouse=on\n\n");
    // A key held only by the second section of a repeated name is still found.
    EXPECT_EQ(DisplaySettings::get_int("Video", "Depth", 0), 32);
}

TEST_F(DisplaySettingsTest, SetCreatesTheFileAndWritesNumbersUnsigned)
{
    // A null section is written as [Default].
    ASSERT_TRUE(DisplaySettings::set_int(nullptr, "Width", 640));
    EXPECT_EQ(read_user(), "[Default]\nWidth=640\n\n");
    ASSERT_TRUE(DisplaySettings::set_int(nullptr, "Width", -1));
    // The number is written as its unsigned 32-bit form, so -1 is stored as 4294967295 and reads
    // back clamped to INT32_MAX, not as -1.
    EXPECT_EQ(read_user(), "[Default]\nWidth=4294967295\n\n");
    EXPECT_EQ(DisplaySettings::get_int(nullptr, "Width", 0), INT32_MAX);
}

TEST_F(DisplaySettingsTest, ShippedFileIsReadAndTheChangeGoesToThePerUserCopy)
{
    test::write_file(data_file(), "[Video]\nWidth=1024\nHeight=768\n");
    EXPECT_EQ(DisplaySettings::get_int("Video", "Width", 0), 1024);

    // The first write copies every pair of the shipped file into the new per-user copy, adds the
    // new pair and leaves the shipped file as it was.
    ASSERT_TRUE(DisplaySettings::set_int("Video", "Fullscreen", 0));
    EXPECT_EQ(read_user(), "[Video]\nWidth=1024\nHeight=768\nFullscreen=0\n\n");
    EXPECT_EQ(test::read_file(data_file()), "[Video]\nWidth=1024\nHeight=768\n");

    // From now on the per-user copy wins.
    test::write_file(data_file(), "[Video]\nWidth=1\n");
    // The per-user copy exists now, so the shipped file's new Width of 1 is not seen.
    EXPECT_EQ(DisplaySettings::get_int("Video", "Width", 0), 1024);
}

void set_beyond_file_size_limit(void*)
{
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the
    // child, so set_string can report the failure.
    std::signal(SIGXFSZ, SIG_IGN);
    // 16 bytes is less than the rewritten file needs.
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child exits 0 when set_string answered false, so status 0 is the correct outcome.
    _exit(DisplaySettings::set_string("Video", "Name", "a value too long for the limit") ? 1 : 0);
}

TEST_F(DisplaySettingsTest, FailedWriteAnswersFalseAndKeepsTheOldFile)
{
    const std::string old = "[Video]\nWidth=800\nHeight=600\nFullscreen=1\n";
    write_user(old);
    test::ProcessResult result = test::run_in_child(set_beyond_file_size_limit, nullptr);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << "the failed write was reported as success";
    EXPECT_EQ(read_user(), old);
    auto entries = std::filesystem::directory_iterator(dirs.user());
    // One entry means the per-user directory holds only the settings file, with no partial file
    // left beside it.
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "a temporary file was left behind";

    // Without the utilities there is no per-user directory to write to.
    nxq_shutdown();
    EXPECT_FALSE(DisplaySettings::set_int("Video", "Fullscreen", 0));
}

// A watchdog for reads that could hang: past the bound the program ends with
// SIGALRM, a failure, rather than waiting for the suite's time-out.
class ReadBound {
public:
    // SIGALRM's default action ends the process; the destructor cancels the alarm once the reads
    // are done. There is only one alarm per process, so a second ReadBound would reset the first.
    ReadBound() { alarm(20); }
    ~ReadBound() { alarm(0); }
};

// A player's file that can't be read whole gives the defaults, never the
// shipped file's values, and no write replaces it.
TEST_F(DisplaySettingsTest, DamagedPlayersFileReadsAsMissingAndIsNeverWrittenOver)
{
    ReadBound bound;
    test::write_file(data_file(), "[Video]\nWidth=1024\nHeight=768\n");
    for (const test::DamagedCase& c : test::damaged_cases()) {
        SCOPED_TRACE(c.name);
        // remove_all clears whatever form the previous case left at the path.
        std::filesystem::remove_all(user_file());
        test::make_damaged(user_file(), c.form);
        // The file's description before the calls, to show afterwards that the refused write left
        // it exactly as it was.
        const std::string before = test::describe(user_file());

        const DisplaySettings::Snapshot snapshot = DisplaySettings::Snapshot::read();
        EXPECT_EQ(snapshot.state(), DisplaySettings::FileState::damaged);
        EXPECT_TRUE(snapshot.players_copy());
        EXPECT_EQ(snapshot.path(), user_file());
        // Each damaged form has its own reason text, which must appear in the snapshot's reason.
        EXPECT_NE(snapshot.reason().find(c.reason), std::string::npos) << snapshot.reason();
        EXPECT_TRUE(snapshot.sections().empty());

        // The defaults come back even though the shipped file holds a Width of 1024: a damaged
        // per-user copy hides the shipped one.
        EXPECT_EQ(DisplaySettings::get_int("Video", "Width", -1), -1);
        EXPECT_STREQ(DisplaySettings::get_string("Video", "Height", "none"), "none");
        EXPECT_FALSE(DisplaySettings::set_int("Video", "Fullscreen", 1));
        EXPECT_TRUE(test::describe(user_file()) == before) << test::shown(test::describe(user_file()));
    }
}

TEST_F(DisplaySettingsTest, FileOfExactlyTheLimitIsReadAndOneByteMoreIsDamaged)
{
    std::string text = "[Video]\nWidth=800\nHeight=600\n";
    // Padding to exactly max_file_bytes; the line of spaces is trimmed to nothing and adds no
    // pair.
    text += std::string(DisplaySettings::max_file_bytes - text.size() - 1, ' ') + "\n";
    ASSERT_EQ(text.size(), DisplaySettings::max_file_bytes);
    write_user(text);
    EXPECT_EQ(DisplaySettings::Snapshot::read().state(), DisplaySettings::FileState::loaded);
    EXPECT_EQ(DisplaySettings::get_int("Video", "Height", 0), 600);

    // One byte past the limit makes the whole file damaged, so Height falls back to the default 0
    // instead of 600.
    write_user(text + "\n");
    const DisplaySettings::Snapshot snapshot = DisplaySettings::Snapshot::read();
    EXPECT_EQ(snapshot.state(), DisplaySettings::FileState::damaged);
    EXPECT_EQ(snapshot.reason(), "is larger than 16384 bytes");
    EXPECT_EQ(DisplaySettings::get_int("Video", "Height", 0), 0);
}

// Without a copy of the player's, a damaged shipped file holds no values;
// the first write makes the player's copy and leaves the shipped file alone.
TEST_F(DisplaySettingsTest, DamagedShippedFileGivesTheDefaultsAndIsNotCopied)
{
    ReadBound bound;
    // A link to /dev/zero never ends when read; ReadBound ends the test if the read is not
    // bounded.
    test::make_damaged(data_file(), test::DamagedForm::link_to_dev_zero);
    const DisplaySettings::Snapshot snapshot = DisplaySettings::Snapshot::read();
    EXPECT_EQ(snapshot.state(), DisplaySettings::FileState::damaged);
    EXPECT_FALSE(snapshot.players_copy());
    EXPECT_EQ(snapshot.path(), data_file());
    EXPECT_EQ(DisplaySettings::get_int("Video", "Fullscreen", 7), 7);
    ASSERT_TRUE(DisplaySettings::set_int("Video", "Fullscreen", 1));
    // The new per-user copy holds only the new pair, since the damaged shipped file contributed
    // nothing.
    EXPECT_EQ(read_user(), "[Video]\nFullscreen=1\n\n");
    EXPECT_EQ(test::describe(data_file()), "link to /dev/zero");
}

TEST_F(DisplaySettingsTest, SetAsideKeepsAnOlderDamagedFileAndNamesTheNewOne)
{
    const std::string older = user_file() + ".damaged";
    test::write_file(older, "older\n");
    test::make_damaged(user_file(), test::DamagedForm::link_to_dev_zero);
    std::string kept;
    std::string error;
    ASSERT_TRUE(DisplaySettings::set_aside(kept, error)) << error;
    // The existing ".damaged" name is taken, so the file goes to ".damaged.1"; kept holds the name
    // without its directory.
    EXPECT_EQ(kept, "display_settings.txt.damaged.1");
    EXPECT_EQ(test::read_file(older), "older\n");
    EXPECT_EQ(test::describe(older + ".1"), "link to /dev/zero");
    // With the damaged file moved away the per-user copy is missing, and reads fall back to the
    // shipped file or the defaults.
    EXPECT_EQ(DisplaySettings::Snapshot::read().state(), DisplaySettings::FileState::missing);

    // Every name taken: nothing moves, and the reason is given.
    std::filesystem::remove(older);
    std::filesystem::remove(older + ".1");
    test::block_set_aside(user_file());
    // 100 NUL bytes make a damaged file that has nowhere to go, since every name up to
    // ".damaged.99" is taken.
    test::write_file(user_file(), std::string(100, '\0'));
    EXPECT_FALSE(DisplaySettings::set_aside(kept, error));
    EXPECT_EQ(error, "every name up to display_settings.txt.damaged.99 is taken");
    // The failed set_aside leaves the damaged file in place, byte for byte.
    EXPECT_EQ(read_user(), std::string(100, '\0'));
}

}  // namespace
