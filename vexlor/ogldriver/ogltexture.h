#pragma once
// The device's copies of the engine's textures: a 2D texture from a
// SimpleTexture's image producer, a cube map from a CubicTexture's six, and
// a render target (a 2D texture filled from a GLX pixel buffer) for a
// SimpleRenderTarget. Made only by the resource manager, complete when the
// constructor returns and never changed afterwards (a changed image needs
// the engine texture released and asked for again). Destruction deletes the
// GL texture (and the pixel buffer). Rendering thread only, with the
// device's context current.

#include "vexlor/ogldriver/oglentrypoints.h"

#include <cstdint>

namespace vlx {

class CubicTexture;
class OGLCapabilities;
class OGLRenderDevice;
class SimpleRenderTarget;
class SimpleTexture;

// How the data of one engine image format reach OpenGL: the format asked of
// the producer, the texture's internal format, the pixel format of the
// upload (0 for compressed data), the bytes per texel the level buffer and
// the byte count use, the bytes of a compressed 4 x 4 block (0: not
// compressed), and the text logged before the format (null: none).
struct OGLTextureFormat {
    std::int32_t request_format = 0;
    GLenum internal_format = 0;
    GLenum pixel_format = 0;
    std::int32_t bytes_per_texel = 0;
    std::int32_t block_bytes = 0;
    const char* message = nullptr;
};

// The row for an image format; `cube` textures have no bump-offset row.
OGLTextureFormat texture_format(std::int32_t image_format, const OGLCapabilities& caps, bool cube);

class OGLTexture {
public:
    virtual ~OGLTexture() = default;
    OGLTexture(const OGLTexture&) = delete;
    OGLTexture& operator=(const OGLTexture&) = delete;

    // The GL texture name and the target it binds to.
    GLuint gl_name() const { return _name; }
    virtual GLenum gl_target() const = 0;
    // The bytes counted for this texture (all levels, all faces).
    std::int32_t byte_size() const { return _byte_size; }

protected:
    OGLTexture() = default;
    // Deletes the GL name, if any.
    void delete_name();

    GLuint _name = 0;
    std::int32_t _byte_size = 0;
};

class OGLSimpleTexture : public OGLTexture {
public:
    // Builds the texture from the producer: scaled down by the divisor,
    // powers of two, aspect ratio at most 8, within the maximum size, at most
    // the level limit read. Throws OGLCallFailedException when memory can't
    // be had or the texture has no producer; the producer's exceptions pass
    // on after it is closed. Nothing is left behind on failure.
    OGLSimpleTexture(OGLRenderDevice* device, SimpleTexture& texture);
    ~OGLSimpleTexture() override;

    GLenum gl_target() const override { return GL_TEXTURE_2D; }
};

class OGLCubicTexture : public OGLTexture {
public:
    // As OGLSimpleTexture, for six square faces; every face gets its full
    // chain of levels. Throws CapabilityViolationException without cube maps.
    OGLCubicTexture(OGLRenderDevice* device, CubicTexture& texture);
    ~OGLCubicTexture() override;

    GLenum gl_target() const override { return GL_TEXTURE_CUBE_MAP_ARB; }
};

// Usable when it has a pixel buffer and a context, inert otherwise (its
// texture exists; make_current and copy_to_texture then do nothing). Set-up
// failures are silent.
class OGLSimpleRenderTarget : public OGLTexture {
public:
    OGLSimpleRenderTarget(OGLRenderDevice* device, SimpleRenderTarget& target);
    ~OGLSimpleRenderTarget() override;

    GLenum gl_target() const override { return GL_TEXTURE_2D; }

    // Directs rendering into the pixel buffer and sets the viewport to it; a
    // failed switch is logged and leaves the previous drawable current.
    void make_current();
    // Copies what was rendered into the texture; called while the pixel
    // buffer is still current. Leaves texture unit 0 empty and active.
    void copy_to_texture();

    bool usable() const;
    std::int32_t width() const { return _width; }
    std::int32_t height() const { return _height; }

private:
    void create_pbuffer();

    OGLRenderDevice* _device;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    OGLXDisplay* _display = nullptr;
    OGLXDrawable _pbuffer = 0;
    OGLXContext _context = nullptr;
};

}  // namespace vlx
