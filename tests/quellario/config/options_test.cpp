// The options file and the text formatting.

#include "quellario/config/configdatabase.h"
#include "quellario/config/options.h"
#include "quellario/config/textformat.h"

#include "support/testsupport.h"
#include "support/unreadablefile.h"
#include "vexlor/gamefixture.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

// Builds a complete options file with three namespaces. The four parameters are spliced in as raw
// text, so a test can pass values that are out of range or not numbers at all. The defaults give
// gamma 1.5, difficulty 1, silence off and detail level 2.
std::string options_text(const std::string& gamma = "1.5", const std::string& difficulty = "1",
                         const std::string& silence = "0", const std::string& detail = "2")
{
    return "namespace [Audio Options]={\n"
           "  integer [Quality]=2; integer [Music Volume]=0; integer [Effects Volume]=7;\n"
           "  integer [Environmental Audio]=1; integer [Engine Sound]=2; integer [Race Events]=1;\n"
           "  integer [Silence]=" + silence + "; }\n"
           "namespace [Video Options]={\n"
           "  integer [Level of Detail]=" + detail + "; integer [Chrome]=1; integer [Particles]=0;\n"
           "  integer [Scenes]=1; integer [Animated Textures]=0; integer [MIP Mapping]=1;\n"
           "  integer [Texture Detail]=3; integer [Speeder Detail]=1; integer [View Depth]=4;\n"
           "  float [HUD Hue]=120.5; float [HUD Opacity]=0.75; float [Gamma]=" + gamma + ";\n"
           "  string [Unknown To The Game]=\"kept\"; }\n"
           "namespace [Game Options]={\n"
           "  integer [Difficulty]=" + difficulty + "; integer [Use MPH]=1; integer [Force Skins]=0;\n"
           "  integer [Shake Camera]=1; }\n";
}

// Parses the text into a ConfigDatabase and lets Options::read copy the values out. Nothing here
// catches, so a parse or missing-key exception reaches the caller.
Options read_options(const std::string& text)
{
    std::vector<unsigned char> bytes = test::bytes_of(text);
    ConfigDatabase database;
    database.load(*test::reader(bytes));
    Options options;
    options.read(database);
    return options;
}

TEST(Options, ReadsEveryKey)
{
    Options options = read_options(options_text());
    EXPECT_EQ(options._audio_quality, 2);
    EXPECT_EQ(options._music_volume, 0);
    EXPECT_EQ(options._effects_volume, 7);
    EXPECT_EQ(options._environmental_audio, 1);
    EXPECT_EQ(options._engine_sound, 2);
    EXPECT_EQ(options._race_events, 1);
    // The 0/1 integers such as Silence, Chrome and Particles come out as booleans.
    EXPECT_FALSE(options._silence);
    EXPECT_EQ(options._level_of_detail, 2);
    EXPECT_TRUE(options._chrome);
    EXPECT_FALSE(options._particles);
    EXPECT_TRUE(options._scenes);
    EXPECT_FALSE(options._animated_textures);
    EXPECT_TRUE(options._mip_mapping);
    EXPECT_EQ(options._texture_detail, 3);
    EXPECT_EQ(options._speeder_detail, 1);
    EXPECT_EQ(options._view_depth, 4);
    EXPECT_FLOAT_EQ(options._hud_hue, 120.5f);
    EXPECT_FLOAT_EQ(options._hud_opacity, 0.75f);
    EXPECT_FLOAT_EQ(options._gamma, 1.5f);
    EXPECT_EQ(options._difficulty, 1);
    EXPECT_TRUE(options._use_mph);
    EXPECT_FALSE(options._force_skins);
    EXPECT_TRUE(options._shake_camera);
}

