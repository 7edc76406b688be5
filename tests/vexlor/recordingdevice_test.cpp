// The recording device is what every drawing test trusts; these pin down
// the behaviour those tests rely on (queues, scenes, producer ranges, counts).
#include "recordingdevice.h"

#include "vexlor/assertion.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Vertex i is one float with the value i; usage as given.
class CountingProducer : public vlx::GeometryProducer {
public:
    // Stores the vertex count to describe and the usage to report; usage 2 makes the device treat
    // the producer as dynamic.
    CountingProducer(std::int32_t vertices, std::int32_t usage) : _vertices(vertices), _usage(usage) {}
    std::uint32_t class_id() const override { return 0x7E570001u; }
    std::int32_t usage() const override { return _usage; }
    void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override
    {
        channels = {{vlx::ElementType::FLOAT1, vlx::ChannelUsage::POSITION}};
        count = _vertices;
    }
    // Writes first + i at slot i, so a recorded float tells which vertex the device asked for:
    // 10.0 at slot 0 means the range started at 10.
    void produce(void* destination, std::int32_t first, std::int32_t count) override
    {
        auto* out = static_cast<float*>(destination);
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = float(first + i);
    }

private:
    std::int32_t _vertices;
    std::int32_t _usage;
};

// Index i has the value 100 + i.
class CountingIndices : public vlx::IndexProducer {
public:
    CountingIndices(std::int32_t count, std::int32_t usage) : _count(count), _usage(usage) {}
    std::uint32_t class_id() const override { return 0x7E570002u; }
    std::int32_t usage() const override { return _usage; }
    void describe(std::int32_t& type, std::int32_t& count) const override
    {
        type = vlx::kTriangleList;
        count = _count;
    }
    // Same scheme shifted by 100, so first 6 gives 106, 107 and on, keeping index values apart
    // from vertex positions.
    void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override
    {
        for (std::int32_t i = 0; i < count; ++i)
            destination[i] = std::uint16_t(100 + first + i);
    }

private:
    std::int32_t _count;
    std::int32_t _usage;
};

// One object serves as both the parameter source and its rasterizer, so rasterizer() returns
// itself; only the rasterizer is overridden, and the test expects no transform from it.
class Blended : public vlx::ShaderParameterSource, public vlx::RasterizerSP {
public:
    vlx::RasterizerSP* rasterizer() override { return this; }
    std::int32_t cull_mode() override { return 0; }
    std::int32_t fill_mode() override { return 2; }
    std::int32_t depth_mode() override { return 1; }
    std::int32_t source_blend() override { return 4; }
    std::int32_t dest_blend() override { return 5; }
};

// Members construct in declaration order, so the Engine exists before the device. method falls
// back to fallback, whose null next ends the chain.
struct RecordingDevice : ::testing::Test {
    vlx::Engine engine{""};
    test::RecordingRenderDevice device;
    vlx::RenderMethod fallback{0, {23}, nullptr};
    vlx::RenderMethod method{2, {23, 24}, &fallback};
    Blended source;

    // Returns by value; each test takes the address of its own local copy, which stays alive
    // through end_scene.
    vlx::RenderAtom atom(std::int32_t queue, vlx::GeometryProducer* stream)
    {
        vlx::RenderAtom a;
        a.queue_id = queue;
        a.method = &method;
        a.parameters = &source;
        a.streams = {stream};
        return a;
    }
};

TEST_F(RecordingDevice, DrawsQueuesInListOrderAndDropsUnknownQueues)
{
    CountingProducer producer(8, 0);
    // Queue 4 is submitted before queue 0, and no queue has id 9.
    vlx::RenderAtom late = atom(4, &producer), early = atom(0, &producer), lost = atom(9, &producer);
    late.primitive_type = early.primitive_type = lost.primitive_type = vlx::kTriangleStrip;
    late.primitive_count = early.primitive_count = lost.primitive_count = 2;
    device.begin_scene();
    device.render(&late);
    device.render(&early);
    device.render(&lost);
    device.render(&early);   // twice in one scene: drawn twice
    // Queued atoms are only drawn at end_scene.
    EXPECT_TRUE(device.drawn.empty());
    device.end_scene();

    // Three draws: both early ones from queue 0, then late from queue 4; lost is only counted as
    // dropped.
    ASSERT_EQ(device.drawn.size(), 3u);
    EXPECT_EQ(device.drawn[0].atom, &early);
    EXPECT_EQ(device.drawn[1].atom, &early);
    EXPECT_EQ(device.drawn[2].atom, &late);
    EXPECT_EQ(device.dropped, 1);
    // The chain and the source's answers are kept with the draw.
    EXPECT_EQ(device.drawn[0].chain, (std::vector<const vlx::RenderMethod*>{&method, &fallback}));
    EXPECT_EQ(device.drawn[0].parameters.source_blend, 4);
    EXPECT_FALSE(device.drawn[0].parameters.has_transform);
    // A static producer is produced whole; counts follow the real device.
    EXPECT_EQ(device.drawn[0].streams[0].count, 8);
    EXPECT_EQ(device.drawn[0].streams[0].value<float>(7, 0), 7.0f);
    // Three draws of two primitives each give 6 primitives, and 3 per primitive gives 18 vertices.
    EXPECT_EQ(device.get_primitive_count(), 6u);
    EXPECT_EQ(device.get_vertex_count(), 18u);   // three per primitive, whatever the type
}

