// Construction, destruction and the RenderDevice operations that are not
// the draw path or the OpenGL start-up.

#include "vexlor/ogldriver/ogldevice.h"

#include "platform/nxqutils.h"
#include "vexlor/assertion.h"
#include "vexlor/debugstream.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/oglgeometry.h"
#include "vexlor/ogldriver/oglparameterblock.h"
#include "vexlor/ogldriver/oglresourcemanager.h"

#include <SDL/SDL.h>

#include <cmath>
#include <cstdio>
#include <new>

namespace vlx {

// The built-in sources and what they hand out: made before main, shared by
// every device, never freed by one.
OGLRenderDevice::DefaultRasterizerSP OGLRenderDevice::default_rasterizer_source;
// These are statics: every device points its defaults at the same three objects.
OGLRenderDevice::DefaultTransformSP OGLRenderDevice::default_transform_source;
OGLRenderDevice::DefaultLightSP OGLRenderDevice::default_light_source;

namespace {

// The default light source hands out this one shared empty list, so atoms drawn with it get no
// lights.
const std::vector<Light*> kNoLights;
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

struct QueueDefault {
    std::int32_t id;
    std::int32_t parameter;
};
// init_members builds one render queue per entry, in this order, from each entry's id and
// parameter.
constexpr std::array<QueueDefault, 5> kDefaultQueues = {{{0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 0}}};

}  // namespace

// Every matrix the default transform source hands out is the identity matrix.
const Matrix4* OGLRenderDevice::DefaultTransformSP::world() { return &Matrix4::identity(); }
const Matrix4* OGLRenderDevice::DefaultTransformSP::view() { return &Matrix4::identity(); }
const Matrix4* OGLRenderDevice::DefaultTransformSP::projection() { return &Matrix4::identity(); }
const std::vector<Light*>* OGLRenderDevice::DefaultLightSP::lights() { return &kNoLights; }
const float* OGLRenderDevice::DefaultLightSP::color1() { return kWhite; }
const float* OGLRenderDevice::DefaultLightSP::color2() { return kWhite; }

OGLRenderDevice::OGLRenderDevice(std::int32_t window, const std::string& name)
    : _name(name), _window(window), _resources(std::make_unique<OGLResourceManager>(this))
{
    // The channel is set only for the duration of the constructor, so the message is logged on
    // "Vexlor" at info level.
    ScopedLogChannel channel("Vexlor", LOG_LEVEL_INFO);
    log_stream << "Constructing OGLRenderDevice" << std::endl;
    init_members();
}

// The three main defaults point at the static sources, the same ones set_default_shader_parameters
// falls back to when a source returns null. The other default slots start out null.
void OGLRenderDevice::init_members()
{
    _immediate = false;
    _default_rasterizer = &default_rasterizer_source;
    _default_transform = &default_transform_source;
    _default_light = &default_light_source;
    _default_slot5 = nullptr;
    _default_fog = nullptr;
    _default_slot7 = nullptr;
    _default_slot8 = nullptr;
    _default_perturbation = nullptr;
    _last_rasterizer = nullptr;
    _frame_count = 0;
    _primitive_count = 0;
    _vertex_count = 0;
    _clear_color = 0x00600000;
    _wireframe = false;
    _enabled_target.fill(-1);
    // Each queue gets its own empty pending list, and render() matches atoms to queues by id.
    _render_queues.resize(kDefaultQueues.size());
    for (std::size_t i = 0; i < kDefaultQueues.size(); ++i)
        _render_queues[i] = {kDefaultQueues[i].id, kDefaultQueues[i].parameter,
                             std::make_shared<std::vector<PendingAtom>>()};
}

OGLRenderDevice::~OGLRenderDevice()
{
    {
        ScopedLogChannel channel("Vexlor");
        log_stream << "Destroying OGLRenderDevice" << std::endl;
    }
    _dynamic_indices.reset();
    _dynamic_geometry.reset();
    _render_queues.clear();
    _resources.reset();
    _capabilities.reset();  // last: the buffers consult it while they go
}

void OGLRenderDevice::release_resources() { _resources->release_all(); }

CountedHandle<ParameterBlock> OGLRenderDevice::create_parameter_block()
{
    return CountedHandle<ParameterBlock>(new OGLParameterBlock(this));
}

void OGLRenderDevice::set_viewport(float x, float y, float width, float height)
{
    // While a render target is set, the call does nothing.
    if (_render_target != nullptr)
        return;
    const float w = float(_width);
    const float h = float(_height);
    const std::int32_t px = std::int32_t(std::nearbyint(x * w));
    const std::int32_t pw = std::int32_t(std::nearbyint(width * w));
    const std::int32_t ph = std::int32_t(std::nearbyint(height * h));
    // The arguments are fractions of the window, and OpenGL counts rows from the bottom. With a
    // height of 600, y 0 and height 0.5, ph is 300 and py is 600 − (0 + 300) = 300, which is the
    // top half of the window.
    const std::int32_t py = std::int32_t(_height) - (std::int32_t(std::nearbyint(y * h)) + ph);
    _viewport = {px, py, pw, ph};
    gl.glViewport(px, py, pw, ph);
}

// Written to a temporary file and renamed, so an earlier shot of the same
// name is replaced whole, never partly overwritten.
void OGLRenderDevice::save_screenshot(const std::string& path)
{
    const std::size_t pixels = std::size_t(_width) * _height;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[pixels * 4 + 1]);
    // Because the allocation uses nothrow, running out of memory surfaces as the device's own
    // exception rather than std::bad_alloc.
    if (!buffer)
        throw OGLCallFailedException("Unable to create an image surface for screenshot.", 0);
    // Rows of width x 3 bytes, packed: no padding at widths like 1366.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, GLsizei(_width), GLsizei(_height), GL_BGR, GL_UNSIGNED_BYTE, buffer.get());

