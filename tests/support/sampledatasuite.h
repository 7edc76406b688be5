#pragma once
// A test suite over the sample data as the game's readers see it, made once
// for the suite: a sandbox (test::GameDirs) whose data directory links the
// build's sample data, the platform utilities started on it (so "HUD\\..."
// paths resolve there) and an engine with its classes registered.
//
//     class HudData : public test::SampleDataSuite {
//     protected:
//         static void SetUpTestSuite() { set_up_sample_data("huddata_tests"); }
//         static void TearDownTestSuite() { tear_down_sample_data(); }
//     };
//
// The suites of one program run one after another; each makes and ends its own.

#include "platform/nxqutils.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

class SampleDataSuite : public ::testing::Test {
protected:
    // program names the run to the platform utilities. Without link the data
    // directory starts empty, for a suite that writes its own data.
    static void set_up_sample_data(const char* program, bool link = true)
    {
        dirs = new GameDirs();
        ASSERT_TRUE(nxq_init(program, "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr));
        vlx::register_engine_classes();
        engine = new vlx::Engine("");
        if (link)
            link_sample_data(dirs->data());
    }

    // The engine, the platform utilities and the sandbox, in reverse.
    static void tear_down_sample_data()
    {
        delete engine;
        engine = nullptr;
        nxq_shutdown();
        delete dirs;
        dirs = nullptr;
    }

    static std::string data(const std::string& name) { return dirs->data() + "/" + name; }

    static inline GameDirs* dirs = nullptr;
    static inline vlx::Engine* engine = nullptr;
};

}  // namespace test
