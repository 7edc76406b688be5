// Vertex and index buffers on stub entry points, with and without buffer
// objects: static uploads, repacking, the two rings and failed maps.

#include "resourcefixture.h"

#include "vexlor/ogldriver/oglgeometry.h"
#include "vexlor/ogldriver/oglresourcemanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using test::GLRecord;
using vlx::ChannelUsage;
using vlx::ElementType;
using vlx::kNothingAppended;
using vlx::VertexChannel;

// Byte k of vertex v: distinct for the small counts used here.
std::uint8_t vertex_byte(std::int32_t v, std::int32_t k)
{
    // Maps vertex v and byte k to one byte, truncated to 8 bits; for example vertex 5, byte 15
    // gives 5*31+15 = 170, and vertex 3, byte 7 gives 100. The tests recompute these values to
    // check where each vertex landed.
    return std::uint8_t(v * 31 + k);
}

// A vertex producer with a fixed layout, vertex count and usage. It fills each request with the
// vertex_byte pattern and counts its produce calls, so tests can see both what was written and how
// often the driver asked for it.
class FakeGeometry : public vlx::GeometryProducer {
public:
    // In these tests a usage of 0 is uploaded once, 1 is produced again on every request, and 2 is
    // what the ring tests pass.
    FakeGeometry(std::vector<VertexChannel> layout, std::int32_t count, std::int32_t usage_code = 0)
        : channels(std::move(layout)), vertices(count), usage_code(usage_code)
    {
    }
    std::uint32_t class_id() const override { return 0x7E570001u; }
    std::int32_t usage() const override { return usage_code; }
    void describe(std::vector<VertexChannel>& out, std::int32_t& count) const override
    {
        out = channels;
        count = vertices;
    }
    // Writes `count` vertices of the layout's stride, taking them from producer vertex `first` on.
    // Output vertex v holds vertex_byte(first + v, k) at byte k, so a block appended from vertex 3
    // begins with vertex_byte(3, 0) = 93.
    void produce(void* destination, std::int32_t first, std::int32_t count) override
    {
        ++produced;
        const std::int32_t stride = vlx::vertex_size(channels);
        auto* out = static_cast<std::uint8_t*>(destination);
        for (std::int32_t v = 0; v < count; ++v)
            for (std::int32_t k = 0; k < stride; ++k)
                out[v * stride + k] = vertex_byte(first + v, k);
    }

    std::vector<VertexChannel> channels;
    std::int32_t vertices;
    std::int32_t usage_code;
    // The number of produce calls; the upload tests compare it against how many times the driver
    // was asked.
    int produced = 0;
};

// An index producer that always reports a triangle list. Index i of each request is first + i, so
// a block taken from index 7 starts with the value 7.
class FakeIndices : public vlx::IndexProducer {
public:
    FakeIndices(std::int32_t count, std::int32_t usage_code = 0) : indices(count), usage_code(usage_code) {}
    std::uint32_t class_id() const override { return 0x7E570002u; }
    std::int32_t usage() const override { return usage_code; }
    void describe(std::int32_t& type, std::int32_t& count) const override
    {
        type = TRIANGLE_LIST;
        count = indices;
    }
    // Const as the interface requires; that is why `produced` below is mutable.
    void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override
    {
        ++produced;
        for (std::int32_t i = 0; i < count; ++i)
            destination[i] = std::uint16_t(first + i);
    }

    // Public so a test can change the reported count between updates.
    std::int32_t indices;
    std::int32_t usage_code;
    mutable int produced = 0;
};

// A layout of the given stride made of 4-byte elements.
std::vector<VertexChannel> layout_of_stride(std::int32_t stride)
{
    // Builds stride / 4 FLOAT1 channels with usages counting up from 7, so a stride of 12 gives
    // three channels with usages 7, 8 and 9. A stride that is not a multiple of 4 is rounded down
    // by the integer division.
    std::vector<VertexChannel> layout;
    for (std::int32_t i = 0; i < stride / 4; ++i)
        layout.push_back({ElementType::FLOAT1, ChannelUsage(7 + i)});
    return layout;
}