    const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     std::uint8_t(_width), std::uint8_t(_width >> 8),
                                     std::uint8_t(_height), std::uint8_t(_height >> 8), 24, 0};
    // A new file of a name of the game's own: nothing a player keeps there is written over.
    std::string temporary;
    FILE* file = nxq_create_temporary(path, &temporary);
    // When no file can be created, the failure is only logged; nothing is thrown.
    if (!file) {
        log_stream << "ERROR: could not open " << path << std::endl;
        return;
    }
    const bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                         std::fwrite(buffer.get(), 3, pixels, file) == pixels;
    // The result of fclose is checked as well, since buffered bytes can still fail to reach the
    // disk while the file is closed.
    if (std::fclose(file) != 0 || !written) {
        log_stream << "ERROR: could not write " << path << std::endl;
        std::remove(temporary.c_str());
        return;
    }
    // The rename happens only after a complete write, and if it fails, the temporary file is
    // removed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        log_stream << "ERROR: could not write " << path << std::endl;
        std::remove(temporary.c_str());
    }
}

void OGLRenderDevice::preload_texture(Texture* texture)
{
    ScopedLogChannel channel("Vexlor");
    // A capability violation is logged at error level and swallowed. Any other exception from the
    // resource manager passes on to the caller.
    try {
        _resources->get_texture(texture);
    } catch (const CapabilityViolationException&) {
        log_stream.rdbuf()->set_level(LOG_LEVEL_ERROR);
        log_stream << "Cannot preload texture due to capability violation error" << std::endl;
    }
}

void OGLRenderDevice::release_light(Light*) {}

void OGLRenderDevice::release_texture(Texture* texture)
{
    // The device forgets the texture before the resource manager releases it.
    forget_texture(texture);
    _resources->release_texture(texture);
}

void OGLRenderDevice::release_geometry(GeometryProducer* producer) { _resources->release_geometry(producer); }
void OGLRenderDevice::release_indices(IndexProducer* producer) { _resources->release_indices(producer); }

void OGLRenderDevice::set_default_shader_parameters(ShaderParameterSource* source)
{
    RasterizerSP* rasterizer = source->rasterizer();
    TransformSP* transform = source->transform();
    LightSP* light = source->light();
    // A source that returns null for one of these three puts back the static default. Fog and
    // perturbation are taken as they come, null included.
    _default_rasterizer = rasterizer != nullptr ? rasterizer : &default_rasterizer_source;
    _default_transform = transform != nullptr ? transform : &default_transform_source;
    _default_light = light != nullptr ? light : &default_light_source;
    _default_fog = source->fog();
    _default_perturbation = source->perturbation();
}

void OGLRenderDevice::set_clear_color(std::uint32_t color) { _clear_color = color; }
std::uint32_t OGLRenderDevice::get_clear_color() { return _clear_color; }

void OGLRenderDevice::set_gamma_ramp(const std::uint16_t* ramp)
{
    // SDL's prototype takes writable pointers but only reads them.
    auto* table = const_cast<std::uint16_t*>(ramp);
    // The ramp must hold 768 values: three tables of 256, passed as red, green and blue.
    SDL_SetGammaRamp(table, table + 256, table + 512);
}

const std::uint16_t* OGLRenderDevice::get_gamma_ramp()
{
    // The result points into the device's own array, which the next call overwrites.
    SDL_GetGammaRamp(_gamma_ramp.data(), _gamma_ramp.data() + 256, _gamma_ramp.data() + 512);
    return _gamma_ramp.data();
}

void OGLRenderDevice::get_render_queues(std::vector<RenderQueueInfo>& queues)
{
    queues.clear();
    for (const RenderQueue& queue : _render_queues)
        queues.push_back({queue.id, queue.parameter});
}

void OGLRenderDevice::set_render_queues(const std::vector<RenderQueueInfo>& queues)
{
    // Replacing the queues discards any atoms still pending in them, so this is refused during a
    // scene.
    VLX_ASSERT(!_in_scene, "_in_scene==false");
    _render_queues.clear();
    for (const RenderQueueInfo& info : queues)
        _render_queues.push_back({info.id, info.parameter, std::make_shared<std::vector<PendingAtom>>()});
}

