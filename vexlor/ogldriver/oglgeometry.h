#pragma once
// The device's vertex and index buffers. Each keeps its data either in an ARB
// vertex buffer object or, when the capability record says buffer objects
// are not usable, in system memory; every buffer of a device makes the same
// choice.
//
// OGLGeometry and OGLIndexBuffer belong to one producer and are cached by the
// resource manager; OGLDynamicGeometry and OGLDynamicIndexBuffer are rings
// shared by every dynamic producer, owned by the device and rebuilt at each
// OpenGL start-up. All of them issue GL calls: rendering thread only, with
// the device's context current. Nothing is locked.
//
// A buffer whose map failed deletes its buffer object and forgets the name
// (so the name is never bound again); the stream then holds no data and
// has_data answers false, so the draw falls back instead of drawing garbage.

#include "vexlor/geometry.h"

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vlx {

class OGLRenderDevice;
class OGLResourceManager;

// The vertex buffer of one geometry producer, with two streams: stream 0
// holds the vertices as the producer writes them, stream 1 either the same
// (in-order draws) or, when repacking is asked, the vertices rearranged into
// the requested layout.
class OGLGeometry {
public:
    explicit OGLGeometry(OGLRenderDevice* device);
    ~OGLGeometry();
    OGLGeometry(const OGLGeometry&) = delete;
    OGLGeometry& operator=(const OGLGeometry&) = delete;

    // Brings stream `stream` (0 or 1) up to date: a usage-1 producer is
    // written on every call, others only while the stream is empty. With
    // `repacked` the producer's vertices are rearranged into `layout`
    // through the manager's scratch buffer (always into stream 1). Throws
    // OGLCallFailedException when system memory can't be had.
    void update(OGLResourceManager& resources, GeometryProducer& producer,
                const std::vector<VertexChannel>& layout, std::int32_t vertex_count, int stream,
                bool repacked);

    // Whether the stream holds vertices the draw may read.
    bool has_data(int stream) const { return _memory[stream] != nullptr || _buffer[stream] != 0; }
    const std::uint8_t* memory(int stream) const { return _memory[stream].get(); }
    GLuint buffer_name(int stream) const { return _buffer[stream]; }
    std::int32_t stride(int stream) const { return _stride[stream]; }
    std::int32_t size(int stream) const { return _size[stream]; }

private:
    // Where one requested element comes from in the producer's vertex.
    struct RepackElement {
        std::int32_t offset = 0;
        std::int32_t size = 0;
    };

    // Gives the stream `bytes` bytes, in memory or a buffer object; writes
    // them through `fill` (destination).
    template <class Fill>
    void store(int stream, std::int32_t bytes, const char* unmap_message, Fill fill);
    void repack(OGLResourceManager& resources, GeometryProducer& producer,
                const std::vector<VertexChannel>& layout, std::int32_t vertex_count);

    std::unique_ptr<std::uint8_t[]> _memory[2];
    GLuint _buffer[2] = {0, 0};
    std::int32_t _stride[2] = {0, 0};
    std::int32_t _size[2] = {0, 0};
    OGLRenderDevice* _device;
};

// The index buffer of one index producer (16-bit indices).
class OGLIndexBuffer {
public:
    // Uploads the producer's indices at once.
    OGLIndexBuffer(OGLRenderDevice* device, IndexProducer& producer);
    ~OGLIndexBuffer();
    OGLIndexBuffer(const OGLIndexBuffer&) = delete;
    OGLIndexBuffer& operator=(const OGLIndexBuffer&) = delete;

    // Uploads the indices again; a producer with no indices changes nothing.
    // Throws OGLCallFailedException when system memory can't be had.
    void update(IndexProducer& producer);

    bool has_data() const { return _memory != nullptr || _buffer != 0; }
    const std::uint16_t* memory() const { return _memory.get(); }
    GLuint buffer_name() const { return _buffer; }
    std::int32_t count() const { return _count; }

private:
    OGLRenderDevice* _device;
    std::unique_ptr<std::uint16_t[]> _memory;
    GLuint _buffer = 0;
    std::int32_t _count = 0;
};

// Answered by the rings' append when nothing was written (no vertices or
// indices, a vertex of 0 bytes, or a failed map): the draw must not read.
inline constexpr std::int32_t kNothingAppended = -1;

// One ring of vertices shared by every dynamic geometry producer. It grows by
// doubling and never shrinks; a block that doesn't fit restarts at 0. Each
// block is drawn right after it is appended and never read back.
class OGLDynamicGeometry {
public:
    explicit OGLDynamicGeometry(OGLRenderDevice* device);
    ~OGLDynamicGeometry();
    OGLDynamicGeometry(const OGLDynamicGeometry&) = delete;
    OGLDynamicGeometry& operator=(const OGLDynamicGeometry&) = delete;

    // Writes vertices first .. first + count - 1 of the producer into the
    // ring at a multiple of their stride; answers the index of the first
    // written vertex within the ring (offset / stride) and the stride, or
    // kNothingAppended (stride then unchanged when the producer has no
    // vertices). Throws OGLCallFailedException when memory can't be had.
    std::int32_t append(GeometryProducer& producer, std::int32_t first, std::int32_t count,
                        std::int32_t& stride);

    const std::uint8_t* memory() const { return _memory.get(); }
    GLuint buffer_name() const { return _buffer; }
    std::int32_t capacity() const { return _capacity; }
    std::int32_t offset() const { return _offset; }
    const std::vector<VertexChannel>& channels() const { return _channels; }

private:
    // Makes room for at least `need` bytes (doubling) and restarts at 0.
    void grow(std::int32_t need, bool vbo);
    // Forgets the buffer object and the ring's contents after a failed map.
    void drop_buffer();

    OGLRenderDevice* _device;
    std::unique_ptr<std::uint8_t[]> _memory;
    GLuint _buffer = 0;
    std::vector<VertexChannel> _channels;
    std::int32_t _capacity = 0;
    std::int32_t _offset = 0;
};

// One ring of 16-bit indices shared by every dynamic index producer. Its
// store is specified anew before every block.
class OGLDynamicIndexBuffer {
public:
    explicit OGLDynamicIndexBuffer(OGLRenderDevice* device);
    ~OGLDynamicIndexBuffer();
    OGLDynamicIndexBuffer(const OGLDynamicIndexBuffer&) = delete;
    OGLDynamicIndexBuffer& operator=(const OGLDynamicIndexBuffer&) = delete;

    // Writes indices first .. first + count - 1 into the ring; answers the
    // position of the first written index, counted in indices, or
    // kNothingAppended. Throws OGLCallFailedException when memory can't be had.
    std::int32_t append(IndexProducer& producer, std::int32_t first, std::int32_t count);

    const std::uint16_t* memory() const { return _memory.get(); }
    GLuint buffer_name() const { return _buffer; }
    std::int32_t capacity() const { return _capacity; }
    std::int32_t offset() const { return _offset; }

private:
    OGLRenderDevice* _device;
    std::unique_ptr<std::uint16_t[]> _memory;
    GLuint _buffer = 0;
    std::int32_t _capacity = 0;
    std::int32_t _offset = 0;
};

}  // namespace vlx
