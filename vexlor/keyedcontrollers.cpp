/*
 * Evaluates the keyed controllers once per frame: each update samples its track at the frame time
 * and caches the result. The position, matrix and quaternion accessors then return that cached
 * value until the next update. The look-at controller also reads the world matrices of two other
 * objects, so it sees them as their last transform update left them.
 */
#include "vexlor/keyedcontrollers.h"

#include "vexlor/object3d.h"

#include <cmath>

namespace vlx {

void BezierPosController::update(const FrameTime& frame)
{
    _position = evaluate_bezier(_track, static_cast<float>(frame.time));
}

void EulerBezierRotController::update(const FrameTime& frame)
{
    const Vector3 angles = evaluate_bezier(_track, static_cast<float>(frame.time));
    // The cached matrix is rebuilt from the three track angles on every update.
    _matrix.set_rotation(angles.x, angles.y, angles.z);
}

void QuatLinearRotController::update(const FrameTime& frame)
{
    const QuatKey* before = nullptr;
    const QuatKey* after = nullptr;
    float u = 0.0f;
    // No keys: the identity rather than an interpolation of nothing.
    if (_track.find_keys(static_cast<float>(frame.time), before, after, &u))
        _quaternion = Quaternion::slerp_spin(before->value, after->value, u, 0);
    else
        _quaternion = Quaternion{};
    _matrix = _quaternion.to_matrix();
}

void QuatBezRotController::update(const FrameTime& frame)
{
    const QuatBezKey* before = nullptr;
    const QuatBezKey* after = nullptr;
    float u = 0.0f;
    if (!_track.find_keys(static_cast<float>(frame.time), before, after, &u)) {
        _quaternion = Quaternion{};
        _matrix = _quaternion.to_matrix();
        return;
    }
    const auto s = [u](const Quaternion& p, const Quaternion& q) { return Quaternion::slerp_spin(p, q, u, 0); };
    // Three blends run along the control polygon value, out, in, value, then two more, then one.
    // At u = 0 the result is before->value and at u = 1 it is after->value; out and in only shape
    // the arc between.
    const Quaternion a = s(before->value, before->out);
    const Quaternion b = s(before->out, after->in);
    const Quaternion c = s(after->in, after->value);
    _quaternion = s(s(a, b), s(b, c));
    _matrix = _quaternion.to_matrix();
}

void LookAtRotController::load(Archive& archive, ReferenceMap& map)
{
    load_track(archive, _track);
    read_reference(archive, map, _eye);
    read_reference(archive, map, _target);
}

void LookAtRotController::save(Archive& archive, ReferenceMap& map) const
{
    save_track(archive, _track);
    write_reference(archive, map, _eye);
    write_reference(archive, map, _target);
}

void LookAtRotController::update(const FrameTime& frame)
{
    // The matrix is reset to the identity on every update, so a missing eye or target leaves no
    // stale aim from an earlier frame.
    const float roll = evaluate_bezier(_track, static_cast<float>(frame.time));
    _matrix = Matrix4::identity();
    if (!_eye || !_target)
        return;

    const Vector3 z = normalized(_target->world_matrix.translation() - _eye->world_matrix.translation());
    // x is the horizontal axis perpendicular to z in the xy plane. Looking along +x gives z =
    // (1,0,0) and x = (0,1,0), so y = z cross x = (0,0,1), the world up.
    const Vector3 x = normalized(Vector3{-z.y, z.x, 0.0f});
    const Vector3 y = cross(z, x);
    const float c = std::cos(roll);
    const float s = std::sin(roll);
    // Turns x and y about z by the roll angle; at roll 0 the rows are x, y and z unchanged.
    _matrix.set_row(0, c * x + s * y);
    _matrix.set_row(1, c * y - s * x);
    _matrix.set_row(2, z);
}

}  // namespace vlx
