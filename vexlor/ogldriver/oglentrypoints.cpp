/*
 * Fills the shared gl table by looking each entry up by name through one replaceable loader, which
 * is SDL_GL_GetProcAddress by default. load_entry_points runs the required lists and then the
 * optional ones through fetch, which throws only when a required entry comes back null.
 */
#include "vexlor/ogldriver/oglentrypoints.h"

#include <SDL/SDL.h>

#include <stdexcept>
#include <string>

namespace vlx {

OGLEntryPoints gl;

namespace {

void* sdl_proc_address(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

OGLProcLoader& installed_loader()
{
    // A function-local static, so the default loader exists before any caller installs or reads
    // one.
    static OGLProcLoader loader = sdl_proc_address;
    return loader;
}

// Stores the address into a typed slot; the table is typed, the loader is not.
template <class F>
void fetch(F& slot, const char* name, bool required)
{
    void* address = installed_loader()(name);
    if (required && address == nullptr)
        throw std::runtime_error(std::string("Could not load function ") + name +
                                 " from OpenGL library!");
    slot = reinterpret_cast<F>(address);
}

#define VLX_FETCH_REQUIRED(name) fetch(gl.name, #name, true);
// The PFN type argument is ignored: fetch takes the slot's type from the member.
#define VLX_FETCH_OPTIONAL(name, ...) fetch(gl.name, #name, false);

void load_required()
{
    VLX_OGL_REQUIRED_GL(VLX_FETCH_REQUIRED)
    VLX_OGL_REQUIRED_GLX(VLX_FETCH_REQUIRED)
}

void load_optional()
{
    VLX_OGL_OPTIONAL_GL(VLX_FETCH_OPTIONAL)
    VLX_OGL_OPTIONAL_GLX(VLX_FETCH_OPTIONAL)
}

#undef VLX_FETCH_REQUIRED
#undef VLX_FETCH_OPTIONAL

}  // namespace

void set_proc_loader(OGLProcLoader loader)
{
    installed_loader() = loader ? std::move(loader) : OGLProcLoader(sdl_proc_address);
}

const OGLProcLoader& proc_loader()
{
    return installed_loader();
}

void load_entry_points()
{
    // Required entries come first, so a throw there leaves every optional slot as it was.
    load_required();
    load_optional();
}

}  // namespace vlx
