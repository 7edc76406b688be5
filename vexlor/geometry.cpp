/*
 * Loads and saves planar vertex data (Geometry) and 16-bit index data (Topology), and implements
 * the producers that copy them into device buffers, adding generated normals or tangent frames.
 * Geometry keeps one block per channel at offsets that set_layout computes.
 * MeshProducer::interleave copies those blocks into a stride-sized vertex and leaves room that
 * NormalManagingGP and TextureSpaceGP then fill. Each of those first interleaves and then checks
 * the Topology. It sums per-triangle vectors into per-vertex arrays and averages them over runs of
 * equal normal-group marks. Loaders check every count against the bytes left before they allocate,
 * and they change members only after all reads succeed.
 */
#include "vexlor/geometry.h"

#include "vexlor/assertion.h"
#include "vexlor/renderdevice.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vlx {

namespace {

// Size of the gap that interleave leaves for the generated normal. It must equal
// element_size(FLOAT3), since describe inserts a FLOAT3 channel there.
constexpr std::int32_t kNormalBytes = 12;       // one FLOAT3
// Three FLOAT3 values, written at byte offsets 0, 12 and 24 after the Geometry's own channels.
constexpr std::int32_t kTangentFrameBytes = 36; // S, T and normal
// Bound on the texture-space determinant below which a triangle is skipped, so that the division
// by it cannot blow up.
constexpr float kSingularTexture = 1e-12f;
// 16-bit indices address no more; it also bounds what a layout of empty
// (NONE) channels, which costs no bytes in the stream, can make a device allocate.
constexpr std::int32_t kMaxVertices = 65536;

[[noreturn]] void fail_load(const Archive& archive, const char* what)
{
    // The offset is start() plus position(), so the message points into the whole stream rather
    // than into this object's payload.
    throw std::runtime_error(std::string(what) + " in " + archive.name() + " at offset " +
                             std::to_string(archive.start() + archive.position()));
}

// A non-negative int32 count whose count x bytes_each fits in the bytes left.
std::int32_t read_count(Archive& archive, std::uint32_t bytes_each, const char* what)
{
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // The product is taken in 64 bits so it cannot wrap. For example, count 0x7fffffff with 8
    // bytes each is about 17 GB and is rejected. The negative test runs first, so the conversion
    // only ever sees non-negative values.
    if (count < 0 || std::uint64_t(count) * bytes_each > archive.remaining())
        fail_load(archive, what);
    return count;
}

void write_i32(Archive& archive, std::int32_t value)
{
    archive.checked_write(&value, sizeof value);
}

void read_float3(const std::uint8_t* block, std::int32_t stride, std::int32_t vertex, Vector3& out)
{
    float f[3];
    // The product is computed in size_t so that vertex times stride cannot overflow int32. memcpy
    // makes no alignment assumption about the byte block.
    std::memcpy(f, block + std::size_t(vertex) * std::size_t(stride), sizeof f);
    out = Vector3{f[0], f[1], f[2]};
}

void write_float3(std::uint8_t* place, const Vector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(place, f, sizeof f);
}

// Positions, read with their element's stride (FLOAT3 or FLOAT4).
struct PositionBlock {
    const std::uint8_t* data;
    std::int32_t stride;
    // With a FLOAT4 stride of 16, only the first three floats are read and w is ignored.
    Vector3 at(std::int32_t vertex) const
    {
        Vector3 p;
        read_float3(data, stride, vertex, p);
        return p;
    }
};

PositionBlock position_block(const Geometry& geometry, std::int32_t channel)
{
    ElementType type = geometry.channels()[std::size_t(channel)].type;
    // read_float3 reads 12 bytes per vertex, so any smaller element type would read into the next
    // block.
    if (type != ElementType::FLOAT3 && type != ElementType::FLOAT4)
        throw std::runtime_error("Geometry position channel is not made of three or four floats");
    return PositionBlock{geometry.channel_data(std::size_t(channel)), element_size(type)};
}

// Calls run(begin, end) for each maximal stretch of equal normal-group marks.
template <class Run>
void for_each_run(const std::vector<std::uint8_t>& marks, std::int32_t vertex_count, Run run)
{
    // For example, marks {0,0,1,1,1,0} give the runs [0,2), [2,5) and [5,6). An equal mark that is
    // not adjacent starts a separate run. Only the first vertex_count marks are read.
    std::int32_t begin = 0;
    while (begin < vertex_count) {
        std::int32_t end = begin + 1;
        while (end < vertex_count && marks[std::size_t(end)] == marks[std::size_t(begin)])
            ++end;
        run(begin, end);
        begin = end;
    }
}

// Area-weighted face normals summed per vertex.
std::vector<Vector3> face_normal_sums(const Topology& topology, const PositionBlock& positions,
                                      std::int32_t vertex_count)
{
    // The cross product's length is twice the triangle's area, so larger triangles weigh more, and
    // the winding sets its direction. Sums start at zero for vertices that no triangle uses.
    std::vector<Vector3> sums(std::size_t(vertex_count), Vector3{});
    const std::vector<std::uint16_t>& ix = topology.indices;
    // Testing t + 2 < size avoids unsigned underflow on short arrays and drops a trailing partial
    // triangle.
    for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
        const Vector3 p0 = positions.at(ix[t]);
        const Vector3 f = cross(positions.at(ix[t + 1]) - p0, positions.at(ix[t + 2]) - p0);
        sums[ix[t]] += f;
        sums[ix[t + 1]] += f;
        sums[ix[t + 2]] += f;
    }
    return sums;
}

}  // namespace

