#include "vexlor/object3d.h"

#include "vexlor/bounds.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace vlx {

namespace {

// Where following parent links from a node ends.
enum class ChainEnd { root, stop, circle };

// Follows parent links from start until stop accepts a node (stop), a link
// is null (root) or the links run in a circle. Brent's cycle detection keeps
// the walk finite whatever the links.
template <class Stop>
ChainEnd follow_parents(const Object3D* start, Stop stop)
{
    const Object3D* tortoise = start;
    const Object3D* hare = start;
    std::size_t power = 1;
    std::size_t length = 0;
    while (hare) {
        if (stop(hare))
            return ChainEnd::stop;
        hare = hare->parent;
        ++length;
        if (hare && hare == tortoise)
            return ChainEnd::circle;
        if (length == power) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
    }
    return ChainEnd::root;
}

// Whether following parent links from start reaches target or runs in a circle.
bool parent_chain_loops(const Object3D* start, const Object3D* target)
{
    return follow_parents(start, [target](const Object3D* node) { return node == target; }) != ChainEnd::root;
}

// One node of a walk in progress: the next of its children to enter.
struct WalkFrame {
    Object3D* node;
    std::size_t next_child;
};

// What a walk does after entering a node.
enum class Walk { descend, skip_children, stop };

// The walks' own stack, one per thread. It keeps its capacity, so a steady
// frame walks its scenes without allocating; a walk started from inside a
// visit stacks its frames above the outer walk's and removes only its own.
std::vector<WalkFrame>& walk_stack()
{
    thread_local std::vector<WalkFrame> stack;
    return stack;
}

// Depth-first, pre-order walk of root's subtree without recursion, so depth
// is bounded by memory, not by the C++ stack. Children are read by index at
// every step: entering a node may append to the list being walked. Answers
// true when enter stopped the walk.
template <class Enter>
bool walk_subtree(Object3D* root, Enter&& enter)
{
    std::vector<WalkFrame>& stack = walk_stack();
    const std::size_t base = stack.size();
    struct Unwind {
        std::vector<WalkFrame>& stack;
        std::size_t base;
        ~Unwind() { stack.resize(base); }
    } unwind{stack, base};

    const Walk first = enter(root);
    if (first != Walk::descend)
        return first == Walk::stop;
    stack.push_back({root, 0});
    while (stack.size() > base) {
        // By value: entering may grow the stack and move its frames.
        const WalkFrame top = stack.back();
        if (top.next_child >= top.node->children.size()) {
            stack.pop_back();
            continue;
        }
        ++stack.back().next_child;
        Object3D* child = top.node->children[top.next_child];
        if (!child)
            continue;
        const Walk step = enter(child);
        if (step == Walk::stop)
            return true;
        if (step == Walk::descend)
            stack.push_back({child, 0});
    }
    return false;
}

}  // namespace

Object3D::Object3D()
    : local_matrix(Matrix4::identity()),
      pivot_matrix(Matrix4::identity())
{
    dirty = kDirty;
}

Object3D::Object3D(const Object3D& other) : CachedObject(), PersistentObject()
{
    assign(other);
}

Object3D::~Object3D()
{
    if (_linked)
        detach();
    for (Object3D* child : children) {
        if (child && child->parent == this) {
            child->parent = nullptr;
            child->_linked = false;
            child->_reaches_root = true;
        }
    }
}

const Bounds* Object3D::bounding_volume() const
{
    static const Bounds accept_all{};
    return &accept_all;
}

Object3D& Object3D::assign(const Object3D& other)
{
    if (&other == this)
        return *this;
    // A copy must not stay listed under a parent it no longer names.
    detach();
    _name = other._name;
    dirty = other.dirty;
    local_matrix = other.local_matrix;
    pivot_matrix = other.pivot_matrix;
    node_matrix = other.node_matrix;
    world_matrix = other.world_matrix;
    position = other.position;
    hidden = other.hidden;
    return *this;
}

void Object3D::set_parent(Object3D* child, Object3D* parent)
{
    if (!parent || !child)
        return;
    if (parent_chain_loops(parent, child))
        throw std::runtime_error("Object3D::set_parent() linking '" + child->name() + "' under '" +
                                 parent->name() + "' would close a parent loop");
    child->detach();
    parent->children.push_back(child);
    child->parent = parent;
    child->_linked = true;
    // The check above followed parent's links up to a root.
    child->_reaches_root = true;
}

