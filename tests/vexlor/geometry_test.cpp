/*
 * Checks the Geometry container, its producers, Topology and TopologyIP: how they save and load,
 * how they reject bad payloads, how they reformat and interleave channels, how they build normals
 * and tangents, and how they reconnect after a stream round trip. Geometry keeps each channel as
 * its own planar block, and a producer reads that data together with a Topology, which it holds
 * through raw pointers, to write interleaved vertices. The small helpers build raw int32 payloads,
 * save or load an object with a fresh ReferenceMap, and read float triples out of interleaved
 * output. Quad wires both producers to one shared geometry and topology.
 */
#include "vexlor/geometry.h"

#include "mathexpect.h"
#include "modelfixture.h"
#include "support/checkplace.h"
#include "vexlor/assertion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using vlx::ChannelUsage;
using vlx::ElementType;
using vlx::Vector3;
using vlx::VertexChannel;
using mathexpect::near;
using test::set_positions;

// Appends the value's four raw bytes in host order, so each case below reads as the sequence of
// int32 words the loader sees.
void put_i32(std::vector<unsigned char>& bytes, std::int32_t value)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

std::vector<unsigned char> save_bytes(const vlx::PersistentObject& object)
{
    std::vector<unsigned char> bytes;
    vlx::ReferenceMap map;
    object.save(*test::writer(bytes), map);
    return bytes;
}

// The map starts empty, so any reference in the payload stays unresolved unless the caller
// registers it later.
template <class T>
void load_bytes(T& object, std::vector<unsigned char> bytes)
{
    vlx::ReferenceMap map;
    object.load(*test::reader(bytes), map);
}

// Reads three floats starting at vertex * stride + offset. For example, stride 28, vertex 1 and
// offset 16 read bytes 44 to 55. memcpy avoids an unaligned float read.
Vector3 float3_at(const std::vector<std::uint8_t>& out, std::size_t stride, std::size_t vertex, std::size_t offset)
{
    float f[3];
    std::memcpy(f, out.data() + vertex * stride + offset, 12);
    return Vector3{f[0], f[1], f[2]};
}

