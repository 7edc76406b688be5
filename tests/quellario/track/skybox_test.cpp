// The sky box's cube, its six face atoms and what they ask of the device.

#include "quellario/track/skybox.h"

#include "support/checkplace.h"
#include "vexlor/archivelocator.h"
#include "vexlor/assertion.h"
#include "vexlor/modelfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char* const kFaces[SkyBox::face_count] = {"sky_up", "sky_dn", "sky_lf", "sky_rt", "sky_fr", "sky_bk"};

// Fixture that gives the engine a "SkyBox" method chain before any SkyBox is built, because the
// atoms pick up their method when the sky box is constructed.
class SkyBoxTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // A one-chain method table: the "SkyBox" chain holds a single method, so chain("SkyBox")
        // is non-null in the drawing tests.
        std::vector<unsigned char> bytes = test::bytes_of("SkyBox { Method { d3dff_transform shader White } }\n");
        engine->render_methods.parse(*test::reader(bytes, "sky_methods.txt"));
    }

    // Six faces drawn in one scene.
    void draw(SkyBox& sky)
    {
        // Clears the device's record first, so drawn holds only the six atoms of this one scene.
        device->forget_drawn();
        device->begin_scene();
        sky.render(*device);
        device->end_scene();
    }

    // A camera away from the origin, turned about every axis, brought up to date.
    void move_camera()
    {
        // A position far from the origin gives the view a large translation, which
        // ViewKeepsTheCubeAroundTheCamera needs in order to show that the sky drops it.
        camera.position = vlx::Vector3{1200.0f, -3400.0f, 560.0f};
        camera.local_matrix.set_rotation(0.4f, -1.1f, 2.3f);
        // The camera is marked dirty before the updates so update_transforms recomputes it. View,
        // projection and frustum are then derived in that order from the new world transform.
        camera.mark_dirty();
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
    }

    // The face images are looked up under this folder. The image test expects none of them to be
    // found there, so the drawing tests must never read an image.
    vlx::FileArchiveLocator locator{"Tracks\\Oval\\Media"};
};

// Compares exactly rather than nearly, because the sky box is expected to pass these matrices
// through unchanged.
void expect_matrix_eq(const vlx::Matrix4& actual, const vlx::Matrix4& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
}

TEST_F(SkyBoxTest, SixFaceAtomsInFaceOrder)
{
    SkyBox sky(&locator, kFaces);
    // Fog is turned on so that has_fog being false shows the sky's parameters leave fog out on
    // their own.
    environment->fog_enabled = true;   // the sky takes no fog all the same
    draw(sky);
    ASSERT_EQ(device->drawn.size(), 6u);
    for (int f = 0; f < SkyBox::face_count; ++f) {
        const test::DrawnAtom& d = device->drawn[std::size_t(f)];
        SCOPED_TRACE(kFaces[f]);
        EXPECT_EQ(d.atom, &sky.atom(f));
        EXPECT_TRUE(d.indexed);
        EXPECT_EQ(d.queue_id, 0);
        EXPECT_EQ(d.primitive_type, vlx::kTriangleStrip);
        EXPECT_EQ(d.method, chain("SkyBox"));
        EXPECT_NE(d.method, nullptr);
        // Face f uses vertices and indices 4f to 4f+3 of the one shared cube. Face 2, for example,
        // starts at vertex 8 and draws 2 strip triangles from 4 vertices.
        EXPECT_EQ(d.first_vertex, 4 * f);
        EXPECT_EQ(d.primitive_count, 2);
        EXPECT_EQ(d.first_index, 4 * f);
        EXPECT_EQ(d.vertex_count, 4);
        ASSERT_EQ(d.streams.size(), 1u);
        EXPECT_EQ(d.streams[0].producer, d.atom->streams[0]);
        EXPECT_EQ(d.streams[0].usage, 0);
        EXPECT_EQ(d.index_usage, 0);
        // One shared cube for all faces.
        EXPECT_EQ(d.streams[0].producer, device->drawn[0].streams[0].producer);
        EXPECT_EQ(d.index_producer, device->drawn[0].index_producer);

        const test::RecordedParameters& p = d.parameters;
        EXPECT_EQ(p.source, &sky.shader_parameters(f));
        ASSERT_TRUE(p.has_rasterizer);
        // The rasterizer states are compared as the raw numbers the device records.
        EXPECT_EQ(p.cull_mode, 0);
        EXPECT_EQ(p.fill_mode, 2);
        EXPECT_EQ(p.depth_mode, 0);
        EXPECT_EQ(p.source_blend, 1);
        EXPECT_EQ(p.dest_blend, 0);
        EXPECT_FALSE(p.has_fog);
        EXPECT_FALSE(p.has_light);
        ASSERT_TRUE(p.has_transform);
        // A world transform of identity means the cube is never placed in the world. Only the
        // view, tested below, keeps it around the eye.
        expect_matrix_eq(p.world, vlx::Matrix4::identity(), "world");
        expect_matrix_eq(p.projection, camera.projection, "projection");

        // Each face has its own texture: one level, full size, over its image.
        EXPECT_EQ(p.diffuse_texture, nullptr);
        const vlx::SimpleTexture& texture = sky.shader_parameters(f).texture;
        EXPECT_EQ(p.self_illumination_texture, &texture);
        EXPECT_EQ(texture.max_levels, 1);
        EXPECT_EQ(texture.size_divisor, 1);
        EXPECT_EQ(texture.producer, &sky.image_parser(f));
        EXPECT_EQ(sky.image_parser(f).image_name(), kFaces[f]);
        EXPECT_EQ(sky.image_parser(f).locator(), &locator);
    }
}