TEST(Options, ClampsGammaAndTableIndices)
{
    // Gamma is held to 0.5..6. For example, 0.2 rises to 0.5 and 7.0 falls to 6.0, the bounds
    // themselves stay, and both the text 0/0 and -3 end at 0.5.
    struct Case {
        const char* gamma;
        float expected;
    } gammas[] = {{"0.2", 0.5f}, {"7.0", 6.0f}, {"6.0", 6.0f}, {"0.5", 0.5f}, {"0/0", 0.5f}, {"-3", 0.5f}};
    for (const Case& c : gammas)
        EXPECT_EQ(read_options(options_text(c.gamma))._gamma, c.expected) << c.gamma;

    // Difficulty and level of detail are both clamped into 0..2. 2147483647, the int32 maximum,
    // checks the upper clamp at the extreme.
    struct Index {
        const char* value;
        std::int32_t expected;
    } indices[] = {{"-1", 0}, {"0", 0}, {"2", 2}, {"3", 2}, {"2147483647", 2}};
    for (const Index& c : indices) {
        // Each value goes into one key at a time, with the others at their defaults: the second
        // argument is difficulty and the fourth level of detail.
        EXPECT_EQ(read_options(options_text("1", c.value))._difficulty, c.expected) << c.value;
        EXPECT_EQ(read_options(options_text("1", "1", "0", c.value))._level_of_detail, c.expected) << c.value;
    }
    // A Silence of 5 still reads as true, so the flag takes any nonzero value as on rather than
    // only 1.
    EXPECT_TRUE(read_options(options_text("1", "1", "5"))._silence);
}

TEST(Options, MissingKeyFailsAndChangesNothing)
{
    std::string text = options_text();
    // Cuts exactly the 25 characters of the Shake Camera declaration and leaves the rest of Game
    // Options intact.
    text.replace(text.find("integer [Shake Camera]=1;"), 25, "");
    std::vector<unsigned char> bytes = test::bytes_of(text);
    ConfigDatabase database;
    database.load(*test::reader(bytes));
    Options options;
    // A sentinel no valid file gives. Audio Options, where the quality lives, comes before the
    // missing Game Options key.
    options._audio_quality = 99;
    try {
        options.read(database);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The message names the key as namespace.key in angle brackets, followed by a second,
        // empty pair.
        EXPECT_STREQ(error.what(), "ConfigDatabase -- Object not defined -- <Game Options.Shake Camera><>");
    }
    // The sentinel survives, so the failed read did not write the quality it had already passed.
    EXPECT_EQ(options._audio_quality, 99);
}

// Gives each test the data folder common, lowercase, for the shipped file and the per-user folder
// Common for the player's copy.
class OptionsFile : public test::GameFixture {
protected:
    void SetUp() override
    {
        test::GameFixture::SetUp();
        test::make_dirs(data("common"));
        test::make_dirs(user("Common"));
    }
};

TEST_F(OptionsFile, SaveWritesThePerUserCopyAndKeepsTheRest)
{
    // The shipped file has an out-of-range gamma of 0.2 and a Silence of 5, to show which of them
    // the save rewrites.
    test::write_file(data("common/options.txt"), options_text("0.2", "1", "5"));
    Options options;
    // The game passes the folder with a backslash, while the test reaches the same files through
    // forward-slash paths.
    options.load_options("Common\\");
    EXPECT_EQ(options._gamma, 0.5f);
    options._hud_hue = 200.25f;
    options._difficulty = 2;
    options._use_mph = false;
    ASSERT_TRUE(options.save_options("Common\\"));
    EXPECT_EQ(test::read_file(data("common/options.txt")), options_text("0.2", "1", "5"));  // shipped file as it was

    std::string written = test::read_file(user("Common/Options.txt"));
    // Silence 5 comes back as 1 because the save writes the value held in memory, tab-indented and
    // ended by CRLF.
    EXPECT_NE(written.find("\tinteger [Silence]=1;\r\n"), std::string::npos);
    EXPECT_NE(written.find("\tfloat [Gamma]=0.2;\r\n"), std::string::npos);  // never written by the game
    // A key Options never reads survives the save.
    EXPECT_NE(written.find("\tstring [Unknown To The Game]=\"kept\";\r\n"), std::string::npos);

    Options again;
    again.load_options("Common\\");  // now the per-user copy
    EXPECT_EQ(again._hud_hue, 200.25f);
    EXPECT_EQ(again._difficulty, 2);
    EXPECT_FALSE(again._use_mph);
    EXPECT_TRUE(again._silence);
}

TEST_F(OptionsFile, MissingFileOrFailedSaveIsReported)
{
    // With neither file present, loading throws, and a save with nothing loaded returns false
    // instead of throwing.
    Options options;
    try {
        options.load_options("Common\\");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Context::load_options() - Could not find Options.txt");
    }
    EXPECT_FALSE(options.save_options("Common\\"));

    test::write_file(data("common/options.txt"), options_text());
    // Mode 500 leaves the per-user folder without write permission. It is restored on the next
    // line, before any expectation on the result.
    ASSERT_EQ(0, std::system(("chmod 500 '" + user("Common") + "'").c_str()));
    bool saved = options.save_options("Common\\");
    ASSERT_EQ(0, std::system(("chmod 700 '" + user("Common") + "'").c_str()));
    // Root ignores the permission bits, so the result is only checked for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(saved);  // the directory cannot take the temporary file
    }
}

