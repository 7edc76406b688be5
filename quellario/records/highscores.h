#pragma once
// The installation's high-score tables: for every mode (0 single race, 1
// championship), track, difficulty class and category (0 best lap, 1 race
// time, 2 top speed) the ten best results, and for every mode and class the
// ten best top speeds over all tracks. Slot 9 holds the best entry, slot 0
// the tenth best; an empty entry is "NONE" with 3600 s or 0 cm/s.
//
// File "highscores.bin" in the common directory, little-endian, no header:
// per-track records of 19 bytes (name in 15 bytes with its NUL, float value)
// ordered by mode, track, class, category, slot; then all-tracks records of
// 23 bytes (name, int32 track index, float speed) ordered by mode, class,
// slot: 3420 * T + 1380 bytes for T tracks (25320 for seven). Reads are
// bounded by the file and check every track index and value; a file that
// fails them, or can't be read at all (no permission, a directory or a
// device in its place), loads as empty tables, is reported to the log and
// the standard error stream, and is kept aside as "highscores.bin.damaged"
// (".damaged.1", ... where that name is taken; both streams hear the name)
// before the next save replaces it; one that can't be moved aside is not
// written in this run. Saves go through a temporary file. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vlx {
class Archive;
}

struct HighScoreEntry {
    float value = 0.0f;  // seconds for laps and race times, cm/s for top speeds
    std::string name;    // at most 14 bytes once submitted or saved
    std::int32_t track = 0;  // all-tracks lists only: where the speed was reached
};

class HighScores {
public:
    static constexpr int mode_count = 2;
    static constexpr int class_count = 3;
    static constexpr int max_track_count = 7;
    static constexpr int category_count = 3;
    static constexpr int slot_count = 10;
    static constexpr int best_slot = slot_count - 1;
    static constexpr std::size_t max_name_length = 14;
    static constexpr std::uint32_t name_field_size = 15;
    static constexpr std::uint32_t track_record_size = 19;
    static constexpr std::uint32_t all_tracks_record_size = 23;
    static constexpr float empty_time = 3600.0f;

    // Categories.
    static constexpr int best_lap = 0;
    static constexpr int race_time = 1;
    static constexpr int top_speed = 2;

    // Bits of _record_mask.
    static constexpr std::int32_t entered_best_lap = 1;
    static constexpr std::int32_t entered_race_time = 2;
    static constexpr std::int32_t entered_top_speed = 4;
    static constexpr std::int32_t entered_all_tracks = 8;

    // Builds empty tables for the tracks (in track order; at most seven are
    // used) and loads the file from common_dir ("Common\"). A missing or
    // damaged file leaves the tables empty and logs "Quellarios: Couldn't
    // load high scores!". use_mph answers the game's speed-unit option each
    // time a speed is shown; without it speeds read in km/h.
    explicit HighScores(std::vector<std::string> track_names, std::string common_dir = "Common\\",
                        std::function<bool()> use_mph = {});
    ~HighScores();
    HighScores(const HighScores&) = delete;
    HighScores& operator=(const HighScores&) = delete;

    // What the installation's tables are built from: the track names, the
    // common folder and the speed unit.
    struct Setup {
        std::vector<std::string> track_names;
        std::string common_dir;
        std::function<bool()> use_mph;
    };
    // The game's context registers where the setup comes from while it is
    // built; the source is asked once, on the first call of instance.
    static void set_setup_source(Setup (*source)());

    // The installation's tables, shared by the race and the screens: built on
    // first use from the registered setup (the Context's track names, common
    // folder and speed unit, so the Context must exist then), destroyed at
    // exit without writing. Without a source the process ends, as a missing
    // Context ends it.
    static HighScores& instance();

    // Offers a race result to the four lists of its mode, class and track.
    // False when the result is rejected (race time below 15 s, best lap below
    // 2 s, top speed outside 1 to 7000 km/h, NaN, mode or class out of
    // range), the track is unknown, or the file could not be written (the
    // tables keep the entry then). Names are cut to 14 bytes. _new_record and
    // _record_mask tell what the result entered.
    bool submit(const std::string& name, const std::string& track, int mode, int class_index, float race_time,
                float best_lap, float top_speed);

    // One per-track list, best first. Throws std::runtime_error
    // "HighScores::highscore()" for a category, mode or class out of range;
    // an unknown track gives empty vectors.
    void highscore(int mode, int class_index, const std::string& track, int category,
                   std::vector<std::string>& names, std::vector<std::string>& values) const;
    // The all-tracks list of a mode and class, best first, with track names;
    // empty vectors for a mode or class out of range.
    void highscore_all_tracks(int mode, int class_index, std::vector<std::string>& names,
                              std::vector<std::string>& tracks, std::vector<std::string>& values) const;
    // The best all-tracks speed of a mode over the classes; on equal speeds
    // the higher class wins. Outputs untouched for a mode out of range.
    void overall_top_speed(std::string& name, std::string& speed, std::string& track, int mode,
                           int& class_index) const;

    // Position of the track's name, -1 when unknown (exact comparison).
    int track_index(const std::string& track) const;

    void reset();
    bool load();
    bool save();

    // The file's name below the per-user and data directories.
    std::string file_path() const;
    // Size of the file for this object's track count.
    std::uint32_t file_size() const;

    const HighScoreEntry& entry(int mode, int track, int class_index, int category, int slot) const;
    const HighScoreEntry& all_tracks_entry(int mode, int class_index, int slot) const;

    // What the last submit entered (bits entered_*). The first statistics
    // table of a result screen after it reads both and clears them, so one
    // submission is announced once.
    bool _new_record = false;
    std::int32_t _record_mask = 0;

private:
    struct Tables;
    using List = std::array<HighScoreEntry, slot_count>;

    void read_tables(vlx::Archive& archive, Tables& tables) const;
    void write_tables(vlx::Archive& archive) const;
    std::string track_name(std::int32_t index) const;
    std::string speed_text(float speed) const;

    std::string _file_name = "highscores.bin";
    std::string _common_dir;
    std::vector<std::string> _track_names;
    std::function<bool()> _use_mph;
    std::int32_t _track_count;
    std::unique_ptr<Tables> _tables;
    bool _damaged_file = false;  // the file on disk failed to load: keep it before saving over it
};
