/*
 * Reads and writes an animation's flag and its track and controller reference lists, keeps one
 * rotation source per track, and plays the animation onto a scene. load and save use the same
 * order: the base object, the flag, the track ids, then the controller ids. After loading,
 * post_load builds the rotation sources, and add_object and add_controller keep them in step
 * afterwards. The wrappers those sources may point into live in a std::list, so appending or
 * erasing one leaves the other pointers valid. AnimationController collects the nodes under a root
 * and binds each by name to a track. On every update it evaluates the data and copies the tracks'
 * transforms onto the bound nodes.
 */
#include "vexlor/animationdata.h"

#include "vexlor/object3d.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vlx {

namespace {

// A count of int32 reference ids, then the ids, each queued for patching into
// its entry. The entries are patched later, so the array is sized once here.
template <class T>
void read_references(Archive& archive, ReferenceMap& map, std::vector<T*>& entries)
{
    // The product is taken in 64 bits at four bytes per id, so a count of 1000 needs at least 4000
    // bytes left; a corrupt count fails here, before the vector is sized.
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    if (count < 0 || std::uint64_t(count) * 4 > archive.remaining())
        throw std::range_error("AnimationData::load() Invalid reference count in archive '" + archive.name() + "'");
    // Every entry starts null before read_reference receives its slot by reference.
    entries.assign(static_cast<std::size_t>(count), nullptr);
    for (T*& entry : entries)
        read_reference(archive, map, entry);
}

template <class T>
void write_references(Archive& archive, ReferenceMap& map, const std::vector<T*>& entries)
{
    // The size is narrowed to int32 to match the stream's count field.
    const std::int32_t count = static_cast<std::int32_t>(entries.size());
    archive.checked_write(&count, sizeof count);
    for (const T* entry : entries)
        write_reference(archive, map, entry);
}

}  // namespace

Matrix4 AnimationData::WrapRotController::matrix() const
{
    // A wrapper whose object is null gives the identity instead of dereferencing it.
    return _object ? _object->local_matrix : Matrix4::identity();
}

void AnimationData::load(Archive& archive, ReferenceMap& map)
{
    // The order must match save(): the base payload, then the one-byte flag, then the track ids,
    // then the controller ids.
    PersistentObject::load(archive, map);
    archive.checked_read(&_flag, sizeof _flag);
    read_references(archive, map, _objects);
    read_references(archive, map, _controllers);
}

void AnimationData::save(Archive& archive, ReferenceMap& map) const
{
    PersistentObject::save(archive, map);
    archive.checked_write(&_flag, sizeof _flag);
    write_references(archive, map, _objects);
    write_references(archive, map, _controllers);
}

void AnimationData::evaluate(float t)
{
    // This is an exact float comparison, so repeated calls at one time update nothing. Because
    // _last_time starts at 0, a first call at time 0 also updates nothing.
    if (t == _last_time)
        return;
    FrameTime frame;
    frame.time = t;
    frame.delta = 0.0;
    frame.restart = true;
    for (TMController* controller : _controllers)
        if (controller)
            controller->update(frame);
    _last_time = t;
}

void AnimationData::build_rotation_sources()
{
    // Every entry is rebuilt: an old one may point at a wrapper about to go.
    _rotation_sources.assign(_objects.size(), nullptr);

    // A later controller of the same track wins.
    std::unordered_map<const Object3D*, RotController*> driven;
    // Controllers without an object are skipped; one whose object is no track is put in the map
    // but never looked up.
    for (const TMController* controller : _controllers)
        if (controller && controller->object())
            driven[controller->object()] = controller->rotation_controller();

    // The wrappers are destroyed only after every source was reset to null above, so no entry is
    // left pointing at a freed wrapper.
    _wrappers.clear();
    for (std::size_t i = 0; i < _objects.size(); ++i) {
        Object3D* object = _objects[i];
        if (!object)
            continue;
        const auto found = driven.find(object);
        if (found != driven.end()) {
            _rotation_sources[i] = found->second;
        } else {
            // Each track of an undriven object gets its own wrapper, even when the same object
            // appears as several tracks.
            _wrappers.emplace_back(object);
            _rotation_sources[i] = &_wrappers.back();
        }
    }
}