TEST_F(SkyBoxTest, CubeVerticesAndStrips)
{
    // x, y, z, u, v: faces z = +S, x = +S, z = -S, x = -S, y = -S, y = +S.
    constexpr float S = 5000.0f;
    // 24 rows, 6 faces of 4 corners each, every row holding x, y, z, u, v; S is half the cube's
    // edge.
    const float expected[24][5] = {
        {-S, S, S, 0, 0},   {S, S, S, 1, 0},    {S, -S, S, 1, 1},   {-S, -S, S, 0, 1},
        {S, S, S, 1, 0},    {S, S, -S, 0, 0},   {S, -S, -S, 0, 1},  {S, -S, S, 1, 1},
        {-S, -S, -S, 0, 1}, {S, -S, -S, 1, 1},  {S, S, -S, 1, 0},   {-S, S, -S, 0, 0},
        {-S, -S, S, 0, 1},  {-S, -S, -S, 1, 1}, {-S, S, -S, 1, 0},  {-S, S, S, 0, 0},
        {-S, -S, S, 1, 0},  {S, -S, S, 0, 0},   {S, -S, -S, 0, 1},  {-S, -S, -S, 1, 1},
        {-S, S, -S, 0, 1},  {S, S, -S, 1, 1},   {S, S, S, 1, 0},    {-S, S, S, 0, 0},
    };
    SkyBox sky(&locator, kFaces);
    draw(sky);
    ASSERT_EQ(device->drawn.size(), 6u);
    const test::DrawnAtom& d = device->drawn[0];
    const test::RecordedStream& stream = d.streams[0];
    // Position (FLOAT3) then texture coordinate (FLOAT2), 20 bytes per vertex. value<float>(v, 4 *
    // e) therefore reads element e of vertex v at byte offset 4e.
    const std::vector<vlx::VertexChannel> layout = {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                    {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}};
    EXPECT_EQ(stream.channels, layout);
    ASSERT_EQ(stream.described_count, 24);
    ASSERT_EQ(stream.count, 24);
    for (int v = 0; v < 24; ++v)
        for (int e = 0; e < 5; ++e)
            EXPECT_EQ(stream.value<float>(v, 4 * e), expected[v][e]) << "vertex " << v << " element " << e;

    EXPECT_EQ(d.index_primitive_type, vlx::kTriangleStrip);
    ASSERT_EQ(d.described_index_count, 24);
    ASSERT_EQ(d.indices.size(), 24u);
    for (std::uint16_t f = 0; f < 6; ++f) {
        // Each face's strip visits its corners in the order 1, 2, 0, 3. For face 1 that gives
        // indices 5, 6, 4, 7.
        const std::uint16_t strip[4] = {std::uint16_t(4 * f + 1), std::uint16_t(4 * f + 2), std::uint16_t(4 * f),
                                        std::uint16_t(4 * f + 3)};
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(d.indices[std::size_t(4 * f + j)], strip[j]) << "face " << f << " index " << j;
    }

    // The producers refuse ranges past the cube.
    vlx::GeometryProducer& geometry = *sky.atom(0).streams[0];
    // Room for 25 vertices of 20 bytes. Asking for 5 vertices from vertex 20 would reach vertex
    // 24, one past the cube's 24, and must throw; so must a negative start. Likewise 25 indices
    // from 0 exceed the 24 held.
    std::vector<unsigned char> buffer(25 * 20);
    EXPECT_THROW(geometry.produce(buffer.data(), 20, 5), std::out_of_range);
    EXPECT_THROW(geometry.produce(buffer.data(), -1, 2), std::out_of_range);
    std::vector<std::uint16_t> indices(25);
    EXPECT_THROW(sky.atom(0).indices->produce(indices.data(), 0, 25), std::out_of_range);
}