std::int32_t OGLRenderDevice::get_frame_count() { return _frame_count; }
std::uint64_t OGLRenderDevice::get_primitive_count() { return _primitive_count; }
std::uint64_t OGLRenderDevice::get_vertex_count() { return _vertex_count; }
std::int32_t OGLRenderDevice::get_texture_count() { return _resources->texture_count(); }
std::int32_t OGLRenderDevice::get_texture_bytes() { return _resources->texture_bytes(); }
std::int32_t OGLRenderDevice::get_geometry_count() { return _resources->geometry_count(); }
std::int32_t OGLRenderDevice::get_geometry_bytes() { return _resources->geometry_bytes(); }
void OGLRenderDevice::set_immediate_mode(bool on) { _immediate = on; }

void OGLRenderDevice::set_wireframe(bool on)
{
    _wireframe = on;
    // Fill mode goes through the render-state path like any other state.
    set_render_state(kRsFillMode, on ? 2 : 3);
}

bool OGLRenderDevice::get_wireframe() { return _wireframe; }

void OGLRenderDevice::begin_scene()
{
    VLX_ASSERT(!_in_scene, "_in_scene != true");
    // This marks the frame so that present() swaps buffers and drains errors only after a scene.
    _scene_since_present = true;
    _in_scene = true;
}

void OGLRenderDevice::clear(std::uint32_t flags)
{
    GLbitfield mask = 0;
    if (flags & 1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0)
        return;
    // glClear honours the depth mask, so when depth writes are off, the mask is opened for the
    // clear and closed again afterwards.
    const bool open_depth = (flags & 2) && _render_states.applied[kRsDepthWrite] == 0;
    if (open_depth)
        gl.glDepthMask(GL_TRUE);
    const std::uint32_t c = _clear_color;
    // Each byte of the color is one channel, starting with red in the lowest byte. For example,
    // 0xff0000ff gives red 1, green 0, blue 0 and alpha 1.
    gl.glClearColor(float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f,
                    float((c >> 16) & 0xff) / 255.0f, float((c >> 24) & 0xff) / 255.0f);
    gl.glClear(mask);
    if (open_depth)
        gl.glDepthMask(GL_FALSE);
}

void OGLRenderDevice::render(RenderAtom* atom)
{
    // In immediate mode, the atom is drawn at once. Otherwise it waits for end_scene.
    if (_immediate) {
        draw_atom(atom);
        return;
    }
    // An atom whose queue_id matches none of the queues is not drawn.
    for (RenderQueue& queue : _render_queues)
        if (queue.id == atom->queue_id) {
            queue.pending->push_back({atom, false});
            return;
        }
}

void OGLRenderDevice::render_indexed(RenderAtom* atom)
{
    ScopedLogChannel channel("Vexlor:render");
    if (_immediate) {
        draw_indexed_atom(atom);
        return;
    }
    for (RenderQueue& queue : _render_queues)
        if (queue.id == atom->queue_id) {
            queue.pending->push_back({atom, true});
            return;
        }
}

// An exception from a draw leaves the device usable: every queue is emptied
// and the scene is left before it is passed on, so the next frame can begin.
void OGLRenderDevice::end_scene()
{
    VLX_ASSERT(_in_scene, "_in_scene != false");
    try {
        draw_pending_queues();
    } catch (...) {
        for (RenderQueue& queue : _render_queues)
            queue.pending->clear();
        _in_scene = false;
        throw;
    }
    _in_scene = false;
}

void OGLRenderDevice::draw_pending_queues()
{
    // Queues are drawn in the order set_render_queues or init_members gave them.
    for (RenderQueue& queue : _render_queues) {
        std::vector<PendingAtom>& pending = *queue.pending;
        // Indexed: a draw may queue more atoms onto this list.
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // The entry is copied rather than referenced, because a draw that queues more atoms
            // can reallocate the vector.
            const PendingAtom entry = pending[i];
            if (entry.indexed)
                draw_indexed_atom(entry.atom);
            else
                draw_atom(entry.atom);
        }
        // The list is cleared only after all of its atoms, including ones added during drawing,
        // have been drawn.
        pending.clear();
    }
}

std::int32_t OGLRenderDevice::present()
{
    // Without a scene since the last present, nothing is swapped or checked, but the frame count
    // still advances.
    if (_scene_since_present) {
        // No window yet (no parameter block applied): nothing to show.
        if (SDL_GetVideoSurface() != nullptr)
            SDL_GL_SwapBuffers();
        _scene_since_present = false;
        // Bounded: a lost context can answer an error for ever.
        GLenum error = gl.glGetError();
        // At most 64 errors are logged per present, and the rest are left in OpenGL's queue.
        for (int n = 0; error != GL_NO_ERROR && n < 64; ++n, error = gl.glGetError())
            log_stream << "ERROR (OpenGL): " << error << std::endl;
    }
    ++_frame_count;
    return 0;
}

}  // namespace vlx
