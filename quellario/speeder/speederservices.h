#pragma once
// What a speeder controller needs of its neighbours: the race, the track
// (its interface is the track's own, speedertrack.h), the head-up display,
// the options, the speeder model and, in a network race, the session. Each is a narrow interface so that the
// controller can be built and tested before those parts exist; the race and
// the speeder outlive their controllers. Main thread only.

#include "quellario/track/speedertrack.h"
#include "vexlor/frametime.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <string>

class CollisionSystem;
class SpeederController;
struct SpeederParameters;
struct SpeederStateReport;

namespace vlx {
class Object3D;
}

// The head-up display as the controllers feed it.
class SpeederDisplay {
public:
    enum Effect { booster_refill = 0, zone_cooling = 1, mega_boost = 2, mega_cooler = 3, score_gate = 5 };
    // Plays the effect sound unless it is already playing.
    virtual void play_effect(int effect) = 0;
    // Records a checkpoint time (race clock) in the controller's lap table.
    virtual void store_lap_time(const SpeederController& controller, int turns, int checkpoint, double time) = 0;
    // Shows a stunt award with its prize and queues its voice.
    virtual void show_award(const std::string& name, int prize) = 0;
    // Stops the overheat alarm when it sounds.
    virtual void stop_alarm() = 0;

protected:
    ~SpeederDisplay() = default;
};

// The options the physics reads; fixed for a race.
class SpeederOptions {
public:
    virtual float difficulty_speed_factor() const = 0;   // 0.5, 0.7, 0.9 by difficulty class
    virtual float difficulty_heat_factor() const = 0;    // 0.15, 0.2, 0.25
    virtual bool silence() const = 0;                    // no event sounds at all

protected:
    ~SpeederOptions() = default;
};

// The speeder's model with its sounds and effects.
class SpeederModel {
public:
    static constexpr int sound_mode_full = 2;   // engine and event sounds

    // The handling block, derived first when the components changed; the
    // reference stays valid for the speeder's life.
    virtual const SpeederParameters& parameters() = 0;
    // The node that shows the speeder; the controller writes its position
    // and rotation each frame.
    virtual vlx::Object3D& node() = 0;
    virtual int sound_mode() const = 0;
    virtual void set_detached(bool detached) = 0;
    virtual void update_engine_sound(float throttle, float speed) = 0;
    virtual void set_motion(const vlx::Vector3& velocity) = 0;
    virtual void update_booster_effect(float load) = 0;
    // The cooler fired at this heat relative to the maximum.
    virtual void cooler_burst(float strength) = 0;
    virtual void play_attach_sound() = 0;
    virtual void play_detach_sound() = 0;
    // The player's roll axis (-1 to 1): its magnitude drives the sound set's
    // roll sound, its value is kept for the cameras.
    virtual void set_roll_input(float roll) = 0;
    // The last value given to set_roll_input (0 before any), as the cockpit
    // camera turns by it.
    virtual float roll() const = 0;
    // From the local player's plain clips to positional engine sound, so
    // that the engine is heard from the speeder once the cameras leave it.
    // A set that is not local stays as it is.
    virtual void use_positional_sound() = 0;
    virtual void play_obstacle_impact() = 0;
    virtual void play_speeder_impact() = 0;
    virtual void explode() = 0;
    // The sound set's engine rev value (about 0 to 1.2) and gear, as the
    // head-up display's dials show them.
    virtual float engine_rev() const = 0;
    virtual int gear() const = 0;

protected:
    ~SpeederModel() = default;
};

// The race as its speeder controllers see it.
class SpeederRace {
public:
    virtual double race_time() const = 0;       // seconds since the go
    virtual int lap_count() const = 0;
    virtual int difficulty_class() const = 0;   // 0 ROOKIE, 1 PRO, 2 the top class
    // The race's controllers; the first is the local player's.
    virtual int controller_count() const = 0;
    virtual SpeederController& controller(int index) = 0;
    virtual CollisionSystem& collisions() = 0;
    virtual SpeederTrack& track() = 0;
    virtual SpeederDisplay& display() = 0;
    virtual const SpeederOptions& options() const = 0;

    // The local player's feedback: screen flashes at checkpoints, laps and
    // events, and the booster's tint (strength 0 to 1).
    virtual void checkpoint_flash() = 0;
    virtual void lap_flash() = 0;
    virtual void event_flash() = 0;
    virtual void boost_tint(float strength) = 0;
    // A racer finished or is out of the race; the race counts its humans.
    virtual void report_speeder_event(SpeederController& controller) = 0;

protected:
    ~SpeederRace() = default;
};

// The network race's session end as the controllers send through it (the
// session's IoInterface implements it); a controller offline has none.
class SpeederNetwork {
public:
    // Sends the racer's report to every player as an MP_SpeederState; the
    // caller keeps the report.
    virtual void send_speeder_state(const SpeederStateReport& report) = 0;

protected:
    ~SpeederNetwork() = default;
};
