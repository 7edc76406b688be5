#pragma once
// One pilot of the roster: name, cash and career statistics, open classes and
// tracks, collected prizes, owned and fitted components, skins, the
// championship (live and as last saved) and the outcome of the last race.
//
// Records are values held in the game's roster; the screens, the shop and the
// race change the current one in place. Component and skin pointers are shared
// references into the PilotCatalogue, which outlives every record; copying a
// record copies its names and numbers and shares those pointers. Main thread
// only. Nothing here saves: the roster is written whole by the save file.

#include "quellario/speeder/pilotcatalogue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vlx {
class Archive;
}

constexpr int difficulty_class_count = 3;  // 0 "ROOKIE", 1 "PRO", 2 "QUELLARIO"
constexpr int championship_track_count = 7;
constexpr int prize_place_count = 3;       // first, second, third
constexpr int prize_slot_count = 3;

// A championship: running, won or idle, and where it stands. Plain record;
// the championship menus fill it directly.
struct LeagueRecord {
    std::uint8_t in_progress = 0;
    std::uint8_t completed = 0;       // won through its final race
    std::uint8_t all_first = 0;       // every race so far won
    std::uint8_t saved = 0;           // saved since its last race
    std::int32_t tries_left = 0;      // starts the current race still allows
    std::int32_t race_index = 0;      // the race to run next, also its track
    std::int32_t last_race_index = 0;
    std::int32_t qualifying_place = 0;  // worst place that qualifies
    std::int32_t difficulty_class = 0;

    bool operator==(const LeagueRecord& other) const;
    bool operator!=(const LeagueRecord& other) const { return !(*this == other); }
};

// value + amount held to the int32 range instead of wrapping: cash, rewards
// and career counters never overflow.
std::int32_t saturating_add(std::int32_t value, std::int64_t amount);

class PilotRecord {
public:
    // A new pilot: 20000 cash, "ROOKIE" open, tracks 0 and 1 open, the four
    // default models owned and fitted (a model missing from the catalogue is
    // still owned but not fitted), the first skin of each list (null when the
    // list is empty), no championship.
    PilotRecord();

    // True when the pilot owns a model of the component's kind and name.
    bool owns(const SpeederComponent* component) const;
    // Adds the component's model to its kind's owned list unless owned; cash
    // is not touched.
    void add_component(const SpeederComponent* component);
    // Fits the component in its kind's slot, owned or not.
    void equip(const SpeederComponent* component);
    // The fitted component of a kind; null when none or kind is not 0 to 3.
    const SpeederComponent* equipped(int kind) const;

    void set_speeder_skin(const Skin* skin) { _speeder_skin_entry = skin; }
    void set_pilot_skin(const Skin* skin) { _pilot_skin_entry = skin; }
    const Skin* speeder_skin() const { return _speeder_skin_entry; }
    const Skin* pilot_skin() const { return _pilot_skin_entry; }

    // The live championship, which the championship menus write directly.
    LeagueRecord& league() { return _live_league; }
    // Marks the live championship saved and copies it to the saved one; true.
    bool save_league();
    // The saved championship becomes the live one again.
    void load_league();

    // Race results (raceresults.cpp). use_try: true when a start of the
    // current championship race may go ahead (and uses it up); false when no
    // championship runs or no start is left, which ends it.
    void record_race_result(std::int32_t track, std::int32_t position, float top_speed, float best_lap,
                            float race_time, bool crashed, std::int32_t stunt_money, bool championship);
    bool use_try();

    // The save-file record (savefile.cpp). write appends the record at the
    // archive's position. read replaces the stored fields from the archive's
    // position and resolves names in the catalogue; a damaged record throws
    // std::runtime_error or std::range_error and leaves this record unchanged.
    // A fitted part or a skin the catalogue doesn't know reads as none (the
    // first skin), which the next write would store in its place: each is
    // added to unknown, when given, as "engine \"OX IJ\"".
    void write(vlx::Archive& archive) const;
    void read(vlx::Archive& archive, std::vector<std::string>* unknown = nullptr);

    // Catalogue lookups of read: the first component of the kind with that
    // model (null when none); the skin of that name in list 0 (speeder) or 1
    // (pilot), else the list's first entry, null only for an empty list.
    static const SpeederComponent* find_component(int kind, const std::string& name);
    static const Skin* find_skin(const std::string& name, int list);

    // Last race result: transient, written by record_race_result and use_try,
    // not stored in the save file.
    std::int32_t _last_track = 0;
    std::int32_t _last_position = 0;
    std::int32_t _last_cash_reward = 0;
    float _last_best_lap = 0.0f;
    float _last_race_time = 0.0f;
    float _last_top_speed = 0.0f;
    std::uint8_t _last_crashed = 0;
    std::uint8_t _last_daredevil = 0;
    std::uint8_t _last_out_of_tries = 0;
    // The raced track's lap along its centre curve (cm), for the average
    // speed; set by the race beside record_race_result, 0 when unknown.
    float _last_lap_length = 0.0f;

    std::string _name;
    std::int32_t _cash = 20000;
    std::int32_t _crashes = 0;
    std::int32_t _wins = 0;
    std::int32_t _races = 0;
    std::int32_t _placed_races = 0;
    std::int32_t _position_sum = 0;
    float _top_speed = 0.0f;  // centimetres per second
    std::uint8_t _flags = 1;  // bit c: championship class c open
    std::array<std::uint8_t, championship_track_count> _track_open{1, 1, 0, 0, 0, 0, 0};
    // [class][race][place][slot]: one collection of a place's prize.
    std::uint8_t _prize_taken[difficulty_class_count][championship_track_count][prize_place_count]
                             [prize_slot_count] = {};
    std::array<std::vector<std::string>, component_kind_count> _owned_models;
    std::array<const SpeederComponent*, component_kind_count> _equipped_parts{};
    const Skin* _speeder_skin_entry = nullptr;
    const Skin* _pilot_skin_entry = nullptr;
    LeagueRecord _live_league;
    LeagueRecord _saved_league;
    std::int32_t _reserved1 = 0;
    std::int32_t _reserved2 = 0;
};
