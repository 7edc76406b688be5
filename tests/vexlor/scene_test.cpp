/*
 * Tests scene-graph drawing and streaming, using Probe renderables that count their render and
 * offscene_update calls under the device and camera of test::RenderFixture. Scene3D walks its
 * subtree, skipping invisible nodes but not their children, and skipping hidden nodes together
 * with everything below them. ScenePartition drops list entries that another entry already
 * reaches, and PartitionedScene draws the first partition whose bounds hold the camera. The stream
 * tests save and reload objects, then check raw bytes, references to objects that load as another
 * class, and counts the loader must refuse.
 */
#include "vexlor/scene.h"

#include "modelfixture.h"
#include "vexlor/light.h"
#include "vexlor/vertexanimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A renderable that records its draws.
class Probe : public vlx::RenderableObject3D {
public:
    void render(vlx::RenderDevice&) override { ++renders; }
    void offscene_update() override { ++updates; }
    int renders = 0;
    int updates = 0;
};

class SceneTest : public test::RenderFixture {
protected:
    Probe a, b, c, d;
};

TEST_F(SceneTest, SceneDrawsVisibleRenderablesOfItsSubtree)
{
    std::unique_ptr<vlx::Scene3D> scene(vlx::Scene3D::create());
    EXPECT_EQ(scene->dirty, vlx::CachedObject::kAllDirty);
    vlx::Object3D group;
    vlx::Object3D::set_parent(&a, scene.get());
    vlx::Object3D::set_parent(&b, &a);
    vlx::Object3D::set_parent(&group, scene.get());
    vlx::Object3D::set_parent(&c, &group);
    a.visible = false;     // not drawn, but its child is
    group.hidden = true;   // neither it nor anything below
    scene->render(*device);
    EXPECT_EQ(a.renders, 0);
    EXPECT_EQ(b.renders, 1);
    EXPECT_EQ(c.renders, 0);
    // Unlinks the probes before the local scene and group are destroyed, since the probes are
    // fixture members that outlive them.
    b.detach();
    c.detach();
    a.detach();
    group.detach();
}

TEST_F(SceneTest, PartitionListsEachRenderableOnce)
{
    vlx::Object3D middle, hidden;
    vlx::Object3D::set_parent(&middle, &a);
    vlx::Object3D::set_parent(&b, &middle);     // b is below a
    vlx::Object3D::set_parent(&hidden, &a);
    hidden.hidden = true;
    vlx::Object3D::set_parent(&c, &hidden);     // c is below a hidden node

    struct Case {
        std::vector<vlx::RenderableObject3D*> list;
        std::vector<vlx::RenderableObject3D*> left;
    };
    const Case cases[] = {
        {{&a, &b}, {&a}},
        {{&b, &a}, {&a}},
        {{&a, &c}, {&a, &c}},
        {{&d, &a, &d, nullptr, &b}, {&d, &a, nullptr}},   // a repeated entry would be drawn twice
    };
    // b is dropped in either order because a's subtree already reaches it. c is kept because a
    // hidden node stands between it and a, the repeated d is dropped, and the null entry survives.
    for (const Case& each : cases) {
        vlx::ScenePartition partition;
        partition.renderables = each.list;
        partition.eliminate_duplicates();
        EXPECT_EQ(partition.renderables, each.left);
    }
    b.detach();
    c.detach();
    middle.detach();
    hidden.detach();
}