bool valid_element_type(ElementType type)
{
    // This relies on the codes NONE through SHORT4 being the contiguous values 0 to 7.
    return std::int32_t(type) >= 0 && std::int32_t(type) <= std::int32_t(ElementType::SHORT4);
}

std::int32_t element_size(ElementType type)
{
    // FLOATn takes 4n bytes, COLOR is one packed 32-bit word and SHORTn takes 2n bytes.
    switch (type) {
    case ElementType::FLOAT1: return 4;
    case ElementType::FLOAT2: return 8;
    case ElementType::FLOAT3: return 12;
    case ElementType::FLOAT4: return 16;
    case ElementType::COLOR: return 4;
    case ElementType::SHORT2: return 4;
    case ElementType::SHORT4: return 8;
    // NONE and unknown codes take no bytes, so they add nothing to a vertex or a block.
    default: return 0;
    }
}

std::int32_t vertex_size(const std::vector<VertexChannel>& channels)
{
    std::int32_t size = 0;
    for (const VertexChannel& channel : channels)
        size += element_size(channel.type);
    return size;
}

GeometryProducer::~GeometryProducer()
{
    // This runs for every producer, so each device drops its buffer before the object goes away.
    DeviceRegistry::release_geometry(this);
}

IndexProducer::~IndexProducer()
{
    DeviceRegistry::release_indices(this);
}

// ---- Geometry

void Geometry::set_layout(std::int32_t count, const std::vector<VertexChannel>& channels)
{
    // The offsets are block starts in the planar data. For example, count 10 with FLOAT3 and
    // FLOAT2 gives offsets 0 and 120, a vertex_size of 20 and 200 bytes in all. _data is not
    // touched here; callers size it.
    _channels = channels;
    _offsets.clear();
    _vertex_size = 0;
    std::int32_t offset = 0;
    for (const VertexChannel& channel : channels) {
        _offsets.push_back(offset);
        offset += count * element_size(channel.type);
        _vertex_size += element_size(channel.type);
    }
    _vertex_count = count;
}