// A damaged player's copy must not stop the game: it is kept aside, the
// shipped file read, and the next save starts from that.
TEST_F(OptionsFile, DamagedPlayersCopyIsKeptAsideAndTheShippedFileRead)
{
    // Only the shipped file has difficulty 2, so a loaded 2 shows that the shipped file was read.
    test::write_file(data("common/options.txt"), options_text("1.5", "2"));
    const std::string copy = user("Common/Options.txt");
    // A valid text grown past any settings file (2 MB): read whole, it would hold the start.
    const std::string huge = options_text() + std::string(2 * 1024 * 1024, ' ');
    // The log is compared with a running total, so each pass must add exactly one more occurrence
    // of this line.
    const std::string said = "Options.txt damaged, kept as Options.txt.damaged";
    std::size_t times_said = 0;
    // The four damaged copies are an empty file, the first 200 characters of a valid file, bytes
    // the parser can't read, and the oversized valid text.
    for (const std::string& bad :
         {std::string(), options_text().substr(0, 200), std::string("\x01\xff{[", 4), huge}) {
        SCOPED_TRACE(bad.substr(0, 20));
        std::filesystem::remove(copy + ".damaged");  // so that each copy goes under that name
        test::write_file(copy, bad);
        Options options;
        options.load_options("Common\\");
        EXPECT_EQ(options._difficulty, 2);
        EXPECT_FALSE(test::file_exists(copy));
        // EXPECT_TRUE on the comparison prints only the message on failure, not the two strings,
        // one of which is over 2 MB.
        EXPECT_TRUE(test::read_file(copy + ".damaged") == bad) << "the damaged copy, kept whole";
        const std::string log = log_text();
        std::size_t times = 0;
        for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
            ++times;
        EXPECT_EQ(times, ++times_said) << "said once for each damaged copy";
    }
    // A damaged shipped file has nothing to fall back to.
    test::write_file(data("common/options.txt"), "integer [Quality]=");
    Options options;
    EXPECT_THROW(options.load_options("Common\\"), std::runtime_error);
}

