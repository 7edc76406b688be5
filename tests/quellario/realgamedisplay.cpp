// What every test of the real-game program shares: one private X server,
// started once for all its cases (DISPLAY names it while they run).

#include "support/xvfbenvironment.h"

#include <gtest/gtest.h>

namespace {

const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

}  // namespace
