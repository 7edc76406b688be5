/*
 * Test doubles for everything a speeder controller talks to. The fakes record each call in public
 * counters or vectors and return values the tests set by hand. SpeederRig ties them into one
 * FakeRace on the in-memory oval and owns the fake models and test controllers. add builds a model
 * from a copy of the rig's parameter block and a controller bound to the race and that model,
 * registers the controller with the race, and places it on a start-grid slot. The rig's
 * constructor builds the sqrt table and switches the timer to headless time before any controller
 * exists.
 */
#pragma once
// Doubles of what a speeder controller needs of its neighbours and a race
// over the in-memory oval.

#include "quellario/speeder/speedercontroller.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/startgrid.h"
#include "quellario/track/trackdescription.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/headlessrace/newpilot.h"
#include "vexlor/fastsqrt.h"
#include "vexlor/object3d.h"
#include "vexlor/timer.h"

#include "../track/ovaltrack.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

using ::new_pilot_parameters;

class FakeModel final : public SpeederModel {
public:
    // Keeps its own copy of the block, so changes to the rig's block after add do not reach this
    // model.
    explicit FakeModel(const SpeederParameters& p) : block(p) {}

    const SpeederParameters& parameters() override { return block; }
    vlx::Object3D& node() override { return model; }
    // These overrides hand back whatever the test last stored in the matching public field.
    int sound_mode() const override { return mode; }
    void set_detached(bool d) override { detached = d; }
    void update_engine_sound(float, float) override {}
    void set_motion(const vlx::Vector3& v) override { motion = v; }
    void update_booster_effect(float) override {}
    // Counts bursts and keeps only the last strength.
    void cooler_burst(float strength) override
    {
        ++cooler_bursts;
        cooler_strength = strength;
    }
    void play_attach_sound() override { ++attach_sounds; }
    void play_detach_sound() override { ++detach_sounds; }
    void set_roll_input(float roll) override { roll_input = roll; }
    // Returns the last roll input, so roll follows input with no lag.
    float roll() const override { return roll_input; }
    void use_positional_sound() override { ++positional_switches; }
    void play_obstacle_impact() override { ++obstacle_sounds; }
    void play_speeder_impact() override { ++speeder_sounds; }
    void explode() override { ++explosions; }
    float engine_rev() const override { return rev; }
    int gear() const override { return gear_number; }

    SpeederParameters block;
    vlx::Object3D model;
    int mode = 0;
    bool detached = false;
    vlx::Vector3 motion;
    float rev = 0.0f;
    int gear_number = 0;
    float roll_input = 0.0f;
    float cooler_strength = 0.0f;
    int positional_switches = 0;
    int attach_sounds = 0, detach_sounds = 0, obstacle_sounds = 0, speeder_sounds = 0, explosions = 0, cooler_bursts = 0;
};

class FakeTrack : public SpeederTrack {
public:
    // curve_group is declared before track_curve, so it is built first; track_curve reads
    // *curve_group, which makes this member order required.
    FakeTrack() : curve_group(oval_curve()), track_curve(oval_track(*curve_group)) {}

    const TrackCurve& curve() const override { return track_curve; }
    bool in_cooler_zone(const vlx::Vector3&) const override { return in_cooler; }
    bool in_booster_zone(const vlx::Vector3&) const override { return in_booster; }
    bool in_slowdown_box(const vlx::Vector3&) const override { return in_slowdown; }
    bool in_money_zone(const vlx::Vector3&) const override { return in_money; }
    // With a description the items fire as on a loaded track; without one
    // nothing fires and the cursor stays.
    DescriptionCursor trigger_description(const DescriptionCursor& cursor, DescriptionTarget& racer,
                                          const vlx::FrameTime& frame) override
    {
        ++triggers;
        // Counts every call, even when no description is set.
        return description ? description->trigger(cursor, racer, frame) : cursor;
    }

    std::unique_ptr<vlx::BezierGroup> curve_group;
    TrackCurve track_curve;
    const TrackDescription* description = nullptr;   // not owned
    bool in_cooler = false, in_booster = false, in_slowdown = false, in_money = false;
    int triggers = 0;
};

class FakeDisplay : public SpeederDisplay {
public:
    struct LapTime {
        // Not owned; it points at the controller that reported the lap.
        const SpeederController* controller;
        int turns, checkpoint;
        double time;
    };
    void play_effect(int effect) override { effects.push_back(effect); }
    void store_lap_time(const SpeederController& c, int turns, int checkpoint, double time) override
    {
        lap_times.push_back(LapTime{&c, turns, checkpoint, time});
    }
    void show_award(const std::string& name, int prize) override { awards.emplace_back(name, prize); }
    void stop_alarm() override { ++alarm_stops; }
    std::vector<int> effects;
    std::vector<LapTime> lap_times;
    std::vector<std::pair<std::string, int>> awards;
    int alarm_stops = 0;
};

class FakeOptions : public SpeederOptions {
public:
    // difficulty indexes the three-entry tables, so it must stay within 0 to 2.
    float difficulty_speed_factor() const override { return speed_factors[difficulty]; }
    float difficulty_heat_factor() const override { return heat_factors[difficulty]; }
    bool silence() const override { return silent; }

