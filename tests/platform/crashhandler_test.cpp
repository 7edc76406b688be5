#include "platform/nxqutils.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::string header = "Quellarios 1.0.1, built for i386\n";
const std::string footer = "This is a BUG, please report it to the Quellarios developers\n";

void start_game_utilities()
{
    nxq_set_name("Quellarios");
    nxq_set_version("1.0.1");
    nxq_set_platform("i386");
    if (!nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr))
        _exit(99);
}

// A write through a wild pointer; the address is not null, so that the
// sanitizers let the store happen and the processor faults. Kept in a
// volatile so that the compiler cannot see the fault coming.
volatile std::uintptr_t wild_address = 16;

void wild_store()
{
    *reinterpret_cast<volatile int*>(wild_address) = 1;
}

void crash(void* context)
{
    start_game_utilities();
    switch (*static_cast<int*>(context)) {
    case 0: std::raise(SIGSEGV); break;
    case 1: std::abort();
    case 2: std::raise(SIGFPE); break;
    case 3: std::raise(SIGQUIT); break;
    case 4: wild_store(); break;
    }
    _exit(98);  // the handler did not end the process
}

// Checks the frame list between "Stack dump:\n{\n" and "}\n\n" at the end of a report.
void expect_stack_dump(const std::string& report, size_t start)
{
    const std::string open = "Stack dump:\n{\n";
    ASSERT_EQ(report.compare(start, open.size(), open), 0) << report;
    ASSERT_GE(report.size(), start + open.size() + 3);
    ASSERT_EQ(report.substr(report.size() - 3), "}\n\n") << report;
    std::istringstream frames(report.substr(start + open.size(), report.size() - 3 - start - open.size()));
    std::string line;
    int count = 0;
    while (std::getline(frames, line)) {
        EXPECT_EQ(line.substr(0, 1), "\t") << line;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(CrashHandler, ReportsToStderrAndBacktraceFileThenExitsWithTheSignal)
{
    struct Case {
        const char* what;
        int trigger;
        int signal;
        const char* message;
    };
    const Case cases[] = {
        {"raised SIGSEGV", 0, SIGSEGV, "Segmentation Fault: Going down hard...\n\n"},
        {"abort", 1, SIGABRT, "SIGABRT caught: Going down hard...\n\n"},
        {"raised SIGFPE", 2, SIGFPE, "SIGFPE caught: Going down hard...\n\n"},
        {"raised SIGQUIT", 3, SIGQUIT, "SIGQUIT caught: Going down hard...\n\n"},
        {"wild store", 4, SIGSEGV, "Segmentation Fault: Going down hard...\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameDirs dirs;
        test::make_dirs(dirs.user());
        // A longer report of an earlier crash must not show through.
        std::string backtrace_path = dirs.user() + "/backtrace.txt";
        test::write_file(backtrace_path, std::string(100000, 'z'), 0644);

        int trigger = c.trigger;
        test::ProcessResult result = test::run_in_child(crash, &trigger);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 128 + c.signal);

        std::string expected_start = header + c.message + footer;
        ASSERT_EQ(result.err.substr(0, expected_start.size()), expected_start) << result.err;
        expect_stack_dump(result.err, expected_start.size());

        std::string file = test::read_file(backtrace_path);
        ASSERT_EQ(file.substr(0, header.size() + footer.size()), header + footer) << file;
        expect_stack_dump(file, header.size() + footer.size());
        EXPECT_EQ(file.find("zzzzzzzz"), std::string::npos);
    }
}

void crash_after_renaming(void*)
{
    start_game_utilities();
    nxq_set_name("Renamed");
    nxq_set_platform("amd64");
    std::raise(SIGSEGV);
}

void crash_after_shutdown(void*)
{
    start_game_utilities();
    nxq_shutdown();
    std::abort();
}

TEST(CrashHandler, ReportFollowsChangesMadeAfterInstalling)
{
    test::GameDirs dirs;
    test::ProcessResult renamed = test::run_in_child(crash_after_renaming, nullptr);
    EXPECT_EQ(renamed.status, 128 + SIGSEGV);
    EXPECT_EQ(renamed.err.substr(0, 30), "Renamed 1.0.1, built for amd64");
    EXPECT_EQ(test::read_file(dirs.user() + "/backtrace.txt").substr(0, 30), "Renamed 1.0.1, built for amd64");

    // After shutdown the per-user directory is unknown: only stderr gets the report.
    unlink((dirs.user() + "/backtrace.txt").c_str());
    test::ProcessResult after = test::run_in_child(crash_after_shutdown, nullptr);
    EXPECT_EQ(after.status, 128 + SIGABRT);
    EXPECT_NE(after.err.find("Stack dump:\n{\n"), std::string::npos) << after.err;
    EXPECT_FALSE(test::file_exists(dirs.user() + "/backtrace.txt"));
}

// One thread writes reports, as a handler would, while the main thread keeps
// replacing the texts; a read of a replaced block that was freed shows in the
// sanitizer build (and may crash the normal one).
void write_reports_while_renaming(void*)
{
    start_game_utilities();
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        _exit(97);
    std::atomic<int> reports{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            nxq_write_crash_report(fd, "Hello\n");
            ++reports;
        }
    });
    for (int i = 0; reports < 300; ++i)
        nxq_set_name(i % 2 ? "Quellarios" : "Renamed");
    done = true;
    writer.join();
    close(fd);
}

TEST(CrashHandler, ReplacedTextsStayReadableForAReportUnderWay)
{
    test::GameDirs dirs;
    test::ProcessResult result = test::run_in_child(write_reports_while_renaming, nullptr);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST(CrashHandler, WriteCrashReportPutsTheMessageBetweenHeaderAndFooter)
{
    test::GameDirs dirs;
    test::TempDir out{"report"};
    nxq_set_name("Quellarios");
    nxq_set_version("1.0.1");
    nxq_set_platform("i386");
    ASSERT_TRUE(nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr));
    // The handler stays installed for the rest of this process; put the
    // defaults back so that later tests see no handler of ours.
    for (int signal_number : {SIGFPE, SIGQUIT, SIGABRT, SIGSEGV})
        std::signal(signal_number, SIG_DFL);

    int fd = open((out / "report.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    nxq_write_crash_report(fd, "Hello: world\n\n");
    close(fd);
    nxq_shutdown();
    nxq_set_name(nullptr);
    nxq_set_version(nullptr);
    nxq_set_platform(nullptr);

    std::string report = test::read_file(out / "report.txt");
    std::string expected_start = header + "Hello: world\n\n" + footer;
    ASSERT_EQ(report.substr(0, expected_start.size()), expected_start) << report;
    expect_stack_dump(report, expected_start.size());
}

}  // namespace
