// Opening the display and starting OpenGL on it: the parameter block's mode,
// the entry points, the capability record, the default GL state and fresh
// state caches. Also the switch between the window and a render target,
// which returns to the drawables recorded here.

#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglgeometry.h"
#include "vexlor/ogldriver/oglparameterblock.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/ogltexture.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include <algorithm>
#include <string>

namespace vlx {

namespace {

// Classic SDL 1.2 refuses a second library load while a context exists, so
// the library is loaded once per process; later blocks reuse it.
bool library_loaded = false;

void set_gl_attributes(int depth_bits)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

void OGLRenderDevice::set_parameter_block(ParameterBlock& block)
{
    auto* ogl_block = dynamic_cast<OGLParameterBlock*>(&block);
    if (ogl_block == nullptr)
        throw std::runtime_error("Parameter block is not D3DRenderDevice compatible");
    _adapter = ogl_block->adapter();
    _width = std::uint32_t(ogl_block->width());
    _height = std::uint32_t(ogl_block->height());
    const std::string path = ogl_block->library_path();
    Uint32 flags = SDL_OPENGL;
    if (!ogl_block->windowed())
        flags |= SDL_FULLSCREEN;

    if (!library_loaded) {
        if (SDL_GL_LoadLibrary(path.empty() ? nullptr : path.c_str()) < 0) {
            log_stream << "ERROR: " << SDL_GetError() << std::endl;
            throw OGLCallFailedException("Could not load OpenGL library. (" + path + ")", 0);
        }
        library_loaded = true;
    }
    // The names of textures, buffers and programs belong to the old context:
    // give them back while it is still current, so that nothing of it is
    // bound in the new one. Copies are made again on first use.
    if (_capabilities)
        _resources->release_all();
    set_gl_attributes(24);
    if (SDL_SetVideoMode(int(_width), int(_height), 0, flags) != nullptr) {
        initialize_opengl();
        return;
    }
    set_gl_attributes(16);
    if (SDL_Surface* surface = SDL_SetVideoMode(int(_width), int(_height), 0, flags)) {
        SDL_FreeSurface(surface);
        throw OGLVideoModeException("16bpp not supported.", 0);
    }
    throw OGLVideoModeException("Could not set video mode.", 0);
}

void OGLRenderDevice::initialize_opengl()
{
    log_stream.rdbuf()->set_level(LOG_LEVEL_INFO);
    log_stream << "Initializing OpenGL\n" << std::endl;
    load_entry_points();

    _capabilities = std::make_unique<OGLCapabilities>();
    _main_display = nullptr;
    _main_drawable = 0;
    _main_read_drawable = 0;
    _main_context = nullptr;
    _render_target = nullptr;
    // The whole window until set_viewport says otherwise, so that coming back
    // from a render target restores what a new context starts with.
    _viewport = {0, 0, std::int32_t(_width), std::int32_t(_height)};
    // Render targets return to the window through GLX 1.3's call; without it
    // they cannot be used.
    if (_capabilities->use_pbuffer &&
        (gl.glXGetCurrentReadDrawable == nullptr || gl.glXMakeContextCurrent == nullptr))
        _capabilities->use_pbuffer = false;
    if (_capabilities->use_pbuffer)
        record_main_drawable();

    set_default_gl_state();
    reset_state_caches();

    log_stream << "Initializing dynamic vertex and index buffer managers" << std::endl;
    _dynamic_geometry = std::make_unique<OGLDynamicGeometry>(this);
    _dynamic_indices = std::make_unique<OGLDynamicIndexBuffer>(this);

    _bound_texture.fill(nullptr);
    _enabled_target.fill(-1);
    _pixel_shader = nullptr;
    _stream_binding = nullptr;
    log_stream << "OpenGL initialization completed" << std::endl;
    _in_scene = false;
    _scene_since_present = false;
}

void OGLRenderDevice::record_main_drawable()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0) {
        _capabilities->use_pbuffer = false;
        return;
    }
    _main_display = reinterpret_cast<OGLXDisplay*>(info.info.x11.display);
    _main_drawable = gl.glXGetCurrentDrawable();
    _main_read_drawable = gl.glXGetCurrentReadDrawable();
    _main_context = gl.glXGetCurrentContext();
}