    static constexpr float speed_factors[3] = {0.5f, 0.7f, 0.9f};
    static constexpr float heat_factors[3] = {0.15f, 0.2f, 0.25f};
    int difficulty = 1;
    bool silent = false;
};

class FakeRace : public SpeederRace {
public:
    double race_time() const override { return clock; }
    int lap_count() const override { return laps; }
    // Reads the same difficulty the options use, so set_difficulty changes both answers at once.
    int difficulty_class() const override { return options_.difficulty; }
    int controller_count() const override { return static_cast<int>(controllers.size()); }
    // The index is not range-checked.
    SpeederController& controller(int index) override { return *controllers[static_cast<std::size_t>(index)]; }
    CollisionSystem& collisions() override { return system; }
    SpeederTrack& track() override { return track_; }
    SpeederDisplay& display() override { return display_; }
    const SpeederOptions& options() const override { return options_; }
    void checkpoint_flash() override { ++checkpoint_flashes; }
    void lap_flash() override { ++lap_flashes; }
    void event_flash() override { ++event_flashes; }
    void boost_tint(float strength) override { boost_tints.push_back(strength); }
    void report_speeder_event(SpeederController& c) override { reported.push_back(&c); }

    void set_difficulty(int difficulty) { options_.difficulty = difficulty; }

    // race_time returns this value; it only changes when a test sets it.
    double clock = 0.0;
    int laps = 3;
    // Non-owning pointers; SpeederRig owns the controllers.
    std::vector<SpeederController*> controllers;
    CollisionSystem system;
    FakeTrack track_;
    FakeDisplay display_;
    FakeOptions options_;
    int checkpoint_flashes = 0, lap_flashes = 0, event_flashes = 0;
    std::vector<float> boost_tints;
    std::vector<SpeederController*> reported;
};

// A driver that only counts its finishes and retires as the drivers do.
class TestController : public SpeederController {
public:
    // Every test controller is named TEST and passes null as the last constructor argument.
    TestController(FakeRace& race, FakeModel& model, int kind = base)
        : SpeederController(race, model, "TEST", nullptr), driver_kind(kind)
    {
    }
    int kind() const override { return driver_kind; }
    bool is_local_player() const override { return local; }
    void finish() override
    {
        ++finishes;
        // Retires on finish, as the drivers do; finishes counts the calls.
        _retired = 1;
    }
    void lap_completed() override { ++laps_completed; }
    void check_award() override { ++awards; }

    int driver_kind;
    bool local = false;
    int finishes = 0, laps_completed = 0, awards = 0;
};

// The hand-driven counter behind vlx::Timer::now in these tests: the
// headless race's, in microseconds.
inline std::int64_t& fake_counter() { return headless_counter(); }

// One speeder (or more) on the oval, placed on the start grid. Timer::now
// runs on fake_counter (microseconds) for the whole test program.
class SpeederRig {
public:
    // The sqrt table and headless time are set before any controller can run.
    SpeederRig()
    {
        vlx::build_sqrt_table();
        use_headless_time();
    }

    TestController& add(int kind = SpeederController::base, int slot = 0)
    {
        // The model copies block as it is at this call, so a test must change rig.block before add
        // for the change to take effect.
        models.push_back(std::make_unique<FakeModel>(block));
        controllers.push_back(std::make_unique<TestController>(race, *models.back(), kind));
        TestController& c = *controllers.back();
        // The race keeps a raw pointer. It stays valid as the vectors grow, because the objects
        // live behind unique_ptr.
        race.controllers.push_back(&c);
        // The controller starts on the given start-grid slot of the oval.
        const vlx::Matrix4 grid = grid_start_transform(race.track_.track_curve, slot);
        c.set_state(grid.m);
        return c;
    }

    const vlx::BezierGroup& curve() const { return *race.track_.curve_group; }

    // Places c at curve parameter param facing along the track, upright
    // (+y, the oval's plane is level), below below the curve.
    void place(SpeederController& c, float param, float below = 340.0f) const
    {
        // Row 2 is the back axis and row 0 is up × back; row 1 stays +y from the identity.
        vlx::Matrix4 m = vlx::Matrix4::identity();
        const vlx::Vector3 back = vlx::normalized(-curve().tangent(param, 0));
        m.set_row(2, back);
        m.set_row(0, vlx::cross({0, 1, 0}, back));
        // Offset straight down by below. This matches the track only because the oval lies level.
        m.set_translation(curve().position(param, 0) - vlx::Vector3{0, below, 0});
        c.set_state(m.m);
    }

    // New-pilot values; every model added later starts from this block.
    SpeederParameters block = new_pilot_parameters();
    // Declared before models and controllers, so it is destroyed after them. The controllers,
    // which refer to the race and their models, go first.
    FakeRace race;
    std::vector<std::unique_ptr<FakeModel>> models;
    std::vector<std::unique_ptr<TestController>> controllers;
};

}  // namespace test
