/*
 * Starts a display-less OGLRenderDevice whose GL and GLX entry points come from a name-to-function
 * table. stubs::load builds that table once: a Noop for every entry the entry-point macros list,
 * then recording functions over the buffer, texture, string and integer entries. Every recording
 * function writes into the one GLRecord from GLRecord::get, a process-wide static. So start resets
 * it and stores the extension string before installing the loader, creating the engine and
 * starting the device. TearDown destroys the device before the engine and removes the loader only
 * after both are gone.
 */
#pragma once
// A started OGLRenderDevice without a display: every GL and GLX entry point
// answers from a stub (doing nothing and answering zero) except the buffer,
// texture and query calls below, which record what they were given. The
// extension string decides the capability record; pixel buffers stay off
// (there is no X display).

#include "../gamefixture.h"
#include "vexlor/engine.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglentrypoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// What the recording entry points saw, and how the next map and unmap answer.
struct GLRecord {
    // One entry per glBufferDataARB call, in call order; data holds a copy of size bytes only when
    // a pointer was given.
    struct BufferData {
        GLenum target;
        GLsizeiptr size;
        std::vector<std::uint8_t> data;   // empty when given no data
        GLenum usage;
    };
    // One entry per glTexImage2D or glCompressedTexImage2DARB call; tex_image leaves
    // compressed_size 0.
    struct Upload {
        GLenum target;
        GLint level;
        GLenum internal_format;
        GLsizei width, height;
        GLenum pixel_format;              // 0 for compressed data
        GLsizei compressed_size;
    };

    std::string extensions;
    // Shared by gen_buffers and gen_textures, so names never repeat across the two kinds: two
    // buffers then one texture get 1, 2 and 3.
    GLuint next_name = 1;
    std::vector<GLuint> generated_buffers, deleted_buffers, generated_textures, deleted_textures;
    // Read through operator[] by buffer_data and map_buffer, so a target never bound counts as
    // name 0 and gains an entry.
    std::map<GLenum, GLuint> bound;       // buffer target -> name
    std::vector<BufferData> buffer_data;
    // Each glBufferDataARB resets the bound name's bytes to size bytes of 0xCD, then copies the
    // data over them. map_buffer hands out this storage, so writes through a mapping land here.
    std::map<GLuint, std::vector<std::uint8_t>> store;   // contents per buffer name
    bool map_fails = false;
    bool unmap_fails = false;
    std::vector<Upload> uploads;
    // Keyed by parameter name alone; the texture target is ignored and float values are truncated
    // to GLint.
    std::map<GLenum, GLint> texture_parameters;   // last value per parameter

    static GLRecord& get()
    {
        static GLRecord record;
        return record;
    }
};

namespace stubs {

// Only the function-pointer specialisation is defined. Its call has the entry point's exact
// signature and returns a value-initialised R (zero, null, or nothing for void), so its address
// can stand in any table slot.
template <class F>
struct Noop;
template <class R, class... A>
struct Noop<R (*)(A...)> {
    static R call(A...) { return R(); }
};

// Other names answer "stub". The extensions pointer is only good until the record's string is next
// assigned.
inline const GLubyte* get_string(GLenum name)
{
    static const char text[] = "stub";
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(GLRecord::get().extensions.c_str());
    return reinterpret_cast<const GLubyte*>(text);
}

// Every name answers 8 except GL_MAX_TEXTURE_SIZE, which answers 2048.
inline void get_integer(GLenum name, GLint* value)
{
    switch (name) {
    case GL_MAX_TEXTURE_SIZE: *value = 2048; break;
    case GL_MAX_TEXTURE_UNITS_ARB: *value = 8; break;
    case GL_MAX_LIGHTS: *value = 8; break;
    default: *value = 8; break;
    }
}

inline void gen_buffers(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = GLRecord::get().next_name++;
        GLRecord::get().generated_buffers.push_back(names[i]);
    }
}

inline void delete_buffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        GLRecord::get().deleted_buffers.push_back(names[i]);
}

inline void bind_buffer(GLenum target, GLuint name)
{
    GLRecord::get().bound[target] = name;
}

// The entry keeps the target given, but the contents go to whatever name that target is bound to
// at the time of the call.
inline void buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLRecord& record = GLRecord::get();
    GLRecord::BufferData entry{target, size, {}, usage};
    if (data != nullptr)
        entry.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    record.buffer_data.push_back(entry);
    auto& store = record.store[record.bound[target]];
    store.assign(static_cast<std::size_t>(size), 0xCD);
    if (data != nullptr)
        std::memcpy(store.data(), data, static_cast<std::size_t>(size));
}