void OGLRenderDevice::set_default_gl_state()
{
    gl.glEnable(GL_DEPTH_TEST);
    gl.glShadeModel(GL_SMOOTH);
    gl.glDisable(GL_DITHER);
    gl.glDisable(GL_ALPHA_TEST);
    gl.glDisable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ZERO);
    gl.glEnable(GL_CULL_FACE);
    gl.glFrontFace(GL_CCW);
    gl.glCullFace(GL_BACK);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glColor4f(1, 1, 1, 1);
    gl.glNormal3f(1, 1, 1);
    gl.glEnable(GL_LIGHTING);
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    gl.glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    gl.glEnable(GL_COLOR_MATERIAL);
    static constexpr GLfloat kBlack[4] = {0, 0, 0, 0};
    static constexpr GLfloat kOrigin[4] = {0, 0, 0, 1};
    for (int i = 0; i < _capabilities->max_lights; ++i) {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        gl.glLightfv(light, GL_AMBIENT, kBlack);
        gl.glLightfv(light, GL_DIFFUSE, kBlack);
        gl.glLightfv(light, GL_SPECULAR, kBlack);
        gl.glLightfv(light, GL_POSITION, kOrigin);
        gl.glLightf(light, GL_CONSTANT_ATTENUATION, 1);
        gl.glLightf(light, GL_LINEAR_ATTENUATION, 0);
        gl.glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    }
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kBlack);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kBlack);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    static constexpr GLfloat kWhite[4] = {1, 1, 1, 1};
    gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kWhite);
    gl.glHint(GL_FOG_HINT, GL_NICEST);
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Uploads of 1- and 2-pixel-wide levels and odd widths read packed rows.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// A new context knows none of the old one's state: every cached value, the
// client-array record and the light set are forgotten, and the applied
// values match the default GL state just set.
void OGLRenderDevice::reset_state_caches()
{
    _render_states = OGLStateCache<kRenderStates>();
    _render_states.applied[kRsDepthEnable] = 7;
    _render_states.applied[kRsFillMode] = 3;
    _render_states.applied[kRsDepthWrite] = 1;
    _render_states.applied[kRsSourceBlend] = 2;
    _render_states.applied[kRsDestBlend] = 1;
    _render_states.applied[kRsCullMode] = 2;
    _stage_states = OGLStateCache<kTextureStages * kTextureStageStates>();
    if (_capabilities->use_vertex_program)
        _vp_values.assign(4 * std::size_t(std::max(_capabilities->max_vp_local_parameters, 0)), 0.0f);
    _vp_pending.clear();
    _vp_pending_flags.assign(_vp_pending_flags.size(), false);
    _light_used.clear();
    _light_enabled.clear();
    _light_listed.clear();
    _light_settle.clear();
    _lights_on.clear();
    _last_rasterizer = nullptr;
    forget_enabled_client_arrays();
    _gl_state.forget();
}

void OGLRenderDevice::set_render_target(Texture* target)
{
    if (_capabilities == nullptr || !_capabilities->use_pbuffer)
        return;
    if (_render_target != nullptr)
        _render_target->copy_to_texture();
    if (target != nullptr) {
        // Only a render target's GL copy can be drawn into.
        OGLSimpleRenderTarget* copy = nullptr;
        try {
            copy = dynamic_cast<OGLSimpleRenderTarget*>(_resources->get_texture(target));
        } catch (const CapabilityViolationException&) {
            copy = nullptr;
        }
        if (copy == nullptr)
            return;
        _render_target = copy;
        // The record of OpenGL's state is not trusted across a drawable switch.
        forget_gl_state();
        copy->make_current();
        return;
    }
    _render_target = nullptr;
    forget_gl_state();
    if (!gl.glXMakeContextCurrent(_main_display, _main_drawable, _main_read_drawable, _main_context)) {
        log_stream << "ERROR: glXMakeContextCurrent failed on main drawable" << std::endl;
        return;
    }
    gl.glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
}

}  // namespace vlx
