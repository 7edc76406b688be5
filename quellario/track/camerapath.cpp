/*
 * Derives a camera path's time span from its controllers and drives them each frame; it also
 * supplies the byte-wise name orderings for grid markers and camera path sets.
 */
#include "quellario/track/camerapath.h"

#include "vexlor/controller.h"

#include <algorithm>
#include <functional>

float CameraPath::start_time() const
{
    if (_controllers.empty())
        return 0.0f;
    // Seeding from the first controller rather than a constant keeps the result exact for any
    // range of times; the loop simply rechecks that first one.
    float earliest = _controllers.front()->start_time();
    for (const vlx::TMController* controller : _controllers)
        earliest = std::min(earliest, controller->start_time());
    return earliest;
}

float CameraPath::end_time() const
{
    if (_controllers.empty())
        return 0.0f;
    float latest = _controllers.front()->end_time();
    for (const vlx::TMController* controller : _controllers)
        latest = std::max(latest, controller->end_time());
    return latest;
}

void CameraPath::update(const vlx::FrameTime& frame)
{
    for (vlx::TMController* controller : _controllers)
        controller->update(frame);
}

bool grid_name_less(const std::string& a, const std::string& b)
{
    // std::string compares its characters as unsigned bytes, a proper prefix first.
    return a.compare(b) < 0;
}

bool CameraPathLess::operator()(const CameraPath* a, const CameraPath* b) const
{
    const int order = a->name().compare(b->name());
    if (order != 0)
        return order < 0;
    // Same-named paths fall back to std::less on addresses, a total order even for unrelated
    // pointers, so two distinct paths are never equivalent.
    return std::less<const CameraPath*>()(a, b);
}
