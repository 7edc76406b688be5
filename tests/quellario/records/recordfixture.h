#pragma once
// Fixtures for the pilot-record tests: the small catalogue, and a sandboxed
// per-user directory with "Savegames" and "Common" for the file tests.

#include "fakecatalogue.h"
#include "platform/nxqutils.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

// The catalogue alone: for tests that never touch a file.
class CatalogueTest : public ::testing::Test {
protected:
    FakeCatalogue catalogue;
};

// The catalogue and a sandboxed game with the per-user record directories.
class RecordFileTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nxq_init("records_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
        make_dirs(user("Savegames"));
        make_dirs(user("Common"));
    }
    void TearDown() override { nxq_shutdown(); }

    std::string user(const std::string& name) const { return dirs.user() + "/" + name; }

    GameDirs dirs;
};

}  // namespace test
