#pragma once
// A recording stand-in for OpenGL: installs a loader that answers every
// entry point of the device's table with a stub that records its name and
// its numeric arguments. Queries answer from tables the test fills.
//
//     test::StubGL stub;                       // installs the loader
//     stub.strings[GL_EXTENSIONS] = "GL_ARB_multitexture";
//     stub.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
//     vlx::load_entry_points();                // or device.initialize_opengl()
//     stub.calls.clear();
//     ... EXPECT_EQ(stub.count("glEnable"), 1);
//
// One StubGL at a time; its destructor restores SDL's loader and empties the table.

#include "vexlor/ogldriver/oglentrypoints.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace test {

struct GLCall {
    std::string name;
    std::vector<double> args;   // numeric arguments; pointers as 0
};

class StubGL {
public:
    StubGL();
    ~StubGL();
    StubGL(const StubGL&) = delete;
    StubGL& operator=(const StubGL&) = delete;

    // Calls recorded so far, in order.
    std::vector<GLCall> calls;
    // Answers of glGetString and glGetIntegerv / glGetProgramivARB.
    std::map<unsigned, std::string> strings;
    std::map<unsigned, int> integers;
    // Names the loader answers null for (a library that lacks them).
    std::set<std::string> missing;
    // Answer of glXMakeContextCurrent.
    int make_current_result = 1;

    int count(const std::string& name) const;
    // Calls of that name, in order.
    std::vector<GLCall> named(const std::string& name) const;
    // Names only, in order.
    std::vector<std::string> names() const;
};

}  // namespace test
