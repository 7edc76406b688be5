/*
 * Tests DebugStream and its DebugBuf, which write text to log.txt in the user directory and begin
 * each line with a prefix of the form "channel: (LEVEL) :". The prefix comes from the top of a
 * channel stack and from the current level. Text goes straight to the file unless pubsetbuf has
 * given the buffer an area to collect text in. DebugBuf can be locked, and ScopedLogChannel pushes
 * a channel and pops it again when it goes out of scope. The tests cover the prefix rules, when
 * collected text is written, lines from several threads, and separate runs of a helper program.
 */
#include "vexlor/debugstream.h"

#include "gamefixture.h"
#include "logprobe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using vlx::DebugStream;
using vlx::LOG_LEVEL_ERROR;
using vlx::LOG_LEVEL_INFO;
using vlx::LOG_LEVEL_WARNING;

// Each test gets a 256-byte area to pass to pubsetbuf. Being a fixture member, it outlives the
// streams declared in the test bodies.
class DebugLog : public test::GameFixture {
protected:
    char buffer[256];
};

// What reaches "log.txt" for a sequence of writes on a fresh stream with the
// engine's 256-byte buffer.
TEST_F(DebugLog, Prefixes)
{
    struct Case {
        const char* what;
        std::function<void(DebugStream&)> write;
        std::string file;
    };
    // Pushes a named channel onto the stream's channel stack through its DebugBuf.
    auto channel = [](DebugStream& log, const char* name) { log.rdbuf()->push_channel(name); };
    const Case cases[] = {
        {"first message carries the channel and level",
         [&](DebugStream& log) { channel(log, "Vexlor"); log << "Hello " << 42 << std::endl; },
         "Vexlor: (INFO) :Hello 42\n"},
        {"a line ended with endl requests no prefix",
         [&](DebugStream& log) { channel(log, "Vexlor"); log << "one" << std::endl << "two" << std::endl; },
         "Vexlor: (INFO) :one\ntwo\n"},
        {"a line feed inside a write prefixes the rest at once",
         [&](DebugStream& log) { channel(log, "Vexlor"); log << "one\ntwo\n\nthree" << std::flush; },
         "Vexlor: (INFO) :one\nVexlor: (INFO) :two\nVexlor: (INFO) :\nVexlor: (INFO) :three"},
        {"a write ending in a line feed prefixes the next write",
         [&](DebugStream& log) { channel(log, "Vexlor"); log << "one\n"; log << "two\n" << std::flush; },
         "Vexlor: (INFO) :one\nVexlor: (INFO) :two\n"},
        {"a single character never starts a prefix",
         [&](DebugStream& log) { channel(log, "Vexlor"); log.put('a'); log << "bc\n"; log.put('d'); log << std::flush; },
         "aVexlor: (INFO) :bc\nd"},
        {"a level change changes only the level text",
         [&](DebugStream& log) {
             channel(log, "Vexlor");
             log << "a\n";
             log.rdbuf()->set_level(LOG_LEVEL_ERROR);
             log << "b\n";
             log.rdbuf()->set_level(LOG_LEVEL_WARNING);
             log << "c\n";
             log.rdbuf()->set_level(LOG_LEVEL_INFO);
             log << "d\n" << std::flush;
         },
         "Vexlor: (INFO) :a\nVexlor: (ERROR) :b\nVexlor: (WARN) :c\nVexlor: (INFO) :d\n"},
        {"a pushed channel takes the level below; popping restores the old prefix",
         [&](DebugStream& log) {
             // The level is set before the push, so the pushed channel shows WARN. After the pop,
             // the bottom channel, which writes no name before its colon, keeps that level.
             log.rdbuf()->set_level(LOG_LEVEL_WARNING);
             channel(log, "Vexlor:render");
             log << "x\n";
             log.rdbuf()->pop_channel();
             log << "y\n" << std::flush;
         },
         "Vexlor:render: (WARN) :x\n: (WARN) :y\n"},
        {"a level outside the three has no level text",
         [&](DebugStream& log) { channel(log, "Vexlor"); log.rdbuf()->set_level(7); log << "x\n" << std::flush; },
         "Vexlorx\n"},
        {"the bottom channel survives extra pops",
         [&](DebugStream& log) {
             // The bottom channel stays in place after pops beyond the stack's depth, so the
             // prefix is unchanged.
             log.rdbuf()->pop_channel();
             log.rdbuf()->pop_channel();
             log << "x\n" << std::flush;
         },
         ": (INFO) :x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no log file, so its expected text is all the file can hold.
        std::remove(user("log.txt").c_str());
        {
            DebugStream log;
            // Without this call the stream writes unbuffered, as the next test shows.
            log.rdbuf()->pubsetbuf(buffer, sizeof buffer);
            c.write(log);
            // The check runs before the stream is destroyed, so each case ends with endl or flush
            // to push its collected text out.
            EXPECT_EQ(log_text(), c.file);
        }
    }
}

TEST_F(DebugLog, UnbufferedTextReachesTheFileAtOnce)
{
    DebugStream log;
    log << "abc";
    // Unbuffered text reaches the file at once, with the bottom channel's prefix, even though no
    // line was ended.
    EXPECT_EQ(log_text(), ": (INFO) :abc");
    log.put('d');
    EXPECT_EQ(log_text(), ": (INFO) :abcd");
}

// 254 characters are collected; the 255th goes through overflow and writes them.
TEST_F(DebugLog, LongTextWithoutLineFeedReachesTheFileInTwoWrites)
{
    DebugStream log;
    log.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    std::string text(300, 'x');
    log << text;
    // The 10-character prefix and 244 x's fill 254 places. The 245th x goes through overflow, so
    // the file holds the first 255 characters, and the other 55 x's wait for the flush.
    std::string expected = ": (INFO) :" + text;
    EXPECT_EQ(log_text(), expected.substr(0, 255)) << "first write";
    log << std::flush;
    EXPECT_EQ(log_text(), expected) << "second write";
}

TEST_F(DebugLog, CollectedTextIsWrittenWhenTheBufferChangesOrGoes)
{
    {
        DebugStream log;
        log.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        log << "kept\n";
        EXPECT_EQ(log_text(), "");
        // Removing the buffer first writes what was collected, and from then on text goes directly
        // to the file.
        log.rdbuf()->pubsetbuf(nullptr, 0);
        EXPECT_EQ(log_text(), ": (INFO) :kept\n");
        log << "direct";
        EXPECT_EQ(log_text(), ": (INFO) :kept\n: (INFO) :direct");
        // After "direct" without a line feed, the "!" gets no prefix of its own.
        log.rdbuf()->pubsetbuf(buffer, 2);  // no room for text: each character alone
        log << "!";
        EXPECT_EQ(log_text(), ": (INFO) :kept\n: (INFO) :direct!");
        log.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        // "last words" is only collected here, and it reaches the file when the stream is
        // destroyed at the end of the block.
        log << "last words";
    }
    EXPECT_EQ(log_text(), ": (INFO) :kept\n: (INFO) :direct!last words");
}

// Two threads sharing one buffer, each through its own stream, writing whole
// lines: no line may hold the other's characters.
TEST_F(DebugLog, LinesOfTwoThreadsDoNotMix)
{
    DebugStream log;
    log.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    const int lines = 1000;
    std::atomic<int> ready{0};
    // Each thread wraps the shared DebugBuf in its own ostream. The spin on ready makes both
    // threads start writing at the same moment, so their lines compete for the buffer.
    auto writer = [&](char c) {
        std::ostream out(log.rdbuf());
        std::string line = std::string(100, c) + "\n";
        ++ready;
        while (ready < 2) {
        }
        for (int i = 0; i < lines; ++i)
            out << line;
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    log << std::flush;

    std::istringstream text(log_text());
    std::string line;
    int count[2] = {0, 0};
    while (std::getline(text, line)) {
        // 110 is the 10-character prefix plus 100 letters, because getline drops the line feed.
        ASSERT_EQ(line.size(), 110u) << line;
        EXPECT_EQ(line.substr(0, 10), ": (INFO) :");
        char c = line[10];
        ASSERT_TRUE(c == 'a' || c == 'b') << line;
        EXPECT_EQ(line.substr(10), std::string(100, c));
        ++count[c - 'a'];
    }
    EXPECT_EQ(count[0], lines);
    EXPECT_EQ(count[1], lines);
}

TEST_F(DebugLog, GlobalStreamHeldForAWholeLine)
{
    {
        // DebugBuf provides lock and unlock, so lock_guard can hold it across the whole chain of
        // insertions, and no other thread's text can land inside the line.
        std::lock_guard<vlx::DebugBuf> hold(*vlx::log_stream.rdbuf());
        vlx::log_stream << "ERROR: " << 3 << " things" << std::endl;
    }
    EXPECT_NE(log_text().find("ERROR: 3 things\n"), std::string::npos);
}

TEST_F(DebugLog, ScopedChannelIsTakenOffAlsoWhenAnExceptionPasses)
{
    // The prefix is sampled before the scopes start, so it can be compared after the exception has
    // unwound them.
    const std::string before = test::log_prefix_now(user("log.txt"));
    try {
        // Giving a level sets it, while the inner scope, given none, keeps WARN. Destruction
        // during unwinding must restore the earlier prefix.
        vlx::ScopedLogChannel channel("Vexlor:test", LOG_LEVEL_WARNING);
        EXPECT_EQ(test::log_prefix_now(user("log.txt")), "Vexlor:test: (WARN) :");
        {
            vlx::ScopedLogChannel inner("Vexlor:inner");
            EXPECT_EQ(test::log_prefix_now(user("log.txt")), "Vexlor:inner: (WARN) :") << "keeps the level below";
        }
        EXPECT_EQ(test::log_prefix_now(user("log.txt")), "Vexlor:test: (WARN) :");
        throw std::runtime_error("passes through");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(test::log_prefix_now(user("log.txt")), before);
}

// Each thread writes its lines in pieces on its own channel: every line must
// be whole and carry the channel of the thread that wrote it, and the stack
// ends as it began.
TEST_F(DebugLog, ScopedChannelsOfTwoThreadsDoNotMix)
{
    const std::string before = test::log_prefix_now(user("log.txt"));
    const int lines = 100;
    std::atomic<int> ready{0};
    auto writer = [&](const char* channel, char c) {
        const std::string piece(10, c);
        ++ready;
        while (ready < 2) {
        }
        for (int i = 0; i < lines; ++i) {
            // The four pieces and the line feed are separate insertions. Every line must still
            // come out whole and under its own thread's channel, even though the other thread
            // pushes and pops its channel in between.
            vlx::ScopedLogChannel scope(channel, LOG_LEVEL_INFO);
            vlx::log_stream << piece << piece << piece << piece << "\n";
        }
    };
    std::thread a(writer, "A", 'a');
    std::thread b(writer, "B", 'b');
    a.join();
    b.join();
    vlx::log_stream << std::flush;

    std::string text = log_text();
    // 8 is the length of "<probe>\n", so parsing starts right after the last such marker in the
    // log.
    std::istringstream written(text.substr(text.rfind("<probe>\n") + 8));
    std::string line;
    int count[2] = {0, 0};
    while (std::getline(written, line)) {
        const bool from_a = line == "A: (INFO) :" + std::string(40, 'a');
        const bool from_b = line == "B: (INFO) :" + std::string(40, 'b');
        ASSERT_TRUE(from_a || from_b) << line;
        ++count[from_a ? 0 : 1];
    }
    EXPECT_EQ(count[0], lines);
    EXPECT_EQ(count[1], lines);
    EXPECT_EQ(test::log_prefix_now(user("log.txt")), before);
}

TEST(DebugLogWithoutUserDirectory, TextIsDropped)
{
    // GameDirs is used without the fixture, so there is no user directory. Writing and putting
    // must neither throw nor create log.txt.
    test::GameDirs dirs;
    DebugStream log;
    log << "lost\n" << std::flush;
    log.put('x');
    EXPECT_FALSE(test::file_exists(dirs.user() + "/log.txt"));
}

// Each run of the writer program logs one flushed line and leaves a second
// one collected in the buffer when it ends.
TEST(DebugLogRuns, EachRunTruncatesAndCollectedTextSurvivesTheEnd)
{
    // Each run of the helper program named by VEXLOR_LOG_WRITER must leave only its own two lines
    // in the log, which shows that the file is truncated. The unprefixed second line appears both
    // when main returns and when exit is called.
    test::GameDirs dirs;
    const std::string log = dirs.user() + "/log.txt";
    struct Run {
        const char* first;
        const char* second;
        const char* how_it_ends;
    };
    const Run runs[] = {{"alpha", "beta", "return"}, {"gamma", "delta", "exit"}, {"epsilon", "zeta", "return"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.how_it_ends);
        test::ProcessResult result =
            test::run_process({VEXLOR_LOG_WRITER, run.first, run.second, run.how_it_ends});
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::read_file(log), std::string("Vexlor: (INFO) :") + run.first + "\n" + run.second + "\n");
    }
}

}  // namespace
