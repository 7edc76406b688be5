#pragma once
// A named movement of the interface model: the transform controllers of the
// objects whose names share a two-letter prefix (or "CREDITS-"), and screen
// anchors for its marker objects. It covers the time range of its
// controllers and plays all or part of it against the engine timer; each
// update poses every controller at the animation time and then refreshes the
// anchors, so widgets placed from the anchor table follow the model.
//
// The front end builds one per two-letter name of the model and one named
// "CREDITS", and keeps them for its whole life; it updates those in play once
// per frame. The anchors are owned here; the controllers belong to the
// model's object database. Every timer read goes through the Timer singleton
// (missing or hidden: the singleton's assertion ends the process). Main
// thread only; nothing here allocates after construction but add_controller
// and add_anchor.

#include "vexlor/frametime.h"

#include <string>
#include <vector>

namespace vlx {
class Object3D;
class TMController;
}  // namespace vlx

class ScreenAnchor;

class InterfaceAnimation {
public:
    // Idle, no controllers or anchors, the range 0 to -1 (no end yet).
    explicit InterfaceAnimation(const std::string& name);
    // Deletes the anchors; the controllers are left alone.
    ~InterfaceAnimation();
    InterfaceAnimation(const InterfaceAnimation&) = delete;
    InterfaceAnimation& operator=(const InterfaceAnimation&) = delete;

    // Widens the range to cover the controller's start and end times and
    // appends it (not owned, never null).
    void add_controller(vlx::TMController* controller);
    // Makes a ScreenAnchor for the object and appends it; the anchor's
    // exceptions pass unchanged and nothing is appended then.
    void add_anchor(vlx::Object3D* object);

    // Plays the whole range at natural speed from now.
    void play();
    // Plays from `from` to `to` on a timeline on which the whole range takes
    // `duration` seconds: (1, 0, 0.5) is the first half in 0.5 s. Restarts
    // at once when already playing.
    void play_range(double duration, double from, double to);
    // One step: reads the timer; when playing, poses the controllers at the
    // animation time and refreshes the anchors. At the end of the playback
    // the end is posed and playback stops. An animation without controllers
    // stops at once without touching its anchors. A zero range or duration
    // poses the end of the range and stops. Paused: only the timer is read.
    void update();
    // Stops playback and poses the model at offset seconds past the start
    // (with the start at 0, simply at offset). A zero duration poses at the
    // offset.
    void set_time(double duration, double offset);
    // From a play until the playback reaches its end; a paused playback
    // still runs.
    bool is_running() const { return _running != 0; }

    // Freezes a playback: from now until resume, update moves nothing. A
    // second pause does nothing.
    void pause();
    // Continues a paused playback where it stood, so it ends as much later
    // as it was paused. Nothing when not paused.
    void resume();
    bool is_paused() const { return _paused; }
    // The timer value at the last pause.
    double pause_time() const { return _pause_time; }

    const std::string& name() const { return _name; }
    // Start and end of the controllers' range in seconds (end -1 before the
    // first controller).
    double start_time() const { return _start; }
    double end_time() const { return _end; }
    // The animation time last posed.
    double time() const { return _frame_time.time; }
    // In order of addition; the credits screen reads the anchors' objects
    // and positions.
    const std::vector<ScreenAnchor*>& anchors() const { return _anchors; }
    const std::vector<vlx::TMController*>& controllers() const { return _controllers; }

private:
    // Steps 6 to 8 of a step: the controllers at time t, then the anchors.
    void pose(double t);
    void start_playback(double duration, double from, double to);

    std::string _name;
    vlx::FrameTime _frame_time;   // only its time is written
    double _end = -1.0;
    double _start = 0.0;
    double _duration = 0.0;
    double _from = 0.0;
    double _to = 0.0;
    double _now = 0.0;            // the timer at the last update
    double _started = 0.0;        // the timer when the playback began (moved on by resume)
    double _pause_time = 0.0;
    bool _paused = false;
    int _running = 0;
    std::vector<ScreenAnchor*> _anchors;             // owned
    std::vector<vlx::TMController*> _controllers;    // not owned
};