void AnimationData::add_object(Object3D* object)
{
    // A null object still gets a null slot, so the sources stay parallel to the objects.
    RotController* source = nullptr;
    if (object) {
        // Unlike build_rotation_sources, which keeps the last controller of an object, this takes
        // the first, so the two can pick different sources when an object has several controllers.
        const auto controller = std::find_if(_controllers.begin(), _controllers.end(),
                                             [object](const TMController* c) { return c && c->object() == object; });
        if (controller != _controllers.end()) {
            source = (*controller)->rotation_controller();
        } else {
            _wrappers.emplace_back(object);
            source = &_wrappers.back();
        }
    }
    _rotation_sources.push_back(source);
    _objects.push_back(object);
}

void AnimationData::add_controller(TMController* controller)
{
    // A null controller gives a null object, which the search below never matches, so the
    // controller is only appended.
    Object3D* object = controller ? controller->object() : nullptr;
    const auto wrapper = std::find_if(_wrappers.begin(), _wrappers.end(),
                                      [object](const WrapRotController& w) { return object && w.object() == object; });
    // Sources change only when a wrapper of this object exists; if a controller already drives the
    // object, the earlier controller's rotation stays its source.
    if (wrapper != _wrappers.end()) {
        const auto track = std::find(_objects.begin(), _objects.end(), object);
        // The throw comes before any change, so a failed call leaves the data as it was.
        if (track == _objects.end())
            throw std::runtime_error("Error in AnimationData");
        RotController* rotation = controller->rotation_controller();
        const std::size_t i = static_cast<std::size_t>(track - _objects.begin());
        if (i < _rotation_sources.size())
            _rotation_sources[i] = rotation;
        // A second track of the same object may hold this wrapper: it must
        // not be left pointing at a destroyed one.
        for (RotController*& source : _rotation_sources)
            if (source == &*wrapper)
                source = rotation;
        // The wrapper is erased only after every source that pointed at it was redirected.
        _wrappers.erase(wrapper);
    }
    _controllers.push_back(controller);
}

int AnimationData::index_of(const Object3D* object) const
{
    if (!object)
        return -1;
    // This matches by name, not by pointer, so a node of another hierarchy with the same name
    // finds the track; null tracks are skipped.
    for (std::size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i] && _objects[i]->name() == object->name())
            return static_cast<int>(i);
    return -1;
}

void AnimationController::set_root(Object3D* root)
{
    // Collects every node the walk reaches; never ends it early.
    class GetObject : public HierarchyVisitor {
    public:
        explicit GetObject(std::vector<Object3D*>& list) : _list(list) {}
        bool visit(Object3D* node) override
        {
            _list.push_back(node);
            return false;
        }

    private:
        std::vector<Object3D*>& _list;
    };

    // The old list is dropped even when root is null, which leaves no nodes to bind.
    _objects.clear();
    if (root) {
        GetObject collect(_objects);
        root->accept(collect);
    }
    // Bindings depend on both the nodes and the data, so both setters rebind.
    rebind();
    _time = 0.0f;
    _playing = false;
}

void AnimationController::set_data(AnimationData* data)
{
    _data = data;
    rebind();
    _time = 0.0f;
    _playing = false;
}

void AnimationController::rebind()
{
    _bindings.clear();
    if (!_data)
        return;

    // A later track of the same name wins.
    std::unordered_map<std::string, std::int32_t> tracks;
    const std::vector<Object3D*>& objects = _data->objects();
    // For two tracks named "arm" at indices 0 and 2, a node named arm binds to 2, whereas index_of
    // returns 0 for it.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i])
            tracks[objects[i]->name()] = static_cast<std::int32_t>(i);

    for (Object3D* object : _objects) {
        const auto found = tracks.find(object->name());
        if (found != tracks.end())
            _bindings.emplace_back(object, found->second);
    }
}

void AnimationController::update(const FrameTime& frame)
{
    // Time advances only while playing, but the data is still evaluated and copied on each update,
    // so a set_time while paused takes effect on the next update. evaluate itself skips an
    // unchanged time.
    if (_playing)
        _time = static_cast<float>(_time + frame.delta);
    if (!_data)
        return;
    _data->evaluate(_time);
    const std::vector<Object3D*>& tracks = _data->objects();
    for (const auto& binding : _bindings) {
        // The index was taken at rebind time, so it is checked against the current track list, and
        // a null or out-of-range track is skipped.
        const std::size_t index = static_cast<std::size_t>(binding.second);
        const Object3D* track = index < tracks.size() ? tracks[index] : nullptr;
        if (!track)
            continue;
        Object3D* object = binding.first;
        object->local_matrix = track->local_matrix;
        object->position = track->position;
        object->mark_dirty();
    }
}

}  // namespace vlx
