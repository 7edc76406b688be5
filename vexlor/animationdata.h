#pragma once
// A persistent animation: tracks (scene nodes of the same stream) and the
// TMControllers that move them, evaluated together at one time; and the
// AnimationController that plays one onto a scene hierarchy by node name.
// Main thread only.
//
// AnimationData payload (little-endian): name and NUL, uint8 flag, int32
// track count N, N int32 Object3D reference ids, int32 controller count M,
// M int32 TMController reference ids (0 = none).

#include "vexlor/controller.h"

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace vlx {

class Object3D;

class AnimationData : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x5DC011B8u;

    // The rotation source of a track that no TMController drives: the
    // track's own local matrix, as it is at the time of the call. Never in a
    // stream (class id 0).
    class WrapRotController : public RotController {
    public:
        explicit WrapRotController(Object3D* object) : _object(object) {}

        std::uint32_t class_id() const override { return 0; }
        Matrix4 matrix() const override;
        void update(const FrameTime&) override {}

        Object3D* object() const { return _object; }

    private:
        Object3D* _object;
    };

    AnimationData() = default;
    // The rotation sources point into the data's own wrappers: not copyable.
    AnimationData(const AnimationData&) = delete;
    AnimationData& operator=(const AnimationData&) = delete;

    std::uint32_t class_id() const override { return kClassId; }
    // A negative count, or one larger than the ids left in the archive, is a
    // std::range_error. References of the wrong class leave null entries.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;
    // Builds the rotation sources once the references are in place.
    void post_load() override { build_rotation_sources(); }

    // Updates every controller at time t (delta 0, restart set), unless t is
    // the time of the last evaluation (0 after construction).
    void evaluate(float t);

    // One rotation source per track: the rotation controller of the last
    // TMController of that track (possibly null), or a new wrapper.
    void build_rotation_sources();
    // Appends a track; its rotation source is the rotation controller of the
    // first TMController of the object, or a new wrapper.
    void add_object(Object3D* object);
    // Appends a controller. When its object's track had a wrapper, the
    // controller's rotation replaces it. A wrapped object that is no track is
    // std::runtime_error "Error in AnimationData", and nothing changes.
    void add_controller(TMController* controller);
    // The first track with the same name as object (whole, case-sensitive),
    // or -1.
    int index_of(const Object3D* object) const;

    std::uint8_t flag() const { return _flag; }
    float last_time() const { return _last_time; }
    // Not owned; entries may be null (a reference of id 0 or the wrong class).
    const std::vector<Object3D*>& objects() const { return _objects; }
    const std::vector<TMController*>& controllers() const { return _controllers; }
    // Parallel to objects(); null for a null track.
    const std::vector<RotController*>& rotation_sources() const { return _rotation_sources; }

private:
    std::uint8_t _flag = 0;
    float _last_time = 0.0f;
    std::vector<Object3D*> _objects;
    std::vector<TMController*> _controllers;
    std::vector<RotController*> _rotation_sources;
    std::list<WrapRotController> _wrappers;  // a list: the sources point at its elements
};

// Plays an AnimationData onto the nodes below a root that bear the tracks'
// names. Owns neither the data nor the nodes; both must outlive it.
class AnimationController : public Controller {
public:
    AnimationController() = default;
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    // Collects the visible nodes below root (root first, depth first, hidden
    // subtrees skipped), rebinds them and stops playback at time 0.
    void set_root(Object3D* root);
    // Stores data (null unbinds all), rebinds the collected nodes and stops
    // playback at time 0.
    void set_data(AnimationData* data);

    // While playing, advances the time by frame.delta; then evaluates the
    // data at the time and copies each bound track's local matrix and
    // position onto its node, marking it dirty. There is no end: each keyed
    // controller clamps or loops by its own track.
    void update(const FrameTime& frame) override;

    float time() const { return _time; }
    void set_time(float time) { _time = time; }
    bool playing() const { return _playing; }
    void set_playing(bool playing) { _playing = playing; }

    AnimationData* data() const { return _data; }
    // (node, track index) pairs; nodes whose names match no track are left out.
    const std::vector<std::pair<Object3D*, std::int32_t>>& bindings() const { return _bindings; }
    const std::vector<Object3D*>& objects() const { return _objects; }

private:
    void rebind();

    float _time = 0.0f;
    bool _playing = false;
    AnimationData* _data = nullptr;
    std::vector<std::pair<Object3D*, std::int32_t>> _bindings;
    std::vector<Object3D*> _objects;
};

}  // namespace vlx
