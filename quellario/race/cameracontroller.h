#pragma once
// The race cameras: controllers that place the race's one camera object
// every frame from the state of the speeder they follow. The camera man
// builds them by camera type (1 inside, 2 near chase, 3 far chase, 4
// spinning, 5 waiting before the start, 6 arcade finish, 7 finish), updates
// the current one, shakes the result and hands the followed controller on
// when it switches kinds.
//
// A kind sets only the camera's rotation (rows 0 to 2 of its local matrix,
// or all of it for the cockpit) and its position, and marks it dirty; field
// of view and clipping planes are the race's. The camera object and the
// followed controller are not owned and outlive the camera; the followed
// controller must be set before the first update, and the waiting and
// finish cameras read it already when they are built. The guide curve of a
// chase camera is the first path of the track's centre curve, written by
// the camera man right after construction.
//
// Units: cm, seconds, radians. Main thread only; no update allocates.

#include "vexlor/controller.h"
#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

class SpeederController;

namespace vlx {
class BezierPath;
class Camera;
}  // namespace vlx

class CameraController : public vlx::Controller {
public:
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;
    ~CameraController() override = default;

    // Places the camera object for the frame.
    void update(const vlx::FrameTime& frame) override = 0;
    virtual SpeederController* target() const { return _target; }
    // Only the followed controller changes: points a constructor derived
    // from the old one keep their values.
    virtual void set_target(SpeederController* target) { _target = target; }

    // What the camera man multiplies the followed controller's
    // _camera_shake by to get the shake amplitude in degrees.
    float _shake_factor = 0.0f;
    vlx::Camera* _camera_object;     // not owned
    SpeederController* _target;      // not owned; may be null until the race sets it

protected:
    CameraController(vlx::Camera* camera, SpeederController* target);

    // Moves the camera object to point and marks it dirty.
    void place(const vlx::Vector3& point);
    // Turns the camera toward point and marks it dirty.
    void look_at(const vlx::Vector3& point, const vlx::Vector3& up);
};

// Type 1: the cockpit view, turned about the up axis by the player's roll
// input, 150 cm ahead of the speeder model and 50 cm above it.
class InsideCamera : public CameraController {
public:
    InsideCamera(vlx::Camera* camera, SpeederController* target);
    void update(const vlx::FrameTime& frame) override;
};

// Type 2: the near chase camera, on the centre curve 300 to 400 cm behind
// the speeder, the distance growing with the speed.
class Behind1Camera : public CameraController {
public:
    Behind1Camera(vlx::Camera* camera, SpeederController* target);
    // Does nothing while _guide_curve is null.
    void update(const vlx::FrameTime& frame) override;

    const vlx::BezierPath* _guide_curve = nullptr;   // not owned; the track's
};

// Type 3: the far chase camera, 600 to 900 cm behind.
class Behind2Camera : public CameraController {
public:
    Behind2Camera(vlx::Camera* camera, SpeederController* target);
    // Does nothing while _guide_curve is null.
    void update(const vlx::FrameTime& frame) override;

    const vlx::BezierPath* _guide_curve = nullptr;   // not owned; the track's
};

// Type 4: circles the speeder at 130 x sqrt(3) cm. The turn is one fixed
// step per update, whatever the frame's length.
class SpinningCamera : public CameraController {
public:
    SpinningCamera(vlx::Camera* camera, SpeederController* target);
    void update(const vlx::FrameTime& frame) override;

    vlx::Matrix4 _step;
    vlx::Matrix4 _orientation;
};

// Type 5: sways around the curve point nearest to 500 cm ahead of the
// waiting speeder and looks at where the speeder stood when it was built.
// Its points stay fixed; the update reads only the frame's time.
class WaitCamera : public CameraController {
public:
    WaitCamera(vlx::Camera* camera, SpeederController* target);
    void update(const vlx::FrameTime& frame) override;

    vlx::Vector3 _base_point;
    vlx::Vector3 _look_point;
    vlx::Vector3 _up;
};

// Type 6: swings to and fro in front of the speeder with a period of 8 s.
class DoneArcadeCamera : public CameraController {
public:
    DoneArcadeCamera(vlx::Camera* camera, SpeederController* target);
    void update(const vlx::FrameTime& frame) override;

    float _angle = 0.0f;   // radians, kept in [0, 2 pi)
};

// Type 7: starts on the curve 1000 cm behind the speeder and glides along
// the curve with the speeder's velocity at the switch, which falls to a
// fifth every second; it no longer follows the speeder.
class DoneCamera : public CameraController {
public:
    DoneCamera(vlx::Camera* camera, SpeederController* target);
    void update(const vlx::FrameTime& frame) override;

    vlx::Vector3 _velocity;
    vlx::Vector3 _look_point;
    vlx::Vector3 _up;
};