TEST_F(SceneTest, PartitionedSceneDrawsThePartitionHoldingTheCamera)
{
    vlx::Bounds box;
    box.flags = vlx::Bounds::box_test;
    box.min = vlx::Vector3{-10, -10, -10};
    box.max = vlx::Vector3{10, 10, 10};
    vlx::ScenePartition near_part, far_part, everywhere;
    // The box spans -10 to 10 around each partition's position, so near_part covers the origin and
    // far_part covers x from 90 to 110.
    near_part.set_bounds(box);
    far_part.set_bounds(box);
    far_part.position = vlx::Vector3{100, 0, 0};   // contains the camera only when it moves there
    near_part.renderables = {&a, &b};
    far_part.renderables = {&b, &c};
    everywhere.renderables = {&d};                 // flags 0: contains every point

    vlx::PartitionedScene scene;
    scene.partitions = {&far_part, &near_part, &everywhere};
    // build gathers each partition's renderables once, giving a, b, c and d, with b counted once
    // though two partitions list it.
    scene.build();
    EXPECT_EQ(scene.renderables.size(), 4u);
    scene.offscene_update();
    EXPECT_EQ(a.updates + b.updates + c.updates + d.updates, 4);

    // near_part is the first listed partition holding the camera, so it draws a and b. The
    // everywhere partition also holds the camera but comes later in the list.
    scene.render(*device);
    EXPECT_EQ(a.renders, 1) << "the first partition holding the camera";
    EXPECT_EQ(c.renders, 0);
    EXPECT_EQ(d.renders, 0);

    // Moving the camera to x 95 puts it inside far_part, which is listed first and draws b and c,
    // so a is not drawn again.
    camera.world_matrix.m[12] = 95.0f;
    scene.render(*device);
    EXPECT_EQ(c.renders, 1);
    EXPECT_EQ(a.renders, 1);

    scene.partitions = {&far_part, &near_part};
    // With everywhere removed, x 500 lies in no partition and nothing is drawn, leaving the totals
    // at a 1, b 2, c 1, d 0.
    camera.world_matrix.m[12] = 500.0f;
    scene.render(*device);
    EXPECT_EQ(a.renders + b.renders + c.renders + d.renders, 1 + 2 + 1 + 0) << "no partition: nothing";
}

TEST_F(SceneTest, PartitionStreamKeepsBoundsAndEntries)
{
    auto* node = new Probe;   // saved under Object3D's class id: loads as a plain node
    auto* partition = new vlx::ScenePartition;
    vlx::Bounds bounds;
    bounds.max = vlx::Vector3{1, 2, 3};
    bounds.radius = 4.0f;
    bounds.flags = 2;
    partition->set_bounds(bounds);
    partition->renderables = {nullptr, node};

    auto* model = new vlx::Model;
    auto* second = new vlx::ScenePartition;
    second->renderables = {model};
    // round_trip returns the loaded objects in the order given, which the indexes below rely on.
    auto loaded = test::round_trip({model, node, second, partition});
    auto* back = dynamic_cast<vlx::ScenePartition*>((*loaded)[3]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bounds().max.z, 3.0f);
    EXPECT_EQ(back->bounds().radius, 4.0f);
    EXPECT_EQ(back->bounds().flags, 2u);
    EXPECT_EQ(back->renderables, (std::vector<vlx::RenderableObject3D*>{nullptr, nullptr}))
        << "an entry that loads as another class is null";
    EXPECT_EQ(dynamic_cast<vlx::ScenePartition*>((*loaded)[2])->renderables,
              (std::vector<vlx::RenderableObject3D*>{dynamic_cast<vlx::Model*>((*loaded)[0])}));

    std::vector<unsigned char> bytes;
    vlx::ReferenceMap map;
    vlx::ScenePartition().save(*test::writer(bytes), map);
    // Overwrites the last four bytes of an empty partition's stream with 1 << 29. Loading must
    // then throw instead of succeeding.
    std::int32_t huge = 1 << 29;
    std::memcpy(bytes.data() + bytes.size() - 4, &huge, 4);
    vlx::ScenePartition target;
    vlx::ReferenceMap load_map;
    EXPECT_THROW(target.load(*test::reader(bytes), load_map), std::runtime_error);
}

