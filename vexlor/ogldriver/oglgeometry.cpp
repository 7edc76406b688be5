/*
 * Moves vertex and index data from producers into the storage a draw reads: an ARB buffer object
 * when the device's capability record sets use_vbo, otherwise a heap array. Static geometry and
 * index buffers specify a fresh store, map it write-only and let the producer write in place. When
 * the unmap reports lost contents, the producer runs a second time into a temporary copy, which is
 * uploaded whole. The two dynamic rings append blocks at a running byte offset; they grow when a
 * block is larger than the ring and restart at offset 0 when a block does not fit after the
 * current one. Sizes go through checked_bytes and heap arrays through allocate, and both throw
 * OGLCallFailedException.
 */
#include "vexlor/ogldriver/oglgeometry.h"

#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglentrypoints.h"
#include "vexlor/ogldriver/oglresourcemanager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace vlx {

namespace {

// Ceiling on any buffer size, compared in 64 bits so that count times item size can't wrap first.
// For example, 1,048,576 vertices of 1024 bytes make 1,073,741,824 bytes, one more than this
// limit, and are refused. Growth is clamped to it too, so doubling never overflows an int32.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max() / 2;

bool uses_vbo(const OGLRenderDevice* device)
{
    // No device, or no capability record, means system memory.
    const OGLCapabilities* caps = device ? device->capabilities() : nullptr;
    return caps != nullptr && caps->use_vbo;
}

void log_line(const char* text)
{
    log_stream << text << std::endl;
}

// Bytes of count items of item_bytes each; throws the message's
// OGLCallFailedException when that is no size a buffer could have.
std::int32_t checked_bytes(std::int32_t count, std::int32_t item_bytes, const char* message)
{
    // A negative count or item size counts as 0, so the result is zero bytes rather than negative.
    const std::int64_t bytes = std::int64_t{std::max(count, 0)} * std::max(item_bytes, 0);
    if (bytes > kMaxBytes)
        throw OGLCallFailedException(message, 0);
    return static_cast<std::int32_t>(bytes);
}

template <class T>
std::unique_ptr<T[]> allocate(std::int32_t count, const char* message)
{
    // The nothrow form turns an allocation failure into the driver's own exception instead of
    // std::bad_alloc; a count of 0 still yields a non-null array.
    std::unique_ptr<T[]> memory(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    if (!memory)
        throw OGLCallFailedException(message, 0);
    return memory;
}

// Both through the device, so that its record of the bound buffers holds.
void delete_buffer(OGLRenderDevice* device, GLuint& name)
{
    if (device != nullptr)
        device->delete_buffer(name);
    else
        gl.glDeleteBuffersARB(1, &name);
    // Zeroing the name makes has_data answer false and keeps destructors from deleting the name
    // again.
    name = 0;
}

void bind_buffer(OGLRenderDevice* device, GLenum target, GLuint name)
{
    if (device != nullptr)
        device->bind_buffer(target, name);
    else
        gl.glBindBufferARB(target, name);
}

// Maps the bound buffer of `target` write-only, lets `fill` write into it and
// unmaps; false when the map failed. A throwing producer unmaps first.
template <class Fill>
bool write_mapped(GLenum target, Fill fill, bool& unmapped)
{
    // A null pointer means the map failed and nothing was written.
    void* mapped = gl.glMapBufferARB(target, GL_WRITE_ONLY_ARB);
    if (mapped == nullptr)
        return false;
    try {
        fill(mapped);
    } catch (...) {
        gl.glUnmapBufferARB(target);
        throw;
    }
    // GL_FALSE from the unmap means the store's contents became undefined; the caller decides
    // whether to upload again.
    unmapped = gl.glUnmapBufferARB(target) != GL_FALSE;
    return true;
}

// A ring that must hold `need` bytes doubles, but never to less than that
// and never past the largest buffer made.
std::int32_t grown_capacity(std::int32_t capacity, std::int32_t need)
{
    // Example: capacity 4096 with need 10000 gives max(8192, 10000) = 10000; need 5000 gives 8192;
    // an empty ring of capacity 0 gets exactly the need.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{capacity} * 2, need), kMaxBytes));
}

}  // namespace

// ---------------------------------------------------------------- OGLGeometry

OGLGeometry::OGLGeometry(OGLRenderDevice* device) : _device(device) {}

OGLGeometry::~OGLGeometry()
{
    // In system memory the unique_ptr arrays free themselves; only buffer object names need a GL
    // delete.
    if (!uses_vbo(_device))
        return;
    for (GLuint& name : _buffer)
        if (name != 0)
            delete_buffer(_device, name);
}

void OGLGeometry::update(OGLResourceManager& resources, GeometryProducer& producer,
                         const std::vector<VertexChannel>& layout, std::int32_t vertex_count,
                         int stream, bool repacked)
{
    ScopedLogChannel channel("Vexlor::OGLGeometry", LOG_LEVEL_INFO);
    // Repacked data lives only in stream 1, and any other nonzero stream number is folded to 1, so
    // indexing stays within the two-element arrays.
    if (repacked)
        stream = 1;
    stream = stream != 0 ? 1 : 0;
    // A producer whose usage is not 1 is written once and then kept; a usage-1 producer is written
    // on every call.
    if (producer.usage() != 1 && has_data(stream))
        return;
    if (repacked) {
        repack(resources, producer, layout, vertex_count);
        return;
    }
    const std::int32_t count = std::max(vertex_count, 0);
    // The stride comes from the requested layout, and the byte size is that stride times the
    // clamped count.
    _stride[stream] = vertex_size(layout);
    const std::int32_t bytes =
        checked_bytes(count, _stride[stream], "Could not allocate memory for geometry");
    store(stream, bytes, "ARB VBO static unmap failed.  Trying again.",
          [&](void* destination) { producer.produce(destination, 0, count); });
}

template <class Fill>
void OGLGeometry::store(int stream, std::int32_t bytes, const char* unmap_message, Fill fill)
{
    if (!uses_vbo(_device)) {
        // The heap array is replaced only when its size changes or none exists. Resetting first
        // means a failing allocate leaves no memory and a size of 0, rather than a stale pair.
        if (bytes != _size[stream] || !_memory[stream]) {
            _memory[stream].reset();
            _size[stream] = 0;
            _memory[stream] = allocate<std::uint8_t>(bytes, "Could not allocate memory for geometry");
            _size[stream] = bytes;
        }
        fill(_memory[stream].get());
        return;
    }
    // A name is generated once per stream and reused on later updates.
    if (_buffer[stream] == 0)
        gl.glGenBuffersARB(1, &_buffer[stream]);
    bind_buffer(_device, GL_ARRAY_BUFFER_ARB, _buffer[stream]);
    // A null data pointer specifies a new store of the right size for the map to write into.
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, GL_STATIC_DRAW_ARB);
    bool unmapped = false;
    bool mapped = false;
    try {
        mapped = write_mapped(GL_ARRAY_BUFFER_ARB, fill, unmapped);
    } catch (...) {
        delete_buffer(_device, _buffer[stream]);
        _size[stream] = 0;
        throw;
    }
    // A failed map leaves the stream empty, and the caller's has_data check then stops the draw.
    if (!mapped) {
        log_line("ARB VBO static map failed!");
        delete_buffer(_device, _buffer[stream]);
        _size[stream] = 0;
        return;
    }
    if (!unmapped) {
        // The buffer's contents were lost: hand the data over by copy.
        log_line(unmap_message);
        // The producer runs again into a temporary vector, whose bytes then replace the whole
        // store.
        std::vector<std::uint8_t> copy(static_cast<std::size_t>(bytes));
        fill(copy.data());
        gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, copy.data(), GL_STATIC_DRAW_ARB);
    }
    // Any earlier heap copy is released, because the buffer object now holds the stream.
    _memory[stream].reset();
    _size[stream] = bytes;
}