void Geometry::load(Archive& archive, ReferenceMap&)
{
    // Everything is read into locals first, so a throw anywhere leaves the previous layout and
    // data in place.
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    if (count < 0 || count > kMaxVertices)
        fail_load(archive, "Geometry::load() vertex count outside 0 to 65536");
    // Each channel costs 8 bytes (two int32 codes), which bounds the vector allocated next by the
    // bytes left.
    std::int32_t channel_count = read_count(archive, 8, "Geometry::load() channel count larger than the archive");

    std::vector<VertexChannel> channels(static_cast<std::size_t>(channel_count));
    for (VertexChannel& channel : channels) {
        std::int32_t codes[2];
        archive.checked_read(codes, sizeof codes);
        channel.type = ElementType(codes[0]);
        // Usage codes are not checked, so unlisted values pass through as the header describes.
        channel.usage = ChannelUsage(codes[1]);
        if (!valid_element_type(channel.type))
            fail_load(archive, "Geometry::load() invalid element type");
    }
    // At most 16 bytes per channel, so the size of a vertex cannot overflow.
    std::uint64_t bytes = std::uint64_t(count) * std::uint64_t(vlx::vertex_size(channels));
    if (bytes > archive.remaining())
        fail_load(archive, "Geometry::load() vertex data larger than the archive");

    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    // A zero count, or a layout made only of NONE channels, reads nothing.
    if (bytes != 0)
        archive.checked_read(data.data(), std::uint32_t(bytes));
    // The commit happens only now, after every check and read has passed.
    set_layout(count, channels);
    _data.swap(data);
    _produced = false;
    _cleared = false;
}

void Geometry::save(Archive& archive, ReferenceMap&) const
{
    // Fields are written in the order load reads them, and the data goes out as one planar block.
    write_i32(archive, _vertex_count);
    write_i32(archive, std::int32_t(_channels.size()));
    for (const VertexChannel& channel : _channels) {
        write_i32(archive, std::int32_t(channel.type));
        write_i32(archive, std::int32_t(channel.usage));
    }
    if (!_data.empty())
        archive.checked_write(_data.data(), std::uint32_t(_data.size()));
}

void Geometry::clear()
{
    // Swapping with a temporary releases the capacity as well. The layout and offsets stay, but
    // channel_data now returns null.
    std::vector<std::uint8_t>().swap(_data);
    _vertex_count = 0;
    _produced = false;
    _cleared = true;
}

void Geometry::reformat(std::int32_t count, const std::vector<VertexChannel>& channels)
{
    if (count < 0)
        throw std::invalid_argument("Geometry::reformat() negative vertex count");
    for (const VertexChannel& channel : channels)
        if (!valid_element_type(channel.type))
            throw std::invalid_argument("Geometry::reformat() invalid element type");

    // The new data is built in a separate object, so the copies below read the old blocks through
    // this object's offsets before set_layout replaces them.
    Geometry fresh;
    fresh.set_layout(count, channels);
    fresh._data.assign(std::size_t(count) * std::size_t(fresh._vertex_size), 0);
    // For example, 100 old and 60 new vertices copy 60 per channel; 40 old and 60 new copy 40, and
    // the last 20 stay zero.
    const std::int32_t kept = std::min(_vertex_count, count);
    for (std::size_t to = 0; to < channels.size(); ++to) {
        // Channels match only on both type and usage, so a channel whose type changed starts at
        // zero. With duplicate old channels, the first one is the source.
        auto from = std::find(_channels.begin(), _channels.end(), channels[to]);
        // Empty old data, whether cleared or never filled, gives nothing to copy, and channel_data
        // would be null.
        if (from == _channels.end() || _data.empty())
            continue;
        const std::size_t size = std::size_t(element_size(channels[to].type));
        std::memcpy(fresh.channel_data(to), channel_data(std::size_t(from - _channels.begin())),
                    size * std::size_t(kept));
    }
    set_layout(count, channels);
    _data.swap(fresh._data);
    _cleared = false;
}

std::uint8_t* Geometry::channel_data(std::size_t index)
{
    // This is also null when the count is 0 or the layout holds only NONE channels, because the
    // data is then empty.
    if (_data.empty() || index >= _offsets.size())
        return nullptr;
    return _data.data() + _offsets[index];
}