// A player's copy that is there but can't be read (a directory, a device,
// no permission) must neither end the game nor be replaced by the defaults:
// it gives way to the shipped file and is moved aside, or, when it can't be
// moved, is not written in this run.
TEST_F(OptionsFile, UnreadablePlayersCopyGivesWayAndIsNeverWrittenOver)
{
    using test::Unreadable;
    test::write_file(data("common/options.txt"), options_text("1.5", "2"));
    const std::string copy = user("Common/Options.txt");
    // Four kinds of unreadable node. Each is tried once when it can be renamed aside and once when
    // something blocks the rename.
    for (Unreadable kind :
         {Unreadable::directory, Unreadable::zero_device, Unreadable::null_device, Unreadable::unopenable}) {
        for (bool movable : {true, false}) {
            SCOPED_TRACE(test::unreadable_reason(kind) + (movable ? "" : ", can't be moved aside"));
            // Each pass starts with its own init, ends with nxq_shutdown and removes the previous
            // pass's log.txt, so the log checked below belongs to this pass.
            ASSERT_TRUE(nxq_init("vexlor_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
            std::filesystem::remove_all(copy);
            std::filesystem::remove_all(copy + ".damaged");
            std::filesystem::remove(user("log.txt"));
            test::make_unreadable(copy, kind);
            if (!movable)
                test::block_set_aside(copy);
            // Both nodes are described before loading, to show afterwards which one was moved and
            // which was left untouched.
            const std::string player_file = test::describe_node(copy);
            const std::string blocker = test::describe_node(copy + ".damaged");

            Options options;
            ASSERT_NO_THROW(options.load_options("Common\\"));
            EXPECT_EQ(options._difficulty, 2) << "the shipped file was read";
            const std::string said = "Options.txt can't be read (" + test::unreadable_reason(kind) + ")" +
                                     (movable ? ", kept as Options.txt.damaged and the shipped one read instead"
                                              : " and could not be moved aside");
            EXPECT_NE(log_text().find(said), std::string::npos) << log_text();

            options._difficulty = 0;
            if (movable) {
                EXPECT_TRUE(options.save_options("Common\\"));
                EXPECT_EQ(test::describe_node(copy + ".damaged"), player_file);
                EXPECT_NE(test::read_file(copy).find("[Difficulty]=0;"), std::string::npos);
            } else {
                // When the node can't be moved aside, the save returns false, and both the
                // player's node and the blocker keep the description taken before loading.
                EXPECT_FALSE(options.save_options("Common\\"));
                EXPECT_EQ(test::describe_node(copy), player_file);
                EXPECT_EQ(test::describe_node(copy + ".damaged"), blocker);
                EXPECT_NE(log_text().find("Options.txt is not written in this run"), std::string::npos);
            }
            nxq_shutdown();
        }
    }
    // The last pass ended with nxq_shutdown, so the test initializes once more to end as each pass
    // began.
    ASSERT_TRUE(nxq_init("vexlor_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
}

// The player's copy damaged while the game runs (by hand, by another
// program) must not end the game at the next save: as at start it is set
// aside and named, on the terminal and in the log, and the current settings
// are written over the shipped file's text.
TEST_F(OptionsFile, CopyDamagedSinceTheStartIsKeptAsideBySave)
{
    // The shipped text has gamma 2.5 and difficulty 2, while each pass's player copy has 1.5 and
    // 1. The saved file's gamma therefore shows which text was the base.
    test::write_file(data("common/options.txt"), options_text("2.5", "2"));
    const std::string copy = user("Common/Options.txt");
    std::string no_key = options_text();
    // The same 25-character cut as above, giving a copy that parses but lacks a key.
    no_key.replace(no_key.find("integer [Shake Camera]=1;"), 25, "");
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string said;
    };
    const Case cases[] = {
        {"garbage", [&] { test::write_file(copy, "\x01\xff garbage {["); },
         "Common/Options.txt damaged, kept as Options.txt.damaged and the shipped one read instead: ConfigDatabase "
         "-- Unrecognized character"},
        {"a key missing", [&] { test::write_file(copy, no_key); },
         "Common/Options.txt damaged, kept as Options.txt.damaged and the shipped one read instead: ConfigDatabase "
         "-- Object not defined"},
        {"a directory", [&] { test::make_unreadable(copy, test::Unreadable::directory); },
         "Common/Options.txt can't be read (a directory), kept as Options.txt.damaged"},
        {"a pipe", [&] { ASSERT_EQ(0, ::mkfifo(copy.c_str(), 0600)); },
         "Common/Options.txt can't be read (a pipe), kept as Options.txt.damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass left its damaged node under .damaged, so the name is cleared for this
        // pass's node.
        std::filesystem::remove_all(copy + ".damaged");
        test::write_file(copy, options_text("1.5", "1"));
        Options options;
        options.load_options("Common\\");
        ASSERT_EQ(options._difficulty, 1);
        options._difficulty = 0;
        // The directory and pipe cases create a new node at the path, so the old copy is removed
        // first.
        std::filesystem::remove_all(copy);
        c.damage();
        struct stat before;
        // lstat records the damaged node's inode without opening it, so the pipe does not block
        // here.
        ASSERT_EQ(0, ::lstat(copy.c_str(), &before));

        testing::internal::CaptureStderr();
        bool saved = false;
        EXPECT_NO_THROW(saved = options.save_options("Common\\"));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved);
        EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
        EXPECT_NE(log_text().find(c.said), std::string::npos) << log_text();
        struct stat kept;
        ASSERT_EQ(0, ::lstat((copy + ".damaged").c_str(), &kept)) << "the damaged copy was not kept";
        // The same inode under .damaged means the node was renamed, not copied.
        EXPECT_EQ(kept.st_ino, before.st_ino);
        const std::string written = test::read_file(copy);
        EXPECT_NE(written.find("[Difficulty]=0;"), std::string::npos) << written;
        // The game never writes gamma, so 2.5 can only have come from the shipped text.
        EXPECT_NE(written.find("[Gamma]=2.5;"), std::string::npos) << "the shipped text is the base";
    }
}

// An options change that can't be written is said, naming the file and why.
TEST_F(OptionsFile, FailedWriteIsSaid)
{
    test::write_file(data("common/options.txt"), options_text());
    Options options;
    options.load_options("Common\\");
    std::filesystem::remove_all(user("Common"));  // no folder to write into, also for root
    testing::internal::CaptureStderr();
    EXPECT_FALSE(options.save_options("Common\\"));
    const std::string printed = testing::internal::GetCapturedStderr();
    // The message gives the folder-relative path and ends with the system's text for the missing
    // folder.
    const std::string said = "Quellarios: the options could not be saved to Common/Options.txt: No such file or directory";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(log_text().find(said), std::string::npos) << log_text();
}

TEST(TextFormat, Speed)
{
    // The inputs match the speeds in centimetres per second: 2777.78 is 100 km/h and 4470.4 is 100
    // mph. unit adds the KPH or MPH suffix, and mph picks the conversion.
    struct Case {
        float speed;
        bool unit;
        bool mph;
        const char* text;
    } cases[] = {
        {2777.78f, true, false, "100KPH"}, {2777.78f, false, false, "100"}, {0.0f, true, false, "0KPH"},
        {0.0f, true, true, "0MPH"},        {4470.4f, true, true, "100MPH"},  {-2777.78f, false, false, "-100"},
        {69.4444504f, false, false, "2"},  {97.222229f, false, false, "4"},  // 2.5 and 3.5: halves to even    {NAN, false, false, "0"},
        {1e30f, false, false, "2000000000"},
    };
    // 69.44 and 97.22 are 2.5 and 3.5 km/h, which give 2 and 4, and 1e30 comes out capped at
    // 2000000000.
    for (const Case& c : cases)
        EXPECT_EQ(format_speed(c.speed, c.unit, c.mph), c.text) << c.speed;
}

TEST(TextFormat, Times)
{
    // The fields are minutes, seconds and hundredths. For example, 83.45 gives 01:23:45. 1.999
    // gives 99 hundredths, so hundredths are cut, not rounded. Minutes are not limited to two
    // digits, with 36000 giving 600, and NAN gives all zeros.
    struct Case {
        double time;
        char separator;
        bool hundredths;
        const char* text;
    } cases[] = {
        {0.5, ':', true, "00:00:50"},     {83.45, ':', true, "01:23:45"}, {83.45, '.', true, "01.23.45"},
        {83.45, ':', false, "01:23"},     {61.15, ':', true, "01:01:15"}, {60.0, ':', true, "01:00:00"},
        {36000.0, ':', true, "600:00:00"}, {1.999, ':', true, "00:01:99"}, {-5.25, ':', true, "00:-5:-25"},
        {NAN, ':', true, "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_time(c.time, c.separator, c.hundredths), c.text) << c.time;
    // The compact form drops the leading zero of the minutes and puts a point before the
    // hundredths, so 61.15 gives 1:01.15.
    EXPECT_EQ(format_time_compact(83.45), "1:23.45");
    EXPECT_EQ(format_time_compact(61.15), "1:01.15");
}

TEST(TextFormat, PositionSuffixesAndTables)
{
    struct Case {
        std::int32_t position;
        const char* suffix;
    } cases[] = {{1, "ST"},   {2, "ND"},   {3, "RD"},   {4, "TH"},   {11, "TH"},  {12, "TH"},  {13, "TH"},
                 {21, "ST"},  {22, "ND"},  {101, "ST"}, {111, "TH"}, {112, "TH"}, {0, "TH"}};
    // 11, 12, 13, 111 and 112 all take TH, so the suffix depends on the last two digits, and 0
    // also takes TH.
    for (const Case& c : cases)
        EXPECT_EQ(format_position(c.position), c.suffix) << c.position;

    // Out-of-range difficulties are clamped: -4 reads as 0, giving speed 0.5, and 9 as 2, giving
    // heat 0.25.
    EXPECT_EQ(difficulty_heat_factor(2), 0.25f);
    EXPECT_EQ(difficulty_speed_factor(2), 0.9f);
    EXPECT_EQ(difficulty_heat_factor(0), 0.15f);
    EXPECT_EQ(difficulty_speed_factor(-4), 0.5f);
    EXPECT_EQ(difficulty_heat_factor(9), 0.25f);
    // Detail files clamp the same way: 7 gives the high file and -1 the low one.
    EXPECT_STREQ(detail_file(1), "Medium Detail.dat");
    EXPECT_STREQ(detail_file(7), "High Detail.dat");
    EXPECT_STREQ(detail_file(-1), "Low Detail.dat");
}

}  // namespace
