// What every test of the real-game program shares: one private X server,
// started once for all its cases (DISPLAY names it while they run), and the
// leak checker told about the X library's state of a display, which lives
// as long as the process.

#include "support/xvfbenvironment.h"

#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb\n";
}

namespace {

const bool kDisplay = ::testing::AddGlobalTestEnvironment(new test::XvfbEnvironment) != nullptr;

}  // namespace