void OGLGeometry::repack(OGLResourceManager& resources, GeometryProducer& producer,
                         const std::vector<VertexChannel>& layout, std::int32_t vertex_count)
{
    std::vector<VertexChannel> own;
    std::int32_t reported = 0;
    // Fetches the producer's own vertex layout, which is the layout produce writes in.
    producer.describe(own, reported);
    const std::int32_t count = std::max(vertex_count, 0);
    const std::int32_t source_stride = vertex_size(own);

    // Each requested element takes its own size in the destination vertex;
    // the source supplies at most that many bytes (a missing or smaller
    // source element leaves the rest zero), so no copy leaves the vertex.
    std::vector<RepackElement> elements;
    elements.reserve(layout.size());
    for (const VertexChannel& wanted : layout) {
        RepackElement element;
        std::int32_t offset = 0;
        // The source offset is the sum of the sizes of the producer's elements that come before
        // the first one with the same usage. Example with element sizes 12, 12 and 8: a producer
        // with position, normal and uv, asked for uv then position, gives uv offset 24 and size 8,
        // and position offset 0 and size 12. The destination stride of 20 then puts uv at 0 and
        // position at 8.
        for (const VertexChannel& have : own) {
            if (have.usage == wanted.usage) {
                element.offset = offset;
                element.size = std::min(element_size(have.type), element_size(wanted.type));
                break;
            }
            offset += element_size(have.type);
        }
        // A usage the producer lacks keeps size 0, so nothing is copied for it.
        elements.push_back(element);
    }

    const std::int32_t source_bytes =
        checked_bytes(count, source_stride, "Could not allocate memory for geometry");
    // The producer first writes its own vertices into the manager's scratch area; the copy below
    // rearranges them from there.
    std::uint8_t* source = resources.scratch(static_cast<std::size_t>(source_bytes));
    producer.produce(source, 0, count);

    _stride[1] = vertex_size(layout);
    const std::int32_t bytes = checked_bytes(count, _stride[1], "Could not allocate memory for geometry");
    const std::int32_t stride = _stride[1];
    auto copy = [&](void* destination) {
        auto* out = static_cast<std::uint8_t*>(destination);
        // Zeroing first fills every byte that no source element covers.
        std::memset(out, 0, static_cast<std::size_t>(bytes));
        std::int32_t place = 0;
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const RepackElement& element = elements[e];
            // Each destination element is copied vertex by vertex; 64-bit offsets keep v times
            // stride from wrapping.
            for (std::int32_t v = 0; v < count && element.size > 0; ++v)
                std::memcpy(out + std::int64_t{v} * stride + place,
                            source + std::int64_t{v} * source_stride + element.offset,
                            static_cast<std::size_t>(element.size));
            // The destination position advances by the requested element's size even when nothing
            // was copied, keeping the layout the caller asked for.
            place += element_size(layout[e].type);
        }
    };
    // store may call copy twice, which works because the scratch source is still intact.
    store(1, bytes, " ARB VBO static unmap failed.  Trying again.", copy);
}

