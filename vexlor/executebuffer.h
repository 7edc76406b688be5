#pragma once
// The race's per-frame work list: the controllers to update and the
// renderables to draw, in the order they were added. The owner appends to
// and removes from the arrays directly; nothing in them is owned.
// Main thread only.

#include "vexlor/frametime.h"

#include <vector>

namespace vlx {

class Controller;
class RenderDevice;
class Renderable;

class ExecuteBuffer {
public:
    // Updates every controller, first to last, then brings the environment's
    // camera up to date: transforms, view, projection, frustum. Without a
    // camera the camera step is skipped and a warning is logged (once until
    // a camera is set again). No environment: vlx::AssertionException.
    void update(const FrameTime& frame);
    // offscene_update then render for every renderable, first to last.
    // Without a camera nothing is drawn and a warning is logged (once until
    // a camera is set again). No environment: vlx::AssertionException.
    void render(RenderDevice& device);

    std::vector<Controller*> controllers;
    std::vector<Renderable*> renderables;

private:
    // Whether the missing camera has been reported since one was last seen.
    bool _camera_warning_logged = false;
};

}  // namespace vlx
