#pragma once
// The leak checker's suppressions for the system libraries the tests drive:
// the X library, SDL, Mesa's OpenGL and its driver, and OpenAL keep state
// for the life of a process, which the leak check of the sanitizer build
// would count. A test program gets them by linking the `leaksuppressions`
// object library (tests/CMakeLists.txt), which defines the leak checker's
// __lsan_default_suppressions hook; a game a test starts as a child process
// gets them as a file (test::GameLaunch, support/gamelaunch.h).

namespace test {

// One "leak:<library>" a line.
inline constexpr const char* kForeignLeakSuppressions =
    "leak:libX11.so\nleak:libxcb\nleak:libSDL\nleak:libGL\nleak:libGLX\nleak:libglapi\nleak:dri.so\n"
    "leak:libgallium\nleak:libLLVM\nleak:libopenal\n";

}  // namespace test
