/*
 * Draws scene graphs and keeps their entry lists. Scene3D updates transforms and then renders its
 * hierarchy through the Renderer visitor. A ScenePartition loads and saves its bounds and
 * renderable entries, and can drop entries that are nested under others or repeated.
 * PartitionedScene merges its partitions' entries for offscene updates and draws only the first
 * partition whose bounds contain the camera.
 */
#include "vexlor/scene.h"

#include "vexlor/camera.h"
#include "vexlor/matrix4.h"
#include "vexlor/renderingenvironment.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace vlx {

namespace {

// Draws every visible renderable node it visits; never stops the walk.
class Renderer : public HierarchyVisitor {
public:
    explicit Renderer(RenderDevice& device) : _device(device) {}

    bool visit(Object3D* node) override
    {
        auto* renderable = dynamic_cast<RenderableObject3D*>(node);
        if (renderable != nullptr && renderable->visible)
            renderable->render(_device);
        return false;
    }

private:
    RenderDevice& _device;
};

// Collects every renderable node below the current entry (not the entry itself).
class Elimminator : public HierarchyVisitor {
public:
    Elimminator(std::set<const RenderableObject3D*>& found, const RenderableObject3D* entry)
        : _found(found), _entry(entry)
    {
    }

    bool visit(Object3D* node) override
    {
        auto* renderable = dynamic_cast<RenderableObject3D*>(node);
        // The entry is excluded so that it does not count as lying below itself, which would drop
        // it.
        if (renderable != nullptr && renderable != _entry)
            _found.insert(renderable);
        return false;
    }

private:
    std::set<const RenderableObject3D*>& _found;
    const RenderableObject3D* _entry;
};

}  // namespace

// ---- Scene3D

Scene3D* Scene3D::create()
{
    Scene3D* scene = new Scene3D();
    scene->dirty = kAllDirty;
    return scene;
}

void Scene3D::render(RenderDevice& device)
{
    update_transforms();
    Renderer renderer(device);
    accept(renderer);
}

// ---- ScenePartition

ScenePartition::ScenePartition()
{
    dirty = kAllDirty;
}

PersistentObject* ScenePartition::create()
{
    return new ScenePartition();
}

void ScenePartition::load(Archive& archive, ReferenceMap& map)
{
    Object3D::load(archive, map);
    // Layout after the Object3D part: seven floats (min x, y, z, then max x, y, z, then radius),
    // four flag bytes, an int32 count, then the references; save writes the same order.
    float f[7];
    archive.checked_read(f, sizeof f);
    archive.checked_read(&_bounds.flags, 4);
    _bounds.min = Vector3{f[0], f[1], f[2]};
    _bounds.max = Vector3{f[3], f[4], f[5]};
    _bounds.radius = f[6];

    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // The check allows four bytes per reference: a count of 1000 with 3000 bytes left is rejected
    // before assign allocates. The 64-bit product cannot overflow.
    if (count < 0 || std::uint64_t(count) * 4 > archive.remaining())
        throw std::runtime_error("ScenePartition::load() entry count larger than the archive in " + archive.name() +
                                 " at offset " + std::to_string(archive.start() + archive.position()));
    renderables.assign(std::size_t(count), nullptr);
    for (RenderableObject3D*& entry : renderables)
        read_reference(archive, map, entry);
}

void ScenePartition::save(Archive& archive, ReferenceMap& map) const
{
    Object3D::save(archive, map);
    const float f[7] = {_bounds.min.x, _bounds.min.y, _bounds.min.z, _bounds.max.x,
                        _bounds.max.y, _bounds.max.z, _bounds.radius};
    archive.checked_write(f, sizeof f);
    archive.checked_write(&_bounds.flags, 4);
    std::int32_t count = std::int32_t(renderables.size());
    archive.checked_write(&count, sizeof count);
    for (const RenderableObject3D* entry : renderables)
        write_reference(archive, map, entry);
}

void ScenePartition::eliminate_duplicates()
{
    std::set<const RenderableObject3D*> below;
    // First pass: every renderable reached from any entry, other than that entry itself, goes into
    // below.
    for (RenderableObject3D* entry : renderables) {
        if (entry == nullptr)
            continue;
        Elimminator eliminator(below, entry);
        entry->accept(eliminator);
    }
    // An entry listed twice would be drawn twice by a walk over the list, so
    // only its first listing stays.
    std::unordered_set<const RenderableObject3D*> listed;
    auto drop = [&](const RenderableObject3D* entry) {
        if (entry == nullptr)
            return false;
        // Null entries are kept. Worked case: [A, B, A] with B under A gives below = {B}, so B is
        // dropped, the second A fails the insert, and the result is [A].
        return below.count(entry) != 0 || !listed.insert(entry).second;
    };
    renderables.erase(std::remove_if(renderables.begin(), renderables.end(), drop), renderables.end());
}

// ---- PartitionedScene

void PartitionedScene::build()
{
    // The std::set keeps each entry once and orders by address, so the result is sorted by pointer
    // with no nulls or repeats.
    std::set<RenderableObject3D*> merged;
    for (const ScenePartition* partition : partitions)
        if (partition != nullptr)
            for (RenderableObject3D* entry : partition->renderables)
                if (entry != nullptr)
                    merged.insert(entry);
    renderables.clear();
    renderables.reserve(merged.size());
    renderables.insert(renderables.end(), merged.begin(), merged.end());
}

void PartitionedScene::eliminate_duplicates()
{
    for (ScenePartition* partition : partitions)
        if (partition != nullptr)
            partition->eliminate_duplicates();
}

void PartitionedScene::offscene_update()
{
    for (RenderableObject3D* entry : renderables)
        entry->offscene_update();
}

void PartitionedScene::render(RenderDevice& device)
{
    const Camera* camera = RenderingEnvironment::instance().camera;
    // Without a camera there is no eye position, and nothing is drawn.
    if (camera == nullptr)
        return;
    // Row 3 of the camera's world matrix is used as its world position.
    const Vector3 eye = camera->world_matrix.row(3);
    for (ScenePartition* partition : partitions) {
        if (partition == nullptr)
            continue;
        if (partition->is_stale())
            partition->update_transforms();
        // The eye is taken through the inverted world matrix so that it can be tested against the
        // partition's bounds().
        Matrix4 inverse = partition->world_matrix;
        inverse.invert_orthonormal();
        if (!partition->bounds().contains(transform_point(eye, inverse)))
            continue;
        Renderer renderer(device);
        accept_all(partition->renderables, renderer);
        // Only the first partition in list order that contains the eye is drawn; if none contains
        // it, nothing is drawn.
        return;
    }
}

}  // namespace vlx
