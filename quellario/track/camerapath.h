#pragma once
// One animated camera of a track: the fly-by the race's intro plays. The
// track gathers it from its stream: the camera named like the path and the
// controllers that move that camera and the point it looks at ("<name>" and
// "<name>.Target"). The camera and controllers belong to the track's stream.
// Main thread only.

#include "vexlor/frametime.h"

#include <string>
#include <vector>

namespace vlx {
class Camera;
class TMController;
}  // namespace vlx

class CameraPath {
public:
    explicit CameraPath(const std::string& name) : _name(name) {}
    explicit CameraPath(const char* name) : _name(name) {}

    const std::string& name() const { return _name; }
    void set_camera(vlx::Camera* camera) { _camera = camera; }
    // Null until the track met a camera of the path's name.
    vlx::Camera* camera() const { return _camera; }
    void add_controller(vlx::TMController* controller) { _controllers.push_back(controller); }
    const std::vector<vlx::TMController*>& controllers() const { return _controllers; }

    // The earliest start and the latest end of the controllers; 0.0 without any.
    float start_time() const;
    float end_time() const;
    // Every controller, in the order added.
    void update(const vlx::FrameTime& frame);

private:
    std::string _name;
    vlx::Camera* _camera = nullptr;
    std::vector<vlx::TMController*> _controllers;
};

// Orders paths by name, byte by byte as unsigned values with a proper prefix
// first; equal names by address.
struct CameraPathLess {
    bool operator()(const CameraPath* a, const CameraPath* b) const;
};

// Byte order of two names: true when a sorts before b (unsigned bytes, a
// proper prefix first, equal names are not less). The start grid's markers
// are put in this order.
bool grid_name_less(const std::string& a, const std::string& b);