TEST(GeometryTest, SavesPlanarBlocksAndLoadsThemBack)
{
    vlx::Geometry geometry;
    geometry.reformat(3, {{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
    for (std::size_t i = 0; i < 36; ++i)
        geometry.channel_data(0)[i] = std::uint8_t(i);
    for (std::size_t i = 0; i < 24; ++i)
        geometry.channel_data(1)[i] = std::uint8_t(100 + i);

    std::vector<unsigned char> bytes = save_bytes(geometry);
    // Two count words (8 bytes), one type word and one usage word for each of the two channels (16
    // bytes), then 20 bytes per vertex for 3 vertices. The data therefore starts at byte 24, and
    // the mapping block starts 36 bytes later, after 3 × 12 position bytes.
    ASSERT_EQ(bytes.size(), 8u + 16u + 20u * 3u);
    EXPECT_EQ(bytes[24], 0);         // the position block comes first
    EXPECT_EQ(bytes[24 + 36], 100);  // then the mapping block

    vlx::Geometry loaded;
    load_bytes(loaded, bytes);
    EXPECT_EQ(loaded.vertex_count(), 3);
    EXPECT_EQ(loaded.vertex_size(), 20);
    // Offsets mark where each planar block starts, so the second is 3 vertices × 12 bytes of
    // FLOAT3.
    EXPECT_EQ(loaded.offsets(), (std::vector<std::int32_t>{0, 36}));
    EXPECT_EQ(save_bytes(loaded), bytes);
}

TEST(GeometryTest, RejectsBadPayloadsBeforeAllocating)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
    };
    // Words are the vertex count, the channel count, a type and usage pair for each channel, then
    // the data. A vertex count of 65537 is one more than 16-bit indices can reach.
    const Case cases[] = {
        {"negative vertex count", {-1, 0}},
        {"negative channel count", {1, -1}},
        {"channels beyond the payload", {1, 1000}},
        {"element type above 7", {1, 1, 8, 1}},
        {"negative element type", {1, 1, -2, 1}},
        {"data beyond the payload", {60000, 1, 4, 1}},
        {"more vertices than 16-bit indices address", {65537, 0}},
        {"data one vertex short", {2, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes;
        for (std::int32_t word : c.words)
            put_i32(bytes, word);
        vlx::Geometry geometry;
        EXPECT_ANY_THROW(load_bytes(geometry, bytes)) << c.what;
        // The count stays zero, which shows that every check runs before the geometry takes on any
        // new size or data.
        EXPECT_EQ(geometry.vertex_count(), 0) << c.what;
    }
}

TEST(GeometryTest, ReformatKeepsMatchingChannelsAndZeroesNewOnes)
{
    vlx::Geometry geometry;
    set_positions(geometry, {{1, 2, 3}, {4, 5, 6}});
    // Position moves from channel 0 to channel 1. Its two old vertices carry over because the
    // channel is matched by usage, not by slot, while the third vertex and the new colour channel
    // start zeroed.
    geometry.reformat(3, {{ElementType::COLOR, ChannelUsage::DIFFUSE}, {ElementType::FLOAT3, ChannelUsage::POSITION}});
    ASSERT_EQ(geometry.vertex_count(), 3);
    // The colour block takes 4 bytes × 3 vertices, so the position block starts at 12.
    EXPECT_EQ(geometry.offsets(), (std::vector<std::int32_t>{0, 12}));
    std::vector<std::uint8_t> position(geometry.channel_data(1), geometry.channel_data(1) + 36);
    EXPECT_TRUE(near(float3_at(position, 12, 1, 0), (Vector3{4, 5, 6}), 0.0f));
    EXPECT_TRUE(near(float3_at(position, 12, 2, 0), (Vector3{0, 0, 0}), 0.0f));
    EXPECT_EQ(geometry.channel_data(0)[0], 0);
}

// A unit quad in the xy plane: two triangles facing +z, uv equal to xy.
struct Quad {
    // The vertices run counterclockwise when seen from +z, so both triangles face +z. A single
    // normal-group mark puts all four vertices in one run.
    Quad()
    {
        geometry.reformat(4, {{ElementType::FLOAT3, ChannelUsage::POSITION},
                              {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
        const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        std::memcpy(geometry.channel_data(0), positions, sizeof positions);
        std::memcpy(geometry.channel_data(1), uv, sizeof uv);
        topology.indices = {0, 1, 2, 0, 2, 3};
        topology.normal_groups = {0, 0, 0, 0};
        // Both producers point at members of this same struct, so a Quad must not be copied or
        // moved once it is built.
        normals.geometry = &geometry;
        normals.topology = &topology;
        tangents.geometry = &geometry;
        tangents.topology = &topology;
    }

    vlx::Geometry geometry;
    vlx::Topology topology;
    vlx::NormalManagingGP normals;
    vlx::TextureSpaceGP tangents;
};

TEST(GeometryProducerTest, DescribeAddsTheGeneratedChannels)
{
    Quad quad;
    std::vector<VertexChannel> layout;
    std::int32_t count = 0;
    // The normal producer slots NORMAL in right after POSITION, ahead of the existing mapping
    // channel.
    quad.normals.describe(layout, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(layout, (std::vector<VertexChannel>{{ElementType::FLOAT3, ChannelUsage::POSITION},
                                                  {ElementType::FLOAT3, ChannelUsage::NORMAL},
                                                  {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}}));
    // The tangent producer instead appends its three generated channels at the end. Because the
    // same vector is reused and comes back with exactly five entries, describe replaces the layout
    // rather than adding to it.
    quad.tangents.describe(layout, count);
    EXPECT_EQ(layout, (std::vector<VertexChannel>{{ElementType::FLOAT3, ChannelUsage::POSITION},
                                                  {ElementType::FLOAT2, ChannelUsage::TEXCOORD0},
                                                  {ElementType::FLOAT3, ChannelUsage::TANGENT_S},
                                                  {ElementType::FLOAT3, ChannelUsage::TANGENT_T},
                                                  {ElementType::FLOAT3, ChannelUsage::NORMAL}}));

    // A blend-weight channel right after the position keeps its place; the
    // normal follows it, and produce writes it there.
    vlx::Geometry weighted;
    set_positions(weighted, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                  {{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::FLOAT1, ChannelUsage::BLEND_WEIGHTS}});
    vlx::Topology triangle;
    triangle.indices = {0, 1, 2};
    triangle.normal_groups = {0, 1, 2};
    vlx::NormalManagingGP producer;
    producer.geometry = &weighted;
    producer.topology = &triangle;
    producer.describe(layout, count);
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[2], (VertexChannel{ElementType::FLOAT3, ChannelUsage::NORMAL}));
    // Stride 28 is 12 position bytes, 4 weight bytes and 12 normal bytes, so the normal sits at
    // offset 16.
    std::vector<std::uint8_t> out(3 * 28);
    producer.produce(out.data(), 0, 3);
    // Edges (1,0,0) and (0,1,0) have the cross product +z.
    EXPECT_TRUE(near(float3_at(out, 28, 1, 16), (Vector3{0, 0, 1}), 1e-6f));
}

TEST(GeometryProducerTest, InterleavesChannelsAndWritesColoursAsBytes)
{
    vlx::Geometry geometry;
    set_positions(geometry, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                  {{ElementType::COLOR, ChannelUsage::DIFFUSE}, {ElementType::FLOAT3, ChannelUsage::POSITION},
                   {ElementType::NONE, ChannelUsage::SPECULAR}, {ElementType::SHORT2, ChannelUsage::TEXCOORD1}});
    const std::uint32_t colours[3] = {0x80FF4020u, 0, 0};
    std::memcpy(geometry.channel_data(0), colours, sizeof colours);
    const std::int16_t shorts[6] = {-1, 2, 3, 4, 5, 6};
    std::memcpy(geometry.channel_data(3), shorts, sizeof shorts);
    vlx::Topology topology;
    topology.indices = {0, 1, 2};
    topology.normal_groups = {0, 0, 0};
    vlx::NormalManagingGP producer;
    producer.geometry = &geometry;
    producer.topology = &topology;

    // Colour takes 4 bytes, position 12, the generated normal 12 and SHORT2 4. The NONE channel
    // adds nothing to the interleaved stride.
    const std::size_t stride = 4 + 12 + 12 + 4;
    // Filling with 0xEE makes any byte the producer leaves unwritten stand out.
    std::vector<std::uint8_t> out(3 * stride, 0xEE);
    producer.produce(out.data(), 0, 3);
    // The colour word comes out with its first and third bytes swapped relative to its in-memory
    // order on a little-endian host: 20 40 FF 80 becomes FF 40 20 80.
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 4)),
              (std::vector<std::uint8_t>{0xFF, 0x40, 0x20, 0x80}));
    EXPECT_TRUE(near(float3_at(out, stride, 2, 4), (Vector3{7, 8, 9}), 0.0f));
    std::int16_t last[2];
    // The SHORT2 pair of vertex 2 sits at 2 × 32 + 28 = 92, after the colour, position and normal.
    std::memcpy(last, out.data() + 2 * stride + 28, 4);
    EXPECT_EQ(last[0], 5);
    EXPECT_EQ(last[1], 6);
    EXPECT_TRUE(geometry.produced());
}

TEST(GeometryProducerTest, NormalsFollowTheRunsOfNormalGroups)
{
    // Two triangles folded along the x axis: one in the xy plane (+z, twice
    // the weight), one in the xz plane (+y), each over vertices of its own.
    vlx::Geometry geometry;
    set_positions(geometry, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    vlx::Topology topology;
    topology.indices = {0, 1, 2, 3, 4, 5};
    vlx::NormalManagingGP producer;
    producer.geometry = &geometry;
    producer.topology = &topology;
    // Stride 24 is the position followed by the generated normal at offset 12.
    std::vector<std::uint8_t> out(6 * 24);

    struct Case {
        std::vector<std::uint8_t> marks;
        Vector3 first;   // normal of vertex 0
        Vector3 last;    // normal of vertex 5
    };
    // The face cross products are (2,0,0)×(0,2,0) = (0,0,4) and (0,0,1)×(1,0,0) = (0,1,0). Their
    // sum, (0,1,4), divided by √17 gives these components.
    const Vector3 shared{0, 0.2425356f, 0.9701425f};   // (0, 1, 4) normalised: the larger triangle weighs more
    // The first two mark patterns keep the triangles in separate runs, so each vertex gets only
    // its own face's normal. The all-7 pattern makes one run, and both far-apart vertices get the
    // shared sum.
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 1}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0, 1, 0, 1}, {0, 0, 1}, {0, 1, 0}},
        {{7, 7, 7, 7, 7, 7}, shared, shared},
    };
    for (const Case& c : cases) {
        topology.normal_groups = c.marks;
        producer.produce(out.data(), 0, 6);
        EXPECT_TRUE(near(float3_at(out, 24, 0, 12), c.first, 1e-5f));
        EXPECT_TRUE(near(float3_at(out, 24, 5, 12), c.last, 1e-5f));
    }

    // Opposite faces over the same vertices cancel: the zero normal, not NaN.
    topology.indices = {0, 1, 2, 0, 2, 1};
    // Both triangles lie in the first run of marks, so their opposite cross products sum to zero.
    // The result is checked to be exactly zero rather than a normalised NaN.
    topology.normal_groups = {0, 0, 0, 1, 1, 1};
    producer.produce(out.data(), 0, 6);
    EXPECT_TRUE(near(float3_at(out, 24, 0, 12), (Vector3{0, 0, 0}), 0.0f));
}

