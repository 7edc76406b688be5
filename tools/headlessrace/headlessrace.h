#pragma once
// A race without window or sound, for tests and benchmarks: the in-memory
// oval with booster zones on its straights and cooler zones before its
// bends, up to kMaxRacers scripted speeders built from the catalogue on the
// start grid, racing from the first frame. A frame advances the race clock and the headless
// engine timer by a fixed step, runs every controller's update in grid order
// and then one collision step, so the same settings give the same race.
//
// Owns its track, collision system, speeders and controllers; everything is
// made before the first frame. The catalogue and the SpeederContext outlive
// the race. Main thread only; one race at a time uses
// the process-wide headless time.

#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederservices.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/volumes.h"
#include "tools/headlessrace/scriptedcontroller.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpeederResourceDatabase;
class Track;

// The catalogue components a racer is built from, one per ComponentKind.
using RacerParts = std::array<const SpeederComponent*, component_kind_count>;

// The first component of every kind, as computer opponents race.
RacerParts default_parts(const SpeederResourceDatabase& catalogue);

struct HeadlessRaceSettings {
    int difficulty_class = 1;     // 0, 1 or 2
    int laps = 3;                 // at least 1
    float step = 1.0f / 60.0f;    // seconds per frame, above 0 and at most 0.05
    unsigned seed = 1;            // for vlx::srand
};

class HeadlessRace : public SpeederRace, public SpeederTrack, public SpeederDisplay, public SpeederOptions {
public:
    static constexpr int kMaxRacers = 8;   // the start grid's slots; add_racer refuses more
    static constexpr int kBoostersPerStraight = 8;
    static constexpr int kCoolersPerBend = 3;
    static constexpr float kZoneRadius = 450.0f;          // cm, collision sphere
    static constexpr float kZoneContainment = 540.0f;     // cm, 1.2 times the collision radius

    // Throws std::invalid_argument for settings out of range.
    HeadlessRace(const HeadlessRaceSettings& settings, const SpeederResourceDatabase& catalogue);
    // The same on a loaded track instead of the oval: its volumes join the
    // race's collision system and its description drives the speeders'
    // checkpoints and hints. The track outlives the race.
    HeadlessRace(const HeadlessRaceSettings& settings, const SpeederResourceDatabase& catalogue, Track& track);
    HeadlessRace(const HeadlessRace&) = delete;
    HeadlessRace& operator=(const HeadlessRace&) = delete;
    ~HeadlessRace();

    // A speeder of those parts on the next grid slot, wearing the skins of
    // its slot (round the catalogue's lists), built as the game builds one.
    // std::invalid_argument for a full grid, a missing part or script, or a
    // part of the wrong kind.
    ScriptedController& add_racer(const RacerParts& parts, int kind, Script script);

    void run_frame();
    // Runs frames until every racer is retired or max_frames ran; answers
    // whether all are retired.
    bool run_until_finished(long max_frames);
    bool all_retired() const;

    long frame() const { return _frame; }
    int racer_count() const { return static_cast<int>(_controllers.size()); }
    ScriptedController& racer(int index) { return *_controllers.at(static_cast<std::size_t>(index)); }
    Speeder& speeder(int index) { return *_speeders.at(static_cast<std::size_t>(index)); }
    const ScriptedController& racer(int index) const { return *_controllers.at(static_cast<std::size_t>(index)); }
    // FNV-1a over every speeder's physical state, speeds, heat, fuel, track
    // point and race state, bit for bit.
    std::uint64_t state_hash() const;

    // SpeederRace
    double race_time() const override { return _race_time; }
    int lap_count() const override { return _settings.laps; }
    int difficulty_class() const override { return _settings.difficulty_class; }
    int controller_count() const override { return racer_count(); }
    SpeederController& controller(int index) override { return racer(index); }
    CollisionSystem& collisions() override { return _collisions; }
    SpeederTrack& track() override { return *_track; }
    SpeederDisplay& display() override { return *this; }
    const SpeederOptions& options() const override { return *this; }
    // No screen to flash.
    void checkpoint_flash() override {}
    void lap_flash() override {}
    void event_flash() override {}
    void boost_tint(float) override {}
    void report_speeder_event(SpeederController&) override {}

    // SpeederTrack: the oval has no slow-down boxes, money zones or
    // description items.
    const TrackCurve& curve() const override { return _oval_curve; }
    bool in_cooler_zone(const vlx::Vector3& p) const override;
    bool in_booster_zone(const vlx::Vector3& p) const override;
    bool in_slowdown_box(const vlx::Vector3&) const override { return false; }
    bool in_money_zone(const vlx::Vector3&) const override { return false; }
    DescriptionCursor trigger_description(const DescriptionCursor& cursor, DescriptionTarget&,
                                          const vlx::FrameTime&) override
    {
        return cursor;
    }

    // SpeederDisplay: nothing to show.
    void play_effect(int) override {}
    void store_lap_time(const SpeederController&, int, int, double) override {}
    void show_award(const std::string&, int) override {}
    void stop_alarm() override {}

    // SpeederOptions
    float difficulty_speed_factor() const override;
    float difficulty_heat_factor() const override;
    bool silence() const override { return true; }

private:
    void place_zones();

    HeadlessRaceSettings _settings;
    const SpeederResourceDatabase& _catalogue;
    SpeederTrack* _track = this;   // the oval, or a loaded track
    std::unique_ptr<vlx::BezierGroup> _curve;
    TrackCurve _oval_curve;
    std::array<SphereVolume, 2 * kBoostersPerStraight> _boosters;
    std::array<SphereVolume, 2 * kCoolersPerBend> _coolers;
    CollisionSystem _collisions;
    std::vector<std::unique_ptr<Speeder>> _speeders;
    std::vector<std::unique_ptr<ScriptedController>> _controllers;
    long _frame = 0;
    double _race_time = 0.0;
};
