#pragma once
// The sample data for tests that read it: written by the data tool once per
// test program into a temporary directory, and linked (or copied, for tests
// that change it) into a sandbox's data directory folder by folder.

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace test {

// Where the data tool wrote the sample data; empty when it failed (the
// failure is reported to the running test).
inline const std::string& sample_data_dir()
{
    // For the whole program; removed at its exit, so that runs of the suite
    // don't pile sample copies up in the temporary directory.
    static TempDir* directory = nullptr;
    static std::string path;
    if (directory == nullptr) {
        directory = new TempDir("sample");
        std::atexit([] { delete directory; });
        const ProcessResult made = run_process({QUELLARIOS_MKDATA, directory->path()});
        if (made.exited && made.status == 0)
            path = directory->path();
        else
            ADD_FAILURE() << "the data tool failed to write the sample data";
    }
    return path;
}

// Makes each sample folder appear in data_dir, replacing what was there.
inline void provide_sample_data(const std::string& data_dir, std::initializer_list<const char*> folders, bool copy)
{
    namespace fs = std::filesystem;
    const std::string& sample = sample_data_dir();
    for (const char* folder : folders) {
        const std::string target = data_dir + "/" + folder;
        fs::remove_all(target);
        if (copy)
            fs::copy(sample + "/" + folder, target, fs::copy_options::recursive);
        else if (symlink((sample + "/" + folder).c_str(), target.c_str()) != 0)
            ADD_FAILURE() << "cannot link " << target;
    }
}

// The folders a race of real speeders reads.
inline constexpr std::initializer_list<const char*> speeder_folders = {"speeders", "skins", "pilot", "fx"};

}  // namespace test
