/*
 * Exercises Model rendering against the fixture's recording device: culling by bounding sphere,
 * per-batch shader parameters that read the material live, warnings for a missing material, light
 * set or camera, copying, and stream save and load with its range checks. Most tests use
 * ModelTest's cube of two batches over one producer. draw() clears the device's record, renders
 * once inside a scene and returns how many atoms were recorded. The last test loads the sample
 * data's models stream instead.
 */
#include "vexlor/model.h"

#include "modelfixture.h"
#include "support/checkplace.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/assertion.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A cube-sized mesh of 8 vertices and 12 triangles with one material and one
// light, drawn as 2 batches.
class ModelTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        test::RenderFixture::SetUp();
        // Corners of a cube of side 2 centred on the origin. They lie about 1.73 from the centre,
        // inside the radius of 2 set below.
        test::set_positions(geometry, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}});
        topology.indices.assign(36, 0);
        // i % 8 fills all 36 indices, so every index lies in 0..7 and each batch's 8-vertex range
        // covers them.
        for (std::size_t i = 0; i < 36; ++i)
            topology.indices[i] = std::uint16_t(i % 8);
        topology.normal_groups.assign(8, 0);
        producer.geometry = &geometry;
        producer.topology = &topology;
        indices.topology = &topology;
        group.materials = {&material};
        lights.lights = {&light};

        // Batch i starts at index 18·i and draws 6 triangles, which is 18 indices, so the two
        // batches split the 36 indices, with queue ids 0 and 1.
        model.resize_batches(2);
        for (std::size_t i = 0; i < 2; ++i) {
            vlx::RenderAtom& atom = model.batches[i];
            atom.queue_id = std::int32_t(i);
            atom.primitive_type = vlx::kTriangleList;
            atom.streams = {&producer};
            atom.indices = &indices;
            atom.first_index = std::int32_t(18 * i);
            atom.primitive_count = 6;
            atom.vertex_count = 8;
            // The method is taken from the material while the batches are built; no texture slot
            // of the material is set at this point.
            atom.method = material.render_method();
        }
        model.material_group = &group;
        model.light_set = &lights;
        model.bounds.radius = 2.0f;
    }

    void place(float x, float y, float z)
    {
        model.position = vlx::Vector3{x, y, z};
        model.mark_dirty();
    }

    std::size_t draw()
    {
        // Clears the record first, so each call counts only its own atoms.
        device->forget_drawn();
        device->begin_scene();
        model.render(*device);
        device->end_scene();
        return device->drawn.size();
    }

    vlx::Geometry geometry;
    vlx::Topology topology;
    vlx::NormalManagingGP producer;
    vlx::TopologyIP indices;
    vlx::Material material;
    vlx::MaterialGroup group;
    vlx::Light light;
    vlx::LightSet lights;
    vlx::Model model;
};