// Runs every test with buffer objects (true) and with system memory (false).
class BufferTest : public test::ResourceFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The assertion makes sure the device really chose buffer objects exactly when all extensions
    // were offered, so each instance tests the path its name claims.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        start(GetParam() ? test::kAllExtensions : test::kNoExtensions);
        ASSERT_EQ(device->capabilities()->use_vbo, GetParam());
    }
    bool vbo() const { return GetParam(); }
};

TEST_P(BufferTest, VertexRingGrowsAlignsAndWraps)
{
    vlx::OGLDynamicGeometry ring(device.get());
    // start is in units of the current stride and capacity in bytes. Traced: 10×20 = 200 bytes
    // allocates exactly 200. Another 15 need 300 more, so the ring doubles to 400 and restarts at
    // 0. Then 5 fit exactly at vertex 15 (bytes 300–400), and the full ring wraps to 0. At stride
    // 12 the previous end, byte 20, rounds up to 24, which is vertex 2. Back at stride 20, the end
    // at 36 rounds up to 40, again vertex 2.
    struct Step {
        std::int32_t stride, count, start, capacity;
    };
    // Growth to the need, doubling, a restart at 0 on growth and on wrap,
    // and a stride change that starts at the next multiple of the stride.
    const Step steps[] = {
        {20, 10, 0, 200},  {20, 15, 0, 400}, {20, 5, 15, 400}, {20, 1, 0, 400},
        {12, 1, 2, 400},   {20, 3, 2, 400},
    };
    for (const Step& step : steps) {
        // A fresh producer of 100 vertices for each step; only the ring carries state from step to
        // step.
        FakeGeometry producer(layout_of_stride(step.stride), 100, 2);
        std::int32_t stride = 0;
        const std::int32_t start = ring.append(producer, 3, step.count, stride);
        SCOPED_TRACE(testing::Message() << "stride " << step.stride << " count " << step.count);
        EXPECT_EQ(start, step.start);
        EXPECT_EQ(stride, step.stride);
        EXPECT_EQ(ring.capacity(), step.capacity);
        // The block holds the producer's vertices 3 .. 3 + count - 1.
        const std::uint8_t* base = vbo() ? gl_record().store[ring.buffer_name()].data() : ring.memory();
        const std::uint8_t* block = base + start * step.stride;
        EXPECT_EQ(block[0], vertex_byte(3, 0));
        EXPECT_EQ(block[step.count * step.stride - 1], vertex_byte(3 + step.count - 1, step.stride - 1));
    }
    // The first allocation at step 1 counts as a growth, and the realignments for the stride
    // changes specify nothing. Growing keeps the single generated name.
    if (vbo()) {
        // The store is specified on growth (twice) and on the one wrap only.
        EXPECT_EQ(gl_record().buffer_data.size(), 3u);
        EXPECT_EQ(gl_record().generated_buffers.size(), 1u);
        for (const auto& data : gl_record().buffer_data)
            EXPECT_EQ(data.usage, GLenum(GL_DYNAMIC_DRAW_ARB));
    }
}

// None of these appends may produce vertices, write the stride or allocate. The cases are: a
// producer with no vertices, a layout of zero bytes, and ranges that run outside the producer's 10
// vertices.
TEST_P(BufferTest, VertexRingWritesNothingItCouldNotDraw)
{
    vlx::OGLDynamicGeometry ring(device.get());
    // An impossible stride, so any write to it would be seen.
    std::int32_t stride = -7;
    FakeGeometry empty(layout_of_stride(12), 0, 2);
    EXPECT_EQ(ring.append(empty, 0, 5, stride), kNothingAppended);
    EXPECT_EQ(stride, -7);   // not written without vertices

    FakeGeometry no_bytes({{ElementType::NONE, ChannelUsage::POSITION}}, 10, 2);
    EXPECT_EQ(ring.append(no_bytes, 0, 5, stride), kNothingAppended);

    FakeGeometry ten(layout_of_stride(12), 10, 2);
    // The first 6 needs vertices 6..10, one past the last. The range 5..9 would fit, so these are
    // the nearest refusals on each side.
    for (std::int32_t first : {-1, 6, 11})
        EXPECT_EQ(ring.append(ten, first, 5, stride), kNothingAppended) << first;
    EXPECT_EQ(ten.produced, 0);
    EXPECT_EQ(ring.capacity(), 0);
}