TEST(GeometryProducerTest, TangentFrameOfAFlatQuad)
{
    Quad quad;
    // The 20 input bytes (position and uv) are followed by S, T and N at offsets 20, 32 and 44.
    const std::size_t stride = 20 + 36;
    std::vector<std::uint8_t> out(4 * stride);
    quad.tangents.produce(out.data(), 0, 4);
    for (std::size_t v = 0; v < 4; ++v) {
        const Vector3 s = float3_at(out, stride, v, 20);
        const Vector3 t = float3_at(out, stride, v, 32);
        const Vector3 n = float3_at(out, stride, v, 44);
        // With uv equal to xy, the producer's S and T point against the directions in which u and
        // v grow.
        EXPECT_TRUE(near(s, (Vector3{-1, 0, 0}), 1e-6f));
        EXPECT_TRUE(near(t, (Vector3{0, -1, 0}), 1e-6f));
        EXPECT_TRUE(near(n, (Vector3{0, 0, 1}), 1e-6f)) << "the frame's normal turns toward the face normal";
    }

    // A triangle whose mapping is degenerate adds nothing to the tangents:
    // vertex 3 (only in that triangle) gets none, vertex 0 only the other's.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 1, 1};
    std::memcpy(quad.geometry.channel_data(1), uv, sizeof uv);
    quad.topology.normal_groups = {0, 1, 2, 3};
    quad.tangents.produce(out.data(), 0, 4);
    EXPECT_TRUE(near(float3_at(out, stride, 3, 20), (Vector3{0, 0, 0}), 0.0f));
    EXPECT_TRUE(near(float3_at(out, stride, 0, 20), (Vector3{-1, 0, 0}), 1e-6f));
    EXPECT_TRUE(near(float3_at(out, stride, 0, 32), (Vector3{0, -1, 0}), 1e-6f));
}

