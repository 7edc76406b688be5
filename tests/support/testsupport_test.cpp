// The test helpers' own promises where a test run leans on them: what the
// programs make in the temporary folder is gone once they have ended, also
// what a death test's child made before it died.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set in the copy of this program that the test below starts.
constexpr const char* kChildVariable = "QUELLARIOS_TEMPDIR_CHILD";

std::vector<std::string> entries_below(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path().string());
    return found;
}

// In the started copy: a folder of its own, and a death test whose child
// runs the test again from its start (so makes that folder again), makes
// one more and dies by a signal, which no destructor outlives.
void make_folders_and_die_in_a_death_test()
{
    test::TempDir kept("child");
    test::write_file(kept / "file", "x");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::TempDir dying("dying");
            test::write_file(dying / "file", "x");
            std::abort();
        },
        "");
}

TEST(TempDir, WhatAProgramAndItsDeathTestsChildrenMadeIsGoneOnceItEnds)
{
    if (std::getenv(kChildVariable)) {
        make_folders_and_die_in_a_death_test();
        return;
    }
    test::TempDir scratch("scratch");
    test::ProcessOptions options;
    options.set_env = {{"TMPDIR", scratch.path()}, {kChildVariable, "1"}};
    // The copy makes its own run folder below the scratch one.
    options.unset_env = {"QUELLARIOS_TEST_RUN_FOLDER"};
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const test::ProcessResult r =
        test::run_process({self, "--gtest_filter=TempDir.WhatAProgramAndItsDeathTestsChildrenMadeIsGoneOnceItEnds"},
                          options);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(entries_below(scratch.path()), std::vector<std::string>{}) << "left behind by the copy";
}

}  // namespace