TEST_P(BufferTest, IndexRingCountsInIndices)
{
    // Capacity counts indices, not bytes. The first block of 100 sizes the ring to 100. The next
    // 10 do not fit, so it doubles to 200 and restarts at 0; later blocks follow at 10 and 20.
    vlx::OGLDynamicIndexBuffer ring(device.get());
    FakeIndices producer(200, 2);
    const std::pair<std::int32_t, std::int32_t> steps[] = {{100, 0}, {10, 0}, {10, 10}, {10, 20}};
    for (const auto& [count, start] : steps) {
        EXPECT_EQ(ring.append(producer, 7, count), start);
        const std::uint16_t* base = vbo()
            ? reinterpret_cast<const std::uint16_t*>(gl_record().store[ring.buffer_name()].data())
            : ring.memory();
        EXPECT_EQ(base[start], 7);
        EXPECT_EQ(base[start + count - 1], 7 + count - 1);
    }
    EXPECT_EQ(ring.capacity(), 200);
    if (vbo()) {
        EXPECT_EQ(gl_record().buffer_data.size(), 4u);   // anew before every block
    }
    // Indices 195..204 exceed the producer's 200.
    EXPECT_EQ(ring.append(producer, 195, 10), kNothingAppended);
}

TEST_P(BufferTest, StaticGeometryIsUploadedOnceAndUsageOneEveryTime)
{
    vlx::OGLResourceManager& resources = device->resources();
    const auto layout = layout_of_stride(16);
    FakeGeometry fixed(layout, 6, 0);
    FakeGeometry changing(layout, 6, 1);
    for (int draw = 0; draw < 3; ++draw) {
        // With the last argument false, the data lands in stream 0, as the has_data checks below
        // confirm.
        resources.get_geometry(&fixed, layout, 6, false, false);
        resources.get_geometry(&changing, layout, 6, false, false);
    }
    EXPECT_EQ(fixed.produced, 1);
    EXPECT_EQ(changing.produced, 3);
    // The stride is 16 bytes, so 6 vertices give 96 bytes. The last byte, data[95], is byte 15 of
    // vertex 5: vertex_byte(5, 15) = 170. Two entries of 96 bytes make 192.
    vlx::OGLGeometry* buffer = resources.get_geometry(&fixed, layout, 6, false, false);
    EXPECT_EQ(buffer->stride(0), 16);
    EXPECT_EQ(buffer->size(0), 96);
    EXPECT_TRUE(buffer->has_data(0));
    EXPECT_FALSE(buffer->has_data(1));
    EXPECT_EQ(buffer->memory(0) == nullptr, vbo());
    const std::uint8_t* data = vbo() ? gl_record().store[buffer->buffer_name(0)].data() : buffer->memory(0);
    EXPECT_EQ(data[95], vertex_byte(5, 15));
    EXPECT_EQ(resources.geometry_count(), 2);
    EXPECT_EQ(resources.geometry_bytes(), 192);
}

// A first upload that throws leaves neither an entry nor bytes behind, so the
// next good upload is counted and its release takes back what was counted.
TEST_P(BufferTest, FailedFirstUploadIsNotCounted)
{
    vlx::OGLResourceManager& resources = device->resources();
    const auto layout = layout_of_stride(16);
    FakeGeometry present(layout, 2), producer(layout, 6);
    resources.get_geometry(&present, layout, 2, false, false);
    // A count of 0x7FFFFFFF vertices must make the upload fail with OGLCallFailedException.
    // Afterwards only the present producer's 2×16 = 32 bytes are counted.
    EXPECT_THROW(resources.get_geometry(&producer, layout, 0x7FFFFFFF, false, false), vlx::OGLCallFailedException);
    EXPECT_EQ(resources.geometry_count(), 1);
    EXPECT_EQ(resources.geometry_bytes(), 32);

    resources.get_geometry(&producer, layout, 6, false, false);
    EXPECT_EQ(resources.geometry_count(), 2);
    EXPECT_EQ(resources.geometry_bytes(), 32 + 96);
    // Release subtracts exactly the 96 bytes that the good upload added.
    resources.release_geometry(&producer);
    EXPECT_EQ(resources.geometry_bytes(), 32);
}

