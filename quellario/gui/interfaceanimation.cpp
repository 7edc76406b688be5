#include "quellario/gui/interfaceanimation.h"

#include "quellario/gui/screenanchor.h"

#include "vexlor/assertion.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/timer.h"

#include <memory>

InterfaceAnimation::InterfaceAnimation(const std::string& name) : _name(name)
{
    // Keyed controllers pose from the time alone; the flag only marks that
    // no time has been handed over before.
    _frame_time.restart = true;
}

InterfaceAnimation::~InterfaceAnimation()
{
    for (ScreenAnchor* anchor : _anchors)
        delete anchor;
}

void InterfaceAnimation::add_controller(vlx::TMController* controller)
{
    VLX_ASSERT(controller != nullptr, "controller != 0");
    const double end = controller->end_time();
    if (end > _end || _end == -1.0)
        _end = end;
    const double start = controller->start_time();
    if (start < _start || _start == -1.0)
        _start = start;
    _controllers.push_back(controller);
}

void InterfaceAnimation::add_anchor(vlx::Object3D* object)
{
    _anchors.reserve(_anchors.size() + 1);
    _anchors.push_back(new ScreenAnchor(object));
}

void InterfaceAnimation::start_playback(double duration, double from, double to)
{
    _duration = duration;
    _from = from;
    _to = to;
    _running = 1;
    _started = vlx::Timer::instance().now();
    // A new playback starts unfrozen; a pause left over from an earlier one
    // would otherwise shift its start on the next resume.
    _paused = false;
}

void InterfaceAnimation::play()
{
    start_playback(_end - _start, _start, _end);
}

void InterfaceAnimation::play_range(double duration, double from, double to)
{
    start_playback(duration, from, to);
}

void InterfaceAnimation::update()
{
    _now = vlx::Timer::instance().now();
    if (_running == 0 || _paused)
        return;
    if (_end == -1.0) {
        _running = 0;
        return;
    }
    const double range = _end - _start;
    // An empty range or a zero duration has no timeline to run along (k
    // would be 0/0 or infinite): pose the end at once and stop.
    if (range == 0.0 || _duration == 0.0) {
        _running = 0;
        pose(_end);
        return;
    }
    const double k = range / _duration;
    double t = (_now - _started) * k + _from * k;
    if (!(t < _to * k)) {
        t = _to * k;
        _running = 0;
    }
    pose(t);
}

void InterfaceAnimation::set_time(double duration, double offset)
{
    _running = 0;
    // With the start at 0 (always, in practice) this is just the offset, so
    // a zero duration, which would divide by zero, poses at the offset.
    const double t = duration == 0.0 ? offset : _start * ((_end - _start) / duration) + offset;
    pose(t);
}

void InterfaceAnimation::pause()
{
    if (_paused)
        return;
    _paused = true;
    _pause_time = vlx::Timer::instance().now();
}

void InterfaceAnimation::resume()
{
    if (!_paused)
        return;
    _started += vlx::Timer::instance().now() - _pause_time;
    _paused = false;
}

void InterfaceAnimation::pose(double t)
{
    _frame_time.time = t;
    for (vlx::TMController* controller : _controllers) {
        controller->update(_frame_time);
        if (vlx::Object3D* object = controller->object())
            object->update_transforms();
    }
    if (_anchors.empty())
        return;
    vlx::Object3D* root = _anchors.front()->object();
    while (root->parent != nullptr)
        root = root->parent;
    root->update_transforms();
    for (ScreenAnchor* anchor : _anchors)
        anchor->update();
}
