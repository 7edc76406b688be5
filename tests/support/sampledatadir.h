#pragma once
// The sample data for tests that read it: the build's own copy, which the
// data tool writes as part of every build (writing it afresh per test
// process cost seconds a case, minutes in the sanitizer build), linked into a
// sandbox's data directory folder by folder, or copied for tests that change
// it. Nothing may write through a link: the test script checks that the
// suite leaves the build's copy as it found it.

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace test {

// Where the data tool wrote the sample data; empty when it is missing (the
// failure is reported to the running test). A build without it (a test
// program built alone) gets a private copy written once per program.
inline const std::string& sample_data_dir()
{
    static const std::string path = [] {
        if (std::filesystem::exists(std::string(QUELLARIOS_SAMPLE_DATA) + "/render_methods.txt"))
            return std::string(QUELLARIOS_SAMPLE_DATA);
        // Removed at the program's exit, so that runs don't pile copies up.
        static TempDir* directory = new TempDir("sample");
        std::atexit([] { delete directory; });
        const ProcessResult made = run_process({QUELLARIOS_MKDATA, directory->path()});
        if (made.exited && made.status == 0)
            return directory->path();
        ADD_FAILURE() << "the data tool failed to write the sample data";
        return std::string();
    }();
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

// The whole sample data set linked into data_dir, entry by entry, for tests that
// only read it.
inline void link_sample_data(const std::string& data_dir)
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::directory_iterator(sample_data_dir())) {
        const std::string target = data_dir + "/" + entry.path().filename().string();
        fs::remove_all(target);
        fs::create_symlink(entry.path(), target);
    }
}

// The whole sample data set for a run of the game program: every folder
// linked, "common" copied, since the game writes its options there when it
// quits.
inline void provide_sample_data_for_game(const std::string& data_dir)
{
    link_sample_data(data_dir);
    provide_sample_data(data_dir, {"common"}, true);
}

// The folders a race of real speeders reads.
inline constexpr std::initializer_list<const char*> speeder_folders = {"speeders", "skins", "pilot", "fx"};

}  // namespace test
