#pragma once
// Maps engine objects to the OpenGL objects made for them on one device:
// textures, vertex and index buffers of producers, vertex shaders per
// instruction list and pixel shaders per kind. Each is made on first request
// and kept until the engine object goes (release_*), the device releases its
// resources or is destroyed (release_all). A creation that fails leaves no
// entry, so the next request tries again. Keeps the counts and byte totals
// the device reports. Owned by the device; rendering thread only, with the
// device's context current; nothing is locked.

#include "vexlor/geometry.h"

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vlx {

class OGLGeometry;
class OGLIndexBuffer;
class OGLPixelShader;
class OGLRenderDevice;
class OGLTexture;
class OGLVertexShader;
class Texture;

constexpr std::size_t kPixelShaderKinds = 12;

class OGLResourceManager {
public:
    explicit OGLResourceManager(OGLRenderDevice* device);
    ~OGLResourceManager();
    OGLResourceManager(const OGLResourceManager&) = delete;
    OGLResourceManager& operator=(const OGLResourceManager&) = delete;

    // The texture's GL copy, made on first request; null for a texture class
    // the device has no copy for. Construction failures pass to the caller
    // (CapabilityViolationException for a cube map without cube maps).
    OGLTexture* get_texture(Texture* texture);
    // The producer's vertex buffer, made on first request and brought up to
    // date on every one (see OGLGeometry::update). Its two streams' sizes
    // are counted once, after the first update that succeeds.
    OGLGeometry* get_geometry(GeometryProducer* producer, const std::vector<VertexChannel>& layout,
                              std::int32_t vertex_count, bool in_order, bool repacked);
    // The producer's index buffer; a usage-1 producer is uploaded again on
    // every request.
    OGLIndexBuffer* get_indices(IndexProducer* producer);
    // The vertex shader of an instruction list, or null (empty list, first
    // id above 26, vertex programs unusable, or a capability violation).
    OGLVertexShader* get_vertex_shader(const std::vector<std::int32_t>& instructions);
    // The pixel shader of a kind, or null when the implementation can't
    // support it. Kind 9 and kinds of 12 and more throw std::logic_error.
    OGLPixelShader* get_pixel_shader(std::uint32_t kind);

    // Drop the device's object for the engine object, if any.
    void release_texture(Texture* texture);
    void release_geometry(GeometryProducer* producer);
    void release_indices(IndexProducer* producer);
    // Drops everything; the manager stays usable.
    void release_all();

    std::int32_t texture_count() const { return static_cast<std::int32_t>(_textures.size()); }
    std::int32_t texture_bytes() const { return _texture_bytes; }
    std::int32_t geometry_count() const { return static_cast<std::int32_t>(_geometry.size()); }
    std::int32_t geometry_bytes() const { return _geometry_bytes; }

    // Repacking's scratch: at least `bytes` bytes, grown (new bytes zero)
    // and never shrunk, so a steady frame allocates nothing. Valid until
    // the next call.
    std::uint8_t* scratch(std::size_t bytes);

private:
    OGLRenderDevice* _device;
    std::map<Texture*, std::unique_ptr<OGLTexture>> _textures;
    // A vertex buffer with the bytes counted for it, which its release
    // subtracts (its sizes may have changed since).
    struct CountedGeometry {
        std::unique_ptr<OGLGeometry> buffer;
        std::int32_t counted_bytes = 0;
    };

    std::map<GeometryProducer*, CountedGeometry> _geometry;
    std::map<IndexProducer*, std::unique_ptr<OGLIndexBuffer>> _indices;
    std::map<std::vector<std::int32_t>, std::unique_ptr<OGLVertexShader>> _vertex_shaders;
    std::array<std::unique_ptr<OGLPixelShader>, kPixelShaderKinds> _pixel_shaders;
    std::int32_t _texture_bytes = 0;
    std::int32_t _geometry_bytes = 0;
    std::vector<std::uint8_t> _scratch;
};

}  // namespace vlx