TEST_F(RecordingDevice, DynamicStreamsAndIndicesWriteOnlyTheAtomsRange)
{
    // Both producers are dynamic and the atom has one stream, so only the atom's range is written.
    CountingProducer producer(40, 2);
    CountingIndices indices(30, 2);
    vlx::RenderAtom a = atom(0, &producer);
    a.first_vertex = 10;
    a.vertex_count = 4;
    a.primitive_count = 2;
    a.indices = &indices;
    a.first_index = 6;
    // Immediate mode draws at render time with no scene open.
    device.set_immediate_mode(true);
    device.render_indexed(&a);

    ASSERT_EQ(device.drawn.size(), 1u);
    const test::DrawnAtom& d = device.drawn[0];
    EXPECT_EQ(d.streams[0].first, 10);
    EXPECT_EQ(d.streams[0].count, 4);
    EXPECT_EQ(d.streams[0].value<float>(0, 0), 10.0f);
    EXPECT_EQ(d.index_first, 6);
    // Two primitives need six indices, starting at first_index 6 and shifted by the producer's
    // 100.
    EXPECT_EQ(d.indices, (std::vector<std::uint16_t>{106, 107, 108, 109, 110, 111}));
    EXPECT_EQ(device.get_vertex_count(), 4u);   // indexed: the atom's vertex count

    // A range beyond the producer is a fault of the code under test.
    a.first_vertex = 38;
    // 38 plus the 4-vertex count reaches 42, past the producer's 40 vertices.
    EXPECT_THROW(device.render_indexed(&a), std::logic_error);
}

TEST_F(RecordingDevice, AtomsWithoutAMethodAreSkippedSilently)
{
    CountingProducer producer(4, 0);
    vlx::RenderAtom a = atom(0, &producer);
    // Submission still succeeds: the skip happens at draw time.
    a.method = nullptr;
    device.begin_scene();
    device.render(&a);
    device.end_scene();
    EXPECT_TRUE(device.drawn.empty());
    EXPECT_EQ(device.submitted.size(), 1u);
}

TEST_F(RecordingDevice, SceneMisuseThrowsAndPresentCountsEveryFrame)
{
    // Each misuse throws before touching state.
    EXPECT_THROW(device.end_scene(), vlx::AssertionException);
    device.begin_scene();
    EXPECT_THROW(device.begin_scene(), vlx::AssertionException);
    EXPECT_TRUE(device.in_scene);   // the first scene stays open
    EXPECT_THROW(device.set_render_queues({}), vlx::AssertionException);
    device.end_scene();

    device.present();
    device.present();   // no scene since the last present: not shown, still counted
    EXPECT_EQ(device.get_frame_count(), 2);
    EXPECT_EQ(device.shown_frames, 1);

    // With no queues every atom is dropped.
    device.set_render_queues({});
    CountingProducer producer(4, 0);
    // The queues were emptied above, so queue 0 matches nothing.
    vlx::RenderAtom a = atom(0, &producer);
    device.begin_scene();
    device.render(&a);
    device.end_scene();
    EXPECT_EQ(device.dropped, 1);
    std::vector<vlx::RenderQueueInfo> queues{{7, 1}};
    // A replacement list comes back unchanged from get_render_queues.
    device.set_render_queues(queues);
    std::vector<vlx::RenderQueueInfo> read;
    device.get_render_queues(read);
    EXPECT_EQ(read, queues);
}

}  // namespace
