#pragma once
// The computer opponent's driver (kind 1). Each frame it perceives the track
// objects and racers ahead and ranks them, spends attention on decisions,
// manages thrust level and cooler, keeps the field together around the
// player (when tracked) and lets its behaviour state (aistates.h) steer; then
// the base step and the physics move the speeder.
//
// Lifetime: one race start; the race, its track objects and the speeder
// model outlive it. Main thread only. A frame without a state change
// allocates nothing: the target list keeps its storage (reserved for every
// candidate at construction); a state change makes one state object.
//
// Random draws come from the engine generator (vlx::rand), which the race
// set-up seeds once, so a seed fixes a race.
//
// Units: cm, cm/s, seconds, radians.

#include "quellario/drivers/aipersonality.h"
#include "quellario/net/iointerface.h"
#include "quellario/speeder/speedercontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {
class Model;
}

// The track's models the perception looks at, by kind; null lists are
// empty. The track owns lists and models and outlives the controller.
struct AITrackObjects {
    const std::vector<vlx::Model*>* obstacles = nullptr;
    const std::vector<vlx::Model*>* booster_ramps = nullptr;   // "BObstacle-LightRamp…"
    const std::vector<vlx::Model*>* cooler_ramps = nullptr;    // "CObstacle-LightRamp…"
    const std::vector<vlx::Model*>* suck_boxes = nullptr;      // "SuckBox…", hidden models
};

// What a network host offers the opponent's finish: its session records and
// the server's send. The networking layer implements it; null offline.
class AIRaceHost {
public:
    struct Record {
        std::int32_t player_id = 0;
        std::int32_t ai_index = 0;
        bool computer = false;
        float race_time = 0.0f;
        float best_lap = 0.0f;
        float top_speed = 0.0f;
        std::int32_t laps = 0;
        float distance = 0.0f;
    };
    static constexpr std::int32_t result_finished = 3;   // message kinds
    static constexpr std::int32_t result_out = 4;

    // Whether this process hosts the running network race.
    virtual bool hosting() const = 0;
    virtual std::int32_t own_id() const = 0;
    virtual int record_count() const = 0;
    virtual Record& record(int index) = 0;
    // The record of that racer, or null (GameSession::find_racer).
    virtual Record* find_racer(std::int32_t player_id, std::int32_t ai_index) = 0;
    // Sends a server message of that kind with data (little-endian) to one player.
    virtual void send(std::int32_t addressee, std::int32_t kind, const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~AIRaceHost() = default;
};

class AISpeederController : public SpeederController {
public:
    using Personality = AIPersonality;

    enum TargetKind : std::int32_t { COOLER_RAMP = 0, BOOSTER_RAMP = 1, OBSTACLE = 2, SUCK_BOX = 3, SPEEDER = 4 };

    // One candidate of this frame's perception; lower score is better.
    struct Target {
        std::int32_t kind;
        vlx::Object3D* object;   // the track's model, or the other racer's speeder node; not owned
        float ahead;             // cm along the forward direction
        float angle;             // radians, [0, pi]
        float score;
    };

    class State;
    class WaitForRaceToBegin;
    class Attach;
    class RaceAttached;
    class BoostTillEndOfStraight;
    class AvoidObstacle;
    class AvoidSpeeder;
    class TakePowerup;

    static constexpr int personality_choices = 7;
    static constexpr float contact_slowdown_speed = 300.0f;   // cm/s
    static constexpr float emergency_cooler_speed = 3960.0f;  // cm/s

    // Reads "Easy_1" (its errors propagate), copies the list (at least seven
    // entries, asserted), halves the speeder's thrust in place, picks the
    // opponents' engine sound and draws a personality from the list.
    AISpeederController(SpeederRace& race, SpeederModel& speeder, std::string name,
                        const std::vector<Personality>* personalities, IoInterface* io,
                        const AITrackObjects& objects);
    ~AISpeederController() override;

    void update(const vlx::FrameTime& frame) override;
    int kind() const override { return computer; }
    void finish() override;

    // 0 the local player is behind every tracked opponent, 1 between them,
    // 2 ahead of every one (also with none tracked), 3 no local player.
    int player_standing() const;
    void set_tracked(bool tracked) { _tracked = tracked ? 1 : 0; }
    // Where the opponent's finish reports on a network host; null offline.
    void set_host(AIRaceHost* host) { _host = host; }

    // Steering primitives for the states.
    void thrust_along_track();
    void roll_towards(const vlx::FrameTime& frame, const vlx::Vector3& direction, float exponent);
    void pitch_to_centre();
    void yaw_to_centre();
    // Subtracts a fresh loss factor times loss from the attention.
    void pay(float loss);

    // The frame's steps, public for tests and the benchmark. think is the
    // opponent's own work after the base step: perception, reviews, cooler
    // and state.
    void think(const vlx::FrameTime& frame);
    void scan_targets();
    void collision_slowdown(float dt);
    void review_personality();
    void adjust_thrust_cap();
    void review_attention(float now, float dt);
    void manage_cooler(float now);
    void fire_cooler();

    // a + (b - a) rand / RAND_MAX, and its rounded integer form whose end
    // values come half as often.
    static float random_float(float a, float b);
    static int random_int(int a, int b);
    float loss_factor() const;

    State& state() { return *_ai_state; }
    const AITrackObjects& track_objects() const { return _objects; }

    Personality _personality;
    std::vector<Personality> _personalities;
    float _attention = 1.0f;   // the first frame reads it before anything sets it
    float _window_start = 0.0f;
    float _attention_sum = 1e20f;   // so that the first review counts as high attention
    std::int32_t _roll_level = 1;
    std::int32_t _pitch_level = 1;
    std::int32_t _yaw_level = 1;
    std::uint8_t _rolling = 0;
    float _roll_input = 0.0f;
    float _thrust_level = 1.0f;
    float _thrust_cap = 0.0f;
    std::int32_t _frame_count = 0;
    std::int32_t _review_period = 60;
    float _cooler_hold_until = 0.0f;
    std::uint8_t _tracked = 0;
    vlx::Vector3 _curve_tangent;
    vlx::Vector3 _curve_normal;
    vlx::Vector3 _curve_point;
    float _steering_gain = 1.0f;
    std::vector<Target> _targets;

private:
    void sample_curve();
    void finish_on_host();

    std::unique_ptr<State> _ai_state;
    AITrackObjects _objects;
    AIRaceHost* _host = nullptr;
};

// level 0: clamp(value, -1, -edge); 1: clamp(value, -edge, edge); other: clamp(value, edge, 1).
float clamp_to_band(int level, float edge, float value);
