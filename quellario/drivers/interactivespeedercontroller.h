#pragma once
// The local player's driver: each frame it turns the input system's axes
// and buttons into the control inputs of its SpeederController base (thrust,
// turn rates, side force, attach request), runs the booster, the cooler
// button and the attach button with its jump-off flip, and lets the base
// advance the speeder. It adds the feedback only the player gets: the
// booster's tint, the screen flashes, the final-lap and finishing voices and
// the stunt awards of the money zones.
//
// Lifetime: one race start, like every controller; the race, the speeder
// model and the input system outlive it. Main thread only. A steady frame
// allocates nothing beyond what the base allocates.
//
// Input: axes 0 yaw, 1 pitch, 2 roll, 3 strafe, 4 thrust (the frame's
// values); buttons 0 booster, 1 attach, 2 cooler (down in this frame).

#include "quellario/net/iointerface.h"
#include "quellario/speeder/speedercontroller.h"
#include "vexlor/quaternion.h"

#include <cstdint>
#include <string>

class InputSystem;

class InteractiveSpeederController : public SpeederController {
public:
    // The attach button's states.
    enum AttachState {
        jump_off_requested = 0,
        flipping = 1,
        auto_attaching = 2,
        free_waiting = 3,   // free flight, waiting for the button
        attached_held = 4,
        attached_released = 5,
        detached_held = 6
    };

    static constexpr float jump_off_speed = 1500.0f;   // cm/s away from the track
    static constexpr float flip_seconds = 0.3f;

    // The base's arguments (io null offline) and the input system the
    // player's controls come from, read every frame.
    InteractiveSpeederController(SpeederRace& race, SpeederModel& speeder, std::string name, IoInterface* io,
                                 const InputSystem& input);

    void update(const vlx::FrameTime& frame) override;
    void pass_checkpoint(int checkpoint, int direction, double time) override;
    void lap_completed() override;
    void finish() override;
    void check_award() override;
    bool is_local_player() const override { return true; }
    int kind() const override { return player; }

    std::int32_t _attach_state = free_waiting;
    bool _flip_done = false;
    float _flip_end = 0.0f;     // frame times of the flip's end and start
    float _flip_start = 0.0f;
    vlx::Quaternion _flip_from;
    vlx::Quaternion _flip_to;
    float _boost_time = 0.0f;   // seconds the booster has fired without a break

private:
    void run_booster(float dt);
    void run_cooler();
    void run_attach_button(bool pressed, float t);
    void jump_off(float t);
    void flip(float t);
    void steer();

    const InputSystem& _input;
};
