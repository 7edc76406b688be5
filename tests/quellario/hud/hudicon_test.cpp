// HUD icons: the atoms they queue, the vertices their producers write, the
// parameters the device reads, the models they refuse, and a steady frame.

#include "quellario/hud/hudicon.h"

#include "support/allocationcounter.h"
#include "vexlor/modelfixture.h"
#include "vexlor/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every IconMesh has this many vertices. The tests also use kVertices as the first index past the
// end, both as the stray index in the refusal cases and to size the produce buffer.
constexpr std::int32_t kVertices = 4;

// One model as the HUD's stream holds it: a NormalManagingGP over positions
// then texture coordinates, a triangle-list TopologyIP of 12 indices (4
// triangles), one material with a diffuse texture. Vertex v has the position
// (tag + v, 2 tag + v, -v) and the texture coordinates (v / 8, 1/2 + v / 8),
// so a produced vertex tells which model it came from.
struct IconMesh {
    // The producers, material and model point at this mesh's own members by address, so a mesh
    // must stay where it was built. The fixture therefore keeps each one behind a unique_ptr.
    explicit IconMesh(float tag_value, const std::string& name) : tag(tag_value)
    {
        geometry.reformat(kVertices, {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                      {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
        for (std::int32_t i = 0; i < kVertices; ++i) {
            const float p[3] = {position_x(i), 2.0f * tag + float(i), -float(i)};
            const float uv[2] = {u(i), v(i)};
            // Channel 0 holds three floats (12 bytes) per vertex and channel 1 holds two (8
            // bytes), so vertex i starts at byte 12 i and 8 i. For tag 3, vertex 2 writes (5, 8,
            // -2) at byte 24 and (0.25, 0.75) at byte 16.
            std::memcpy(geometry.channel_data(0) + 12 * i, p, sizeof p);
            std::memcpy(geometry.channel_data(1) + 8 * i, uv, sizeof uv);
        }
        // These are four triangles with every index below kVertices. Tests replace the list, or
        // set one entry to kVertices to push it outside the geometry.
        topology.indices = {0, 1, 2, 2, 1, 3, 0, 2, 3, 1, 3, 0};
        // Each of the four vertices has a normal group, and all of them are group 0.
        topology.normal_groups.assign(kVertices, 0);
        producer.geometry = &geometry;
        producer.topology = &topology;
        indices.topology = &topology;
        material.diffuse_texture = &diffuse;
        group.materials = {&material};
        model.set_name(name);
        model.resize_batches(1);
        vlx::RenderAtom& batch = model.batches[0];
        batch.streams = {&producer};
        batch.indices = &indices;
        // Twelve indices at three per triangle give the four primitives the draw test expects.
        batch.primitive_count = 4;
        batch.vertex_count = kVertices;
        model.material_group = &group;
    }

    // For tag 3, vertex 2 sits at x = 5. The texture coordinates do not depend on the tag: vertex
    // 3 has u = 0.375 and v = 0.875.
    float position_x(std::int32_t i) const { return tag + float(i); }
    static float u(std::int32_t i) { return 0.125f * float(i); }
    static float v(std::int32_t i) { return 0.5f + 0.125f * float(i); }

    float tag;
    vlx::Geometry geometry;
    vlx::Topology topology;
    vlx::NormalManagingGP producer;
    vlx::TopologyIP indices;
    vlx::SimpleTexture diffuse;
    vlx::Material material;
    vlx::MaterialGroup group;
    vlx::Model model;
};

// The display an icon belongs to; only its intro matrix matters here.
class TestOwner : public IconOwner {
public:
    // The matrix is returned by reference, so a test that writes intro before rendering changes
    // the view the icon hands on. Left at identity, the view equals the instance placement.
    const vlx::Matrix4& intro_matrix() const override { return intro; }
    vlx::Matrix4 intro = vlx::Matrix4::identity();
};

vlx::Matrix4 translation(float x, float y, float z)
{
    vlx::Matrix4 m = vlx::Matrix4::identity();
    m.set_translation(vlx::Vector3{x, y, z});
    return m;
}

// Compares all 16 elements exactly, because the icon must pass on the very products the test
// computes, not merely close ones.
void expect_matrix_eq(const vlx::Matrix4& actual, const vlx::Matrix4& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
}

// Counts non-overlapping matches, since each search resumes after the previous match: "aaaa" holds
// "aa" twice.
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class HUDIconTest : public test::RenderFixture {
protected:
    // A mesh whose vertices start at x = tag; owned by the fixture.
    IconMesh& mesh(float tag)
    {
        // Names run icon0, icon1, ... in creation order, so each mesh's warning can be told apart
        // in the log. The unique_ptr keeps the mesh's address fixed while the vector grows.
        meshes.push_back(std::make_unique<IconMesh>(tag, "icon" + std::to_string(meshes.size())));
        return *meshes.back();
    }

    // Instance i gets colour 0xFF000000 + i and identity matrices.
    static void set_instances(HUDIcon& icon, std::uint32_t count)
    {
        // The count is set before the per-instance setters so that indices 0 to count - 1 exist.
        // Each instance gets its own colour, so a drawn vertex tells which instance produced it.
        icon.set_instance_count(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            icon.set_local_transform(i, vlx::Matrix4::identity());
            icon.set_placement(i, vlx::Matrix4::identity());
            icon.set_colour(i, 0xFF000000u + i);
        }
    }

    void draw(HUDIcon& icon)
    {
        // Clearing the record before the scene leaves only this frame's atoms in drawn.
        device->forget_drawn();
        device->begin_scene();
        icon.render(*device);
        device->end_scene();
    }

    TestOwner owner;
    std::vector<std::unique_ptr<IconMesh>> meshes;
};

// Atom k belongs to instance k / models and model k % models. With 3 instances and 2 models, atom
// 3 is instance 1 of the second model, so its first vertex has x = 20 and colour 0xFF000001. The
// cases {0, 2} and {4, 0} check that an empty side draws nothing.
TEST_F(HUDIconTest, QueuesOneAtomPerInstanceAndModelInstanceMajor)
{
    struct Case {
        std::uint32_t instances;
        std::size_t models;
    };
    const Case cases[] = {{0, 2}, {1, 1}, {3, 2}, {2, 3}, {4, 0}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.instances) + " x " + std::to_string(c.models);
        HUDIcon icon(&owner);
        for (std::size_t j = 0; j < c.models; ++j)
            icon.add_model(&mesh(10.0f * float(j + 1)).model);
        set_instances(icon, c.instances);
        draw(icon);

        ASSERT_EQ(device->drawn.size(), c.instances * c.models) << what;
        EXPECT_EQ(icon.atoms().size(), c.instances * c.models) << what;
        for (std::size_t k = 0; k < device->drawn.size(); ++k) {
            const test::DrawnAtom& atom = device->drawn[k];
            const std::size_t i = k / c.models, j = k % c.models;
            EXPECT_EQ(atom.atom, &icon.atoms()[k]) << what << " atom " << k;
            ASSERT_EQ(atom.streams.size(), 1u);
            // Byte 0 of a vertex is the position's x, which the mesh tag sets. Byte 12 is the
            // colour in the 24-byte layout checked by the vertex test.
            EXPECT_EQ(atom.streams[0].value<float>(0, 0), 10.0f * float(j + 1)) << what << " model of atom " << k;
            EXPECT_EQ(atom.streams[0].value<std::uint32_t>(0, 12), 0xFF000000u + i) << what << " instance of atom " << k;
        }
    }
}

// Dropping to zero instances leaves no atoms and submits nothing. The prototype still keeps its
// method and its single stream, and atoms made later are copied from it.
TEST_F(HUDIconTest, WithoutInstancesOnlyThePrototypeRemains)
{
    HUDIcon icon(&owner);
    icon.add_model(&mesh(1.0f).model);
    set_instances(icon, 2);
    draw(icon);
    ASSERT_EQ(device->drawn.size(), 2u);

    set_instances(icon, 0);
    draw(icon);
    EXPECT_TRUE(device->drawn.empty());
    EXPECT_TRUE(device->submitted.empty());
    EXPECT_TRUE(icon.atoms().empty());
    EXPECT_EQ(icon.prototype().method, chain("Diffuse"));
    EXPECT_EQ(icon.prototype().streams.size(), 1u);

    set_instances(icon, 1);
    draw(icon);
    ASSERT_EQ(device->drawn.size(), 1u);
    EXPECT_EQ(device->drawn[0].method, chain("Diffuse")) << "new atoms start from the prototype";
}

// The primitive count is the index count divided by three, rounded down: 3 indices give 1, while
// 12 and 13 both give 4.
TEST_F(HUDIconTest, AtomDrawsEveryIndexOfTheModelOverItsWholeGeometry)
{
    struct Case {
        std::vector<std::uint16_t> indices;
        std::int32_t primitives;
    };
    const Case cases[] = {
        {{0, 1, 2}, 1},
        {{0, 1, 2, 2, 1, 3, 0, 2, 3, 1, 3, 0}, 4},
        {{0, 1, 2, 2, 1, 3, 0, 2, 3, 1, 3, 0, 1}, 4},   // a stray index makes no primitive
    };
    for (const Case& c : cases) {
        IconMesh& m = mesh(1.0f);
        // The index list is swapped before add_model, so the icon sees each case's indices.
        m.topology.indices = c.indices;
        HUDIcon icon(&owner);
        icon.add_model(&m.model);
        set_instances(icon, 1);
        draw(icon);

        ASSERT_EQ(device->drawn.size(), 1u);
        const test::DrawnAtom& atom = device->drawn[0];
        EXPECT_TRUE(atom.indexed);
        EXPECT_EQ(atom.queue_id, 3);
        EXPECT_EQ(atom.primitive_type, vlx::kTriangleList);
        EXPECT_EQ(atom.primitive_count, c.primitives) << c.indices.size() << " indices";
        EXPECT_EQ(atom.index_producer, &m.indices);
        EXPECT_EQ(atom.first_index, 0);
        EXPECT_EQ(atom.first_vertex, 0);
        EXPECT_EQ(atom.vertex_count, kVertices);
        EXPECT_EQ(atom.depth, 0.0f);
    }
}

// These settings overwrite the ones from set_instances before the draw. Each drawn vertex keeps
// the mesh position and adds the instance offset to its texture coordinates: for instance 1,
// vertex 2 has u = 0.25 - 0.5 = -0.25 and v = 0.75 + 0.25 = 1.
TEST_F(HUDIconTest, VerticesCarryTheInstanceColourAndTextureOffset)
{
    IconMesh& m = mesh(3.0f);
    HUDIcon icon(&owner);
    icon.add_model(&m.model);
    set_instances(icon, 2);
    icon.set_colour(0, 0x80FF4020u);
    icon.set_uv_offset(0, 0.25f, 0.0f);
    icon.set_colour(1, 0x01020304u);
    icon.set_uv_offset(1, -0.5f, 0.25f);
    draw(icon);

    struct Expected {
        std::uint32_t colour;
        float du, dv;
    };
    const Expected expected[] = {{0x80FF4020u, 0.25f, 0.0f}, {0x01020304u, -0.5f, 0.25f}};
    ASSERT_EQ(device->drawn.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const test::RecordedStream& stream = device->drawn[i].streams.at(0);
        EXPECT_EQ(stream.usage, 2);
        EXPECT_EQ(stream.vertex_size, 24);
        // The vertex layout is a float3 position at byte 0, a colour at byte 12 and float2 texture
        // coordinates at byte 16, 24 bytes in all.
        EXPECT_EQ(stream.channels,
                  (std::vector<vlx::VertexChannel>{{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                   {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                                                   {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}}));
        ASSERT_EQ(stream.count, kVertices);
        for (std::int32_t v = 0; v < kVertices; ++v) {
            const std::string what = "instance " + std::to_string(i) + " vertex " + std::to_string(v);
            EXPECT_EQ(stream.value<float>(v, 0), m.position_x(v)) << what;
            // Position y is 2 tag + v, which is 6 + v for tag 3.
            EXPECT_EQ(stream.value<float>(v, 4), 6.0f + float(v)) << what;
            EXPECT_EQ(stream.value<float>(v, 8), -float(v)) << what;
            EXPECT_EQ(stream.value<std::uint32_t>(v, 12), expected[i].colour) << what;
            EXPECT_EQ(stream.value<float>(v, 16), IconMesh::u(v) + expected[i].du) << what;
            EXPECT_EQ(stream.value<float>(v, 20), IconMesh::v(v) + expected[i].dv) << what;
        }
    }
    EXPECT_TRUE(m.geometry.produced());
}

// The world matrix is local times the model's world matrix as it stands at end_scene, not at
// render. The model moves between the two calls, and the expected value uses the later matrix. The
// view is the owner's intro matrix times the placement, and the projection is identity.
TEST_F(HUDIconTest, ParametersPlaceTheInstanceAndBlendWithoutDepth)
{
    IconMesh& m = mesh(1.0f);
    m.model.position = vlx::Vector3{5.0f, 6.0f, 7.0f};
    m.model.local_matrix.set_rotation(0.3f, -0.2f, 1.1f);
    m.model.mark_dirty();
    m.model.update_transforms();
    owner.intro.set_rotation(0.0f, 0.0f, 0.5f);
    owner.intro.set_translation(vlx::Vector3{0.0f, -0.2f, 0.0f});

    HUDIcon icon(&owner);
    icon.add_model(&m.model);
    icon.set_instance_count(1);
    vlx::Matrix4 local;
    local.set_rotation(0.0f, 0.7f, 0.0f);
    local.set_translation(vlx::Vector3{1.0f, 2.0f, 3.0f});
    const vlx::Matrix4 placement = translation(-0.5f, 0.25f, 0.0f);
    icon.set_local_transform(0, local);
    icon.set_placement(0, placement);

    device->forget_drawn();
    device->begin_scene();
    icon.render(*device);
    // The world transform is read when the device draws, after the owner
    // moved its models for the frame.
    m.model.position = vlx::Vector3{-4.0f, 0.0f, 2.0f};
    m.model.mark_dirty();
    m.model.update_transforms();
    device->end_scene();

    ASSERT_EQ(device->drawn.size(), 1u);
    const test::RecordedParameters& p = device->drawn[0].parameters;
    // The recorded parameters must be the ones held by the icon's own atom.
    EXPECT_EQ(p.source, icon.atoms()[0].parameters);
    ASSERT_TRUE(p.has_transform);
    expect_matrix_eq(p.world, local * m.model.world_matrix, "world");
    expect_matrix_eq(p.view, owner.intro * placement, "view");
    expect_matrix_eq(p.projection, vlx::Matrix4::identity(), "projection");
    ASSERT_TRUE(p.has_rasterizer);
    EXPECT_EQ(p.cull_mode, 0);
    EXPECT_EQ(p.fill_mode, 2);
    EXPECT_EQ(p.depth_mode, 0);
    EXPECT_EQ(p.source_blend, 1);
    EXPECT_EQ(p.dest_blend, 5);
    EXPECT_FALSE(p.has_light);
    EXPECT_FALSE(p.has_fog);
    EXPECT_EQ(p.diffuse_texture, &m.diffuse);
}

// Growing from one to two instances keeps instance 0's matrices, colour and offset. For example,
// its vertex 1 still has u = 0.125 + 0.5 = 0.625, and its world matrix is local times the model's
// world matrix.
TEST_F(HUDIconTest, RaisingTheInstanceCountKeepsEarlierInstances)
{
    HUDIcon icon(&owner);
    icon.add_model(&mesh(1.0f).model);
    icon.set_instance_count(1);
    const vlx::Matrix4 local = translation(1.0f, 0.0f, 0.0f), placement = translation(0.0f, 0.5f, 0.0f);
    icon.set_local_transform(0, local);
    icon.set_placement(0, placement);
    icon.set_colour(0, 0xFF00FF00u);
    icon.set_uv_offset(0, 0.5f, 0.0f);
    draw(icon);

    icon.set_instance_count(2);
    draw(icon);
    ASSERT_EQ(device->drawn.size(), 2u);
    const test::DrawnAtom& kept = device->drawn[0];
    EXPECT_EQ(kept.streams[0].value<std::uint32_t>(0, 12), 0xFF00FF00u);
    EXPECT_EQ(kept.streams[0].value<float>(1, 16), IconMesh::u(1) + 0.5f);
    expect_matrix_eq(kept.parameters.world, local * meshes[0]->model.world_matrix, "kept world");
    expect_matrix_eq(kept.parameters.view, placement, "kept view");

    // Collapsed until the caller sets it: zero matrices, colour 0, no offset.
    const test::DrawnAtom& added = device->drawn[1];
    EXPECT_EQ(added.streams[0].value<std::uint32_t>(0, 12), 0u);
    EXPECT_EQ(added.streams[0].value<float>(1, 16), IconMesh::u(1));
    expect_matrix_eq(added.parameters.world, vlx::Matrix4{}, "added world");
    expect_matrix_eq(added.parameters.view, vlx::Matrix4{}, "added view");
}

// texture() changes on each add_model. The last model's material also sets the method for every
// atom, including the first model's: its glow texture makes all atoms DiffuseSelfIllumination.
TEST_F(HUDIconTest, TheLastModelAddedGivesTextureAndMethod)
{
    IconMesh& plain = mesh(1.0f);
    IconMesh& glowing = mesh(2.0f);
    vlx::SimpleTexture glow;
    glowing.material.self_illumination_texture = &glow;

    HUDIcon icon(&owner);
    icon.add_model(&plain.model);
    EXPECT_EQ(icon.texture(), &plain.diffuse);
    icon.add_model(&glowing.model);
    EXPECT_EQ(icon.texture(), &glowing.diffuse);
    set_instances(icon, 1);
    draw(icon);

    ASSERT_EQ(device->drawn.size(), 2u);
    for (const test::DrawnAtom& atom : device->drawn) {
        EXPECT_EQ(atom.method, chain("DiffuseSelfIllumination"));
        EXPECT_EQ(atom.parameters.diffuse_texture, &glowing.diffuse);
        EXPECT_EQ(atom.parameters.self_illumination_texture, nullptr) << "only the diffuse texture is answered";
    }
}

// Each case spoils the second of two models. Adding it must leave one model and keep the good
// model's texture. It must also log exactly one "- skipped." line, naming the spoiled model and
// its fault.
TEST_F(HUDIconTest, RefusesModelsItCannotDrawWithOneWarningEach)
{
    struct Case {
        const char* fault;   // the part of the warning that names it
        std::function<void(IconMesh&)> spoil;
    };
    vlx::TextureSpaceGP other_producer;
    vlx::Geometry positions_only;
    test::set_positions(positions_only, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const Case cases[] = {
        {"has no batch", [](IconMesh& m) { m.model.resize_batches(0); }},
        {"has no NormalManagingGP", [](IconMesh& m) { m.model.batches[0].streams.clear(); }},
        {"has no NormalManagingGP", [&](IconMesh& m) {
             // A producer of another class, bound to the very same geometry, still counts as
             // having no NormalManagingGP.
             other_producer.geometry = &m.geometry;
             m.model.batches[0].streams = {&other_producer};
         }},
        {"has no stored geometry", [](IconMesh& m) { m.producer.geometry = nullptr; }},
        {"does not store positions", [&](IconMesh& m) { m.producer.geometry = &positions_only; }},
        {"does not store positions", [](IconMesh& m) {
             // Two layouts are refused as not storing positions: position present but not first,
             // and position stored as FLOAT4. A cleared geometry is refused the same way.
             m.geometry.reformat(kVertices, {{vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0},
                                             {vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}});
         }},
        {"does not store positions", [](IconMesh& m) {
             m.geometry.reformat(kVertices, {{vlx::ElementType::FLOAT4, vlx::ChannelUsage::POSITION},
                                             {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
         }},
        {"does not store positions", [](IconMesh& m) { m.geometry.clear(); }},
        {"has no index producer", [](IconMesh& m) { m.model.batches[0].indices = nullptr; }},
        {"is not indexed as a triangle list", [](IconMesh& m) { m.topology.primitive_type = vlx::kTriangleStrip; }},
        {"has an index outside its geometry", [](IconMesh& m) { m.topology.indices[7] = kVertices; }},
        {"has no material", [](IconMesh& m) { m.model.material_group = nullptr; }},
        {"has no material", [](IconMesh& m) { m.model.material_indices[0] = 1; }},
        {"has no material", [](IconMesh& m) { m.group.materials[0] = nullptr; }},
        {"has no diffuse texture", [](IconMesh& m) { m.material.diffuse_texture = nullptr; }},
    };
    for (const Case& c : cases) {
        IconMesh& good = mesh(1.0f);
        IconMesh& bad = mesh(2.0f);
        c.spoil(bad);
        // Only log text written after this point is searched, so warnings from earlier cases are
        // not counted.
        const std::string before = log_text();
        HUDIcon icon(&owner);
        icon.add_model(&good.model);
        icon.add_model(&bad.model);
        const std::string log = log_text().substr(before.size());

        EXPECT_EQ(icon.model_count(), 1u) << c.fault;
        EXPECT_EQ(icon.texture(), &good.diffuse) << c.fault;
        EXPECT_EQ(count_of(log, "- skipped."), 1u) << c.fault << "; the log:\n" << log;
        EXPECT_EQ(count_of(log, bad.model.name() + " " + c.fault), 1u) << log;
        set_instances(icon, 2);
        draw(icon);
        // Two instances of the one kept model give two atoms, each carrying the good model's x =
        // 1.
        ASSERT_EQ(device->drawn.size(), 2u) << c.fault;
        for (const test::DrawnAtom& atom : device->drawn)
            EXPECT_EQ(atom.streams.at(0).value<float>(0, 0), 1.0f) << c.fault << ": only the good model is drawn";
    }

    const std::string before = log_text();
    HUDIcon icon(&owner);
    icon.add_model(nullptr);
    EXPECT_EQ(icon.model_count(), 0u);
    EXPECT_EQ(count_of(log_text().substr(before.size()), "is missing - skipped."), 1u);
}

// An unbound IconGeometry still describes the 24-byte layout, with zero vertices, but refuses to
// produce. Once bound, produce(out, first, count) writes vertices first to first + count - 1
// starting at out[0]. So (1, 3) puts vertex 1 in out[0] and vertex 3 in out[2].
TEST_F(HUDIconTest, IconGeometryProducesOnlyWhatItsSourceHolds)
{
    HUDIcon::IconGeometry unbound;
    EXPECT_EQ(unbound.class_id(), 0x66942B5Du);
    EXPECT_EQ(unbound.usage(), 2);
    std::vector<vlx::VertexChannel> channels;
    std::int32_t count = -1;
    unbound.describe(channels, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vlx::vertex_size(channels), 24);
    // The buffer has one slot more than the mesh, so a five-vertex request cannot overrun it even
    // though it must throw.
    vlx::ScreenVertex out[kVertices + 1] = {};
    EXPECT_THROW(unbound.produce(out, 0, 0), std::logic_error);

    IconMesh& m = mesh(1.0f);
    HUDIcon icon(&owner);
    icon.add_model(&m.model);
    set_instances(icon, 1);
    HUDIcon::IconGeometry bound;
    bound.bind(&icon, 0, &m.geometry);
    bound.produce(out, 1, 3);
    EXPECT_EQ(out[0].x, m.position_x(1)) << "the first vertex asked for lands at the start";
    EXPECT_EQ(out[2].v, IconMesh::v(3));
    struct Range {
        std::int32_t first, count;
    };
    // A range is refused when first or count is negative or when first + count passes 4, as in (0,
    // 5), (-1, 2), (4, 1) and (2, -1). The range (4, 0) asks for nothing at the end and is
    // accepted.
    for (const Range& r : {Range{0, 5}, Range{-1, 2}, Range{4, 1}, Range{2, -1}})
        EXPECT_THROW(bound.produce(out, r.first, r.count), std::out_of_range) << r.first << ", " << r.count;
    EXPECT_NO_THROW(bound.produce(out, 4, 0));

    // An instance dropped between render and the draw is refused, not read.
    HUDIcon::IconGeometry gone;
    // The icon has only instance 0, so instance 1 does not exist.
    gone.bind(&icon, 1, &m.geometry);
    EXPECT_THROW(gone.produce(out, 0, kVertices), std::logic_error);
}

// Two models and two instances make four atoms, each with its own producer, and each producer must
// be released exactly once when the icon goes out of scope. The release list is cleared just
// before that, so only the destructor's releases are counted.
TEST_F(HUDIconTest, DestroyingTheIconReleasesItsProducersOnTheDevice)
{
    std::vector<vlx::GeometryProducer*> producers;
    {
        HUDIcon icon(&owner);
        icon.add_model(&mesh(1.0f).model);
        icon.add_model(&mesh(2.0f).model);
        set_instances(icon, 2);
        draw(icon);
        for (const vlx::RenderAtom& atom : icon.atoms())
            producers.push_back(atom.streams[0]);
        device->released_geometry.clear();
    }
    ASSERT_EQ(producers.size(), 4u);
    for (vlx::GeometryProducer* producer : producers)
        EXPECT_EQ(std::count(device->released_geometry.begin(), device->released_geometry.end(), producer), 1);
}

// Two draws first let every list reach its size. The counted window then covers the per-instance
// setters, an unchanged instance count and render, and must allocate nothing; end_scene lies
// outside it. Three instances of two models give six atoms.
TEST_F(HUDIconTest, SteadyFrameAllocatesNothing)
{
    HUDIcon icon(&owner);
    icon.add_model(&mesh(1.0f).model);
    icon.add_model(&mesh(2.0f).model);
    set_instances(icon, 3);
    draw(icon);
    draw(icon);   // the device's own lists reach their size

    device->forget_drawn();
    device->begin_scene();
    const long before = test::heap_allocations();
    for (std::uint32_t i = 0; i < 3; ++i) {
        icon.set_local_transform(i, translation(float(i), 0.0f, 0.0f));
        icon.set_placement(i, translation(0.0f, float(i), 0.0f));
        icon.set_colour(i, 0xFF0000FFu);
        icon.set_uv_offset(i, 0.125f * float(i), 0.0f);
    }
    icon.set_instance_count(3);
    icon.render(*device);
    const long after = test::heap_allocations();
    device->end_scene();

    EXPECT_EQ(after, before);
    EXPECT_EQ(device->drawn.size(), 6u);
}

}  // namespace