TEST_F(ModelTest, CullsByTheBoundingSphereAndQueuesEveryBatch)
{
    struct Case {
        const char* where;
        vlx::Vector3 position;
        std::size_t drawn;
    };
    // With radius 2, the sphere at depth 1001 spans 999 to 1003 and the one at 1003 spans 1001 to
    // 1005; the first is drawn and the second is culled.
    const Case cases[] = {
        {"ahead", {0, 0, -100}, 2},
        {"behind the camera", {0, 0, 100}, 0},
        {"past the far plane", {0, 0, -1003}, 0},
        {"touching the far plane", {0, 0, -1001}, 2},
        {"outside a side plane", {-200, 0, -100}, 0},
    };
    for (const Case& c : cases) {
        place(c.position.x, c.position.y, c.position.z);
        EXPECT_EQ(draw(), c.drawn) << c.where;
    }

    place(0, 0, -100);
    ASSERT_EQ(draw(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const test::DrawnAtom& atom = device->drawn[i];
        EXPECT_EQ(atom.atom, &model.batches[i]);
        EXPECT_TRUE(atom.indexed);
        EXPECT_EQ(atom.queue_id, std::int32_t(i));
        // A model at z = -100 is recorded at depth 100.
        EXPECT_FLOAT_EQ(atom.depth, 100.0f);
        EXPECT_EQ(atom.parameters.source, &model.shader_parameters(i));
        EXPECT_EQ(atom.parameters.light_count, 1u);
        // m[14] is the z of the translation row, matching the row-vector layout checked in the
        // Matrix4 tests.
        EXPECT_EQ(atom.parameters.world.m[14], -100.0f);
        // The recorded index list holds all 36 indices of the shared topology, not only the
        // batch's 18.
        EXPECT_EQ(atom.indices.size(), 36u);
    }

    place(0, 0, 0);
    model.bounds.radius = 20.0f;   // reaches past the near plane
    draw();
    EXPECT_EQ(device->drawn.at(0).depth, 0.0f) << "at the camera";

    // A hidden model draws nothing even when it is in view.
    model.visible = false;
    place(0, 0, -100);
    EXPECT_EQ(draw(), 0u);
}

TEST_F(ModelTest, BatchesAnswerFromTheirMaterial)
{
    struct Row {
        std::uint32_t flags;
        std::int32_t blend_mode;
        std::int32_t cull, fill, depth, source, dest;
    };
    // Flag value 1 gives fill mode 1 and flag value 2 gives cull mode 0. Blend modes 0, 1 and 2
    // give the source and destination pairs (1,0), (4,5) and (1,1).
    const Row rows[] = {
        {0, 0, 1, 2, 2, 1, 0},   // opaque
        {1, 1, 1, 1, 1, 4, 5},   // wireframe, alpha blend
        {3, 2, 0, 1, 1, 1, 1},   // two-sided wireframe, additive
        {2, 0, 0, 2, 2, 1, 0},   // two-sided
    };
    // Fetched once before the loop, while each row changes only the material, so every answer is
    // read from the material at call time and not stored.
    vlx::Model::ShaderParameters& source = model.shader_parameters(0);
    for (const Row& row : rows) {
        material.flags = row.flags;
        material.blend_mode = row.blend_mode;
        EXPECT_EQ(source.cull_mode(), row.cull);
        EXPECT_EQ(source.fill_mode(), row.fill);
        EXPECT_EQ(source.depth_mode(), row.depth);
        EXPECT_EQ(source.source_blend(), row.source);
        EXPECT_EQ(source.dest_blend(), row.dest);
    }
    vlx::SimpleTexture texture;
    material.bump_texture = &texture;
    material.opacity = 0.5f;
    EXPECT_EQ(source.bump_texture(), &texture);
    EXPECT_EQ(source.alpha(), 0.5f);

    // Fog follows the environment's switch, without reloading anything.
    EXPECT_EQ(source.fog(), nullptr);
    environment->fog_enabled = true;
    environment->fog_colour = 0xFF102030u;
    environment->fog_density = 0.01f;
    ASSERT_NE(source.fog(), nullptr);
    EXPECT_EQ(source.fog()->color(), 0xFF102030u);
    EXPECT_EQ(source.fog()->density(), 0.01f);

    vlx::Model::ShaderParameters orphan;
    try {
        // Parameters not attached to a model must raise AssertionException, whose expression text
        // and place both point at the check in model.cpp.
        orphan.world();
        ADD_FAILURE() << "no model";
    } catch (const vlx::AssertionException& e) {
        EXPECT_EQ(e.expression(), "model!=0");
        EXPECT_TRUE(test::names_its_place(e, "vexlor/model.cpp"));
    }
}

TEST_F(ModelTest, MissingMaterialsOrLightsDrawNothingAndWarnOnce)
{
    place(0, 0, -100);
    // The group holds one material, so index 5 in batch 1 finds none, and only batch 0 draws.
    model.material_indices[1] = 5;
    EXPECT_EQ(draw(), 1u) << "the batch with a bad index is skipped";
    EXPECT_EQ(device->drawn[0].atom, &model.batches[0]);
    // With the group's only entry null, both batches are skipped and a warning is logged.
    group.materials[0] = nullptr;
    EXPECT_EQ(draw(), 0u);
    EXPECT_NE(log_text().find("material is missing"), std::string::npos);

    vlx::Model unlit;
    // A copy made by assignment loses its light set while the material is put back, so the light
    // set is the only thing missing.
    unlit = model;
    unlit.light_set = nullptr;
    group.materials[0] = &material;
    device->forget_drawn();
    device->begin_scene();
    unlit.render(*device);
    // Rendered twice to show that the warning is logged once per model and not once per frame.
    unlit.render(*device);
    device->end_scene();
    EXPECT_TRUE(device->drawn.empty());
    const std::string log = log_text();
    EXPECT_NE(log.find("has no light set"), std::string::npos);
    EXPECT_EQ(log.find("has no light set"), log.rfind("has no light set")) << "one warning, not one per frame";

    // Without a camera nothing is drawn, even with the bad material index repaired.
    environment->camera = nullptr;
    model.material_indices[1] = 0;
    EXPECT_EQ(draw(), 0u) << "no camera to see through";
}

TEST_F(ModelTest, CopiesShareResourcesButNotAtoms)
{
    // The copy shares the producer and group pointers, but its shader parameters point back to the
    // copy, and each batch points at the copy's own parameters.
    vlx::Model copy(model);
    ASSERT_EQ(copy.batch_count(), 2u);
    EXPECT_EQ(copy.batches[0].streams[0], &producer);
    EXPECT_EQ(copy.material_group, &group);
    EXPECT_EQ(copy.shader_parameters(1).model, &copy);
    EXPECT_EQ(copy.batches[1].parameters, &copy.shader_parameters(1));

    vlx::Model five;
    five.resize_batches(5);
    // Assigning over a five-batch model shrinks both batches and material_indices to the source's
    // two, and re-points the parameters to five.
    five = model;
    EXPECT_EQ(five.batch_count(), 2u);
    EXPECT_EQ(five.material_indices.size(), 2u);
    EXPECT_EQ(five.shader_parameters(0).model, &five);
    place(0, 0, -100);
    five.position = model.position;
    five.mark_dirty();
    device->forget_drawn();
    device->begin_scene();
    five.render(*device);
    device->end_scene();
    ASSERT_EQ(device->drawn.size(), 2u);
    // The recorded atom belongs to five, not to the model it was assigned from.
    EXPECT_EQ(device->drawn[0].atom, &five.batches[0]);
}

TEST_F(ModelTest, StreamRoundTripResolvesReferencesAndMethods)
{
    // Each object is made with new and passed to round_trip in stream order, so the loaded indices
    // match positions: 2 is the producer, 3 the index producer, 5 the group, 7 the light set, 8
    // the model.
    auto* g = new vlx::Geometry(geometry);
    auto* t = new vlx::Topology(topology);
    auto* p = new vlx::NormalManagingGP;
    p->geometry = g;
    p->topology = t;
    auto* ip = new vlx::TopologyIP;
    ip->topology = t;
    auto* m = new vlx::Material;
    auto* mg = new vlx::MaterialGroup;
    mg->materials = {m};
    auto* l = new vlx::Light;
    auto* ls = new vlx::LightSet;
    ls->lights = {l};
    auto* saved = new vlx::Model(model);
    saved->set_name("cube");
    saved->batches[0].streams = {p};
    saved->batches[0].indices = ip;
    saved->batches[1].streams = {p};
    saved->batches[1].indices = ip;
    saved->material_group = mg;
    saved->light_set = ls;
    // reserved, properties and bounds play no part in drawing here, but they must survive the
    // trip.
    saved->reserved = 77;
    saved->properties = "mass=3\nlift=1.5";
    saved->bounds.min = vlx::Vector3{-1, -2, -3};
    saved->bounds.flags = 6;

    auto loaded = test::round_trip({g, t, p, ip, m, mg, l, ls, saved});
    auto* back = dynamic_cast<vlx::Model*>((*loaded)[8]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), "cube");
    EXPECT_EQ(back->reserved, 77);
    EXPECT_EQ(back->properties, "mass=3\nlift=1.5");
    EXPECT_EQ(back->bounds.min.z, -3.0f);
    // The radius of 2 comes from the fixture model, which saved was copied from.
    EXPECT_EQ(back->bounds.radius, 2.0f);
    EXPECT_EQ(back->bounds.flags, 6u);
    ASSERT_EQ(back->batch_count(), 2u);
    EXPECT_EQ(back->batches[1].streams, (std::vector<vlx::GeometryProducer*>{
                                            dynamic_cast<vlx::GeometryProducer*>((*loaded)[2])}));
    EXPECT_EQ(back->batches[1].indices, (*loaded)[3]);
    EXPECT_EQ(back->batches[1].first_index, 18);
    EXPECT_EQ(back->batches[1].queue_id, 1);
    EXPECT_EQ(back->material_group, (*loaded)[5]);
    EXPECT_EQ(back->light_set, (*loaded)[7]);
    // The loaded material has no texture slot set, so the method recomputed after loading is
    // Gouraud.
    EXPECT_EQ(back->batches[0].method, chain("Gouraud")) << "post_load asks the material";
}

