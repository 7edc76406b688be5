#pragma once
// Controllers: everything that changes once per frame. The per-frame work list
// calls update on each registered controller with the same FrameTime. The
// persistent controllers are also objects of a stream; a TMController drives
// one scene node from a position controller and a rotation controller.
// Main thread only; no controller allocates in update.

#include "vexlor/frametime.h"
#include "vexlor/matrix4.h"
#include "vexlor/persistentobject.h"
#include "vexlor/quaternion.h"
#include "vexlor/vector.h"

#include <cstdint>

namespace vlx {

class Object3D;

class Controller {
public:
    // Advance to the frame's time.
    virtual void update(const FrameTime& frame) = 0;
    // The animated range in seconds; 0 to 0 unless a controller knows better.
    virtual float start_time() const { return 0.0f; }
    virtual float end_time() const { return 0.0f; }
    virtual ~Controller() = default;
};

// Base of every persistent animation controller: a stream object and a
// per-frame controller at once. Persistent controllers compute their value
// from FrameTime::time alone (never delta or restart), so any time may be set
// in any order.
class PersistentController : public PersistentObject, public Controller {
public:
    static constexpr std::uint32_t kTypeId = 0x01D551B7u;  // family id of every persistent controller

    std::uint32_t type_id() const override { return kTypeId; }
};

// Yields a position. The value is meaningful only after the first update.
class PosController : public PersistentController {
public:
    virtual Vector3 position() const = 0;
};

// Yields a rotation. The value is meaningful only after the first update.
class RotController : public PersistentController {
public:
    virtual Matrix4 matrix() const = 0;
    // Default: Quaternion::from_matrix of matrix().
    virtual Quaternion quaternion() const { return Quaternion::from_matrix(matrix()); }
};

// Animates one scene node: position first, then rotation. The three members
// are objects of the same stream, owned by its database; never deleted here.
// Payload (no name): three int32 reference ids, position controller, rotation
// controller, object (0 = none).
class TMController : public PersistentController {
public:
    static constexpr std::uint32_t kClassId = 0x527D4246u;

    TMController() = default;
    TMController(const TMController&) = delete;
    TMController& operator=(const TMController&) = delete;

    std::uint32_t class_id() const override { return kClassId; }
    // A reference to an object of the wrong class leaves that member null.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Updates the sub-controllers with frame unchanged and, when an object
    // is set, writes its position and local matrix and marks it dirty. The
    // world matrix is left to the scene's transform update.
    void update(const FrameTime& frame) override;
    // The earliest start of the position controller and a rotation
    // controller other than a look-at one (whose range is always 0 to 0).
    float start_time() const override;
    // The latest end of both sub-controllers.
    float end_time() const override;

    // The position controller's position, or (0, 0, 0) without one.
    Vector3 position() const;
    // The rotation controller's matrix, or the identity without one.
    Matrix4 matrix() const;
    // from_matrix of matrix(), or (0, 0, 0, 1) without a rotation controller.
    Quaternion quaternion() const;
    // matrix() with position() as its translation row.
    Matrix4 transform() const;

    PosController* position_controller() const { return _position_controller; }
    RotController* rotation_controller() const { return _rotation_controller; }
    Object3D* object() const { return _object; }

    void set_position_controller(PosController* controller) { _position_controller = controller; }
    void set_rotation_controller(RotController* controller) { _rotation_controller = controller; }
    void set_object(Object3D* object) { _object = object; }

private:
    PosController* _position_controller = nullptr;
    RotController* _rotation_controller = nullptr;
    Object3D* _object = nullptr;
};

}  // namespace vlx
