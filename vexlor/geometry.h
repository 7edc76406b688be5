#pragma once
// Vertex and index data for the render device. The device asks a producer for
// its vertex layout (describe) and then lets it write vertices or indices
// straight into a device buffer (produce); usage says how often that happens.
//
// Stored meshes are a planar Geometry (one block per channel) and a Topology
// (16-bit indices, primitive type, normal-group marks), served by three
// producers: NormalManagingGP (adds generated normals), TextureSpaceGP (adds a
// generated tangent frame) and TopologyIP (the indices). Producers refer to
// their data objects without owning them; the object database of the stream
// owns all of them. Main thread only, except loading (one thread at a time).
//
// describe and produce must answer as soon as a stream's references are in:
// a model checks its batches through them in its post_load, which may run
// before the producer's own.

#include "vexlor/persistentobject.h"

#include <cstdint>
#include <vector>

namespace vlx {

// Element type of a vertex channel. Codes above SHORT4 are invalid.
enum class ElementType : std::int32_t {
    NONE = 0,    // occupies no space
    FLOAT1 = 1,
    FLOAT2 = 2,
    FLOAT3 = 3,
    FLOAT4 = 4,
    COLOR = 5,   // stored as a word 0xAARRGGBB; in a device buffer the bytes R, G, B, A
    SHORT2 = 6,
    SHORT4 = 7,
};

// What a channel means to the device; codes not listed pass through unchanged.
enum class ChannelUsage : std::int32_t {
    POSITION = 1,
    NORMAL = 2,
    POSITION2 = 3,
    NORMAL2 = 4,
    DIFFUSE = 5,
    SPECULAR = 6,
    TEXCOORD0 = 7,
    TEXCOORD1 = 8,
    TEXCOORD2 = 9,
    TEXCOORD3 = 10,
    TEXCOORD4 = 11,
    TEXCOORD5 = 12,
    TEXCOORD6 = 13,
    TEXCOORD7 = 14,
    BLEND_INDICES = 15,
    BLEND_WEIGHTS = 17,
    POINT_SIZE = 19,
    TANGENT_S = 20,
    TANGENT_T = 21,
};

// One channel of a vertex layout. An interleaved vertex holds its channels'
// elements in layout order without padding.
struct VertexChannel {
    ElementType type = ElementType::NONE;
    ChannelUsage usage = ChannelUsage::POSITION;
};

inline bool operator==(const VertexChannel& a, const VertexChannel& b)
{
    return a.type == b.type && a.usage == b.usage;
}

// Whether the code is one of ElementType's.
bool valid_element_type(ElementType type);
// Bytes of one element; 0 for NONE and for invalid codes.
std::int32_t element_size(ElementType type);
// Sum of the element sizes of the layout.
std::int32_t vertex_size(const std::vector<VertexChannel>& channels);

// Writes vertices for the device. The destructor tells every registered render
// device to drop its buffer for this producer (the Engine must exist then).
class GeometryProducer : public PersistentObject {
public:
    GeometryProducer() = default;
    ~GeometryProducer() override;

    // 0 static: produced once into a buffer the device keeps; 1: produced
    // again before every draw; 2 dynamic: the atom's range is produced into
    // the device's streaming buffer at every draw.
    virtual std::int32_t usage() const { return 0; }
    // Replaces channels with the layout produce writes; vertex_count gets the
    // number of vertices.
    virtual void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const = 0;
    // Writes vertices first .. first + count - 1, interleaved in the described
    // layout, from the start of destination, which holds at least count
    // vertices. Throws (never writes past count vertices) when the range is
    // not there.
    virtual void produce(void* destination, std::int32_t first, std::int32_t count) = 0;

protected:
    GeometryProducer(const GeometryProducer&) = default;
};

// Writes 16-bit indices for the device. The destructor tells every registered
// render device to drop its index buffer for this producer.
class IndexProducer : public PersistentObject {
public:
    // Primitive types (shared with render atoms): 0 point list, 1 line list,
    // 2 line strip, 3 triangle list, 4 triangle strip, 5 triangle fan.
    static constexpr std::int32_t TRIANGLE_LIST = 3;

    IndexProducer() = default;
    ~IndexProducer() override;

    // As GeometryProducer::usage, for index buffers.
    virtual std::int32_t usage() const { return 0; }
    virtual void describe(std::int32_t& primitive_type, std::int32_t& index_count) const = 0;
    // Writes indices first .. first + count - 1 from the start of destination.
    // Throws when the range is not there.
    virtual void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const = 0;

protected:
    IndexProducer(const IndexProducer&) = default;
};

// Planar vertex data: the block of channel 0 (vertex_count elements), then
// that of channel 1, and so on. Writes no name in a stream. Payload:
//   vertex count N (int32), channel count C (int32), C x (element type,
//   usage) (int32 each), N x vertex_size data bytes.
class Geometry : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x7AB072D3u;

