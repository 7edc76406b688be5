#include "support/sampledatadir.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

test::ProcessResult run_mkdata(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{QUELLARIOS_MKDATA};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::run_process(argv);
}

// Every entry below root by relative path: file contents, or "<dir>" for directories.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        entries[name] = entry.is_directory() ? "<dir>" : test::read_file(entry.path().string());
    }
    return entries;
}

TEST(Mkdata, WritesADirectoryTheGameAccepts)
{
    test::TempDir temp;
    const std::string out = temp / "build/data";  // parents are made too
    test::ProcessResult result = run_mkdata({out});
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.status, 0) << result.err;

    // What the game's data-directory probe asks for.
    EXPECT_EQ(access((out + "/render_methods.txt").c_str(), R_OK), 0);
    EXPECT_EQ(access((out + "/common").c_str(), R_OK), 0);
    EXPECT_TRUE(fs::is_directory(out + "/common"));

    // The render-methods reader needs white space as the last byte; lines end in CR LF.
    std::string methods = test::read_file(out + "/render_methods.txt");
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.back(), '\n');
    for (size_t i = 0; i < methods.size(); ++i) {
        if (methods[i] == '\n') {
            EXPECT_TRUE(i > 0 && methods[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }

    for (const auto& [name, content] : snapshot(out))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
}

// The build's own copy of the sample data is the first run: writing the whole set
// is the slowest thing the data tool does, so this compares two more runs with it.
TEST(Mkdata, SameBytesEveryRun)
{
    const std::map<std::string, std::string> first = snapshot(test::sample_data_dir());
    EXPECT_FALSE(first.empty());

    test::TempDir temp;
    ASSERT_EQ(run_mkdata({temp / "second/"}).status, 0);
    EXPECT_EQ(snapshot(temp / "second"), first);

    // Writing over an existing directory gives the same result.
    ASSERT_EQ(run_mkdata({temp / "second"}).status, 0);
    EXPECT_EQ(snapshot(temp / "second"), first);
}

// Asking for the usage, or giving an option it does not know, writes no
// data: not even a directory named after the option in the working directory.
TEST(Mkdata, OptionsWriteNothing)
{
    const struct {
        const char* option;
        int status;
        bool usage_on_out;   // else on the error output
    } cases[] = {
        {"--help", 0, true},
        {"-h", 0, true},
        {"--version", 2, false},
        {"-", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        test::TempDir cwd;
        test::ProcessOptions options;
        options.cwd = cwd.path();
        const test::ProcessResult result = test::run_process({QUELLARIOS_MKDATA, c.option}, options);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::string& usage = c.usage_on_out ? result.out : result.err;
        EXPECT_NE(usage.find("Usage: mkdata <output directory>"), std::string::npos) << result.out << result.err;
        EXPECT_TRUE(fs::is_empty(cwd.path())) << "wrote into the working directory";
    }
}

TEST(Mkdata, FailuresAreReported)
{
    test::TempDir temp;
    test::write_file(temp / "plain-file", "x");
    test::make_dirs(temp / "blocked/render_methods.txt");  // a directory where the file belongs

    struct Case {
        std::vector<std::string> arguments;
        const char* message;  // expected in the error output
    };
    const Case cases[] = {
        {{},                                   "Usage: mkdata"},
        {{""},                                 "Usage: mkdata"},
        {{temp / "a", temp / "b"},             "Usage: mkdata"},
        {{temp / "plain-file/data"},           "plain-file"},
        {{temp / "blocked"},                   "render_methods.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        test::ProcessResult result = run_mkdata(c.arguments);
        ASSERT_TRUE(result.exited);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(test::file_exists(temp / "a"));
}

}  // namespace
