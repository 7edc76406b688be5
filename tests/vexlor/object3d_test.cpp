/*
 * Tests the scene node's construction state, transform composition, dirty-flag updates, parent
 * links, depth-first walks, copying, look_at and stream loading. Small helpers build named nodes,
 * record the order a walk visits them, and turn child lists into name lists so the tests can
 * compare plain strings. Stream tests must call register_classes before loading, so the factory
 * can create nodes and the non-node Plain records. The later stream tests build raw records by
 * hand to check byte offsets, parent-id resolution, loop rejection, and trees 200000 deep or
 * 100000 wide.
 */
#include "vexlor/object3d.h"

#include "scenestream.h"
#include "vexlor/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using vlx::Matrix4;
using vlx::Object3D;
using vlx::Vector3;

namespace {

// Compares each component within an absolute tolerance; the default 1e-5 absorbs the rounding of
// matrix products.
void expect_vec(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// A 90 degree turn about z: x goes to y, y to -x.
Matrix4 quarter_turn_z()
{
    // Starts from identity so row 2 and the translation row stay untouched. With row vectors,
    // (1,0,0) times the matrix picks row 0, which is (0,1,0).
    Matrix4 m = Matrix4::identity();
    m.set_row(0, Vector3{0, 1, 0});
    m.set_row(1, Vector3{-1, 0, 0});
    return m;
}

// Heap-allocated so a test can reset one node and watch its links unwind while the others live on.
std::unique_ptr<Object3D> node(const std::string& name)
{
    auto n = std::make_unique<Object3D>();
    n->set_name(name);
    return n;
}

// Records the names it visits; answers true at stop_at.
class NameVisitor : public vlx::HierarchyVisitor {
public:
    // Tests build no node named "", so the default empty stop_at never matches.
    explicit NameVisitor(std::string stop = "") : stop_at(std::move(stop)) {}
    bool visit(Object3D* n) override
    {
        visited.push_back(n->name());
        // True stops the walk, and accept then returns true, as the stop-at-a1 case shows.
        return n->name() == stop_at;
    }
    std::string stop_at;
    std::vector<std::string> visited;
};

// Keeps child order, so the comparisons also check the order of siblings.
std::vector<std::string> names(const std::vector<Object3D*>& nodes)
{
    std::vector<std::string> out;
    for (Object3D* n : nodes)
        out.push_back(n->name());
    return out;
}

// A persistent object that is no scene node, for references of the wrong class.
class Plain : public vlx::PersistentObject {
public:
    // Registered beside Object3D so a stream can hold a record that exists but is not a node.
    static constexpr std::uint32_t kClassId = 0x7E570C01u;
    std::uint32_t class_id() const override { return kClassId; }
};

// Every stream test calls this before loading, so the factory can create both classes from their
// class ids.
void register_classes()
{
    auto& factory = vlx::ObjectFactory::instance();
    factory.register_class(Object3D::kClassId, vlx::create_object<Object3D>);
    factory.register_class(Plain::kClassId, vlx::create_object<Plain>);
}

}  // namespace

TEST(Object3D, ConstructionIsStaleWithIdentityLocalAndPivot)
{
    Object3D n;
    // 3 sets both low bits. An update clears bit 0 and keeps bit 1, as the next test shows.
    EXPECT_EQ(n.dirty, 3u);
    EXPECT_EQ(n.type_id(), 0x0FFCD100u);
    EXPECT_EQ(n.class_id(), 0x0FFCD100u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(n.local_matrix.m[i], Matrix4::identity().m[i]);
        EXPECT_EQ(n.pivot_matrix.m[i], Matrix4::identity().m[i]);
        // The world matrix starts all zero, so it means nothing until the first update_transforms.
        EXPECT_EQ(n.world_matrix.m[i], 0.0f);
    }
    EXPECT_EQ(n.parent, nullptr);
    EXPECT_FALSE(n.hidden);
    // The shared default bounds request no test and accept every point.
    EXPECT_EQ(n.bounding_volume()->flags, 0u);
    EXPECT_TRUE(n.bounding_volume()->contains(Vector3{1e6f, -1e6f, 3}));
}

TEST(Object3D, ChildWorldIsChildLocalTimesParentInRowVectorOrder)
{
    auto root = node("root");
    auto child = node("child");
    root->local_matrix = quarter_turn_z();
    root->position = Vector3{10, 0, 0};
    root->pivot_matrix.set_translation(Vector3{0, 0, 5});
    child->position = Vector3{1, 0, 0};
    // The child's world translation is (1,0,0) turned by the parent's quarter turn, giving
    // (0,1,0), plus the parent's position (10,0,0): (10,1,0).
    child->local_matrix.set_translation(Vector3{7, 7, 7});  // stored translation is ignored
    Object3D::set_parent(child.get(), root.get());

    // Updating from the root also reaches the child.
    root->update_transforms();

    // The child's offset turns with the parent before the parent's position adds.
    expect_vec(child->world_matrix.translation(), 10, 1, 0);
    // Row 0 is (0,1,0), so the child's node matrix carries the parent's rotation.
    expect_vec(child->node_matrix.row(0), 0, 1, 0);
    // The update rewrote the stored translation from the position, which is zero here.
    expect_vec(child->local_matrix.translation(), 0, 0, 0);
    // The pivot moves only its own node: the child follows the parent's node matrix.
    expect_vec(root->world_matrix.translation(), 10, 0, 5);
    expect_vec(root->node_matrix.translation(), 10, 0, 0);
    // Bit 0 cleared, bit 1 kept.
    EXPECT_EQ(root->dirty, 2u);
    EXPECT_EQ(child->dirty, 2u);
}

TEST(Object3D, UpdateRecomputesOnlyStaleNodesAndEverythingBelowThem)
{
    auto root = node("root");
    auto child = node("child");
    auto grandchild = node("grandchild");
    Object3D::set_parent(child.get(), root.get());
    Object3D::set_parent(grandchild.get(), child.get());
    root->update_transforms();

    // Changed without marking: the update leaves the old matrices.
    root->position = Vector3{5, 0, 0};
    // The position changed without mark_dirty, so the update skips the root and its subtree keeps
    // its old matrices.
    root->update_transforms();
    expect_vec(grandchild->world_matrix.translation(), 0, 0, 0);

    // A stale grandchild under a clean child is still reached from the root.
    grandchild->position = Vector3{0, 2, 0};
    grandchild->mark_dirty();
    // The walk still descends through the clean root and child to reach the marked grandchild.
    root->update_transforms();
    expect_vec(grandchild->world_matrix.translation(), 0, 2, 0);
    // Bit 1 stays set after every update.
    EXPECT_EQ(root->dirty, 2u);

    // Marking the root carries its change down the whole subtree.
    root->mark_dirty();
    // Now the root's x of 5 adds to the grandchild's own y of 2, giving (5,2,0).
    root->update_transforms();
    expect_vec(grandchild->world_matrix.translation(), 5, 2, 0);
    // The child was recomputed as part of the marked root's subtree, and its stale flag is cleared
    // with it.
    EXPECT_FALSE(child->is_stale());
}

TEST(Object3D, SetParentMovesTheChildAndNeverLinksItTwice)
{
    auto a = node("a");
    auto b = node("b");
    auto c = node("c");
    Object3D::set_parent(c.get(), a.get());
    // Repeating the same parent must not add a second entry to the child list.
    Object3D::set_parent(c.get(), a.get());
    EXPECT_EQ(names(a->children), std::vector<std::string>{"c"});

    Object3D::set_parent(c.get(), nullptr);  // a null parent changes nothing
    EXPECT_EQ(c->parent, a.get());

    // Reparenting removes c from a's list before adding it to b's.
    Object3D::set_parent(c.get(), b.get());
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(names(b->children), std::vector<std::string>{"c"});
    EXPECT_EQ(c->parent, b.get());
}

TEST(Object3D, SetParentRefusesLoops)
{
    auto a = node("a");
    auto b = node("b");
    Object3D::set_parent(b.get(), a.get());
    // Making a node its own parent is a loop of length one.
    EXPECT_THROW(Object3D::set_parent(a.get(), a.get()), std::runtime_error);
    // b is already a's child, so this would close a two-node loop.
    EXPECT_THROW(Object3D::set_parent(a.get(), b.get()), std::runtime_error);
    // After each refused call a is still a root and b is still its only child.
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(names(a->children), std::vector<std::string>{"b"});
}

TEST(Object3D, DetachRemovesOnlyThisNodeAndKeepsTheOthersInOrder)
{
    auto root = node("root");
    auto a = node("a");
    auto b = node("b");
    auto c = node("c");
    for (Object3D* n : {a.get(), b.get(), c.get()})
        Object3D::set_parent(n, root.get());
    // Only b leaves, and a and c keep their relative order.
    b->detach();
    EXPECT_EQ(names(root->children), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(b->parent, nullptr);
    b->detach();  // a root: nothing happens
    EXPECT_EQ(root->children.size(), 2u);
}

TEST(Object3D, DestructionUnlinksBothWays)
{
    auto root = node("root");
    auto child = node("child");
    auto grandchild = node("grandchild");
    Object3D::set_parent(child.get(), root.get());
    Object3D::set_parent(grandchild.get(), child.get());

    // Destroying a middle node takes it out of its parent's list and clears its child's parent
    // pointer.
    child.reset();
    EXPECT_TRUE(root->children.empty());
    EXPECT_EQ(grandchild->parent, nullptr);  // survives as a root
    // The survivor must update as a root without touching the freed parent.
    grandchild->mark_dirty();
    grandchild->update_transforms();
}

TEST(Object3D, VisitorWalksDepthFirstSkippingHiddenSubtreesAndStopsOnTrue)
{
    auto root = node("root");
    auto a = node("a");
    auto a1 = node("a1");
    auto b = node("b");
    auto b1 = node("b1");
    auto c = node("c");
    Object3D::set_parent(a.get(), root.get());
    Object3D::set_parent(a1.get(), a.get());
    Object3D::set_parent(b.get(), root.get());
    Object3D::set_parent(b1.get(), b.get());
    Object3D::set_parent(c.get(), root.get());

    // Each case names the one hidden node, the node that stops the walk, accept's expected return,
    // and the names visited in order.
    struct Case {
        const char* hidden;
        const char* stop;
        bool answer;
        std::vector<std::string> visited;
    };
    // The walk is preorder, with each parent before its children and children in the order they
    // were linked. A hidden node and all its descendants are skipped.
    const Case cases[] = {
        {"", "", false, {"root", "a", "a1", "b", "b1", "c"}},
        {"b", "", false, {"root", "a", "a1", "c"}},          // b1 is not hidden but skipped
        {"", "a1", true, {"root", "a", "a1"}},               // ends before the root's next child
        {"root", "", false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("hidden ") + k.hidden + ", stop " + k.stop);
        // The nodes are shared between cases, so every hidden flag is set again each time, not
        // only the one named.
        for (Object3D* n : {root.get(), a.get(), a1.get(), b.get(), b1.get(), c.get()})
            n->hidden = n->name() == k.hidden;
        NameVisitor visitor(k.stop);
        EXPECT_EQ(root->accept(visitor), k.answer);
        EXPECT_EQ(visitor.visited, k.visited);
    }
}

TEST(Object3D, AssignCopiesStateButNoLinks)
{
    auto parent = node("parent");
    auto source = node("source");
    Object3D::set_parent(source.get(), parent.get());
    source->position = Vector3{1, 2, 3};
    source->pivot_matrix.set_translation(Vector3{0, 4, 0});
    source->hidden = true;
    parent->update_transforms();
    // A high bit outside the two known ones shows that the copy carries the whole flag word.
    source->dirty |= 0x100;

    Object3D copy(*source);
    EXPECT_EQ(copy.name(), "source");
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_TRUE(copy.children.empty());
    EXPECT_EQ(copy.dirty, source->dirty);
    EXPECT_TRUE(copy.hidden);
    // World translation is the position (1,2,3) plus the pivot (0,4,0). The parent sits at
    // identity, so it adds nothing.
    expect_vec(copy.world_matrix.translation(), 1, 6, 3);
    expect_vec(copy.node_matrix.translation(), 1, 2, 3);
    // The copy did not join the parent's child list.
    EXPECT_EQ(parent->children.size(), 1u);

    // Assigning over a linked node unlinks it, so no parent keeps a stale entry.
    auto other = node("other");
    Object3D::set_parent(other.get(), parent.get());
    // assign removes other from the parent before copying, leaving source as the parent's only
    // child.
    other->assign(*source);
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(names(parent->children), std::vector<std::string>{"source"});
}

TEST(Object3D, LookAtTurnsPlusZAwayFromTheTarget)
{
    struct Case {
        Vector3 position, target;
        Vector3 x, y, z;
    };
    // The z row points from the target toward the position. The expected x and y rows agree with x
    // = up × z and y = z × x. Example: z = (-1,0,0) gives x = (0,1,0) × (-1,0,0) = (0,0,1).
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{3, 3, 3}, {3, 3, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},   // no direction: zero rows, no NaN
    };
    for (const Case& k : cases) {
        Object3D n;
        n.position = k.position;
        // The translation of 9s and the cleared flags are set only to show that look_at leaves
        // both alone.
        n.local_matrix.set_translation(Vector3{9, 9, 9});
        n.dirty = 0;
        n.look_at(k.target, Vector3{0, 1, 0});
        expect_vec(n.local_matrix.row(0), k.x.x, k.x.y, k.x.z);
        expect_vec(n.local_matrix.row(1), k.y.x, k.y.y, k.y.z);
        expect_vec(n.local_matrix.row(2), k.z.x, k.z.y, k.z.z);
        expect_vec(n.local_matrix.row(3), 9, 9, 9);   // only the rotation rows change
        EXPECT_EQ(n.dirty, 0u);                        // the caller marks
    }
}

TEST(Object3DStream, HierarchyRoundTripsAndLinksInStreamOrder)
{
    register_classes();
    auto* root = new Object3D;
    root->set_name("root");
    root->local_matrix = quarter_turn_z();
    root->pivot_matrix.set_translation(Vector3{0, 0, 2});
    root->position = Vector3{1, 2, 3};
    auto* second = new Object3D;
    second->set_name("second");
    auto* first = new Object3D;
    first->set_name("first");
    Object3D::set_parent(first, root);
    Object3D::set_parent(second, root);
    // Children come out in stream order, whatever their order before the save.
    const scenetest::Bytes bytes = scenetest::save_stream({second, root, first});

    vlx::ObjectDatabase database;
    scenetest::load_stream(bytes, database);
    // The database follows the stream order: second is at index 0 and root at index 1.
    ASSERT_EQ(database.size(), 3u);
    auto* loaded_root = dynamic_cast<Object3D*>(database[1]);
    auto* loaded_second = dynamic_cast<Object3D*>(database[0]);
    ASSERT_TRUE(loaded_root && loaded_second);
    EXPECT_EQ(loaded_root->name(), "root");
    EXPECT_EQ(loaded_root->parent, nullptr);
    EXPECT_EQ(loaded_second->parent, loaded_root);
    // Before the save the child order was first, second; after the load it follows the records.
    EXPECT_EQ(names(loaded_root->children), (std::vector<std::string>{"second", "first"}));
    loaded_second->post_load();   // linking again adds no second entry
    EXPECT_EQ(loaded_root->children.size(), 2u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(loaded_root->local_matrix.m[i], quarter_turn_z().m[i]);
    }
    expect_vec(loaded_root->pivot_matrix.translation(), 0, 0, 2);
    expect_vec(loaded_root->position, 1, 2, 3);
    // Loaded nodes start stale, like newly built ones, so they need an update before their world
    // matrices mean anything.
    EXPECT_EQ(loaded_root->dirty, 3u);
}

TEST(Object3DStream, PayloadLayoutAfterTheName)
{
    register_classes();
    auto* parent = new Object3D;
    parent->set_name("p");
    auto* child = new Object3D;
    child->set_name("c");
    child->position = Vector3{1.5f, -2, 4};
    // Only the pointer is set, with no child-list entry; the save writes the parent's id from this
    // pointer.
    child->parent = parent;  // link by reference only
    const scenetest::Bytes bytes = scenetest::save_stream({parent, child});

    // Second record: header at 4 + 12 + 146, payload 12 bytes later.
    const std::size_t second = 4 + 12 + 146;
    // Reads a little-endian 32-bit word at a byte offset.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    // The stream is a 4-byte prefix followed by two records, each a 12-byte header and a 146-byte
    // payload.
    ASSERT_EQ(bytes.size(), second + 12 + 146);
    // Offset 12 is the last word of the first record's header, and it holds that record's payload
    // size.
    EXPECT_EQ(u32(12), 146u);                     // "p" and NUL, 64 + 64 + 12 + 4
    const std::size_t payload = second + 12;
    EXPECT_EQ(bytes[payload], 'c');
    EXPECT_EQ(bytes[payload + 1], 0);
    const std::size_t after_name = payload + 2;
    // After the name come a 64-byte pivot matrix and another 64-byte matrix, then the position at
    // +128 and the parent id at +140.
    EXPECT_EQ(u32(after_name), 0x3F800000u);      // pivot element 0 = 1.0
    EXPECT_EQ(u32(after_name + 128), 0x3FC00000u); // position x = 1.5
    // Offset 8 is the first record's id in its header, and the child's parent field repeats it.
    EXPECT_EQ(u32(after_name + 140), u32(4 + 4));  // parent id = the parent record's id
}

TEST(Object3DStream, ParentOfAnotherClassLeavesParentNull)
{
    register_classes();
    // The node names record 7, which exists but is not an Object3D. The load succeeds and leaves
    // parent null.
    const scenetest::Bytes bytes = scenetest::make_stream({
        {Plain::kClassId, 7, scenetest::Writer().text("plain").bytes},
        {Object3D::kClassId, 8, scenetest::node_payload("n", 0, 0, 0, 7)},
    });
    vlx::ObjectDatabase database;
    scenetest::load_stream(bytes, database);
    ASSERT_EQ(database.size(), 2u);
    EXPECT_EQ(dynamic_cast<Object3D*>(database[1])->parent, nullptr);
}

TEST(Object3DStream, ParentLoopsFailTheLoad)
{
    register_classes();
    using scenetest::node_payload;
    // The records hold, in turn, a self-parent, a two-node cycle, and a leaf whose ancestors cycle
    // above it.
    const std::vector<std::vector<scenetest::Record>> streams = {
        {{Object3D::kClassId, 1, node_payload("self", 0, 0, 0, 1)}},
        {{Object3D::kClassId, 1, node_payload("a", 0, 0, 0, 2)},
         {Object3D::kClassId, 2, node_payload("b", 0, 0, 0, 1)}},
        // The loop lies above the first node, not through it.
        {{Object3D::kClassId, 1, node_payload("leaf", 0, 0, 0, 2)},
         {Object3D::kClassId, 2, node_payload("b", 0, 0, 0, 3)},
         {Object3D::kClassId, 3, node_payload("c", 0, 0, 0, 2)}},
    };
    for (const auto& records : streams) {
        SCOPED_TRACE(records.size());
        vlx::ObjectDatabase database;
        EXPECT_THROW(scenetest::load_stream(scenetest::make_stream(records), database), std::runtime_error);
        // The database then deletes nodes whose links were never completed.
    }
}

TEST(Object3DStream, FailedLoadWithPendingParentsCleansUp)
{
    // The parent comes first and is deleted first; its child was never linked.
    register_classes();
    // Parent id 0 means no parent. The orphan names id 99, which is not in the stream, so the load
    // throws after parent and child were created.
    const scenetest::Bytes bytes = scenetest::make_stream({
        {Object3D::kClassId, 1, scenetest::node_payload("parent", 0, 0, 0, 0)},
        {Object3D::kClassId, 2, scenetest::node_payload("child", 0, 0, 0, 1)},
        {Object3D::kClassId, 3, scenetest::node_payload("orphan", 0, 0, 0, 99)},
    });
    auto database = std::make_unique<vlx::ObjectDatabase>();
    EXPECT_THROW(scenetest::load_stream(bytes, *database), std::runtime_error);
    // Destroying the database must cope with the child, whose link to the parent was never
    // finished.
    database.reset();
}

TEST(Object3DStream, ShortPayloadFails)
{
    register_classes();
    scenetest::Bytes payload = scenetest::node_payload("n", 0, 0, 0, 0);
    // Dropping the last byte cuts the parent id short, and the load must throw instead of reading
    // past the payload.
    payload.resize(payload.size() - 1);
    vlx::ObjectDatabase database;
    EXPECT_THROW(scenetest::load_stream(scenetest::make_stream({{Object3D::kClassId, 1, payload}}), database),
                 std::runtime_error);
}

namespace {

// Counts the nodes a walk reaches.
class CountingVisitor : public vlx::HierarchyVisitor {
public:
    // Never answers true, so every walk runs to the end and count equals the nodes reached.
    bool visit(Object3D*) override
    {
        ++count;
        return false;
    }
    std::size_t count = 0;
};

// Every node sits one unit along x from its parent, so a node's world x is
// its depth counted from 1 at the root. Only the parent id differs between
// payloads, so they are copies of one with that id patched in.
scenetest::Record unit_node(std::uint32_t id, std::uint32_t parent_id)
{
    // Built once, because the last four payload bytes are the parent id and that is all that
    // differs between records.
    static const scenetest::Bytes base = scenetest::node_payload("n", 1, 0, 0, 0);
    scenetest::Record record{Object3D::kClassId, id, base};
    for (int i = 0; i < 4; ++i)
        record.payload[record.payload.size() - 4 + std::size_t(i)] = (parent_id >> (8 * i)) & 0xFF;
    return record;
}

// Node i's parent is node i - 1; the first is the root.
std::vector<scenetest::Record> parent_chain(std::uint32_t length)
{
    std::vector<scenetest::Record> records;
    records.reserve(length);
    // Id 1 gets parent 0, making it the root, so node n sits at world x = n.
    for (std::uint32_t id = 1; id <= length; ++id)
        records.push_back(unit_node(id, id - 1));
    return records;
}

// One root with `width` children.
std::vector<scenetest::Record> wide_node(std::uint32_t width)
{
    std::vector<scenetest::Record> records;
    records.reserve(width + 1);
    // The root is id 1; children 2 to width+1 are all depth 2, at world x 2.
    records.push_back(unit_node(1, 0));
    for (std::uint32_t id = 2; id <= width + 1; ++id)
        records.push_back(unit_node(id, 1));
    return records;
}

// Reversed streams put children before their parents, so the loader must resolve parents that
// appear later.
template <class Records>
Records reversed(Records records)
{
    std::reverse(records.begin(), records.end());
    return records;
}

}  // namespace

// Streams built to hurt: depth and width limited only by memory, loaded in
// time linear in the nodes whatever the record order, walked and destroyed
// without using the C++ stack per level.
TEST(Object3DStream, HostileShapesLoadUpdateWalkAndDie)
{
    register_classes();
    constexpr std::uint32_t kDeep = 200000;
    constexpr std::uint32_t kWide = 100000;
    struct Case {
        const char* name;
        std::vector<scenetest::Record> records;
        float deepest_x;   // world x of the deepest node: the tree's depth
    };
    std::vector<Case> cases;
    cases.push_back({"deep chain, root first", parent_chain(kDeep), float(kDeep)});
    cases.push_back({"deep chain, leaf first", reversed(parent_chain(kDeep)), float(kDeep)});
    cases.push_back({"wide node, parent first", wide_node(kWide), 2.0f});
    cases.push_back({"wide node, parent last", reversed(wide_node(kWide)), 2.0f});

    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t nodes = k.records.size();
        const scenetest::Bytes bytes = scenetest::make_stream(k.records);
        // The records are copies of the stream bytes, so clearing them frees memory before the
        // load.
        k.records.clear();
        auto database = std::make_unique<vlx::ObjectDatabase>();
        ASSERT_NO_THROW(scenetest::load_stream(bytes, *database));
        ASSERT_EQ(database->size(), nodes);

        // Exactly one node should have a null parent.
        Object3D* root = nullptr;
        for (std::size_t i = 0; i < database->size(); ++i) {
            auto* n = static_cast<Object3D*>((*database)[i]);
            if (n->parent == nullptr) {
                EXPECT_EQ(root, nullptr) << "a second root";
                root = n;
            }
        }
        ASSERT_NE(root, nullptr);
        root->update_transforms();
        float deepest = 0.0f;
        for (std::size_t i = 0; i < database->size(); ++i)
            deepest = std::max(deepest, static_cast<Object3D*>((*database)[i])->world_matrix.m[12]);
        // Exact equality holds because sums of 1.0 stay exact in float far past 200000.
        EXPECT_EQ(deepest, k.deepest_x);

        CountingVisitor visitor;
        EXPECT_FALSE(root->accept(visitor));
        EXPECT_EQ(visitor.count, nodes);
        // Destroying a 200000-deep tree is part of what the test checks.
        database.reset();
    }
}