// The source vertex holds position at bytes 0–11, diffuse at 12–15 and texcoord0 at 16–23. The
// repacked vertex puts texcoord0 at 0–7, a zero normal at 8–19 and a FLOAT4 position at 20–35.
// That makes a stride of 8+12+16 = 36 and 3×36 = 108 bytes. Diffuse is not requested and is
// dropped.
TEST_P(BufferTest, RepackingRearrangesIntoStreamOneWithoutLeavingTheVertex)
{
    // Producer: position (12), diffuse (4), texcoord0 (8): stride 24.
    FakeGeometry producer({{ElementType::FLOAT3, ChannelUsage::POSITION},
                           {ElementType::COLOR, ChannelUsage::DIFFUSE},
                           {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}},
                          3);
    // Requested: texcoord0, a normal it lacks, and position asked as FLOAT4.
    const std::vector<VertexChannel> wanted = {{ElementType::FLOAT2, ChannelUsage::TEXCOORD0},
                                               {ElementType::FLOAT3, ChannelUsage::NORMAL},
                                               {ElementType::FLOAT4, ChannelUsage::POSITION}};
    // The last argument true sends the repacked data to stream 1, leaving stream 0 empty.
    vlx::OGLGeometry* buffer = device->resources().get_geometry(&producer, wanted, 3, false, true);
    ASSERT_EQ(buffer->stride(1), 36);
    EXPECT_EQ(buffer->size(1), 108);
    EXPECT_FALSE(buffer->has_data(0));
    const std::uint8_t* data = vbo() ? gl_record().store[buffer->buffer_name(1)].data() : buffer->memory(1);
    for (std::int32_t v = 0; v < 3; ++v) {
        const std::uint8_t* vertex = data + v * 36;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(vertex[k], vertex_byte(v, 16 + k));    // texcoord0
        for (int k = 8; k < 20; ++k)
            EXPECT_EQ(vertex[k], 0);                         // missing normal
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(vertex[20 + k], vertex_byte(v, k));    // position
        for (int k = 32; k < 36; ++k)
            EXPECT_EQ(vertex[k], 0);                         // position's 4th float
    }
}

TEST_P(BufferTest, IndexBufferReallocatesOnlyWhenTheCountChanges)
{
    FakeIndices producer(12, 1);
    vlx::OGLIndexBuffer buffer(device.get(), producer);
    EXPECT_EQ(buffer.count(), 12);
    const std::uint16_t* first_copy = buffer.memory();
    const GLuint first_name = buffer.buffer_name();
    // Same count: the same memory and name are kept.
    buffer.update(producer);
    EXPECT_EQ(buffer.memory(), first_copy);
    EXPECT_EQ(buffer.buffer_name(), first_name);
    producer.indices = 0;   // no indices: the buffer stays as it was
    buffer.update(producer);
    EXPECT_EQ(buffer.count(), 12);
    // One produce at construction and one at the first update. The empty update produced nothing.
    EXPECT_EQ(producer.produced, 2);
    producer.indices = 30;
    buffer.update(producer);
    EXPECT_EQ(buffer.count(), 30);
    const std::uint16_t* data = vbo()
        ? reinterpret_cast<const std::uint16_t*>(gl_record().store[buffer.buffer_name()].data())
        : buffer.memory();
    EXPECT_EQ(data[29], 29);
    // Even the growth to 30 indices reuses the one generated name.
    EXPECT_EQ(gl_record().generated_buffers.size(), vbo() ? 1u : 0u);
}

// Usages 0 and 2 are produced once for the three requests; only usage 1 is produced every time.
TEST_P(BufferTest, ManagerReuploadsOnlyUsageOneIndices)
{
    FakeIndices fixed(6, 0), dynamic(6, 2), changing(6, 1);
    for (int i = 0; i < 3; ++i)
        for (FakeIndices* producer : {&fixed, &dynamic, &changing})
            device->resources().get_indices(producer);
    EXPECT_EQ(fixed.produced, 1);
    EXPECT_EQ(dynamic.produced, 1);
    EXPECT_EQ(changing.produced, 3);
}

