#pragma once
// The time of one frame, handed by constant reference to every controller.

namespace vlx {

struct FrameTime {
    double time = 0.0;     // seconds on the frame clock
    double delta = 0.0;    // seconds since the previous frame; 0 after a restart and while paused
    bool restart = false;  // set by the owner: the next Clock::tick takes the clock time without advancing
};

}  // namespace vlx
