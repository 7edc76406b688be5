#pragma once
// The driver of a racer whose physics run on another machine: on the host
// each remote human, on a client every other racer (the host's computer
// opponents too). It takes the racer's states from MP_SpeederState messages
// and each frame shows the speeder blended from where it came from to the
// last state received, over the time step the sender stated, measured on
// this machine's frame clock from the last frame shown; after the blend it
// waits at that state. It
// runs no physics of its own (the base's prepare_step and collide skip it);
// its laps and checkpoints follow from the received track position. Each
// state received is walked over the track description in the order it
// came, also when several arrive between two frames (at most
// progress_capacity are kept; after a longer stall the handler walks them),
// and a checkpoint it passes is recorded at the state's time stamp, the
// sender's race time: so every end records a racer's checkpoints at the
// times its own end did.
//
// A received state is checked before it is taken: a message with a number
// that is not finite is dropped; the quaternion is normalised, the curve
// parameter kept on the track, the turn count moved at most one per message
// and the time step kept within 0 to max_time_step.
//
// Lifetime: one race start. The constructor registers the state handler
// with the message interface, which owns it from then on; whoever owns the
// interface clears its handlers before this controller goes (the game does
// after every network race start, also when it fails). Main thread only:
// the handler runs inside IoInterface::poll, update in the race frame.

#include "quellario/net/iointerface.h"
#include "quellario/net/networkmessages.h"
#include "quellario/speeder/speedercontroller.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class NetworkSpeederController : public SpeederController {
public:
    // The longest blend a sender may ask for, in seconds.
    static constexpr float max_time_step = 1.0f;

    // The base is built without a message interface, so it never sends;
    // net (may be null: nothing is registered) gets the state handler.
    NetworkSpeederController(SpeederRace& race, SpeederModel& speeder, std::string name, IoInterface* net);

    // One frame: the newest state's track position, the race position, the
    // blend (or the last state once the blend is over), the model's effects
    // and, after a new state, the track description's items passed.
    void update(const vlx::FrameTime& frame) override;
    int kind() const override { return network; }
    // The base's placement; the speeder then shows it until the first state.
    void set_state(const float matrix[16]) override;
    // A remote racer is never echoed back.
    void send_state(float) override {}
    // Retires; reported to the race unless it is one of the host's computer
    // racers (the host reports those itself).
    void finish() override;

    // Whether every number a receiver reads in the message is finite.
    static bool holds_finite_numbers(const MP_SpeederState& message);

    // The state handler: takes states for this racer only (on the host by
    // the sender's id, once the sender's record is ready for this start;
    // elsewhere by the message's player id and AI index, from the host
    // only). Other objects and hostile states are ignored.
    void on_speeder_state(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);

    IoInterface* _net;                        // not owned
    std::recursive_mutex _state_mutex;        // guards the fields below
    SpeederNetState _from;                    // where the blend starts
    SpeederNetState _to;                      // the last state received
    float _blend_start = 0.0f;                // frame times of the blend
    float _blend_end = 0.0f;
    float _last_blend = 0.0f;                 // the last frame shown: a new state blends from there
    float _from_time = 0.0f;                  // as the last message stated them
    float _to_time = 0.0f;
    bool _new_state = false;                  // a state arrived since the last frame

    // Where a state received since the last frame put the racer, and the
    // sender's race time of it.
    struct Progress {
        std::int32_t turn_count = 0;
        float curve_parameter = 0.0f;
        float race_time = 0.0f;
    };
    // States kept between two frames; after a longer stall the handler
    // walks them itself when the next one comes.
    static constexpr std::size_t progress_capacity = 64;
    std::array<Progress, progress_capacity> _progress{};
    std::size_t _progress_count = 0;
    double _progress_time = 0.0;              // the sender's race time of the state being walked
    vlx::FrameTime _last_frame{};             // the last frame shown
    std::int32_t _host_opponent = 0;          // one of the host's computer racers

protected:
    double checkpoint_time() const override { return _progress_time; }

private:
    // Position, orientation and velocity of the speeder now, into block.
    void take_current(SpeederNetState& block) const;
    // Normalises, clamps and checks a received state against the last one;
    // false when it holds a number that is not finite.
    bool sanitize(SpeederNetState& block) const;
    // Walks the kept states over the track description in the order they
    // came, each pass at its state's time stamp; keeps none.
    void walk_progress(const vlx::FrameTime& frame);
};