// -------------------------------------------------------------- OGLIndexBuffer

OGLIndexBuffer::OGLIndexBuffer(OGLRenderDevice* device, IndexProducer& producer) : _device(device)
{
    // The constructor uploads at once, so it can throw just as update can.
    update(producer);
}

OGLIndexBuffer::~OGLIndexBuffer()
{
    if (uses_vbo(_device) && _buffer != 0)
        delete_buffer(_device, _buffer);
}

void OGLIndexBuffer::update(IndexProducer& producer)
{
    ScopedLogChannel channel("Vexlor::OGLIndexBuffer", LOG_LEVEL_INFO);
    std::int32_t primitive_type = 0;
    std::int32_t n = 0;
    producer.describe(primitive_type, n);
    // With no indices, the previous contents and count stay as they were.
    if (n <= 0)
        return;
    // Two bytes per 16-bit index.
    const std::int32_t bytes = checked_bytes(n, 2, "Could not allocate memory for indices");
    const bool vbo = uses_vbo(_device);
    // The count is updated on both paths. Only the memory path reallocates, and it resets first,
    // so a failed allocate leaves no array and a count of 0.
    if (n != _count || (!vbo && !_memory)) {
        if (!vbo) {
            _memory.reset();
            _count = 0;
            _memory = allocate<std::uint16_t>(n, "Could not allocate memory for indices");
        }
        _count = n;
    }
    if (!vbo) {
        producer.produce(_memory.get(), 0, n);
        return;
    }
    if (_buffer == 0)
        gl.glGenBuffersARB(1, &_buffer);
    // A fresh store of the right size is specified before each map, so the old indices are
    // discarded.
    bind_buffer(_device, GL_ELEMENT_ARRAY_BUFFER_ARB, _buffer);
    gl.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bytes, nullptr, GL_STATIC_DRAW_ARB);
    auto fill = [&](void* destination) {
        producer.produce(static_cast<std::uint16_t*>(destination), 0, n);
    };
    bool unmapped = false;
    bool mapped = false;
    try {
        mapped = write_mapped(GL_ELEMENT_ARRAY_BUFFER_ARB, fill, unmapped);
    } catch (...) {
        // A throwing producer leaves no buffer object and a count of 0.
        delete_buffer(_device, _buffer);
        _count = 0;
        throw;
    }
    if (!mapped) {
        log_line("ARB VBO static element map failed!");
        delete_buffer(_device, _buffer);
        _count = 0;
        return;
    }
    if (!unmapped) {
        log_line("ARB VBO static element unmap failed.  Trying again.");
        // As with vertices, the producer runs again into a copy that replaces the store.
        std::vector<std::uint16_t> copy(static_cast<std::size_t>(n));
        fill(copy.data());
        gl.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, bytes, copy.data(), GL_STATIC_DRAW_ARB);
    }
}