const std::uint8_t* Geometry::channel_data(std::size_t index) const
{
    // The non-const overload does not modify anything, so the cast only shares the code.
    return const_cast<Geometry*>(this)->channel_data(index);
}

std::int32_t Geometry::find_channel(ChannelUsage usage) const
{
    // With two channels of the same usage, the lower index wins.
    for (std::size_t i = 0; i < _channels.size(); ++i)
        if (_channels[i].usage == usage)
            return std::int32_t(i);
    return -1;
}

// ---- Topology

void Topology::load(Archive& archive, ReferenceMap&)
{
    std::int32_t type = 0;
    archive.checked_read(&type, sizeof type);
    // Codes 0 to 5 are the primitive types listed in IndexProducer.
    if (type < 0 || type > 5)
        fail_load(archive, "Topology::load() invalid primitive type");
    // Each index is 2 bytes.
    std::int32_t index_count = read_count(archive, 2, "Topology::load() index count larger than the archive");
    // Only triangle lists are held to multiples of 3; lines, strips and fans take any count.
    if (type == IndexProducer::TRIANGLE_LIST && index_count % 3 != 0)
        fail_load(archive, "Topology::load() triangle list index count not a multiple of 3");
    std::vector<std::uint16_t> new_indices(static_cast<std::size_t>(index_count));
    if (index_count != 0)
        archive.checked_read(new_indices.data(), std::uint32_t(index_count) * 2);
    // The mark count is not tied to a vertex count here; checked_topology compares them at
    // production time.
    std::int32_t mark_count = read_count(archive, 1, "Topology::load() mark count larger than the archive");
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(mark_count));
    if (mark_count != 0)
        archive.checked_read(marks.data(), std::uint32_t(mark_count));

    // All three members change together, only after every read has succeeded.
    primitive_type = type;
    indices.swap(new_indices);
    normal_groups.swap(marks);
}

void Topology::save(Archive& archive, ReferenceMap&) const
{
    write_i32(archive, primitive_type);
    write_i32(archive, std::int32_t(indices.size()));
    if (!indices.empty())
        archive.checked_write(indices.data(), std::uint32_t(indices.size() * 2));
    write_i32(archive, std::int32_t(normal_groups.size()));
    if (!normal_groups.empty())
        archive.checked_write(normal_groups.data(), std::uint32_t(normal_groups.size()));
}

// ---- MeshProducer

void MeshProducer::load(Archive& archive, ReferenceMap& map)
{
    // The order, Geometry then Topology, must match save.
    read_reference(archive, map, geometry);
    read_reference(archive, map, topology);
}

void MeshProducer::save(Archive& archive, ReferenceMap& map) const
{
    write_reference(archive, map, geometry);
    write_reference(archive, map, topology);
}

void MeshProducer::interleave(std::uint8_t* destination, std::int32_t first, std::int32_t count,
                              std::int32_t stride, std::int32_t gap_after) const
{
    if (geometry == nullptr)
        throw std::runtime_error("Geometry producer " + name() + " has no Geometry");
    if (geometry->cleared())
        throw std::logic_error("Attempt to produce a cleared Geometry: its vertices exist only on the device");
    // For example, a Geometry of 500 vertices accepts only first 0 and count 500.
    if (first != 0 || count != geometry->vertex_count())
        throw std::range_error("Geometry producer " + name() + " produces only its whole vertex set");
    // The flag is set before the copy and stays set even if writing is partial.
    geometry->mark_produced();

    const std::vector<VertexChannel>& channels = geometry->channels();
    // Byte offset of the current channel within one interleaved vertex.
    std::int32_t out = 0;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::int32_t size = element_size(channels[c].type);
        const std::uint8_t* in = geometry->channel_data(c);
        // A channel of size 0 writes nothing and leaves out unchanged.
        for (std::int32_t v = 0; v < count && size != 0; ++v) {
            std::uint8_t* place = destination + std::size_t(v) * std::size_t(stride) + std::size_t(out);
            const std::uint8_t* source = in + std::size_t(v) * std::size_t(size);
            // The word 0xAARRGGBB is reordered to R, G, B, A. For example, 0x80FF4020 becomes the
            // bytes FF, 40, 20, 80.
            if (channels[c].type == ElementType::COLOR) {
                std::uint32_t word;
                std::memcpy(&word, source, 4);
                const std::uint8_t rgba[4] = {std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word),
                                              std::uint8_t(word >> 24)};
                std::memcpy(place, rgba, 4);
            } else {
                std::memcpy(place, source, std::size_t(size));
            }
        }
        out += size;
        // A gap_after of -1, or one past the last channel, never matches, so no gap is made.
        if (std::int32_t(c) == gap_after)
            out += kNormalBytes;
    }
}