INSTANTIATE_TEST_SUITE_P(BufferObjectsAndMemory, BufferTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BufferObjects" : "SystemMemory"; });

// Failed maps and unmaps exist only with buffer objects.
class BufferObjectFailureTest : public test::ResourceFixture {
protected:
    // Map and unmap failures are flags on the stub's record and act only on the buffer-object
    // path, so every extension is offered.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        start(test::kAllExtensions);
    }
};

// A failed map must leave the geometry without data and with name 0, and the generated name is
// deleted. The rings and the index buffer likewise end up with no name and no capacity, and all of
// them work again once maps succeed.
TEST_F(BufferObjectFailureTest, FailedMapLeavesNoDataAndNeverReusesTheName)
{
    const auto layout = layout_of_stride(8);
    FakeGeometry producer(layout, 4);
    gl_record().map_fails = true;
    vlx::OGLGeometry* buffer = device->resources().get_geometry(&producer, layout, 4, false, false);
    EXPECT_FALSE(buffer->has_data(0));
    EXPECT_EQ(buffer->buffer_name(0), 0u);
    ASSERT_EQ(gl_record().deleted_buffers.size(), 1u);
    const GLuint dropped = gl_record().deleted_buffers[0];

    // The next use tries again with a new name.
    gl_record().map_fails = false;
    device->resources().get_geometry(&producer, layout, 4, false, false);
    EXPECT_TRUE(buffer->has_data(0));
    EXPECT_NE(buffer->buffer_name(0), dropped);
    EXPECT_EQ(device->resources().geometry_bytes(), 0);   // counted after the first (failed) update

    FakeIndices indices(6);
    gl_record().map_fails = true;
    vlx::OGLIndexBuffer index_buffer(device.get(), indices);
    EXPECT_FALSE(index_buffer.has_data());

    vlx::OGLDynamicGeometry ring(device.get());
    std::int32_t stride = 0;
    EXPECT_EQ(ring.append(producer, 0, 4, stride), kNothingAppended);
    EXPECT_EQ(ring.buffer_name(), 0u);
    EXPECT_EQ(ring.capacity(), 0);
    vlx::OGLDynamicIndexBuffer index_ring(device.get());
    EXPECT_EQ(index_ring.append(indices, 0, 6), kNothingAppended);
    EXPECT_EQ(index_ring.buffer_name(), 0u);

    gl_record().map_fails = false;
    EXPECT_EQ(ring.append(producer, 0, 4, stride), 0);
    EXPECT_NE(ring.buffer_name(), 0u);
}

// When unmapping fails, the contents are passed with a glBufferData that carries the bytes. These
// are 4 vertices × 8 = 32 bytes whose last byte is vertex_byte(3, 7) = 100, and 5 indices × 2 = 10
// bytes. The loop keeps only the record entries that carry bytes.
TEST_F(BufferObjectFailureTest, LostContentsAreHandedOverByCopy)
{
    const auto layout = layout_of_stride(8);
    FakeGeometry producer(layout, 4);
    FakeIndices indices(5);
    gl_record().unmap_fails = true;
    device->resources().get_geometry(&producer, layout, 4, false, false);
    vlx::OGLIndexBuffer index_buffer(device.get(), indices);
    // Each static upload ends with a copy of the whole data.
    std::vector<GLRecord::BufferData> copies;
    for (const auto& data : gl_record().buffer_data)
        if (!data.data.empty())
            copies.push_back(data);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].size, 32);
    EXPECT_EQ(copies[0].data[31], vertex_byte(3, 7));
    EXPECT_EQ(copies[0].usage, GLenum(GL_STATIC_DRAW_ARB));
    EXPECT_EQ(copies[1].target, GLenum(GL_ELEMENT_ARRAY_BUFFER_ARB));
    EXPECT_EQ(copies[1].size, 10);
    EXPECT_TRUE(index_buffer.has_data());
}

}  // namespace
