#pragma once
// For fuzz targets and benchmarks, which run without the test framework: a
// private home and data directory for the platform utilities, removed at exit.

#include "platform/nxqutils.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test {

// Makes the directory, points HOME and QUELLARIOSDEMO_DATA at it and starts
// the platform utilities there. Returns the directory. A later call (a
// benchmark's function runs once for every run the library makes of it)
// answers the same directory: one home per process, and the one removed.
inline const std::string& start_private_home(const char* tag)
{
    static std::string home;
    if (!home.empty())
        return home;
    std::string pattern = std::string("/tmp/quellarios-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    home = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
    setenv("HOME", home.c_str(), 1);
    setenv("QUELLARIOSDEMO_DATA", home.c_str(), 1);
    nxq_init(tag, "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr);
    return home;
}

}  // namespace test