TEST_F(ModelTest, LoadRejectsBadCountsAndRanges)
{
    // Batches whose ranges reach past their producers fail the stream load.
    struct Case {
        const char* what;
        void (*spoil)(vlx::RenderAtom&);
    };
    // first_index 20 plus 18 drawn indices reaches 38, past the 36 indices; a vertex count of 9
    // exceeds the 8 positions.
    const Case cases[] = {
        {"index range", [](vlx::RenderAtom& a) { a.first_index = 20; }},
        {"vertex range", [](vlx::RenderAtom& a) { a.vertex_count = 9; }},
        {"negative first vertex", [](vlx::RenderAtom& a) { a.first_vertex = -1; }},
    };
    for (const Case& c : cases) {
        auto* g = new vlx::Geometry(geometry);
        auto* t = new vlx::Topology(topology);
        auto* p = new vlx::NormalManagingGP;
        p->geometry = g;
        p->topology = t;
        auto* ip = new vlx::TopologyIP;
        ip->topology = t;
        auto* saved = new vlx::Model(model);
        saved->batches[1].streams = {p};
        saved->batches[1].indices = ip;
        // Batch 0 becomes a copy of batch 1, so both refer to the new producers; then only batch 1
        // is spoiled.
        saved->batches[0] = saved->batches[1];
        c.spoil(saved->batches[1]);
        EXPECT_THROW(test::round_trip({g, t, p, ip, saved}), std::runtime_error) << c.what;
    }

    // A batch count larger than the payload, and an invalid primitive type.
    vlx::Model empty;
    std::vector<unsigned char> good;
    vlx::ReferenceMap save_map;
    // Saves an empty model to get a well-formed byte image to spoil.
    empty.save(*test::writer(good), save_map);
    // The offsets below are counted from after_node, which lies a fixed number of bytes before the
    // end of the image.
    const std::size_t after_node = good.size() - (16 + 12 + 1 + 32);
    for (auto [offset, value] : {std::pair<std::size_t, std::int32_t>{12, 0x01000000}, {12, -1}, {0, 6}}) {
        std::vector<unsigned char> bytes = good;
        // Each copy gets one spoiled four-byte field, written in host byte order.
        std::memcpy(bytes.data() + after_node + offset, &value, 4);
        vlx::Model target;
        vlx::ReferenceMap map;
        EXPECT_THROW(target.load(*test::reader(bytes), map), std::runtime_error) << offset << " " << value;
        // A failed load must leave target with no batches.
        EXPECT_EQ(target.batch_count(), 0u);
    }
}