TEST(Object3DStream, DeepChainWhoseRootNamesTheLeafFails)
{
    register_classes();
    std::vector<scenetest::Record> records = parent_chain(200000);
    // Giving the root the leaf as its parent closes a loop 200000 nodes long.
    records.front() = unit_node(1, 200000);
    vlx::ObjectDatabase database;
    try {
        scenetest::load_stream(scenetest::make_stream(records), database);
        // Only a runtime_error naming the loop passes; returning normally fails the test.
        FAIL() << "the loop was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is its own ancestor"), std::string::npos) << e.what();
    }
}

TEST(Object3D, WalkSeesChildrenAddedDuringItAndWalksStartedFromAVisit)
{
    auto root = node("root");
    auto a = node("a");
    auto b = node("b");
    auto late = node("late");
    auto other = node("other");
    auto other_child = node("other child");
    Object3D::set_parent(a.get(), root.get());
    Object3D::set_parent(b.get(), a.get());
    Object3D::set_parent(other_child.get(), other.get());

    // At "a" it walks another tree and hangs a new child under the root.
    class Meddler : public vlx::HierarchyVisitor {
    public:
        // At "a" it runs a second, nested walk on another tree, then hangs late under the root
        // while the outer walk is still running.
        bool visit(Object3D* n) override
        {
            order.push_back(n->name());
            if (n->name() == "a") {
                NameVisitor inner;
                other->accept(inner);
                for (const std::string& name : inner.visited)
                    order.push_back("inner " + name);
                Object3D::set_parent(late, root);
            }
            return false;
        }
        Object3D* root = nullptr;
        Object3D* other = nullptr;
        Object3D* late = nullptr;
        std::vector<std::string> order;
    } meddler;
    meddler.root = root.get();
    meddler.other = other.get();
    meddler.late = late.get();

    EXPECT_FALSE(root->accept(meddler));
    // After the inner walk the outer walk resumes at b, then reaches late, which was appended to
    // the root's children during the walk.
    const std::vector<std::string> expected = {"root", "a", "inner other", "inner other child", "b", "late"};
    EXPECT_EQ(meddler.order, expected);
}