// ---------------------------------------------------------- OGLDynamicGeometry

OGLDynamicGeometry::OGLDynamicGeometry(OGLRenderDevice* device) : _device(device) {}

OGLDynamicGeometry::~OGLDynamicGeometry()
{
    if (uses_vbo(_device) && _buffer != 0)
        delete_buffer(_device, _buffer);
}

void OGLDynamicGeometry::drop_buffer()
{
    // A capacity of zero forces the next append to grow, which recreates the buffer or the memory.
    delete_buffer(_device, _buffer);
    _capacity = 0;
    _offset = 0;
}

void OGLDynamicGeometry::grow(std::int32_t need, bool vbo)
{
    const std::int32_t grown = grown_capacity(_capacity, need);
    // Growing discards what the ring held, so writing restarts at 0.
    _offset = 0;
    if (vbo) {
        if (_buffer == 0)
            gl.glGenBuffersARB(1, &_buffer);
        bind_buffer(_device, GL_ARRAY_BUFFER_ARB, _buffer);
        // A new store of the grown size replaces the old one.
        gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, grown, nullptr, GL_DYNAMIC_DRAW_ARB);
    } else {
        // A failed allocation leaves an empty ring, not a recorded capacity
        // without memory behind it.
        _memory.reset();
        _capacity = 0;
        _memory = allocate<std::uint8_t>(grown, "Could not allocate memory for dynamic geometry");
    }
    _capacity = grown;
}

std::int32_t OGLDynamicGeometry::append(GeometryProducer& producer, std::int32_t first,
                                        std::int32_t count, std::int32_t& stride)
{
    // The channel list is refilled on every append and is what channels() reports for the latest
    // block.
    _channels.clear();
    std::int32_t reported = 0;
    producer.describe(_channels, reported);
    if (reported <= 0)
        return kNothingAppended;
    const std::int32_t vertex_bytes = vertex_size(_channels);
    // The stride is reported to the caller even when the checks below reject the range.
    stride = vertex_bytes;
    // A vertex of no bytes has no index in the ring; a range outside the
    // producer's vertices is not the producer's to write.
    if (vertex_bytes <= 0 || count <= 0 || first < 0 || first > reported - count)
        return kNothingAppended;
    const std::int32_t need = checked_bytes(count, vertex_bytes, "Could not allocate memory for dynamic geometry");
    const bool vbo = uses_vbo(_device);

    // Growing resets the offset, so the block then starts at 0.
    if (_capacity < need)
        grow(need, vbo);
    // The offset rounds up to the next multiple of this block's vertex size so that the start
    // index is whole. For example, offset 100 with 24-byte vertices moves to 120, which is index
    // 5.
    if (_offset % vertex_bytes != 0)
        _offset += vertex_bytes - _offset % vertex_bytes;
    // After alignment the block may no longer fit, and it then restarts at 0; the sum is taken in
    // 64 bits.
    if (std::int64_t{_offset} + need > _capacity) {
        _offset = 0;
        if (vbo) {
            // A fresh store lets the GL drop what earlier draws still read.
            bind_buffer(_device, GL_ARRAY_BUFFER_ARB, _buffer);
            gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, _capacity, nullptr, GL_DYNAMIC_DRAW_ARB);
        }
    }

    // The whole buffer is mapped, and the producer writes at the current offset inside it.
    if (vbo) {
        bind_buffer(_device, GL_ARRAY_BUFFER_ARB, _buffer);
        bool unmapped = false;
        const bool mapped = write_mapped(
            GL_ARRAY_BUFFER_ARB,
            [&](void* ring) { producer.produce(static_cast<std::uint8_t*>(ring) + _offset, first, count); },
            unmapped);
        if (!mapped) {
            log_line("ARB VBO dynamic unmap failed!");
            drop_buffer();
            return kNothingAppended;
        }
        // A failed unmap is only logged; the block's start is still returned.
        if (!unmapped)
            log_line(" ARB VBO dynamic unmap failed.");
    } else {
        producer.produce(_memory.get() + _offset, first, count);
    }
    // The division is exact because of the alignment above.
    const std::int32_t start = _offset / vertex_bytes;
    // The next block starts right after this one.
    _offset += need;
    return start;
}

