// Feeds arbitrary bytes to the high-score reader as "Common/highscores.bin"
// in a private per-user directory, then reads every list as text and offers
// one result, which saves the tables again.
#include "fuzzsetup.h"
#include "quellario/records/highscores.h"
#include "support/privatehome.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Set once at start-up, after start_private_home; the directory is created there so that each
// input's fopen can write into it.
static std::string common_dir;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    fuzz::collect_log();
    test::start_private_home("fuzz");
    common_dir = std::string(nxq_user_dir()) + "/Common";
    std::filesystem::create_directories(common_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = common_dir + "/highscores.bin";
    // Each input wholly replaces the file the high-score tables built below read.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // With seven track names, the loops read every mode, class, track and category list, plus one
    // all-tracks list for each mode and class.
    const std::vector<std::string> tracks{"A", "B", "C", "D", "E", "F", "G"};
    HighScores scores(tracks);
    std::vector<std::string> names, track_names, values;
    for (int mode = 0; mode < HighScores::mode_count; ++mode)
        for (int c = 0; c < HighScores::class_count; ++c) {
            for (const std::string& track : tracks)
                for (int category = 0; category < HighScores::category_count; ++category)
                    scores.highscore(mode, c, track, category, names, values);
            scores.highscore_all_tracks(mode, c, names, track_names, values);
        }
    std::string name, speed, track;
    int class_index = 0;
    scores.overall_top_speed(name, speed, track, 1, class_index);
    // Offering one result saves the tables again, so writing back whatever was read is exercised
    // too.
    scores.submit("FUZZ", "C", 1, 2, 100.0f, 30.0f, 5000.0f);
    // Removes highscores.bin.damaged if it exists, so each input starts without one.
    std::filesystem::remove(path + ".damaged");
    return 0;
}