TEST_F(SceneTest, LightStreamBytesCopiesAndRelease)
{
    vlx::Light light;
    std::vector<unsigned char> node_bytes, bytes;
    vlx::ReferenceMap map;
    light.vlx::Object3D::save(*test::writer(node_bytes), map);
    light.save(*test::writer(bytes), map);
    // 33 bytes follow the node part: one byte, an int, six floats and an int, picked apart below.
    ASSERT_EQ(bytes.size(), node_bytes.size() + 33);
    const unsigned char* tail = bytes.data() + node_bytes.size();
    EXPECT_EQ(tail[0], 1);
    std::int32_t reserved2, reserved3;
    float floats[6];
    std::memcpy(&reserved2, tail + 1, 4);
    std::memcpy(floats, tail + 5, 24);
    std::memcpy(&reserved3, tail + 29, 4);
    EXPECT_EQ(reserved2, 1);
    EXPECT_EQ(reserved3, 14);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(floats[4], 0.0f);
    EXPECT_EQ(floats[5], std::numeric_limits<float>::max());
    EXPECT_EQ(light.linear_attenuation(), 0.0f) << "eight times the largest float overflows";
    light.range = 10.0f;
    EXPECT_FLOAT_EQ(light.linear_attenuation(), 0.5f);

    light.color[1] = 0.25f;
    light.reserved1 = 9;
    // A copy takes the fields but not the list of device copies.
    vlx::Light copy(light);
    EXPECT_EQ(copy.color[1], 0.25f);
    EXPECT_EQ(copy.reserved1, 9);
    EXPECT_EQ(copy.range, 10.0f);
    EXPECT_EQ(copy.copies, nullptr);

    auto* dying = new vlx::Light;
    // Deleting a light reports it to the fixture's device, which records the pointer.
    delete dying;
    EXPECT_EQ(device->released_lights, (std::vector<vlx::Light*>{dying}));

    auto* set = new vlx::LightSet;
    set->set_name("sun");
    auto* lit = new vlx::Light;
    auto* sets = new vlx::LightSet;
    sets->lights = {lit, nullptr};
    // sun was saved with no lights and loads with none. sets refers to lit and a null, which load
    // as the loaded light and a null.
    auto loaded = test::round_trip({set, lit, sets});
    EXPECT_EQ((*loaded)[0]->name(), "sun");
    EXPECT_TRUE(dynamic_cast<vlx::LightSet*>((*loaded)[0])->lights.empty());
    EXPECT_EQ(dynamic_cast<vlx::LightSet*>((*loaded)[2])->lights,
              (std::vector<vlx::Light*>{dynamic_cast<vlx::Light*>((*loaded)[1]), nullptr}));
}

TEST(VertexAnimationDataTest, ChecksTheRecordCountAgainstTheArchive)
{
    vlx::VertexAnimationData table;
    table.frames.resize(5);
    for (std::size_t i = 0; i < 5; ++i)
        table.frames[i].v = float(i) + 0.5f;
    std::vector<unsigned char> bytes;
    vlx::ReferenceMap map;
    table.save(*test::writer(bytes), map);
    // Four bytes of count, then five frames of 40 bytes each.
    ASSERT_EQ(bytes.size(), 4u + 200u);
    vlx::VertexAnimationData loaded;
    loaded.load(*test::reader(bytes), map);
    ASSERT_EQ(loaded.frames.size(), 5u);
    EXPECT_EQ(std::memcmp(loaded.frames.data(), table.frames.data(), 200), 0);

    struct Case {
        std::uint32_t count;
        std::size_t size;
        bool accepted;
    };
    // After the count, 96 of the 100 bytes remain. Three 40-byte frames need 120 and fail, while
    // two need 80 and load. A zero count with no data after it loads empty, and the huge count is
    // refused too.
    const Case cases[] = {
        {0, 4, true}, {3, 100, false}, {2, 100, true}, {0x06666667u, 100, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> payload(c.size, 0);
        std::memcpy(payload.data(), &c.count, 4);
        vlx::VertexAnimationData target;
        if (c.accepted) {
            target.load(*test::reader(payload), map);
            EXPECT_EQ(target.frames.size(), c.count);
        } else {
            try {
                target.load(*test::reader(payload), map);
                ADD_FAILURE() << c.count;
            } catch (const std::range_error& e) {
                EXPECT_STREQ(e.what(), "Archive::read(std::vector<T>*) Invalid vector size in archive 'memory'");
            }
            // A refused load leaves frames empty rather than partly filled.
            EXPECT_TRUE(target.frames.empty());
        }
    }
}

}  // namespace
