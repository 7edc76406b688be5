#pragma once
// The keyed animation controllers: each turns FrameTime::time into a position
// or a rotation through its KeyTrack. Their stream payload carries no name:
// it is the track layout of animationkeys.h, and for the look-at controller
// the reference ids of its eye and target (int32, 0 = none) after it.
// A controller with no keys yields the position (0, 0, 0) or the identity.

#include "vexlor/animationkeys.h"
#include "vexlor/controller.h"

namespace vlx {

// What the track-driven controllers share: the track, its time range and a
// payload that is the track alone.
template <class Base, class Key>
class KeyedController : public Base {
public:
    void load(Archive& archive, ReferenceMap&) override { load_track(archive, _track); }
    void save(Archive& archive, ReferenceMap&) const override { save_track(archive, _track); }

    float start_time() const override { return _track.start_time(); }
    float end_time() const override { return _track.end_time(); }

    KeyTrack<Key>& track() { return _track; }
    const KeyTrack<Key>& track() const { return _track; }

protected:
    KeyTrack<Key> _track;
};

// A position along cubic Bezier segments.
class BezierPosController : public KeyedController<PosController, BezierVectorKey> {
public:
    static constexpr std::uint32_t kClassId = 0x28DB639Au;

    std::uint32_t class_id() const override { return kClassId; }
    Vector3 position() const override { return _position; }
    void update(const FrameTime& frame) override;

private:
    Vector3 _position;
};

// Euler angles in radians along cubic Bezier segments, turned into a matrix
// with Matrix4::set_rotation (about x, then y, then z).
class EulerBezierRotController : public KeyedController<RotController, BezierVectorKey> {
public:
    static constexpr std::uint32_t kClassId = 0x033606E8u;

    EulerBezierRotController() : _matrix(Matrix4::identity()) {}

    std::uint32_t class_id() const override { return kClassId; }
    Matrix4 matrix() const override { return _matrix; }
    void update(const FrameTime& frame) override;

private:
    Matrix4 _matrix;
};

// Quaternion keys with spherical linear interpolation along the shorter arc.
class QuatLinearRotController : public KeyedController<RotController, QuatKey> {
public:
    static constexpr std::uint32_t kClassId = 0x648A206Cu;

    QuatLinearRotController() : _matrix(Matrix4::identity()) {}

    std::uint32_t class_id() const override { return kClassId; }
    Matrix4 matrix() const override { return _matrix; }
    Quaternion quaternion() const override { return _quaternion; }
    void update(const FrameTime& frame) override;

private:
    Matrix4 _matrix;
    Quaternion _quaternion;
};

// Quaternion keys with control quaternions, evaluated by de Casteljau's
// construction from spherical interpolations.
class QuatBezRotController : public KeyedController<RotController, QuatBezKey> {
public:
    static constexpr std::uint32_t kClassId = 0x197345A5u;

    QuatBezRotController() : _matrix(Matrix4::identity()) {}

    std::uint32_t class_id() const override { return kClassId; }
    Matrix4 matrix() const override { return _matrix; }
    Quaternion quaternion() const override { return _quaternion; }
    void update(const FrameTime& frame) override;

private:
    Matrix4 _matrix;
    Quaternion _quaternion;
};

// Aims the local z axis from eye to target (world +z up, local x horizontal
// before the keyed roll angle, in radians). Uses the two objects' world
// matrices as the scene's last transform update left them. Without both
// objects the matrix is the identity. Its range is always 0 to 0.
class LookAtRotController : public RotController {
public:
    static constexpr std::uint32_t kClassId = 0x22126DC0u;

    LookAtRotController() : _matrix(Matrix4::identity()) {}
    LookAtRotController(const LookAtRotController&) = delete;
    LookAtRotController& operator=(const LookAtRotController&) = delete;

    std::uint32_t class_id() const override { return kClassId; }
    // Eye or target of another class than Object3D stays null.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    Matrix4 matrix() const override { return _matrix; }
    void update(const FrameTime& frame) override;

    // Not owned: objects of the same stream.
    Object3D* eye() const { return _eye; }
    Object3D* target() const { return _target; }
    void set_eye(Object3D* eye) { _eye = eye; }
    void set_target(Object3D* target) { _target = target; }

    KeyTrack<BezierScalarKey>& track() { return _track; }
    const KeyTrack<BezierScalarKey>& track() const { return _track; }

private:
    Matrix4 _matrix;
    Object3D* _eye = nullptr;
    Object3D* _target = nullptr;
    KeyTrack<BezierScalarKey> _track;
};

}  // namespace vlx