// The access argument is ignored; with map_fails set the store is not touched.
inline void* map_buffer(GLenum target, GLenum)
{
    GLRecord& record = GLRecord::get();
    if (record.map_fails)
        return nullptr;
    return record.store[record.bound[target]].data();
}

inline GLboolean unmap_buffer(GLenum)
{
    return GLRecord::get().unmap_fails ? GL_FALSE : GL_TRUE;
}

inline void gen_textures(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = GLRecord::get().next_name++;
        GLRecord::get().generated_textures.push_back(names[i]);
    }
}

inline void delete_textures(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        GLRecord::get().deleted_textures.push_back(names[i]);
}

inline void tex_image(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format,
                      GLenum, const void*)
{
    GLRecord::get().uploads.push_back({target, level, GLenum(internal), w, h, format, 0});
}

// The volatile sum keeps the reading loop from being optimised away, so all size bytes of data are
// really read.
inline void compressed_tex_image(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint,
                                 GLsizei size, const void* data)
{
    // Touch every byte OpenGL would read, so that a short buffer shows.
    volatile std::uint8_t sum = 0;
    for (GLsizei i = 0; i < size; ++i)
        sum = std::uint8_t(sum + static_cast<const std::uint8_t*>(data)[i]);
    GLRecord::get().uploads.push_back({target, level, internal, w, h, 0, size});
}

inline void tex_parameter(GLenum, GLenum name, GLint value)
{
    GLRecord::get().texture_parameters[name] = value;
}

inline void tex_parameter_float(GLenum, GLenum name, GLfloat value)
{
    GLRecord::get().texture_parameters[name] = GLint(value);
}

// Later assignments overwrite the Noop entries of the same name. A name in neither list answers
// null.
inline void* load(const char* name)
{
    static const std::map<std::string, void*> table = [] {
        std::map<std::string, void*> entries;
#define VLX_TEST_STUB(entry, ...) \
    entries[#entry] = reinterpret_cast<void*>(&Noop<decltype(vlx::OGLEntryPoints::entry)>::call);
        VLX_OGL_REQUIRED_GL(VLX_TEST_STUB)
        VLX_OGL_OPTIONAL_GL(VLX_TEST_STUB)
        VLX_OGL_REQUIRED_GLX(VLX_TEST_STUB)
        VLX_OGL_OPTIONAL_GLX(VLX_TEST_STUB)
#undef VLX_TEST_STUB
        entries["glGetString"] = reinterpret_cast<void*>(&get_string);
        entries["glGetIntegerv"] = reinterpret_cast<void*>(&get_integer);
        entries["glGenBuffersARB"] = reinterpret_cast<void*>(&gen_buffers);
        entries["glDeleteBuffersARB"] = reinterpret_cast<void*>(&delete_buffers);
        entries["glBindBufferARB"] = reinterpret_cast<void*>(&bind_buffer);
        entries["glBufferDataARB"] = reinterpret_cast<void*>(&buffer_data);
        entries["glMapBufferARB"] = reinterpret_cast<void*>(&map_buffer);
        entries["glUnmapBufferARB"] = reinterpret_cast<void*>(&unmap_buffer);
        entries["glGenTextures"] = reinterpret_cast<void*>(&gen_textures);
        entries["glDeleteTextures"] = reinterpret_cast<void*>(&delete_textures);
        entries["glTexImage2D"] = reinterpret_cast<void*>(&tex_image);
        entries["glCompressedTexImage2DARB"] = reinterpret_cast<void*>(&compressed_tex_image);
        entries["glTexParameteri"] = reinterpret_cast<void*>(&tex_parameter);
        entries["glTexParameterf"] = reinterpret_cast<void*>(&tex_parameter_float);
        return entries;
    }();
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace stubs

inline constexpr const char* kAllExtensions =
    "GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_ARB_texture_cube_map GL_EXT_texture_compression_s3tc";
inline constexpr const char* kNoExtensions = "GL_ARB_multitexture";

// An engine and a device started on the stubs with the given extensions.
class ResourceFixture : public GameFixture {
protected:
    // The record is a static that outlives each test, so it is reset first. The extension string
    // is in place before initialize_opengl queries it.
    void start(const std::string& extensions)
    {
        GLRecord::get() = GLRecord();
        GLRecord::get().extensions = extensions;
        vlx::set_proc_loader(&stubs::load);
        engine = std::make_unique<vlx::Engine>("");
        device = std::make_unique<vlx::OGLRenderDevice>(0, "");
        device->initialize_opengl();
    }

    // The device goes before the engine it was started under; the loader is cleared last.
    void TearDown() override
    {
        device.reset();
        engine.reset();
        vlx::set_proc_loader(nullptr);
        GameFixture::TearDown();
    }

    GLRecord& gl_record() { return GLRecord::get(); }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::OGLRenderDevice> device;
};

}  // namespace test
