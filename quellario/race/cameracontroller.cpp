#include "quellario/race/cameracontroller.h"

#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFullTurn = 6.2831855f;
constexpr float kArcadeTurnRate = 0.7853982f;   // radians per second: one swing in 8 s
constexpr float kFinishSlowdown = 0.2f;         // the finish camera keeps a fifth of its speed per second
constexpr float kRollToAngle = 0.001f * 143.23944f;

// The followed speeder model's node: its position and the rows of its
// rotation are where the controller drew the speeder this frame.
vlx::Object3D& model_node(SpeederController& c) { return c.speeder().node(); }

// The point of path nearest to a; a itself without a path, so that a track
// without a centre curve leaves the cameras where their own arithmetic puts them.
vlx::Vector3 closest(const vlx::BezierPath* path, const vlx::Vector3& a)
{
    if (path == nullptr)
        return a;
    vlx::Vector3 point = a;
    path->find_closest(a, nullptr, &point, nullptr, nullptr);
    return point;
}

// The first path of the controller's track curve, or null when the track
// has none.
const vlx::BezierPath* guide_path(const SpeederController& c)
{
    const vlx::BezierGroup* group = c._track_curve._curve;
    if (group == nullptr || group->paths.empty())
        return nullptr;
    return &group->paths.front();
}

// The chase cameras' distance law.
struct ChaseLaw {
    float k;    // speed to fraction of the extra distance
    float d0;   // distance at rest, cm
    float d1;   // extra distance at full speed, cm
};
constexpr ChaseLaw kNearChase{0.00012f, 300.0f, 100.0f};
constexpr ChaseLaw kFarChase{0.000072f, 600.0f, 300.0f};

// Places the camera on the curve behind the speeder and aims it ahead of the
// speeder. A missing curve or followed controller leaves the camera alone.
void chase(vlx::Camera& camera, SpeederController* target, const vlx::BezierPath* curve, const ChaseLaw& law)
{
    if (curve == nullptr || target == nullptr)
        return;
    SpeederController& c = *target;
    vlx::Object3D& s = model_node(c);
    const vlx::Vector3 s1 = s.local_matrix.row(1);
    const vlx::Vector3 s2 = s.local_matrix.row(2);
    const float v = c._attached ? c._ride_speed : vlx::length(c._state.velocity);
    const float f = std::clamp(v * law.k, 0.0f, 1.0f);
    const float d = law.d0 + law.d1 * f;
    const vlx::Vector3 a = c._state.position + d * s2;
    const vlx::Vector3 look = s.position - 500.0f * s2 + 250.0f * s1;
    camera.position = closest(curve, a) - 100.0f * s1;
    camera.look_at(look, s1);
    camera.mark_dirty();
    s.hidden = false;
}

}  // namespace

CameraController::CameraController(vlx::Camera* camera, SpeederController* target)
    : _camera_object(camera), _target(target)
{
}

void CameraController::place(const vlx::Vector3& point)
{
    _camera_object->position = point;
    _camera_object->mark_dirty();
}

void CameraController::look_at(const vlx::Vector3& point, const vlx::Vector3& up)
{
    _camera_object->look_at(point, up);
    _camera_object->mark_dirty();
}

InsideCamera::InsideCamera(vlx::Camera* camera, SpeederController* target) : CameraController(camera, target)
{
    _shake_factor = 0.003f;
}

void InsideCamera::update(const vlx::FrameTime&)
{
    if (_target == nullptr)
        return;
    SpeederController& c = *_target;
    // Only the local player's controller writes a roll input; others stay 0.
    vlx::Matrix4 r;
    r.set_rotation(0.0f, kRollToAngle * c.speeder().roll(), 0.0f);
    const vlx::Matrix4 m = r * c._state.orientation;
    _camera_object->local_matrix = m;
    place(model_node(c).position - 150.0f * m.row(2) + 50.0f * m.row(1));
}

Behind1Camera::Behind1Camera(vlx::Camera* camera, SpeederController* target) : CameraController(camera, target)
{
    _shake_factor = 0.001f;
}

