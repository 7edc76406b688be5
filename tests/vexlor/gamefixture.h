#pragma once
// A sandboxed game: temporary HOME and data directory with the platform
// utilities initialised over them, so the engine's file layer and log work.

#include "platform/nxqutils.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nxq_init("vexlor_tests", "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
    }
    void TearDown() override { nxq_shutdown(); }

    std::string user(const std::string& name) const { return dirs.user() + "/" + name; }
    std::string data(const std::string& name) const { return dirs.data() + "/" + name; }
    std::string log_text() const { return read_file(user("log.txt")); }

    GameDirs dirs;
};

}  // namespace test