TEST(GeometryProducerTest, ChecksTopologyAndChannelsAfterInterleaving)
{
    struct Case {
        const char* expression;
        void (*spoil)(Quad&);
    };
    // Each spoiler breaks one precondition, and the test matches the exact expression text that
    // the assertion reports.
    const Case cases[] = {
        {"ptype==IndexProducer::TRIANGLE_LIST", [](Quad& q) { q.topology.primitive_type = 4; }},
        {"indices.size()%3==0", [](Quad& q) { q.topology.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2, 3}; }},
        {"position_channel!=0xffffffff",
         [](Quad& q) {
             q.geometry.reformat(4, {{ElementType::FLOAT3, ChannelUsage::POSITION2},
                                     {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
         }},
    };
    for (const Case& c : cases) {
        for (bool tangents : {false, true}) {
            Quad quad;
            c.spoil(quad);
            // Going through the base reference shows that both producers run the same checks.
            vlx::GeometryProducer& producer =
                tangents ? static_cast<vlx::GeometryProducer&>(quad.tangents) : quad.normals;
            std::vector<std::uint8_t> out(4 * 56);
            try {
                producer.produce(out.data(), 0, 4);
                ADD_FAILURE() << c.expression << " did not throw";
            } catch (const vlx::AssertionException& e) {
                EXPECT_EQ(e.expression(), c.expression);
                EXPECT_TRUE(test::names_its_place(e, "vexlor/geometry.cpp"));
            }
        }
    }

    Quad quad;
    // With no TEXCOORD0 channel, the tangent producer cannot form a frame. The buffer holds 12
    // position bytes plus 36 generated bytes per vertex.
    quad.geometry.reformat(4, {{ElementType::FLOAT3, ChannelUsage::POSITION}});
    std::vector<std::uint8_t> out(4 * 48);
    try {
        quad.tangents.produce(out.data(), 0, 4);
        ADD_FAILURE() << "no mapping channel did not throw";
    } catch (const vlx::AssertionException& e) {
        EXPECT_EQ(e.expression(), "mapping_channel!=0xffffffff");
        EXPECT_TRUE(test::names_its_place(e, "vexlor/geometry.cpp"));
    }
}

TEST(GeometryProducerTest, RefusesToReadOutsideItsData)
{
    std::vector<std::uint8_t> out(4 * 56);
    {
        Quad quad;
        quad.topology.indices = {0, 1, 4};
        // Index 4 points past the quad's four vertices.
        EXPECT_THROW(quad.normals.produce(out.data(), 0, 4), std::range_error) << "index past the vertices";
    }
    {
        Quad quad;
        quad.topology.normal_groups = {0, 0};
        EXPECT_THROW(quad.tangents.produce(out.data(), 0, 4), std::range_error) << "fewer marks than vertices";
    }
    {
        Quad quad;
        // produce takes a start and a count that must cover the whole vertex set exactly: start 1
        // with count 3 and start 0 with count 5 both throw.
        EXPECT_THROW(quad.normals.produce(out.data(), 1, 3), std::range_error) << "not the whole vertex set";
        EXPECT_THROW(quad.normals.produce(out.data(), 0, 5), std::range_error) << "more than the vertex set";
    }
    {
        Quad quad;
        quad.normals.geometry = nullptr;
        // A missing Geometry gives a runtime_error rather than an assertion.
        EXPECT_THROW(quad.normals.produce(out.data(), 0, 4), std::runtime_error) << "no Geometry";
    }
}

TEST(GeometryProducerTest, AClearedGeometryIsNotProducedAgain)
{
    Quad quad;
    std::vector<std::uint8_t> out(4 * 56);
    quad.normals.produce(out.data(), 0, 4);
    ASSERT_TRUE(quad.geometry.produced());

    // Clearing drops the data and the produced flag but keeps the channel layout.
    quad.geometry.clear();
    EXPECT_FALSE(quad.geometry.produced());
    EXPECT_EQ(quad.geometry.vertex_count(), 0);
    EXPECT_EQ(quad.geometry.channels().size(), 2u) << "the layout stays";
    EXPECT_EQ(quad.geometry.channel_data(0), nullptr);
    // The device still holds the old count; asking for it must not read freed data.
    EXPECT_THROW(quad.normals.produce(out.data(), 0, 4), std::logic_error);
    // Even a zero count is refused once the geometry has been cleared.
    EXPECT_THROW(quad.tangents.produce(out.data(), 0, 0), std::logic_error);
}

TEST(TopologyTest, LoadChecksTypeAndCounts)
{
    vlx::Topology topology;
    topology.primitive_type = 4;
    topology.indices = {1, 2, 3, 4};
    topology.normal_groups = {9, 8};
    std::vector<unsigned char> bytes = save_bytes(topology);
    // Four bytes each for the type, the index count and the mark count, with indices stored in 2
    // bytes each and marks in 1 byte each.
    ASSERT_EQ(bytes.size(), 4u + 4u + 8u + 4u + 2u);
    vlx::Topology loaded;
    load_bytes(loaded, bytes);
    EXPECT_EQ(loaded.primitive_type, 4);
    EXPECT_EQ(loaded.indices, topology.indices);
    EXPECT_EQ(loaded.normal_groups, topology.normal_groups);

    // The words are the primitive type, the index count and the mark count. The third case shows
    // that 3 is the triangle-list type, which needs a multiple of three indices.
    const std::vector<std::vector<std::int32_t>> bad = {
        {6, 0, 0},            // primitive type out of range
        {-1, 0, 0},
        {3, 4, 0, 0, 0},      // a triangle list of 4 indices
        {4, 1000, 0},         // indices beyond the payload
        {4, -2, 0},
        {4, 0, 100},          // marks beyond the payload
        {4, 0, -1},
    };
    for (const auto& words : bad) {
        std::vector<unsigned char> payload;
        for (std::int32_t word : words)
            put_i32(payload, word);
        vlx::Topology target;
        EXPECT_THROW(load_bytes(target, payload), std::exception) << words[0] << " " << words[1];
        // A rejected payload leaves the target's indices untouched.
        EXPECT_TRUE(target.indices.empty());
    }
}

TEST(TopologyIPTest, ProducesTheAskedRangeOnly)
{
    vlx::Topology topology;
    topology.indices = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    vlx::TopologyIP producer;
    producer.topology = &topology;
    std::int32_t type = 0, count = 0;
    producer.describe(type, count);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(count, 9);

    std::vector<std::uint16_t> out(6);
    // Start 3 and count 6 copy indices 3 to 8 to the start of the destination.
    producer.produce(out.data(), 3, 6);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{13, 14, 15, 16, 17, 18}));
    // 4 + 6 runs past the nine indices, and a negative start is refused too.
    EXPECT_THROW(producer.produce(out.data(), 4, 6), std::range_error);
    EXPECT_THROW(producer.produce(out.data(), -1, 2), std::range_error);
}

