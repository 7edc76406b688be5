// Billboard groups and snow particle systems against the recording device,
// with the engine timer driven by hand.

#include "drawablefixture.h"
#include "mathexpect.h"
#include "support/testsupport.h"

#include "vexlor/billboard.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using test::DrawableFixture;
using vlx::Billboard;
using vlx::BillboardGroup;
using vlx::BillboardVertex;
using vlx::Halo;
using vlx::SnowParticleSystem;
using vlx::Vector3;

// --- Billboard groups --------------------------------------------------------

class BillboardTest : public DrawableFixture {};

TEST_F(BillboardTest, EmptyListQueuesNothing)
{
    BillboardGroup group;
    draw(group);
    EXPECT_TRUE(device.submitted.empty());
}

// Seen by a camera with the identity world matrix, a billboard spans its
// size along the camera's x and y axes.
TEST_F(BillboardTest, VerticesFaceTheCameraAndIndicesPairTheQuads)
{
    BillboardGroup group;
    group.billboards.push_back(Billboard{0, 0, 0, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0x80FF0000u});
    group.billboards.push_back(Billboard{10, 20, 30, 0, 0, 1, 1, 2.0f, 0xFFFFFFFFu});
    draw(group);
    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& drawn = device.drawn[0];
    EXPECT_TRUE(drawn.indexed);
    EXPECT_EQ(drawn.primitive_count, 4);
    EXPECT_EQ(drawn.vertex_count, 8);
    EXPECT_EQ(drawn.queue_id, 3);

    const float expected[8][5] = {
        {-1, 1, 0, 0.25f, 0.5f}, {1, 1, 0, 0.75f, 0.5f}, {-1, -1, 0, 0.25f, 1.0f}, {1, -1, 0, 0.75f, 1.0f},
        {8, 22, 30, 0, 0},       {12, 22, 30, 1, 0},     {8, 18, 30, 0, 1},        {12, 18, 30, 1, 1},
    };
    for (int i = 0; i < 8; ++i) {
        const BillboardVertex v = drawn.streams.at(0).value<BillboardVertex>(i, 0);
        EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.u, v.v}),
                  (std::vector<float>(expected[i], expected[i] + 5)))
            << i;
        EXPECT_EQ(v.colour, i < 4 ? 0x80FF0000u : 0xFFFFFFFFu);
    }
    EXPECT_EQ(drawn.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

TEST_F(BillboardTest, BlendModeChoosesTheFactors)
{
    struct Case {
        std::int32_t mode, source, dest;
    };
    const Case cases[] = {{0, 4, 5}, {1, 1, 5}, {2, 4, 1}, {7, 4, 5}, {-1, 4, 5}};
    for (const Case& c : cases) {
        BillboardGroup group;
        group.blend_mode = c.mode;
        group.billboards.resize(1);
        draw(group);
        ASSERT_EQ(device.drawn.size(), 1u);
        const test::RecordedParameters& p = device.drawn[0].parameters;
        EXPECT_EQ(p.source_blend, c.source) << c.mode;
        EXPECT_EQ(p.dest_blend, c.dest) << c.mode;
        EXPECT_EQ(p.depth_mode, 1);
        EXPECT_EQ(p.cull_mode, 0);
    }
}

// The world transform only sets the depth; the view and projection are the camera's.
TEST_F(BillboardTest, DepthAndTransformsComeFromTheCamera)
{
    BillboardGroup group;
    group.position = Vector3{0, 0, -40};
    group.mark_dirty();
    group.update_transforms();
    group.billboards.resize(1);
    vlx::SimpleTexture flake;
    group.texture = &flake;
    draw(group);
    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& drawn = device.drawn[0];
    EXPECT_FLOAT_EQ(drawn.depth, 40.0f);
    EXPECT_EQ(drawn.parameters.diffuse_texture, &flake);
    EXPECT_EQ(std::memcmp(drawn.parameters.world.m, vlx::Matrix4::identity().m, 64), 0);
    EXPECT_EQ(std::memcmp(drawn.parameters.view.m, camera.view.m, 64), 0);
    EXPECT_EQ(std::memcmp(drawn.parameters.projection.m, camera.projection.m, 64), 0);
}

TEST_F(BillboardTest, CopiesDrawWithTheirOwnAtom)
{
    BillboardGroup group;
    group.billboards.resize(2);
    group.blend_mode = 2;
    BillboardGroup copy(group);
    BillboardGroup assigned;
    assigned.assign(group);
    for (const BillboardGroup* g : {&copy, &assigned}) {
        EXPECT_NE(&g->atom(), &group.atom());
        EXPECT_EQ(g->billboards.size(), 2u);
        EXPECT_EQ(g->blend_mode, 2);
    }
    draw(group, copy, assigned);
    ASSERT_EQ(device.drawn.size(), 3u);
    EXPECT_EQ(device.drawn[1].atom, &copy.atom());
    EXPECT_EQ(device.drawn[1].streams.at(0).producer, copy.atom().streams.at(0));
    EXPECT_NE(device.drawn[1].parameters.source, device.drawn[0].parameters.source);
}

TEST_F(BillboardTest, NothingIsDrawnWithoutACamera)
{
    BillboardGroup group;
    group.billboards.resize(1);
    environment.camera = nullptr;
    draw(group);
    EXPECT_TRUE(device.submitted.empty());
}

// --- Snow --------------------------------------------------------------------

// A snow system at the origin: a point emitter (no width, depth or spread)
// shooting straight up its z axis at 1 unit per second.
class SnowTest : public DrawableFixture {
protected:
    SnowTest()
    {
        snow.set_capacity(10);
        snow.emission_rate = 2.0f;
        snow.lifetime = 100.0f;
        snow.emission_width = 0.0f;
        snow.emission_depth = 0.0f;
        snow.velocity_spread = 0.0f;
        snow.mean_z_velocity = 1.0f;
    }

    void step(double seconds)
    {
        at(seconds);
        snow.offscene_update();
    }

    std::vector<float> live_heights() const
    {
        std::vector<float> z;
        for (std::int32_t i = 0; i < snow.live_count(); ++i)
            z.push_back(snow.live_particle(i).position.z);
        return z;
    }

    SnowParticleSystem snow;
};

// Rate 2 from 10 s to 11 s: births at the ticks 10.5 and 11.0, placed as if
// they had left the emitter then (ages 0.5 and 0).
TEST_F(SnowTest, BirthsFollowTheEmissionTicks)
{
    at(10.0);
    snow.restart();
    step(11.0);
    EXPECT_EQ(live_heights(), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(snow.live_particle(0).death_time, 111.0f);
    step(11.2);  // round(2 x 0.2 - 0.5) = 0: no birth yet; the two move on
    ASSERT_EQ(snow.live_count(), 2);
    EXPECT_NEAR(snow.live_particle(1).position.z, 0.2f, 1e-5f);
    step(11.75);  // round(2 x 0.75 - 0.5) = 1: the tick 11.5
    EXPECT_EQ(snow.live_count(), 3);
}

TEST_F(SnowTest, PoolBoundsBirthsAndDeathsFreeParticles)
{
    snow.lifetime = 1.0f;
    step(20.0);  // from time 0: 40 births due, 10 fit
    EXPECT_EQ(snow.live_count(), 10);
    at(20.0);
    snow.restart();
    EXPECT_EQ(snow.live_count(), 0);
    step(21.0);
    ASSERT_EQ(snow.live_count(), 2);
    step(22.0);  // death time 22 equals T: freed in this step, two born again
    EXPECT_EQ(live_heights(), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(snow.live_particle(0).death_time, 23.0f);

    SnowParticleSystem empty;
    empty.set_capacity(0);
    at(30.0);
    empty.offscene_update();
    EXPECT_EQ(empty.live_count(), 0);
    draw(empty);
    EXPECT_TRUE(device.submitted.empty());
}

// A second step at the same time moves nothing but takes the node's new
// place as the previous position, so its move is not applied again.
TEST_F(SnowTest, SameTimeStepOnlyRefreshesThePreviousPosition)
{
    snow.emitter_motion_factor = 1.0f;
    at(5.0);
    snow.restart();
    step(6.0);
    ASSERT_EQ(snow.live_count(), 2);
    snow.emission_rate = 0.0f;
    snow.position = Vector3{100, 0, 0};
    snow.mark_dirty();
    step(6.0);
    EXPECT_EQ(snow.live_particle(1).position.x, 0.0f);
    step(7.0);
    EXPECT_EQ(snow.live_particle(1).position.x, 0.0f);
    EXPECT_FLOAT_EQ(snow.live_particle(1).position.z, 1.0f);
}

// The emitter jumped while the system was idle: restarting must forget the
// old position, or the first births are thrown back along the jump.
TEST_F(SnowTest, RestartForgetsWhereTheEmitterWas)
{
    step(1.0);
    snow.position = Vector3{1000, 0, 0};
    snow.mark_dirty();
    at(50.0);
    snow.restart();
    step(51.0);
    ASSERT_EQ(snow.live_count(), 2);
    EXPECT_EQ(snow.live_particle(0).position.x, 1000.0f);
    EXPECT_EQ(snow.live_particle(0).position.y, 0.0f);
}

// With no spread every particle flies along the node's z axis in world space.
TEST_F(SnowTest, VelocityTurnsWithTheEmitter)
{
    snow.mean_z_velocity = 3.0f;
    snow.local_matrix.set_rotation(1.5707964f, 0.0f, 0.0f);
    snow.mark_dirty();
    at(2.0);
    snow.restart();
    step(3.0);
    ASSERT_EQ(snow.live_count(), 2);
    const Vector3 expected = vlx::transform_direction(Vector3{0, 0, 3}, snow.world_matrix);
    for (std::int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(mathexpect::near(snow.live_particle(i).velocity, expected)) << i;
}

TEST_F(SnowTest, SpawnsAreRepeatableAndWithinTheSpread)
{
    snow.emission_width = 4.0f;
    snow.emission_depth = 2.0f;
    snow.velocity_spread = 0.5f;
    SnowParticleSystem twin(snow);
    for (SnowParticleSystem* s : {&snow, &twin}) {
        at(1.0);
        s->restart();
        at(3.0);
        s->offscene_update();
    }
    ASSERT_EQ(snow.live_count(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        const auto& p = snow.live_particle(i);
        EXPECT_EQ(std::memcmp(&p, &twin.live_particle(i), sizeof p), 0) << i;
        EXPECT_LE(std::fabs(p.velocity.x), 0.5f);
        EXPECT_GE(p.velocity.z, 0.5f);
        EXPECT_LE(p.velocity.z, 1.5f);
    }
}

class SnowAnimationTest : public SnowTest {
protected:
    static vlx::VertexAnimationData::Frame frame(float colour, float size, float u)
    {
        vlx::VertexAnimationData::Frame f;
        for (float& c : f.color)
            c = colour;
        f.size = size;
        f.u = u;
        f.v = 0.0f;
        f.width = 0.25f;
        f.height = 0.5f;
        return f;
    }

    // One particle of lifetime 4 born at 10 s, drawn at the given time.
    Billboard billboard_at(double seconds)
    {
        snow.lifetime = 4.0f;
        snow.size_scale = 2.0f;
        snow.set_capacity(1);
        at(9.0);
        snow.restart();
        step(10.0);  // two births due, one fits: death time 14
        at(seconds);
        draw(snow);
        EXPECT_EQ(snow.billboards.size(), 1u);
        return snow.billboards.at(0);
    }

    vlx::VertexAnimationData records;
};

TEST_F(SnowAnimationTest, AgeSamplesTheRecords)
{
    records.frames = {frame(0.0f, 1.0f, 0.0f), frame(1.0f, 3.0f, 0.25f), frame(0.5f, 5.0f, 0.5f)};
    snow.animation = &records;
    struct Case {
        double time;
        float size;
        std::uint32_t colour;
        float ua;
    };
    // a = age / 4; h = 2a blends records; t = trunc(3a) picks the rectangle.
    const Case cases[] = {
        {10.0, 2.0f, 0x00000000u, 0.0f},
        {11.0, 4.0f, 0x80808080u, 0.0f},    // a 0.25: halfway 0 to 1 (127.5 rounds to 128)
        {12.0, 6.0f, 0xFFFFFFFFu, 0.25f},   // a 0.5: record 1
        {13.5, 9.0f, 0x9F9F9F9Fu, 0.5f},    // a 0.875: three quarters 1 to 2
    };
    for (const Case& c : cases) {
        const Billboard b = billboard_at(c.time);
        EXPECT_FLOAT_EQ(b.size, c.size) << c.time;
        EXPECT_EQ(b.colour, c.colour) << c.time;
        EXPECT_FLOAT_EQ(b.ua, c.ua) << c.time;
        EXPECT_FLOAT_EQ(b.ub, c.ua + 0.25f) << c.time;
        EXPECT_FLOAT_EQ(b.vb, 0.5f) << c.time;
    }
}

TEST_F(SnowAnimationTest, OneRecordServesTheWholeLife)
{
    records.frames = {frame(1.0f, 3.0f, 0.5f)};
    snow.animation = &records;
    for (double t : {10.0, 12.0, 13.9}) {
        const Billboard b = billboard_at(t);
        EXPECT_FLOAT_EQ(b.size, 6.0f);
        EXPECT_EQ(b.colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(b.ua, 0.5f);
    }
}

// A draw after the particle's death time (no step in between) must not
// index past the record table.
TEST_F(SnowAnimationTest, AgeFractionStaysInsideTheTable)
{
    records.frames = {frame(0.0f, 1.0f, 0.0f), frame(1.0f, 3.0f, 0.5f)};
    snow.animation = &records;
    Billboard late = billboard_at(20.0);
    EXPECT_FLOAT_EQ(late.size, 6.0f);
    EXPECT_FLOAT_EQ(late.ua, 0.5f);
}

TEST_F(SnowTest, WithoutAnimationBillboardsAreWhiteUnitRectangles)
{
    snow.size_scale = 3.0f;
    at(1.0);
    snow.restart();
    step(2.0);
    draw(snow);
    ASSERT_EQ(snow.billboards.size(), 2u);
    const Billboard& b = snow.billboards[0];
    EXPECT_EQ((std::vector<float>{b.ua, b.va, b.ub, b.vb, b.size}), (std::vector<float>{0, 0, 1, 1, 3}));
    EXPECT_EQ(b.colour, 0xFFFFFFFFu);
    EXPECT_EQ(b.z, 0.5f);
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.drawn[0].primitive_count, 4);
}

// --- Snow in streams ---------------------------------------------------------

std::vector<unsigned char> saved_stream(const SnowParticleSystem& snow)
{
    std::vector<unsigned char> bytes;
    vlx::ReferenceMap ids;
    snow.save(*test::writer(bytes), ids);
    return bytes;
}

TEST_F(SnowTest, SaveAndLoadRoundTripAndLeaveAFreshPool)
{
    vlx::VertexAnimationData records;
    snow.animation = &records;
    snow.blend_mode = 1;
    snow.set_name("sparks");
    snow.lifetime = 2.5f;
    at(1.0);
    snow.restart();
    step(3.0);
    std::vector<unsigned char> bytes = saved_stream(snow);

    SnowParticleSystem loaded;
    vlx::ReferenceMap map;
    loaded.load(*test::reader(bytes), map);
    map.register_ref(1, &records);
    EXPECT_EQ(loaded.name(), "sparks");
    EXPECT_EQ(loaded.capacity(), 10u);
    EXPECT_EQ(loaded.live_count(), 0);
    EXPECT_EQ(loaded.lifetime, 2.5f);
    EXPECT_EQ(loaded.emission_rate, 2.0f);
    EXPECT_EQ(loaded.emission_width, 0.0f);
    EXPECT_EQ(loaded.blend_mode, 1);
    EXPECT_EQ(loaded.animation, &records);
    EXPECT_EQ(saved_stream(loaded), bytes);
}

// The capacity field starts 36 bytes before the end of the payload.
TEST_F(SnowTest, LoadRejectsOversizedPoolsAndShortPayloads)
{
    struct Case {
        std::uint32_t capacity;
        std::size_t cut;
        bool ok;
    };
    const Case cases[] = {{16384, 0, true}, {16385, 0, false}, {0xFFFFFFFFu, 0, false}, {10, 3, false}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = saved_stream(snow);
        std::memcpy(bytes.data() + bytes.size() - 36, &c.capacity, 4);
        bytes.resize(bytes.size() - c.cut);
        SnowParticleSystem loaded;
        vlx::ReferenceMap map;
        if (c.ok) {
            loaded.load(*test::reader(bytes), map);
            EXPECT_EQ(loaded.capacity(), c.capacity);
        } else {
            EXPECT_ANY_THROW(loaded.load(*test::reader(bytes), map)) << c.capacity;
            EXPECT_LE(loaded.capacity(), SnowParticleSystem::kMaxCapacity);
        }
    }
}

// The data tool's effects stream loads whole: the halo and the snow system
// find their textures and records, and the snow runs from a restart.
TEST_F(SnowTest, SampleEffectsStreamLoadsWhole)
{
    test::TempDir data;
    const test::ProcessResult made = test::run_process({QUELLARIOS_MKDATA, data.path()});
    ASSERT_TRUE(made.exited && made.status == 0) << made.err;
    vlx::ObjectFactory& factory = vlx::ObjectFactory::instance();
    factory.register_class(vlx::GeneralImageParser::kClassId, vlx::create_object<vlx::GeneralImageParser>);
    factory.register_class(vlx::SimpleTexture::kClassId, vlx::create_object<vlx::SimpleTexture>);
    factory.register_class(vlx::VertexAnimationData::kClassId, vlx::create_object<vlx::VertexAnimationData>);
    factory.register_class(vlx::Halo::kClassId, vlx::create_object<vlx::Halo>);
    factory.register_class(SnowParticleSystem::kClassId, vlx::create_object<SnowParticleSystem>);

    std::vector<unsigned char> bytes = test::bytes_of(test::read_file(data.path() + "/samples/effects.vexlor"));
    vlx::ObjectDatabase objects;
    objects.load_content(*test::reader(bytes, "effects.vexlor"), nullptr);
    Halo* halo = nullptr;
    SnowParticleSystem* loaded = nullptr;
    for (vlx::PersistentObject* object : objects.objects()) {
        if (auto* h = dynamic_cast<Halo*>(object))
            halo = h;
        if (auto* s = dynamic_cast<SnowParticleSystem*>(object))
            loaded = s;
    }
    ASSERT_NE(halo, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(halo->texture, nullptr);
    EXPECT_GT(halo->size, 0.0f);
    EXPECT_NE(loaded->texture, nullptr);
    ASSERT_NE(loaded->animation, nullptr);
    EXPECT_FALSE(loaded->animation->frames.empty());
    EXPECT_GT(loaded->capacity(), 0u);

    at(1.0);
    loaded->restart();
    at(1.5);
    loaded->offscene_update();
    EXPECT_GT(loaded->live_count(), 0);
}

}  // namespace
