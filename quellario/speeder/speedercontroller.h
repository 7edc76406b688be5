#pragma once
// Drives one speeder through one race: its rigid-body state, its attachment
// to the track, its race bookkeeping (laps, checkpoints, position, heat,
// fuel, zones, score, events) and the order in which a frame and a physics
// step advance them. The drivers (player, computer, ghost, network) set the
// inputs and call update; the collision system calls prepare_step and
// collide.
//
// Lifetime: one per racer and race start; the race and the speeder model
// outlive it. The collision volumes it registers stay with the race's
// collision system. Main thread only. Only laps, checkpoints and messages
// allocate; a steady frame allocates nothing.
//
// Units: cm, cm/s, seconds, radians.

#include "quellario/speeder/speederservices.h"
#include "quellario/speeder/speederstate.h"
#include "quellario/track/descriptiontarget.h"
#include "quellario/track/physicalobject.h"
#include "quellario/track/trackcontact.h"
#include "quellario/track/volumetags.h"
#include "vexlor/controller.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct SpeederParameters;

// Bits of SpeederController::_events.
namespace speeder_event {
constexpr std::uint32_t wrong_way = 1u << 0;
constexpr std::uint32_t contact = 1u << 1;
constexpr std::uint32_t cooler_on = 1u << 2;
constexpr std::uint32_t attached = 1u << 3;
constexpr std::uint32_t detached = 1u << 4;
constexpr std::uint32_t destroyed = 1u << 6;
constexpr std::uint32_t slowdown = 1u << 7;
constexpr std::uint32_t in_score_gate = 1u << 8;
}  // namespace speeder_event

// Cuts a free-flight step of dt seconds into integration steps: at most 1 s
// in all, pieces of 0.1 s and a last piece above 0.0001 s, each handed to
// step in order.
template <class Step>
void split_flight_step(float dt, Step&& step)
{
    float left = dt < 1.0f ? dt : 1.0f;
    while (left > 0.1f) {
        step(0.1f);
        left -= 0.1f;
    }
    if (left > 0.0001f)
        step(left);
}

class SpeederController : public vlx::Controller, public PhysicalObject, public DescriptionTarget {
public:
    enum Kind { player = 0, computer = 1, network = 2, ghost = 3, base = 4 };
    enum RaceState { waiting = 0, racing = 1, out = 2 };

    static constexpr float post_finish_speed = 19444.445f;   // 700 km/h
    static constexpr float money_zone_fast_speed = 11111.111f;   // 400 km/h
    static constexpr float send_interval = 0.025f;   // s between two sent states

    struct Message {
        std::string text;
        float expiry;   // vlx::Timer::now seconds
    };

    // Searches the track point of the start state and registers the three
    // spheres with the race's collision system. io is null offline.
    SpeederController(SpeederRace& race, SpeederModel& speeder, std::string name, SpeederNetwork* io);
    SpeederController(const SpeederController&) = delete;
    SpeederController& operator=(const SpeederController&) = delete;
    ~SpeederController() override = default;

    void update(const vlx::FrameTime& frame) override;
    virtual int kind() const { return base; }
    void prepare_step(CollisionSystem& system, float dt) override;
    bool collide(float time, std::int32_t own_index, std::int32_t own_tag, std::int32_t other_index,
                 std::int32_t other_tag, bool leaving, const vlx::Vector3& point,
                 const vlx::Vector3& normal) override;
    // Places the speeder at a 4x4 transform in row order (row 3 the position)
    // at rest, with the inputs cleared.
    virtual void set_state(const float matrix[16]);
    void pass_checkpoint(int checkpoint, int direction, double time) override;
    // In a network race, one MP_SpeederState to every player once more than
    // send_interval seconds of frame time passed since the last, and in the
    // frame a checkpoint was passed, so that every other end sees the pass
    // in the state of that frame; offline nothing. The state's time stamp is
    // this end's race time. An attached speeder's velocity becomes its ride
    // velocity.
    virtual void send_state(float time);
    virtual void lap_completed() {}
    // Called once when the speeder finishes, explodes or is dropped; the
    // drivers set _retired.
    virtual void finish() = 0;
    virtual void check_award() {}
    // The last send was taken.
    void completed() { _send_completed = 1; }
    virtual bool is_local_player() const { return false; }

    // DescriptionTarget: what the track's description items change.
    vlx::SearchResult& description_point() override { return _track_point; }
    void show_description_text(std::string text, float expiry) override
    {
        _messages.push_back(Message{std::move(text), expiry});
    }
    void set_fetch_parameter(float parameter) override { _fetch_parameter = parameter; }
    void set_in_curve(bool in_curve) override { _in_curve = in_curve ? 1 : 0; }
    void set_straight_end(float parameter) override { _straight_end = parameter; }
    bool driven_by_player() const override { return kind() == player; }

    // Gives every racer of the race its place, 1 to the number of racers,
    // each place once, from the racers' states as they stand: the finished
    // first, in the order they finished; then those still racing, by laps
    // done and distance along the lap; then those out of the race
    // (destroyed, or a player who left), the last to go out first. Ties
    // go to the earlier racer in the race's list. Stamps every racer with
    // frame_time.
    static void rank_field(SpeederRace& race, double frame_time);

    // Steps of a frame and of a physics step, in the order update and
    // prepare_step call them.
    // The field is ranked once per frame, by the first racer to get here, so
    // that every place of a frame comes from the same states: a racer that
    // finishes or explodes in its own update cannot make a later one in the
    // list count it twice or not at all.
    void update_race_position(const vlx::FrameTime& frame);
    void update_zones();
    void orthonormalize();
    void try_attach();
    void speeder_contacts();
    void update_heat(const vlx::FrameTime& frame);
    void check_lap();
    void update_curve_hint();
    void expire_messages();
    void handle_curve(const vlx::FrameTime& frame);
    void update_effects(const vlx::FrameTime& frame);
    void post_finish_drive(const vlx::FrameTime& frame);