    // Empty: no channels, no data, count 0, not produced.
    Geometry() = default;

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) invalid element types, vertex counts
    // outside 0 to 65536 (what 16-bit indices address), and data that would
    // not fit in the bytes left, before allocating anything.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Frees the data and sets the count to 0 once a device holds its own
    // copy; the layout stays. Producing from a cleared Geometry throws.
    void clear();
    // Rebuilds for a new count and layout, keeping the elements of every
    // channel whose type and usage are unchanged; new channels are zero.
    // Also the way code builds a Geometry: reformat, then fill channel_data.
    void reformat(std::int32_t count, const std::vector<VertexChannel>& channels);

    std::int32_t vertex_count() const { return _vertex_count; }
    const std::vector<VertexChannel>& channels() const { return _channels; }
    const std::vector<std::int32_t>& offsets() const { return _offsets; }
    std::int32_t vertex_size() const { return _vertex_size; }
    // Start of channel index's block; null after clear or for a bad index.
    std::uint8_t* channel_data(std::size_t index);
    const std::uint8_t* channel_data(std::size_t index) const;
    // Index of the first channel with this usage, or -1.
    std::int32_t find_channel(ChannelUsage usage) const;

    // Set whenever a producer read the data for a device.
    bool produced() const { return _produced; }
    void mark_produced() const { _produced = true; }
    // Whether clear ran since the last load or reformat.
    bool cleared() const { return _cleared; }

private:
    void set_layout(std::int32_t count, const std::vector<VertexChannel>& channels);

    std::int32_t _vertex_count = 0;
    std::vector<VertexChannel> _channels;
    std::vector<std::int32_t> _offsets;
    std::int32_t _vertex_size = 0;
    std::vector<std::uint8_t> _data;
    mutable bool _produced = false;
    bool _cleared = false;
};

// Indices, primitive type and one normal-group mark per vertex: consecutive
// vertices with equal marks share one generated normal and tangent frame.
// Writes no name in a stream. Payload: primitive type (int32), index count M
// (int32), M uint16 indices, mark count K (int32), K mark bytes.
class Topology : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x4C507A13u;

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) an invalid primitive type, a triangle list
    // whose index count is not a multiple of 3, and counts larger than the
    // bytes left.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    std::int32_t primitive_type = IndexProducer::TRIANGLE_LIST;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> normal_groups;
};

// Common part of the two mesh producers: the referenced Geometry and Topology
// (not owned, null when absent). Payload: Geometry reference id, Topology
// reference id (int32 each, 0 none).
class MeshProducer : public GeometryProducer {
public:
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    const Geometry* geometry = nullptr;
    const Topology* topology = nullptr;

protected:
    // Interleaves the whole Geometry into destination with stride bytes per
    // vertex, leaving 12 bytes free after channel gap_after (none when it
    // names no channel). Throws when there is no Geometry, it was cleared
    // (std::logic_error), or [first, first + count) is not the whole vertex set.
    void interleave(std::uint8_t* destination, std::int32_t first, std::int32_t count, std::int32_t stride,
                    std::int32_t gap_after) const;
    // The Topology's triangles, checked as the producers require; throws
    // AssertionException or std::range_error for an index or mark array
    // that does not fit the Geometry.
    const Topology& checked_topology() const;
};

// The Geometry's channels with a generated (FLOAT3, NORMAL) channel after the
// position (or after a BLEND_WEIGHTS channel that follows the position).
// Normals are area-weighted face normals summed over runs of equal marks.
class NormalManagingGP : public MeshProducer {
public:
    static constexpr std::uint32_t kClassId = 0x2C1F096Fu;

    std::uint32_t class_id() const override { return kClassId; }
    void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
    // Whole vertex set only (first 0, count = vertex count).
    void produce(void* destination, std::int32_t first, std::int32_t count) override;
};

// The Geometry's channels followed by (FLOAT3, TANGENT_S), (FLOAT3,
// TANGENT_T) and (FLOAT3, NORMAL), derived from positions and TEXCOORD0.
class TextureSpaceGP : public MeshProducer {
public:
    static constexpr std::uint32_t kClassId = 0x5ED2532Fu;

    std::uint32_t class_id() const override { return kClassId; }
    void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
    // Whole vertex set only (first 0, count = vertex count).
    void produce(void* destination, std::int32_t first, std::int32_t count) override;
};

// Serves a Topology's indices. Payload: Topology reference id (int32, 0 none).
class TopologyIP : public IndexProducer {
public:
    static constexpr std::uint32_t kClassId = 0x03B634BDu;

    std::uint32_t class_id() const override { return kClassId; }
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;
    // Without a Topology: type 3 and no indices.
    void describe(std::int32_t& primitive_type, std::int32_t& index_count) const override;
    void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override;

    const Topology* topology = nullptr;
};

}  // namespace vlx