// ------------------------------------------------------- OGLDynamicIndexBuffer

OGLDynamicIndexBuffer::OGLDynamicIndexBuffer(OGLRenderDevice* device) : _device(device) {}

OGLDynamicIndexBuffer::~OGLDynamicIndexBuffer()
{
    if (uses_vbo(_device) && _buffer != 0)
        delete_buffer(_device, _buffer);
}

std::int32_t OGLDynamicIndexBuffer::append(IndexProducer& producer, std::int32_t first, std::int32_t count)
{
    std::int32_t primitive_type = 0;
    std::int32_t reported = 0;
    producer.describe(primitive_type, reported);
    // The range must lie within the producer's reported indices; comparing first against reported
    // minus count avoids computing first plus count.
    if (count <= 0 || first < 0 || first > reported - count)
        return kNothingAppended;
    const std::int32_t need = checked_bytes(count, 2, "Could not allocate memory for dynamic indices");
    const bool vbo = uses_vbo(_device);

    // Growth resets the offset. With buffer objects only a name is generated here, because the
    // store is specified below on every append.
    if (_capacity < need) {
        const std::int32_t grown = grown_capacity(_capacity, need);
        _offset = 0;
        if (vbo) {
            if (_buffer == 0)
                gl.glGenBuffersARB(1, &_buffer);
        } else {
            _memory.reset();
            _capacity = 0;
            // The array holds capacity / 2 indices, since capacity counts bytes.
            _memory = allocate<std::uint16_t>(grown / 2, "Could not allocate memory for dynamic indices");
        }
        _capacity = grown;
    }
    // A block that does not fit after the current offset restarts at 0.
    if (std::int64_t{_offset} + need > _capacity)
        _offset = 0;

    if (vbo) {
        bind_buffer(_device, GL_ELEMENT_ARRAY_BUFFER_ARB, _buffer);
        // The whole store is specified anew before each block, so blocks from earlier appends are
        // no longer defined in the buffer object; the offset still advances.
        gl.glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, _capacity, nullptr, GL_DYNAMIC_DRAW_ARB);
        bool unmapped = false;
        const bool mapped = write_mapped(
            GL_ELEMENT_ARRAY_BUFFER_ARB,
            [&](void* ring) {
                producer.produce(reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(ring) + _offset),
                                 first, count);
            },
            unmapped);
        if (!mapped) {
            log_line("ARB VBO dynamic element map failed!");
            delete_buffer(_device, _buffer);
            _capacity = 0;
            _offset = 0;
            return kNothingAppended;
        }
        if (!unmapped)
            log_line("ARB VBO dynamic element unmap failed.");
    } else {
        // _offset counts bytes while the array holds 16-bit indices, hence the halving.
        producer.produce(_memory.get() + _offset / 2, first, count);
    }
    // The start is returned in indices; for example, byte offset 40 gives index 20.
    const std::int32_t start = _offset / 2;
    _offset += need;
    return start;
}

}  // namespace vlx
