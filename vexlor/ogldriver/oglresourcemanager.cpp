/*
 * Finds or builds the device's OpenGL copy of each engine object. Textures, geometry and index
 * buffers are keyed by the engine object's pointer, vertex shaders by the whole instruction list,
 * and pixel shaders by kind in a fixed array. A get_* call returns the stored copy if there is
 * one; otherwise it builds one and stores it only after construction returns. The map keeps
 * ownership and the caller gets a raw pointer. Byte totals grow when a copy is stored and shrink
 * by the same amount in the matching release_*.
 */
#include "vexlor/ogldriver/oglresourcemanager.h"

#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglfixedfunctionshader.h"
#include "vexlor/ogldriver/oglgeometry.h"
#include "vexlor/ogldriver/oglpixelshader.h"
#include "vexlor/ogldriver/ogltexture.h"
#include "vexlor/ogldriver/oglvertexshader.h"
#include "vexlor/texture.h"

#include <stdexcept>

namespace vlx {

namespace {

// First instruction ids of the fixed-function program; above them, nothing.
constexpr std::int32_t kFirstFixedFunction = 23;
constexpr std::int32_t kLastFixedFunction = 26;
// The kind no pixel shader was ever made for.
constexpr std::uint32_t kUnusedPixelShaderKind = 9;

// The class id decides the static_cast target. A class with none of these ids yields null, which
// get_texture passes on without storing an entry.
std::unique_ptr<OGLTexture> make_texture(OGLRenderDevice* device, Texture& texture)
{
    switch (texture.class_id()) {
    case SimpleRenderTarget::kClassId:
        return std::make_unique<OGLSimpleRenderTarget>(device, static_cast<SimpleRenderTarget&>(texture));
    case SimpleTexture::kClassId:
        return std::make_unique<OGLSimpleTexture>(device, static_cast<SimpleTexture&>(texture));
    case CubicTexture::kClassId:
        return std::make_unique<OGLCubicTexture>(device, static_cast<CubicTexture&>(texture));
    default:
        return nullptr;
    }
}

}  // namespace

OGLResourceManager::OGLResourceManager(OGLRenderDevice* device) : _device(device) {}

OGLResourceManager::~OGLResourceManager()
{
    // Destroying the stored copies gives their GL names back, so the device's context must still
    // be current here.
    release_all();
}

OGLTexture* OGLResourceManager::get_texture(Texture* texture)
{
    if (texture == nullptr)
        return nullptr;
    auto found = _textures.find(texture);
    if (found != _textures.end())
        return found->second.get();
    std::unique_ptr<OGLTexture> made = make_texture(_device, *texture);
    // This runs even when make_texture returned null. It lets the device rebind the textures it
    // has recorded on each unit.
    if (_device)
        _device->texture_made();
    if (!made)
        return nullptr;
    OGLTexture* result = made.get();
    _textures.emplace(texture, std::move(made));
    // The size counted here is what release_texture subtracts later.
    _texture_bytes += result->byte_size();
    return result;
}

OGLGeometry* OGLResourceManager::get_geometry(GeometryProducer* producer,
                                              const std::vector<VertexChannel>& layout,
                                              std::int32_t vertex_count, bool in_order, bool repacked)
{
    // in_order picks stream 1, otherwise stream 0. The choice is passed to every update, new or
    // existing.
    const int stream = in_order ? 1 : 0;
    auto found = _geometry.find(producer);
    if (found != _geometry.end()) {
        found->second.buffer->update(*this, *producer, layout, vertex_count, stream, repacked);
        return found->second.buffer.get();
    }
    // Entered only once its first update succeeded: a failed one leaves no
    // entry, so the next request makes and counts the buffer afresh.
    auto made = std::make_unique<OGLGeometry>(_device);
    made->update(*this, *producer, layout, vertex_count, stream, repacked);
    OGLGeometry* buffer = made.get();
    // Both streams are summed even though an update gets one stream, e.g. 4096 + 0 gives 4096.
    // Later updates never change this count, and release subtracts exactly it.
    const std::int32_t bytes = buffer->size(0) + buffer->size(1);
    _geometry.emplace(producer, CountedGeometry{std::move(made), bytes});
    _geometry_bytes += bytes;
    return buffer;
}

OGLIndexBuffer* OGLResourceManager::get_indices(IndexProducer* producer)
{
    auto found = _indices.find(producer);
    if (found != _indices.end()) {
        // Other usages keep the data uploaded at construction. Index buffers add nothing to any
        // byte total.
        if (producer->usage() == 1)
            found->second->update(*producer);
        return found->second.get();
    }
    auto made = std::make_unique<OGLIndexBuffer>(_device, *producer);
    OGLIndexBuffer* result = made.get();
    _indices.emplace(producer, std::move(made));
    return result;
}

OGLVertexShader* OGLResourceManager::get_vertex_shader(const std::vector<std::int32_t>& instructions)
{
    auto found = _vertex_shaders.find(instructions);
    if (found != _vertex_shaders.end())
        return found->second.get();
    // Failures are not stored, so the same list is checked again on every request. For example,
    // {30, …} gives null at once, and {24, …} builds a fixed-function shader.
    if (instructions.empty() || instructions.front() > kLastFixedFunction)
        return nullptr;
    std::unique_ptr<OGLVertexShader> made;
    try {
        if (instructions.front() >= kFirstFixedFunction) {
            made = std::make_unique<OGLFixedFunctionShader>(*_device, instructions);
        } else {
            const OGLCapabilities* caps = _device->capabilities();
            // With vertex programs unusable, lists starting below 23 give null every time.
            if (caps == nullptr || !caps->use_vertex_program)
                return nullptr;
            made = std::make_unique<OGLCustomVertexShader>(*_device, instructions);
        }
    } catch (const CapabilityViolationException&) {
        return nullptr;
    }
    OGLVertexShader* result = made.get();
    _vertex_shaders.emplace(instructions, std::move(made));
    return result;
}

OGLPixelShader* OGLResourceManager::get_pixel_shader(std::uint32_t kind)
{
    // Validation comes before the lookup, so an invalid kind throws even though its slot is always
    // empty.
    if (kind >= kPixelShaderKinds || kind == kUnusedPixelShaderKind)
        throw std::logic_error("Attempt to use an unrecognized pixel shader.");
    if (_pixel_shaders[kind])
        return _pixel_shaders[kind].get();
    try {
        // A throwing construction leaves the slot empty, so the kind is tried again on its next
        // request.
        _pixel_shaders[kind] = make_pixel_shader(*_device, static_cast<std::int32_t>(kind));
    } catch (const CapabilityViolationException&) {
        return nullptr;
    }
    return _pixel_shaders[kind].get();
}

void OGLResourceManager::release_texture(Texture* texture)
{
    auto found = _textures.find(texture);
    if (found == _textures.end())
        return;
    // Only the map entry and its bytes go here. The device's bound-texture record is cleared
    // separately by forget_texture.
    _texture_bytes -= found->second->byte_size();
    _textures.erase(found);
}

void OGLResourceManager::release_geometry(GeometryProducer* producer)
{
    auto found = _geometry.find(producer);
    if (found == _geometry.end())
        return;
    _geometry_bytes -= found->second.counted_bytes;
    _geometry.erase(found);
}

void OGLResourceManager::release_indices(IndexProducer* producer)
{
    // No entry is a no-op. There is no byte count to adjust.
    _indices.erase(producer);
}

void OGLResourceManager::release_all()
{
    _textures.clear();
    _geometry.clear();
    _indices.clear();
    _vertex_shaders.clear();
    for (auto& shader : _pixel_shaders)
        shader.reset();
    // The totals are zeroed together with the maps, keeping them in step with the now empty
    // stores. The scratch buffer is kept.
    _texture_bytes = 0;
    _geometry_bytes = 0;
}

std::uint8_t* OGLResourceManager::scratch(std::size_t bytes)
{
    // Only growth reallocates, so growth invalidates earlier pointers. Asking for 100 bytes and
    // then 50 returns the same 100-byte buffer, old contents intact.
    if (_scratch.size() < bytes)
        _scratch.resize(bytes, 0);
    return _scratch.data();
}

}  // namespace vlx
