#pragma once
// A recording stand-in for OpenGL, installed through the device's entry-point
// loader: every entry answers zero and does nothing, except the ones below,
// which write a line per call into `calls` ("glEnable 0x8620", hex for
// enums and integers, %g for floats) or answer configured values. Tests of
// the program objects start a device on it with the extension string and
// limits they need.

#include "vexlor/ogldriver/oglentrypoints.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace test {

struct ProgramStubGL {
    static inline std::vector<std::string> calls;
    static inline std::string extensions;
    static inline std::map<GLenum, GLint> integers;
    static inline GLenum next_error = GL_NO_ERROR;
    static inline std::string program_text;

    // Installs the loader and the defaults: no extensions, 1 unit, 8 lights.
    static void install();
    // Lines of `calls` that begin with `prefix`.
    static std::vector<std::string> matching(const std::string& prefix);
    // Index of the first line equal to `line` at or after `from`, or -1.
    static long find(const std::string& line, std::size_t from = 0);
};

}  // namespace test
