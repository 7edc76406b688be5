#pragma once
// One private X server for a whole test program, started before its first
// case and stopped after its last; DISPLAY names it in between. A program
// registers it once:
//
//     const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override { _display = std::make_unique<XvfbDisplay>(); }
    void TearDown() override { _display.reset(); }

private:
    std::unique_ptr<XvfbDisplay> _display;
};

}  // namespace test
