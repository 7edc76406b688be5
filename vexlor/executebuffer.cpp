/*
 * Runs one frame of the race's work list: update runs the controllers and then refreshes the
 * environment's camera, and render draws the renderables. Both share one warning flag, so a
 * missing camera is reported once per stretch, whichever of the two notices it first.
 */
#include "vexlor/executebuffer.h"

#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/debugstream.h"
#include "vexlor/object3d.h"
#include "vexlor/renderingenvironment.h"

namespace vlx {

namespace {

// Logs once per stretch without a camera, so a frame loop does not flood the log.
void warn_no_camera(bool& logged, const char* what)
{
    if (logged)
        return;
    logged = true;
    ScopedLogChannel channel("Vexlor", LOG_LEVEL_WARNING);
    log_stream << "The rendering environment has no camera: " << what << std::endl;
}

}  // namespace

void ExecuteBuffer::update(const FrameTime& frame)
{
    for (Controller* controller : controllers)
        controller->update(frame);

    Camera* camera = RenderingEnvironment::instance().camera;
    if (!camera) {
        warn_no_camera(_camera_warning_logged, "the camera update is skipped.");
        return;
    }
    // Clearing the flag whenever a camera is present lets the next loss of the camera be reported
    // again.
    _camera_warning_logged = false;
    camera->update_transforms();
    camera->update_view();
    camera->update_projection();
    camera->update_frustum();
}

void ExecuteBuffer::render(RenderDevice& device)
{
    if (!RenderingEnvironment::instance().camera) {
        warn_no_camera(_camera_warning_logged, "nothing is drawn.");
        return;
    }
    _camera_warning_logged = false;
    for (Renderable* renderable : renderables) {
        renderable->offscene_update();
        renderable->render(device);
    }
}

}  // namespace vlx
