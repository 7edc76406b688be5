// Halos and the shared halo square against the recording device.

#include "drawablefixture.h"
#include "mathexpect.h"

#include "vexlor/halo.h"
#include "vexlor/referencemap.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using test::DrawableFixture;
using vlx::Halo;
using vlx::Vector3;

// Each test draws through the fixture's recording device and camera.
class HaloTest : public DrawableFixture {
protected:
    // A halo of the given size at p, transforms up to date.
    static void place(Halo& halo, const Vector3& p, float size)
    {
        halo.position = p;
        halo.size = size;
        // Marking the halo dirty makes the next draw recompute its transforms from the new
        // position and size.
        halo.mark_dirty();
    }

    bool queued(Halo& halo)
    {
        draw(halo);
        // Reports whether the draw submitted exactly one atom.
        return device.submitted.size() == 1;
    }
};

// The camera sits at the origin looking down -z; its near plane is z = -10.
TEST_F(HaloTest, SkipsZeroAndNaNSizesAndCullsBySphere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Vector3 position;
        float size;
        bool drawn;
    };
    // The culling sphere has radius |size|. At z = -8.98 the whole sphere lies on the camera's
    // side of the near plane, so it is dropped, while at -9.02 it reaches past -10. A negative
    // size instead demands that the whole sphere lie beyond the plane.
    const Case cases[] = {
        {"default size 0", {0, 0, -100}, 0.0f, false},
        {"size not a number", {0, 0, -100}, nan, false},
        {"in view", {0, 0, -100}, 1.0f, true},
        {"just over size behind the near plane", {0, 0, -8.98f}, 1.0f, false},
        {"touching the near plane", {0, 0, -9.02f}, 1.0f, true},
        {"behind the camera", {0, 0, 50}, 1.0f, false},
        {"negative size: far enough inside", {0, 0, -100}, -1.0f, true},
        {"negative size: needs |size| inside", {0, 0, -9.02f}, -1.0f, false},
    };
    for (const Case& c : cases) {
        Halo halo;
        place(halo, c.position, c.size);
        EXPECT_EQ(queued(halo), c.drawn) << c.what;
    }
}

// The square is parallel to the image plane, turns with the camera about its
// view axis and ignores the halo's own rotation; depth is view-space z.
TEST_F(HaloTest, PlacementFacesTheCameraAtTheWorldPosition)
{
    // Rolls the camera 0.5 about its view axis, and refresh_camera brings its matrices up to date
    // before the draw.
    camera.local_matrix.set_rotation(0.0f, 0.0f, 0.5f);
    refresh_camera();
    Halo halo;
    place(halo, {3, 4, -100}, 2.0f);
    // The halo's own rotation is set after placement and must have no effect on the drawn square.
    halo.local_matrix.set_rotation(1.0f, 0.3f, 0.2f);
    draw(halo);
    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& drawn = device.drawn[0];

    const vlx::Matrix4& world = drawn.parameters.world;
    for (int row = 0; row < 3; ++row) {
        // The rotation rows equal the camera's world rows scaled by the size, 2, so the square
        // stays parallel to the image plane.
        EXPECT_TRUE(mathexpect::near(world.row(row), camera.world_matrix.row(row) * 2.0f)) << row;
        EXPECT_EQ(world(row, 3), 0.0f);
    }
    EXPECT_TRUE(mathexpect::near(world.row(3), Vector3{3, 4, -100}));
    EXPECT_EQ(world(3, 3), 1.0f);
    // The position lies 100 units down -z, so the view-space depth is 100.
    EXPECT_NEAR(drawn.depth, 100.0f, 1e-3f);
    EXPECT_EQ(std::memcmp(drawn.parameters.view.m, camera.view.m, sizeof camera.view.m), 0);
    EXPECT_EQ(std::memcmp(drawn.parameters.projection.m, camera.projection.m, sizeof camera.projection.m), 0);
}

TEST_F(HaloTest, AtomIsAnAdditiveStripOfTheSharedSquare)
{
    Halo halo;
    vlx::SimpleTexture glow;
    halo.texture = &glow;
    place(halo, {0, 0, -100}, 1.0f);
    draw(halo);
    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& drawn = device.drawn[0];
    EXPECT_FALSE(drawn.indexed);
    EXPECT_EQ(drawn.queue_id, 3);
    EXPECT_EQ(drawn.primitive_type, vlx::kTriangleStrip);
    EXPECT_EQ(drawn.primitive_count, 2);
    EXPECT_EQ(drawn.method, engine.render_methods.chain("Halo"));
    const test::RecordedParameters& p = drawn.parameters;
    // These render states are pinned exactly: cull, fill, depth and the two blend factors.
    EXPECT_EQ((std::vector<int>{p.cull_mode, p.fill_mode, p.depth_mode, p.source_blend, p.dest_blend}),
              (std::vector<int>{0, 2, 1, 1, 1}));
    EXPECT_EQ(p.diffuse_texture, &glow);
    ASSERT_EQ(drawn.streams.size(), 1u);
    EXPECT_NE(engine.halo_square(), nullptr);
    // Every halo draws from the single square producer that the engine owns.
    EXPECT_EQ(drawn.streams[0].producer, engine.halo_square());
}

