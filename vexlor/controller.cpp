/*
 * Lets one TMController move one scene node each frame from a position sub-controller and a
 * rotation sub-controller, and streams those three references. update runs the position controller
 * first and copies its result into the node, then runs the rotation controller and copies its
 * matrix into the node's local matrix, marking the node dirty after each write. start_time and
 * end_time merge the sub-controllers' ranges. position, matrix, quaternion and transform fall back
 * to zero, identity or a default quaternion when a sub-controller is absent.
 */
#include "vexlor/controller.h"

#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"

namespace vlx {

// The read order (position, rotation, object) must match the write order in save.
void TMController::load(Archive& archive, ReferenceMap& map)
{
    read_reference(archive, map, _position_controller);
    read_reference(archive, map, _rotation_controller);
    read_reference(archive, map, _object);
}

void TMController::save(Archive& archive, ReferenceMap& map) const
{
    write_reference(archive, map, _position_controller);
    write_reference(archive, map, _rotation_controller);
    write_reference(archive, map, _object);
}

void TMController::update(const FrameTime& frame)
{
    if (_position_controller) {
        _position_controller->update(frame);
        if (_object) {
            _object->position = _position_controller->position();
            _object->mark_dirty();
        }
    }
    if (_rotation_controller) {
        _rotation_controller->update(frame);
        if (_object) {
            _object->local_matrix = _rotation_controller->matrix();
            _object->mark_dirty();
        }
    }
}

float TMController::start_time() const
{
    // A look-at rotation has no keyed range of its own to contribute.
    const RotController* rotation = _rotation_controller;
    // Example: position keys from 2 to 8 s with a look-at rotation give 2, not 0, because the
    // look-at range is dropped before the minimum is taken.
    if (dynamic_cast<const LookAtRotController*>(rotation))
        rotation = nullptr;

    if (_position_controller) {
        float start = _position_controller->start_time();
        if (rotation && rotation->start_time() < start)
            start = rotation->start_time();
        return start;
    }
    return rotation ? rotation->start_time() : 0.0f;
}

float TMController::end_time() const
{
    // Keeps any rotation controller. Example: a position end of 8 and a rotation end of 5 give 8.
    if (_position_controller) {
        float end = _position_controller->end_time();
        if (_rotation_controller && _rotation_controller->end_time() > end)
            end = _rotation_controller->end_time();
        return end;
    }
    return _rotation_controller ? _rotation_controller->end_time() : 0.0f;
}

Vector3 TMController::position() const
{
    return _position_controller ? _position_controller->position() : Vector3{};
}

Matrix4 TMController::matrix() const
{
    return _rotation_controller ? _rotation_controller->matrix() : Matrix4::identity();
}

Quaternion TMController::quaternion() const
{
    return _rotation_controller ? Quaternion::from_matrix(_rotation_controller->matrix()) : Quaternion{};
}

Matrix4 TMController::transform() const
{
    // The rotation supplies the basis and position then overwrites only the translation, so these
    // two steps must run in this order.
    Matrix4 result = matrix();
    result.set_translation(position());
    return result;
}

}  // namespace vlx