void Behind1Camera::update(const vlx::FrameTime&)
{
    chase(*_camera_object, _target, _guide_curve, kNearChase);
}

Behind2Camera::Behind2Camera(vlx::Camera* camera, SpeederController* target) : CameraController(camera, target)
{
    _shake_factor = 0.001f;
}

void Behind2Camera::update(const vlx::FrameTime&)
{
    chase(*_camera_object, _target, _guide_curve, kFarChase);
}

SpinningCamera::SpinningCamera(vlx::Camera* camera, SpeederController* target)
    : CameraController(camera, target), _orientation(vlx::Matrix4::identity())
{
    _step.set_rotation(0.03f, 0.03f, 0.03f);
}

void SpinningCamera::update(const vlx::FrameTime&)
{
    if (_target == nullptr)
        return;
    const SpeederController& c = *_target;
    _orientation *= _step;
    place(c._state.position + vlx::transform_direction({130.0f, 130.0f, 130.0f}, _orientation));
    look_at(c._state.position, c._state.axis(1));
}

WaitCamera::WaitCamera(vlx::Camera* camera, SpeederController* target) : CameraController(camera, target)
{
    // Without a followed controller there is nothing to wait in front of:
    // the points stay at the origin and the camera where it is until then.
    if (target == nullptr)
        return;
    const SpeederController& c = *target;
    _up = c._state.axis(1);
    _base_point = closest(guide_path(c), c._state.position - 500.0f * c._state.axis(2));
    _look_point = c._state.position;
    place(_base_point);
    look_at(_look_point, _up);
}

void WaitCamera::update(const vlx::FrameTime& frame)
{
    const double t = frame.time;
    const vlx::Vector3 sway{static_cast<float>(20.0 * std::cos(t)), static_cast<float>(20.0 * std::sin(t)),
                            static_cast<float>(30.0 * std::cos(t))};
    place(_base_point + sway);
    look_at(_look_point, _up);
}

DoneArcadeCamera::DoneArcadeCamera(vlx::Camera* camera, SpeederController* target)
    : CameraController(camera, target)
{
}

void DoneArcadeCamera::update(const vlx::FrameTime& frame)
{
    if (_target == nullptr)
        return;
    _angle += static_cast<float>(frame.delta) * kArcadeTurnRate;
    // The remainder in one step: a clock jump of days must not spin here.
    if (_angle >= kFullTurn)
        _angle = std::fmod(_angle, kFullTurn);
    vlx::Object3D& s = model_node(*_target);
    const float swing = 50.0f * std::sin(_angle);
    const float a = 250.0f + swing;
    const float b = 250.0f - swing;
    const vlx::Vector3 ps = s.position;
    const vlx::Vector3 s1 = s.local_matrix.row(1);
    place(ps + a * s.local_matrix.row(0) + 150.0f * s1 - b * s.local_matrix.row(2));
    look_at(ps, s1);
    s.hidden = false;
}

DoneCamera::DoneCamera(vlx::Camera* camera, SpeederController* target) : CameraController(camera, target)
{
    // Without a followed controller the camera stays where it is, at rest.
    if (target == nullptr)
        return;
    const SpeederController& c = *target;
    const vlx::BezierPath* curve = guide_path(c);
    _up = c._state.axis(1);
    place(closest(curve, c._state.position + 1000.0f * c._state.axis(2)));
    _look_point = closest(curve, c._state.position);
    look_at(_look_point, _up);
    _velocity = c._state.velocity;
}

void DoneCamera::update(const vlx::FrameTime& frame)
{
    // The curve is the followed controller's; without one the camera glides
    // freely.
    const vlx::BezierPath* curve = _target != nullptr ? guide_path(*_target) : nullptr;
    const float dt = static_cast<float>(frame.delta);
    _velocity *= std::pow(kFinishSlowdown, dt);
    const vlx::Vector3 a1 = _camera_object->position + _velocity * dt;
    const vlx::Vector3 a2 = _look_point + _velocity * dt;
    place(closest(curve, a1));
    _look_point = closest(curve, a2);
    look_at(_look_point, _up);
}
