#pragma once
// Scene roots and partitions. A Scene3D draws every visible renderable node
// below it. A ScenePartition lists the renderable nodes of one region of a
// scene with the region's bounds; a PartitionedScene draws only the partition
// whose bounds contain the current camera. None of them owns the nodes it
// lists. Main thread only.

#include "vexlor/bounds.h"
#include "vexlor/object3d.h"

#include <cstdint>
#include <vector>

namespace vlx {

// A root node that draws its subtree. Not registered with the class factory:
// streams cannot contain one. The game derives its own scenes from it.
class Scene3D : public Object3D, public Renderable {
public:
    static constexpr std::uint32_t kClassId = 0x47F27AD9u;

    // A new scene with every dirty bit set, owned by the caller.
    static Scene3D* create();

    std::uint32_t class_id() const override { return kClassId; }

    // Brings the subtree's transforms up to date, then renders every visible
    // RenderableObject3D below this node; hidden nodes and their subtrees are
    // skipped, an invisible renderable's children are still visited.
    void render(RenderDevice& device) override;
};

// Payload: the Object3D payload, bounds (32 bytes), count (int32), count
// reference ids (int32, 0 for an empty entry).
class ScenePartition : public Object3D {
public:
    static constexpr std::uint32_t kClassId = 0x745349A2u;

    // Every dirty bit set, zero bounds (flags 0: contains every point), empty list.
    ScenePartition();
    static PersistentObject* create();

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) a negative count or one larger than the
    // bytes left. An id naming another class than RenderableObject3D loads
    // as a null entry.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    void set_bounds(const Bounds& bounds) { _bounds = bounds; }
    Bounds bounds() const { return _bounds; }

    // Leaves each renderable listed once, and only where it is not below
    // another listed (visible) entry, so that a walk over the list draws no
    // node twice. Null entries stay.
    void eliminate_duplicates();

    std::vector<RenderableObject3D*> renderables;  // not owned; entries may be null

private:
    Bounds _bounds;  // in the partition's local space
};

// A drawable made of partitions; filled by its owner: partitions first, then
// build. Not persistent.
class PartitionedScene : public Renderable {
public:
    // Replaces the merged list with every partition's entries, each once.
    void build();
    // ScenePartition::eliminate_duplicates on every partition in order.
    void eliminate_duplicates();
    // offscene_update of every entry of the merged list, visible or not.
    void offscene_update() override;
    // Draws the entries of the first partition whose bounds contain the
    // environment camera's position (in the partition's space); nothing when
    // none does. AssertionException without a rendering environment.
    void render(RenderDevice& device) override;

    std::vector<ScenePartition*> partitions;         // not owned
    std::vector<RenderableObject3D*> renderables;    // the merged list; not owned
};

// Object3D::accept on each node in order (null entries skipped); true as soon
// as one walk answers true.
template <class Node>
bool accept_all(const std::vector<Node*>& nodes, HierarchyVisitor& visitor)
{
    for (Node* node : nodes)
        if (node != nullptr && node->accept(visitor))
            return true;
    return false;
}

}  // namespace vlx