TEST_F(HaloTest, NothingIsDrawnWithoutACamera)
{
    environment.camera = nullptr;
    Halo halo;
    place(halo, {0, 0, -100}, 1.0f);
    EXPECT_FALSE(queued(halo));
}

// The copy shares texture, size and method but draws with its own
// parameters: placing one does not move the other.
TEST_F(HaloTest, CopyHasItsOwnShaderParameters)
{
    Halo original;
    place(original, {0, 0, -100}, 1.0f);
    original.spare = 7.0f;
    Halo copy(original);
    copy.position = Vector3{10, 0, -100};
    copy.mark_dirty();
    draw(original, copy);
    ASSERT_EQ(device.drawn.size(), 2u);
    // The copy's atom points at its own parameter block, so placing one halo cannot move the
    // other.
    EXPECT_EQ(copy.atom().parameters, &copy.shader_parameters());
    EXPECT_EQ(copy.atom().method, original.atom().method);
    EXPECT_EQ(copy.spare, 7.0f);
    // The x translations, 0 and 10, show that each draw used its own world matrix.
    EXPECT_EQ(device.drawn[0].parameters.world(3, 0), 0.0f);
    EXPECT_EQ(device.drawn[1].parameters.world(3, 0), 10.0f);
}

// Spare and size survive bit for bit; the texture reference resolves only
// to a texture.
TEST_F(HaloTest, SaveAndLoadKeepTheFieldsAndCheckTheTextureClass)
{
    vlx::SimpleTexture glow;
    Halo other;
    Halo saved;
    saved.set_name("flare");
    saved.texture = &glow;
    std::uint32_t bits = 0x7FC01234u;  // a NaN with a payload
    std::memcpy(&saved.spare, &bits, 4);
    saved.size = 12.5f;

    std::vector<unsigned char> bytes;
    {
        vlx::ReferenceMap ids;
        saved.save(*test::writer(bytes), ids);
        // The texture is the first reference written, so it receives id 1.
        EXPECT_EQ(ids.id_of(&glow), 1u);
    }
    for (vlx::PersistentObject* target : {static_cast<vlx::PersistentObject*>(&glow),
                                          static_cast<vlx::PersistentObject*>(&other)}) {
        Halo loaded;
        vlx::ReferenceMap map;
        loaded.load(*test::reader(bytes), map);
        // The id is registered only after loading, so the texture resolves late and is checked to
        // be accepted only when the target is a texture.
        map.register_ref(1, target);
        EXPECT_EQ(loaded.name(), "flare");
        EXPECT_EQ(std::memcmp(&loaded.spare, &bits, 4), 0);
        EXPECT_EQ(loaded.size, 12.5f);
        EXPECT_EQ(loaded.texture, target == &glow ? &glow : nullptr);
    }
}

TEST_F(HaloTest, TruncatedPayloadIsAClearError)
{
    Halo saved;
    std::vector<unsigned char> bytes;
    vlx::ReferenceMap ids;
    saved.save(*test::writer(bytes), ids);
    // Dropping two bytes cuts the last field short, so load must raise a range_error rather than
    // read past the end.
    bytes.resize(bytes.size() - 2);
    Halo loaded;
    vlx::ReferenceMap map;
    EXPECT_THROW(loaded.load(*test::reader(bytes), map), std::range_error);
}

TEST(HaloSquare, DescribesAndProducesTheUnitSquare)
{
    Halo::SquareProducer square;
    std::vector<vlx::VertexChannel> channels;
    std::int32_t count = 0;
    square.describe(channels, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(channels, (std::vector<vlx::VertexChannel>{{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                          {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}}));
    // The square producer reports usage 0, and both its class id and its type id are the halo's.
    EXPECT_EQ(square.usage(), 0);
    EXPECT_EQ(square.class_id(), Halo::kClassId);
    EXPECT_EQ(square.type_id(), Halo::kClassId);

    // Each row holds x, y, z, u and v. Corners run bottom-left, bottom-right, top-left, top-right,
    // which is the order a two-triangle strip needs.
    const float table[4][5] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
    float all[4][5] = {};
    square.produce(all, 0, 4);
    EXPECT_EQ(std::memcmp(all, table, sizeof table), 0);

    // A partial range lands at the start of the destination, which is sized
    // for the vertices asked for.
    float part[3][5];
    std::memset(part, 0, sizeof part);
    // Start 2 with count 2 writes vertices 2 and 3 into part[0] and part[1], leaving part[2] as
    // zero.
    square.produce(part, 2, 2);
    EXPECT_EQ(std::memcmp(part, table[2], 2 * sizeof table[0]), 0);
    EXPECT_EQ(part[2][0], 0.0f);
    // 3 + 2 runs past the four vertices, so the call throws out_of_range.
    EXPECT_THROW(square.produce(part, 3, 2), std::out_of_range);
}

}  // namespace