    void apply_forces(float dt);   // the attached step
    void free_flight(float dt);
    void integrate(SpeederState& state, float dt);
    SpeederState evaluate_forces(const SpeederState& state);
    void detach();
    bool hit_obstacle(bool leaving, const vlx::Vector3& normal);
    bool hit_obstacle_gently(bool leaving, const vlx::Vector3& normal);

    // The velocity an attached speeder rides at, minus z times the ride speed.
    vlx::Vector3 ride_velocity() const { return -_state.axis(2) * _ride_speed; }
    SpeederModel& speeder() { return _speeder; }
    const SpeederModel& speeder() const { return _speeder; }
    // Rows x, y, z axes and the position (cm), as the displays read it.
    vlx::Matrix4 transform() const;
    // The unit vector along the centre curve, in the racing direction, at
    // the speeder's place on it; zero without a curve.
    vlx::Vector3 guide_direction() const;
    const SpeederParameters& parameters() const { return _parameters; }

    std::int32_t _player_id = 0;
    std::int32_t _ai_index = 0;

    SpeederRace& _race;
    SpeederTrack& _track;
    const TrackCurve& _track_curve;
    SpeederModel& _speeder;
    const SpeederParameters& _parameters;
    std::uint8_t _send_completed = 1;
    SpeederNetwork* _io = nullptr;

    SpeederState _previous;
    SpeederState _state;
    float _step_time = 0.0f;
    float _thrust = 0.0f;
    float _side_force = 0.0f;
    std::uint8_t _attach_request = 0;
    std::uint8_t _attached = 1;
    std::uint8_t _retired = 0;
    float _camera_shake = 0.0f;
    float _stability = 1.0f;
    vlx::Vector3 _turn_rate;
    vlx::Vector3 _contact_point;
    vlx::Vector3 _contact_normal;
    std::uint32_t _events = 0;
    float _speed = 0.0f;
    std::uint8_t _boosting = 0;
    float _booster_load = 0.0f;
    float _heat = 20.0f;
    float _cooler_time = 0.0f;
    float _fuel = 0.0f;
    vlx::Vector3 _curve_hint;
    double _last_lap_time = 0.0;
    double _lap_start = 0.0;
    double _lap_elapsed = 0.0;
    std::int32_t _race_position = 0;
    double _ranked_at = -1.0;   // frame time of the ranking that gave _race_position; -1 none
    std::uint8_t _left = 0;     // a player who left a network race: out of it, not finished
    std::uint8_t _in_money_zone = 0;
    std::int32_t _booster_zone_count = 0;
    double _booster_zone_entry = 0.0;
    double _booster_zone_exit = 0.0;
    std::int32_t _cooler_zone_count = 0;
    double _cooler_zone_entry = 0.0;
    double _cooler_zone_exit = 0.0;
    std::uint8_t _money_zone_fast = 0;
    float _money_zone_top_speed = 0.0f;
    float _top_speed = 0.0f;
    double _best_lap = -1.0;
    std::int32_t _score = 0;
    double _mega_boost_time = 0.0;
    std::string _name;
    std::int32_t _in_curve = 0;
    float _fetch_parameter = 0.0f;
    float _straight_end = 0.0f;
    DescriptionCursor _description_cursor;
    float _finish_speed = 0.0f;   // recorded at the finish; nothing reads it yet
    float _finish_distance = 0.0f;
    double _checkpoint_until = 0.0;
    float _previous_ride_speed = 0.0f;
    float _ride_speed = 0.0f;
    std::array<std::int32_t, 3> _volumes{};
    TrackPoint _track_point;
    std::int32_t _race_state = waiting;
    std::uint8_t _destroyed = 0;
    std::int32_t _best_turn = 0;
    std::int32_t _last_checkpoint = -1;
    std::int32_t _checkpoint_turn = 0;   // the turn count of the lap _last_checkpoint was passed on
    std::vector<double> _checkpoint_times;
    std::vector<double> _lap_times;
    std::deque<Message> _messages;
    double _last_send_time = 0.0;
    std::int32_t _sends = 0;
    bool _send_due = false;   // a checkpoint was passed since the last state sent

protected:
    // The race time a checkpoint passed now is recorded at: this end's race
    // clock; a remote racer's driver answers the sender's clock instead.
    virtual double checkpoint_time() const;

private:
    // The three groups of the ranking, ahead to behind.
    enum Standing { finished = 0, still_racing = 1, out_of_race = 2 };
    int standing() const;
    // Whether a (at a_index in the race's list) ranks before b: a strict
    // total order over distinct racers.
    static bool ranks_before(const SpeederController& a, int a_index, const SpeederController& b, int b_index);

    void place_spheres(CollisionSystem& system, bool at_once);
    void zone_event(std::int32_t& count, double& entry, double& exit, bool leaving, float time);
    void play_effect(int effect);
    bool bounce_off(bool leaving, const vlx::Vector3& normal, bool leave_track);
    void wall_contact(const TrackContact& contact);
    void push_message(std::string text);
    void push_speeder(SpeederController& other, const vlx::Vector3& n, float separation, float c,
                      const vlx::Vector3& relative);

    // Kept from evaluation to evaluation and reserved for one contact per
    // sphere, so that the force model never allocates.
    std::vector<TrackContact> _wall_contacts;
};