// The driver is told that a batch's indices address only its vertex range
// and may read no other vertices, so every index the batch draws must lie in it.
TEST_F(ModelTest, LoadRefusesIndicesOutsideTheBatchVertexRange)
{
    struct Case {
        const char* what;
        std::vector<std::uint16_t> indices;
        vlx::PrimitiveType type;
        std::int32_t first_vertex, vertex_count;
        bool loads;
    };
    // A list of 2 triangles draws the first 6 indices, and a strip of 2 draws 2 + 2 = 4, so later
    // entries go unchecked. The allowed range is first_vertex up to first_vertex + vertex_count -
    // 1; with first_vertex 1 and count 3 that is 1..3, so index 0 fails.
    const Case cases[] = {
        {"highest vertex of the batch", {0, 1, 2, 0, 2, 3}, vlx::kTriangleList, 0, 4, true},
        {"far past the vertices", {0, 1, 2, 0, 2, 65535}, vlx::kTriangleList, 0, 4, false},
        {"equal to the vertex count", {0, 1, 2, 0, 2, 4}, vlx::kTriangleList, 0, 4, false},
        {"below the batch's first vertex", {0, 1, 2, 1, 2, 3}, vlx::kTriangleList, 1, 3, false},
        {"past the batch's last vertex", {0, 1, 2, 0, 2, 3}, vlx::kTriangleList, 0, 3, false},
        {"bad indices the batch does not draw", {0, 1, 2, 0, 2, 3, 9, 9, 65535}, vlx::kTriangleList, 0, 4, true},
        {"a strip draws n + 2 indices", {0, 1, 2, 3, 65535, 65535}, vlx::kTriangleStrip, 0, 4, true},
    };
    // The model's post_load may run before or after its producers'.
    for (bool model_first : {false, true}) {
        for (const Case& c : cases) {
            auto* g = new vlx::Geometry;
            test::set_positions(*g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            auto* t = new vlx::Topology;
            t->indices = c.indices;
            t->normal_groups.assign(4, 0);
            auto* p = new vlx::NormalManagingGP;
            p->geometry = g;
            p->topology = t;
            auto* ip = new vlx::TopologyIP;
            ip->topology = t;
            auto* quad = new vlx::Model;
            quad->set_name("quad");
            quad->resize_batches(1);
            vlx::RenderAtom& atom = quad->batches[0];
            atom.primitive_type = c.type;
            atom.streams = {p};
            atom.indices = ip;
            atom.primitive_count = 2;
            atom.first_vertex = c.first_vertex;
            atom.vertex_count = c.vertex_count;
            std::vector<vlx::PersistentObject*> stream = {g, t, p, ip, quad};
            // The reversed order puts the model ahead of its producers in the stream.
            if (model_first)
                stream = {quad, ip, p, t, g};

            const std::string where = std::string(c.what) + (model_first ? ", model first" : ", model last");
            try {
                test::round_trip(stream);
                EXPECT_TRUE(c.loads) << where;
            } catch (const std::runtime_error& e) {
                EXPECT_FALSE(c.loads) << where << ": " << e.what();
                // Both orders must fail with the same message, naming the model, the batch and the
                // archive.
                EXPECT_STREQ(e.what(), "Model quad: batch index outside its vertex range (batch 0) in archive 'memory'")
                    << where;
            }
        }
    }
}

// A model built in code has no post_load; its first render checks it instead.
TEST_F(ModelTest, ModelBuiltInCodeWithAnIndexOutsideItsRangeIsNotDrawn)
{
    vlx::Model spoiled(model);
    spoiled.set_name("spoiled");
    // The fixture's indices reach 7, so a count of 7, covering vertices 0..6, leaves index 7
    // outside.
    spoiled.batches[1].vertex_count = 7;   // batch 1 draws vertex 7
    spoiled.position = vlx::Vector3{0, 0, -100};
    spoiled.mark_dirty();
    device->begin_scene();
    spoiled.render(*device);
    // Two renders, yet only one warning, as checked below.
    spoiled.render(*device);
    device->end_scene();
    EXPECT_TRUE(device->drawn.empty());
    const std::string warning = "Model spoiled batch index outside its vertex range - not drawn.";
    const std::string log = log_text();
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << "one warning, not one per frame";

    place(0, 0, -100);
    // The fixture model keeps its own batches and still draws both.
    EXPECT_EQ(draw(), 2u) << "the sound model it was copied from still draws";
}

}  // namespace