class ProducerStreamTest : public test::RenderFixture {};

TEST_F(ProducerStreamTest, ProducersFindTheirDataAfterLoadingAndTellDevicesWhenTheyGo)
{
    auto* geometry = new vlx::Geometry;
    set_positions(*geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto* topology = new vlx::Topology;
    topology->indices = {0, 1, 2};
    topology->normal_groups = {0, 0, 0};
    auto* normals = new vlx::NormalManagingGP;
    normals->geometry = geometry;
    normals->topology = topology;
    auto* indices = new vlx::TopologyIP;
    indices->topology = topology;
    auto* orphan = new vlx::TextureSpaceGP;   // references none

    std::vector<unsigned char> bytes;
    // The round trip saves the five objects and loads fresh copies, whose references must point at
    // the loaded objects, not the originals.
    auto loaded = test::round_trip({geometry, topology, normals, indices, orphan}, &bytes);
    ASSERT_EQ(loaded->size(), 5u);
    auto* loaded_normals = dynamic_cast<vlx::NormalManagingGP*>((*loaded)[2]);
    auto* loaded_indices = dynamic_cast<vlx::TopologyIP*>((*loaded)[3]);
    auto* loaded_orphan = dynamic_cast<vlx::TextureSpaceGP*>((*loaded)[4]);
    ASSERT_NE(loaded_normals, nullptr);
    EXPECT_EQ(loaded_normals->geometry, (*loaded)[0]);
    EXPECT_EQ(loaded_normals->topology, (*loaded)[1]);
    EXPECT_EQ(loaded_indices->topology, (*loaded)[1]);
    EXPECT_EQ(loaded_orphan->geometry, nullptr);

    device->released_geometry.clear();
    device->released_indices.clear();
    // Dropping the loaded set lets the two geometry producers and the one index producer each
    // report their release to the device.
    loaded.reset();
    EXPECT_EQ(device->released_geometry.size(), 2u);
    EXPECT_EQ(device->released_indices.size(), 1u);
}

}  // namespace