// Only the camera's rotation applies: the cube stays centred on the eye.
TEST_F(SkyBoxTest, ViewKeepsTheCubeAroundTheCamera)
{
    move_camera();
    // Without a large translation, finding the translation zeroed below would prove nothing.
    ASSERT_GT(vlx::length(camera.view.translation()), 1000.0f);
    SkyBox sky(&locator, kFaces);
    draw(sky);
    ASSERT_EQ(device->drawn.size(), 6u);
    for (const test::DrawnAtom& d : device->drawn) {
        const vlx::Matrix4& view = d.parameters.view;
        for (int i = 0; i < 16; ++i) {
            // The test expects elements 12 to 14, the translation, to be zero and every other
            // element to equal the camera's view.
            const bool translation = i >= 12 && i <= 14;
            EXPECT_EQ(view.m[i], translation ? 0.0f : camera.view.m[i]) << "element " << i;
        }
        // The farthest corner sits S√3, about 8660, from the cube's centre; the factor 1.0001
        // allows for float rounding. With no translation, every corner in view space must lie
        // within that reach of the eye.
        const float reach = 5000.0f * std::sqrt(3.0f) * 1.0001f;
        for (int v = 0; v < 24; ++v) {
            const vlx::Vector3 corner{d.streams[0].value<float>(v, 0), d.streams[0].value<float>(v, 4),
                                      d.streams[0].value<float>(v, 8)};
            EXPECT_LE(vlx::length(vlx::transform_point(corner, view)), reach) << "vertex " << v;
        }
    }
}

// Resets the device, environment and engine, then rebuilds them with the camera reattached, so the
// SkyBox built next sees a method table without "SkyBox".
TEST_F(SkyBoxTest, WithoutASkyBoxChainTheAtomsCarryNoMethod)
{
    // An engine whose method table has no "SkyBox": the lookup enters the name empty.
    device.reset();
    environment.reset();
    engine.reset();
    engine = std::make_unique<vlx::Engine>("");
    environment = std::make_unique<vlx::RenderingEnvironment>();
    environment->camera = &camera;
    device = std::make_unique<test::RecordingRenderDevice>();

    SkyBox sky(&locator, kFaces);
    for (int f = 0; f < SkyBox::face_count; ++f)
        EXPECT_EQ(sky.atom(f).method, nullptr);
    // The failed lookup leaves exactly one "SkyBox" entry in the table, mapped to null, as
    // asserted here.
    const auto& chains = engine->render_methods.chains();
    ASSERT_EQ(chains.count("SkyBox"), 1u);
    EXPECT_EQ(chains.at("SkyBox"), nullptr);
    draw(sky);
    // Atoms that have no method are skipped, so the scene draws nothing.
    EXPECT_TRUE(device->drawn.empty());
}

// Images are read only when a face texture is built: a missing one is
// reported then, named after the face, through the locator given.
TEST_F(SkyBoxTest, FaceImagesAreFoundThroughTheLocatorWhenNeeded)
{
    SkyBox sky(&locator, kFaces);
    for (int f = 0; f < SkyBox::face_count; ++f) {
        // The image producer is reached through each face's texture. Opening it searches the
        // locator and reports the face name followed by ".*".
        vlx::ImageProducer* image = sky.shader_parameters(f).texture.producer;
        try {
            image->open();
            ADD_FAILURE() << kFaces[f] << " opened without a file";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot find image " + std::string(kFaces[f]) + ".*");
        }
    }
}

TEST_F(SkyBoxTest, ViewAndProjectionNeedTheRenderingEnvironment)
{
    SkyBox sky(&locator, kFaces);
    // View and projection are read through the rendering environment's singleton. Once the
    // environment is reset, both fail the "_instance!=0" assertion raised in
    // renderingenvironment.cpp.
    vlx::TransformSP* transform = sky.atom(0).parameters->transform();
    ASSERT_NE(transform, nullptr);
    environment.reset();
    // Calls each accessor through a member pointer, so the view and projection accessors are each
    // tried on their own.
    for (auto ask : {&vlx::TransformSP::view, &vlx::TransformSP::projection}) {
        try {
            (transform->*ask)();
            ADD_FAILURE() << "answered without an environment";
        } catch (const vlx::AssertionException& error) {
            EXPECT_EQ(error.expression(), "_instance!=0");
            EXPECT_TRUE(test::names_its_place(error, "vexlor/renderingenvironment.cpp"));
        }
    }
}

// Destroying the sky box tells the device to drop its buffers and textures.
TEST_F(SkyBoxTest, DestructionReleasesDeviceCopies)
{
    // The pointers are captured before destruction and afterwards only compared by address, never
    // dereferenced.
    auto sky = std::make_unique<SkyBox>(&locator, kFaces);
    const vlx::GeometryProducer* geometry = sky->atom(0).streams[0];
    const vlx::IndexProducer* topology = sky->atom(0).indices;
    std::vector<const vlx::Texture*> textures;
    for (int f = 0; f < SkyBox::face_count; ++f)
        textures.push_back(&sky->shader_parameters(f).texture);
    sky.reset();
    // Requires exactly one release of each item, so an object released twice fails the check just
    // as a missing release does.
    auto released = [](const auto& list, const auto* item) {
        return std::count(list.begin(), list.end(), item) == 1;
    };
    EXPECT_TRUE(released(device->released_geometry, geometry));
    EXPECT_TRUE(released(device->released_indices, topology));
    for (const vlx::Texture* texture : textures)
        EXPECT_TRUE(released(device->released_textures, texture));
}

}  // namespace