const Topology& MeshProducer::checked_topology() const
{
    if (topology == nullptr)
        throw std::runtime_error("Geometry producer " + name() + " has no Topology");
    // geometry is dereferenced below without a check, so this must run after interleave, which
    // throws when it is null.
    VLX_ASSERT(topology->primitive_type == IndexProducer::TRIANGLE_LIST, "ptype==IndexProducer::TRIANGLE_LIST");
    VLX_ASSERT(topology->indices.size() % 3 == 0, "indices.size()%3==0");
    // The generated data are indexed by vertex: every index and every vertex's
    // mark must be there, or the accumulation would reach past its arrays.
    const std::int32_t count = geometry->vertex_count();
    // Every index is checked on each call. Marks beyond the vertex count are allowed and ignored.
    for (std::uint16_t index : topology->indices)
        if (index >= count)
            throw std::range_error("Topology index beyond the Geometry's vertices in producer " + name());
    if (topology->normal_groups.size() < std::size_t(count))
        throw std::range_error("Topology has fewer normal-group marks than vertices in producer " + name());
    return *topology;
}

// ---- NormalManagingGP

namespace {

// Index of the channel after which the generated normal goes: the position,
// or a BLEND_WEIGHTS channel right after it; the last channel without a position.
std::int32_t normal_slot(const std::vector<VertexChannel>& channels)
{
    // For example, POSITION, BLEND_WEIGHTS, TEXCOORD0 gives 1; POSITION, TEXCOORD0 gives 0; three
    // channels without a POSITION give 2.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].usage != ChannelUsage::POSITION)
            continue;
        if (i + 1 < channels.size() && channels[i + 1].usage == ChannelUsage::BLEND_WEIGHTS)
            return std::int32_t(i + 1);
        return std::int32_t(i);
    }
    // An empty layout gives -1, so the normal becomes the first channel.
    return std::int32_t(channels.size()) - 1;
}

std::int32_t byte_offset_after(const std::vector<VertexChannel>& channels, std::int32_t channel)
{
    // Sums the sizes of channels 0 through channel inclusive, which gives 0 for -1. For example,
    // FLOAT3 then FLOAT4 with channel 1 gives 28.
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i <= channel; ++i)
        offset += element_size(channels[std::size_t(i)].type);
    return offset;
}

}  // namespace

void NormalManagingGP::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.clear();
    vertex_count = 0;
    if (geometry == nullptr)
        return;
    channels = geometry->channels();
    const std::int32_t slot = normal_slot(channels);
    // Inserting at slot + 1 puts the channel exactly where interleave leaves its 12-byte gap.
    channels.insert(channels.begin() + (slot + 1), VertexChannel{ElementType::FLOAT3, ChannelUsage::NORMAL});
    vertex_count = geometry->vertex_count();
}

