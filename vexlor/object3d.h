#pragma once
// Scene-graph nodes. Every placed 3D thing is an Object3D: a persistent object
// with a local rotation, a position and a pivot, from which it derives lazily
// a node matrix (its placement in world space) and a world matrix (pivot x
// node). Nodes form a tree through parent and child links that they do not
// own. Main thread only (a background scene is guarded by its owner's lock).

#include "vexlor/matrix4.h"
#include "vexlor/persistentobject.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <vector>

namespace vlx {

class Bounds;
class Object3D;
class RenderDevice;

// The dirty word of a cached node, used as a virtual base.
// Bit 0: the node and world matrices are stale; the scene graph reads and
// clears only this bit. Bit 1: set with bit 0 and never read here.
class CachedObject {
public:
    static constexpr std::uint32_t kStale = 1u;         // bit 0
    static constexpr std::uint32_t kDirty = 3u;         // bits 0 and 1: what mark_dirty sets
    static constexpr std::uint32_t kAllDirty = ~0u;     // cameras, scenes, partitions, Bezier groups

    // Call after changing a node's local matrix, position or pivot.
    void mark_dirty() { dirty |= kDirty; }
    bool is_stale() const { return (dirty & kStale) != 0; }

    std::uint32_t dirty = kDirty;
};

// Walks a subtree depth first (Object3D::accept). Visitors live on the stack
// of the operation that walks; nothing deletes one through this interface.
class HierarchyVisitor {
public:
    // Answer true to end the whole walk.
    virtual bool visit(Object3D* node) = 0;

protected:
    ~HierarchyVisitor() = default;
};

class Object3D : public PersistentObject, public virtual CachedObject {
public:
    static constexpr std::uint32_t kTypeId = 0x0FFCD100u;   // family id of every scene node
    static constexpr std::uint32_t kClassId = 0x0FFCD100u;

    // Identity local and pivot matrices, zero node and world matrices and
    // position, no parent, no children, visible, stale (dirty word 3).
    Object3D();
    // An unlinked node (no parent, no children) with `other`'s fields, as assign.
    Object3D(const Object3D& other);
    Object3D& operator=(const Object3D&) = delete;
    // Detaches from the parent; every child becomes a root and survives.
    ~Object3D() override;

    std::uint32_t type_id() const override { return kTypeId; }
    std::uint32_t class_id() const override { return kClassId; }

    // Payload after the name: pivot (16 floats), local matrix (16 floats),
    // position (3 floats), parent reference id (int32, 0 for none). A parent
    // of another class than Object3D leaves parent null.
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;
    // Links the node into its parent's children once. A node that is its own
    // ancestor throws std::runtime_error (the stream is unusable). The loop
    // check of a whole stream takes time linear in its nodes.
    void post_load() override;

    // Default: a shared record with all fields zero, which requests no test
    // and accepts every point. Never null; the record outlives every node.
    virtual const Bounds* bounding_volume() const;

    // Copies name, dirty word, local, pivot, node and world matrices,
    // position and hidden flag; parent becomes null; children stay as they
    // are. Meant for freshly built nodes: it does not unlink from an old parent.
    Object3D& assign(const Object3D& other);

    // Moves child under parent (appended last), first detaching it from its
    // current parent. A null parent does nothing at all. Marks nothing dirty.
    // Throws std::runtime_error when parent is child or one of its
    // descendants, which would close a loop.
    static void set_parent(Object3D* child, Object3D* parent);

    // Removes this node from its parent's children and clears the parent link.
    void detach();

    // Depth-first walk: a hidden node and its subtree are skipped; a visit
    // answering true ends the whole walk and makes accept answer true. Walks
    // keep their own stack, so any depth is fine; a steady frame's walks
    // allocate nothing.
    bool accept(HierarchyVisitor& visitor);

    // Brings every stale node of the subtree up to date, from this node down:
    // node = local (translation cleared) with position as row 3, times the
    // parent's node matrix; world = pivot x node. Children of an updated node
    // are marked dirty and updated too.
    void update_transforms();

    // Turns the node's +z axis away from target (rows 0 to 2 of the local
    // matrix only); does not mark the node dirty.
    void look_at(const Vector3& target, const Vector3& up);

    Matrix4 local_matrix;    // rows 0 to 2: the node's axes in its parent's space
    Matrix4 pivot_matrix;    // in front of the node matrix, for this node only
    Matrix4 node_matrix;     // derived: placement in world space without pivot
    Matrix4 world_matrix;    // derived: pivot x node; row 3 is the world position
    Vector3 position;        // translation relative to the parent
    Object3D* parent = nullptr;          // not owned
    std::vector<Object3D*> children;     // not owned; insertion order is walk order
    bool hidden = false;                 // skips the node and its subtree in walks

private:
    // The matrices of this one node from its parent's node matrix.
    void recompute_transforms();
    // Whether following parent links ends at a root rather than in a loop;
    // marks every node on the way as proved.
    bool prove_reaches_root();

    // Whether this node is among parent's children. A parent set by a load
    // is not linked until post_load; a node destroyed before then (a failed
    // load) must not reach into a parent that may already be gone.
    bool _linked = false;
    // Following parent links from here is known to end at a root. Links
    // change only through set_parent and detach, which keep that true, and
    // load, which clears it until post_load proves it again (a load patches
    // parents to nodes of its own stream, so older proofs stand).
    bool _reaches_root = true;
};

// Something a scene root or the per-frame work list draws. Nothing is
// deleted through this interface.
class Renderable {
public:
    // Called once per frame before any render of the frame.
    virtual void offscene_update() {}
    // Queues the drawable's render atoms on the device.
    virtual void render(RenderDevice& device) { (void)device; }

    bool visible = true;     // the scene roots draw only visible renderables

protected:
    ~Renderable() = default;
};

// Base of drawable nodes (models, halos, billboard groups, speeders).
class RenderableObject3D : public Object3D, public Renderable {
public:
    RenderableObject3D() = default;
    RenderableObject3D(const RenderableObject3D& other) = default;
};

}  // namespace vlx