namespace {

// The sample data's models stream loads whole and its cube draws lit and
// textured, one atom per material.
class SampleModelsTest : public test::RenderFixture {};

TEST_F(SampleModelsTest, CubeAndGroundDrawFromTheSampleStream)
{
    test::TempDir root;
    // Writes the sample data into a temporary directory and reads the models stream back as bytes.
    build_models(DataWriter(root.path()));
    std::vector<unsigned char> bytes = test::bytes_of(test::read_file(root.path() + "/samples/models.vexlor"));
    vlx::ObjectDatabase stream;
    stream.load_content(*test::reader(bytes), nullptr);

    std::vector<vlx::Model*> models;
    for (vlx::PersistentObject* object : stream.objects())
        if (auto* model = dynamic_cast<vlx::Model*>(object))
            models.push_back(model);
    // The stream must hold exactly two models, the cube and the ground.
    ASSERT_EQ(models.size(), 2u);
    for (vlx::Model* model : models) {
        model->position = vlx::Vector3{0, 0, -500};
        model->mark_dirty();
        // Rendered before begin_scene, yet all four atoms, two per model, are expected after
        // end_scene.
        model->render(*device);
    }
    device->begin_scene();
    device->end_scene();
    ASSERT_EQ(device->drawn.size(), 4u);
    for (const test::DrawnAtom& atom : device->drawn) {
        EXPECT_EQ(atom.method, chain("Diffuse"));
        EXPECT_NE(atom.parameters.diffuse_texture, nullptr);
        EXPECT_EQ(atom.parameters.light_count, 2u);
        ASSERT_EQ(atom.streams.size(), 1u);
        // Each stream's count must equal the count its description gives.
        EXPECT_EQ(atom.streams[0].count, atom.streams[0].described_count);
    }
    EXPECT_EQ(device->drawn[2].parameters.dest_blend, 5) << "the cube's caps blend";
}

}  // namespace