void NormalManagingGP::produce(void* destination, std::int32_t first, std::int32_t count)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    // This must equal the vertex_size of the layout that describe reports.
    const std::int32_t stride = (geometry != nullptr ? geometry->vertex_size() : 0) + kNormalBytes;
    // When geometry is null, interleave throws before the slot is used.
    const std::int32_t slot = geometry != nullptr ? normal_slot(geometry->channels()) : -1;
    interleave(out, first, count, stride, slot);

    const std::int32_t position = geometry->find_channel(ChannelUsage::POSITION);
    VLX_ASSERT(position >= 0, "position_channel!=0xffffffff");
    const Topology& topo = checked_topology();
    const PositionBlock positions = position_block(*geometry, position);
    // count equals the vertex count here, because interleave accepted only the whole set.
    const std::vector<Vector3> sums = face_normal_sums(topo, positions, count);

    // The bytes of channels 0 through slot are where interleave left the gap.
    const std::int32_t normal_at = byte_offset_after(geometry->channels(), slot);
    for_each_run(topo.normal_groups, count, [&](std::int32_t begin, std::int32_t end) {
        Vector3 normal;
        for (std::int32_t v = begin; v < end; ++v)
            normal += sums[std::size_t(v)];
        // Every vertex in a run gets the same normalized sum of its members' face sums.
        normal.normalize();
        for (std::int32_t v = begin; v < end; ++v)
            write_float3(out + std::size_t(v) * std::size_t(stride) + std::size_t(normal_at), normal);
    });
}

// ---- TextureSpaceGP

void TextureSpaceGP::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.clear();
    vertex_count = 0;
    if (geometry == nullptr)
        return;
    channels = geometry->channels();
    // The frame is appended at the end, matching frame_at = vertex_size in produce.
    channels.push_back(VertexChannel{ElementType::FLOAT3, ChannelUsage::TANGENT_S});
    channels.push_back(VertexChannel{ElementType::FLOAT3, ChannelUsage::TANGENT_T});
    channels.push_back(VertexChannel{ElementType::FLOAT3, ChannelUsage::NORMAL});
    vertex_count = geometry->vertex_count();
}

namespace {

struct TangentSums {
    std::vector<Vector3> s;
    std::vector<Vector3> t;
};

TangentSums tangent_sums(const Topology& topology, const PositionBlock& positions, const std::uint8_t* mapping,
                         std::int32_t mapping_stride, std::int32_t vertex_count)
{
    TangentSums sums{std::vector<Vector3>(std::size_t(vertex_count)), std::vector<Vector3>(std::size_t(vertex_count))};
    const std::vector<std::uint16_t>& ix = topology.indices;
    // Only the first two floats of each element are read at the channel's stride, so FLOAT3 and
    // FLOAT4 mappings contribute only u and v.
    auto uv = [&](std::uint16_t vertex, float& u, float& v) {
        float f[2];
        std::memcpy(f, mapping + std::size_t(vertex) * std::size_t(mapping_stride), sizeof f);
        u = f[0];
        v = f[1];
    };
    for (std::size_t i = 0; i + 2 < ix.size(); i += 3) {
        float u0, v0, u1, v1, u2, v2;
        uv(ix[i], u0, v0);
        uv(ix[i + 1], u1, v1);
        uv(ix[i + 2], u2, v2);
        const float du1 = u1 - u0, dv1 = v1 - v0, du2 = u2 - u0, dv2 = v2 - v0;
        // d is the determinant of the UV edge pair. UVs (0,0), (1,0), (0,1) give d = 1, while
        // three equal u values give d = 0 and the triangle is skipped.
        const float d = du1 * dv2 - dv1 * du2;
        if (d > -kSingularTexture && d < kSingularTexture)
            continue;
        const Vector3 p0 = positions.at(ix[i]);
        const Vector3 e1 = positions.at(ix[i + 1]) - p0;
        const Vector3 e2 = positions.at(ix[i + 2]) - p0;
        const Vector3 b = dv1 * e2 - dv2 * e1;
        const Vector3 k = du2 * e1 - du1 * e2;
        const Vector3 s{b.x / d, b.y / d, b.z / d};
        const Vector3 t{k.x / d, k.y / d, k.z / d};
        for (std::size_t k = i; k < i + 3; ++k) {
            sums.s[ix[k]] += s;
            sums.t[ix[k]] += t;
        }
    }
    // Each vertex is normalized before runs are summed, so every vertex counts equally in its run,
    // whatever its triangle count.
    for (std::int32_t v = 0; v < vertex_count; ++v) {
        sums.s[std::size_t(v)].normalize();
        sums.t[std::size_t(v)].normalize();
    }
    return sums;
}

}  // namespace