void Object3D::detach()
{
    if (!parent)
        return;
    if (_linked) {
        // A linked node stands once in the list. Searched from the back: a
        // database tears a stream down last to first, so each child that
        // goes is its parent's last and leaves without a shift.
        std::vector<Object3D*>& siblings = parent->children;
        auto it = std::find(siblings.rbegin(), siblings.rend(), this);
        if (it != siblings.rend())
            siblings.erase(std::next(it).base());
    }
    parent = nullptr;
    _linked = false;
    _reaches_root = true;
}

bool Object3D::accept(HierarchyVisitor& visitor)
{
    return walk_subtree(this, [&visitor](Object3D* node) {
        if (node->hidden)
            return Walk::skip_children;
        return visitor.visit(node) ? Walk::stop : Walk::descend;
    });
}

void Object3D::update_transforms()
{
    // A clean node's matrices stand, but a stale node may lie below it.
    walk_subtree(this, [](Object3D* node) {
        if (node->dirty & kStale)
            node->recompute_transforms();
        return Walk::descend;
    });
}

void Object3D::recompute_transforms()
{
    // The stored translation is never used: position places the node.
    local_matrix.m[12] = local_matrix.m[13] = local_matrix.m[14] = 0.0f;
    Matrix4 translate = Matrix4::identity();
    translate.set_translation(position);
    node_matrix = local_matrix * translate;
    // The walk runs from the top down, so a parent inside it is up to date.
    if (parent)
        node_matrix = node_matrix * parent->node_matrix;
    world_matrix = pivot_matrix * node_matrix;
    dirty &= ~kStale;
    for (Object3D* child : children) {
        if (child)
            child->mark_dirty();
    }
}

void Object3D::look_at(const Vector3& target, const Vector3& up)
{
    const Vector3 z = normalized(position - target);
    const Vector3 x = normalized(cross(up, z));
    const Vector3 y = cross(z, x);
    local_matrix.set_row(0, x);
    local_matrix.set_row(1, y);
    local_matrix.set_row(2, z);
}

// Payload after the name: pivot (64 bytes), local matrix (64), position (12),
// parent reference id (4).
void Object3D::load(Archive& archive, ReferenceMap& references)
{
    PersistentObject::load(archive, references);
    archive.checked_read(pivot_matrix.m, sizeof pivot_matrix.m);
    archive.checked_read(local_matrix.m, sizeof local_matrix.m);
    float xyz[3];
    archive.checked_read(xyz, sizeof xyz);
    position = Vector3{xyz[0], xyz[1], xyz[2]};
    detach();
    // The parent comes from this stream's references; it is proved in post_load.
    _reaches_root = false;
    read_reference(archive, references, parent);
}

void Object3D::save(Archive& archive, ReferenceMap& references) const
{
    PersistentObject::save(archive, references);
    archive.checked_write(pivot_matrix.m, sizeof pivot_matrix.m);
    archive.checked_write(local_matrix.m, sizeof local_matrix.m);
    const float xyz[3] = {position.x, position.y, position.z};
    archive.checked_write(xyz, sizeof xyz);
    write_reference(archive, references, parent);
}

void Object3D::post_load()
{
    if (!parent || _linked)
        return;
    // A stream can name a node as its own ancestor; the tree walks would
    // never end, so such a stream is refused.
    if (!prove_reaches_root())
        throw std::runtime_error("Object3D::post_load() node '" + name() +
                                 "' is its own ancestor (parent loop)");
    parent->children.push_back(this);
    _linked = true;
}

bool Object3D::prove_reaches_root()
{
    // A proved node ends the walk as a root would.
    const auto proved = [](const Object3D* node) { return node->_reaches_root; };
    if (follow_parents(this, proved) == ChainEnd::circle)
        return false;
    // Everything on the way is proved too, so a stream's nodes are each
    // walked once over all their post_loads, whatever their order.
    for (Object3D* node = this; node && !node->_reaches_root; node = node->parent)
        node->_reaches_root = true;
    return true;
}

}  // namespace vlx