void TextureSpaceGP::produce(void* destination, std::int32_t first, std::int32_t count)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    const std::int32_t stride = (geometry != nullptr ? geometry->vertex_size() : 0) + kTangentFrameBytes;
    // -1 means no gap, because the whole frame follows the Geometry's channels.
    interleave(out, first, count, stride, -1);

    const std::int32_t position = geometry->find_channel(ChannelUsage::POSITION);
    VLX_ASSERT(position >= 0, "position_channel!=0xffffffff");
    const std::int32_t mapping = geometry->find_channel(ChannelUsage::TEXCOORD0);
    VLX_ASSERT(mapping >= 0, "mapping_channel!=0xffffffff");
    const Topology& topo = checked_topology();
    const PositionBlock positions = position_block(*geometry, position);
    const ElementType mapping_type = geometry->channels()[std::size_t(mapping)].type;
    // uv reads 8 bytes per vertex, so FLOAT1 and non-float types are refused.
    if (mapping_type != ElementType::FLOAT2 && mapping_type != ElementType::FLOAT3 &&
        mapping_type != ElementType::FLOAT4)
        throw std::runtime_error("Geometry mapping channel is not made of two to four floats");

    const TangentSums tangents = tangent_sums(topo, positions, geometry->channel_data(std::size_t(mapping)),
                                              element_size(mapping_type), count);
    // The face normals only choose the sign of the third frame vector.
    const std::vector<Vector3> normals = face_normal_sums(topo, positions, count);
    const std::int32_t frame_at = geometry->vertex_size();
    for_each_run(topo.normal_groups, count, [&](std::int32_t begin, std::int32_t end) {
        Vector3 s, t;
        for (std::int32_t v = begin; v < end; ++v) {
            s += tangents.s[std::size_t(v)];
            t += tangents.t[std::size_t(v)];
        }
        s.normalize();
        t.normalize();
        const Vector3 m = normalized(cross(s, t));
        for (std::int32_t v = begin; v < end; ++v) {
            std::uint8_t* place = out + std::size_t(v) * std::size_t(stride) + std::size_t(frame_at);
            write_float3(place, s);
            write_float3(place + 12, t);
            // The sign is chosen per vertex, so vertices in one run can get opposite third vectors
            // when their face sums point away from each other.
            write_float3(place + 24, dot(m, normals[std::size_t(v)]) >= 0.0f ? m : -m);
        }
    });
}

// ---- TopologyIP

void TopologyIP::load(Archive& archive, ReferenceMap& map)
{
    read_reference(archive, map, topology);
}

void TopologyIP::save(Archive& archive, ReferenceMap& map) const
{
    write_reference(archive, map, topology);
}

void TopologyIP::describe(std::int32_t& primitive_type, std::int32_t& index_count) const
{
    // Without a Topology, this reports a triangle list with no indices.
    primitive_type = topology != nullptr ? topology->primitive_type : TRIANGLE_LIST;
    index_count = topology != nullptr ? std::int32_t(topology->indices.size()) : 0;
}

void TopologyIP::produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const
{
    const std::size_t available = topology != nullptr ? topology->indices.size() : 0;
    // The sum of two non-negative int32 values cannot overflow size_t, and negatives are rejected
    // first.
    if (first < 0 || count < 0 || std::size_t(first) + std::size_t(count) > available)
        throw std::range_error("TopologyIP::produce() index range beyond the Topology in " + name());
    if (count != 0)
        std::memcpy(destination, topology->indices.data() + first, std::size_t(count) * 2);
}

}  // namespace vlx
