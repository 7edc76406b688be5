// Drawing one render atom: make its current render method ready (vertex
// shader, stream binding, pixel shader, parameters, rasterizer state) and
// issue the OpenGL draw; a method that cannot be made ready falls back to
// the next of its chain, for good.

#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglgeometry.h"
#include "vexlor/ogldriver/oglpixelshader.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/oglvertexshader.h"
#include "vexlor/rendermethods.h"

#include <cstring>

namespace vlx {

namespace {

constexpr GLenum kPrimitiveModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP,
                                      GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

bool known_primitive(std::int32_t type)
{
    return type >= kPointList && type <= kTriangleFan;
}

std::uint32_t float_bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Binds a GL buffer as the array source (null base: offsets into it) or
// leaves client memory as the base.
const std::uint8_t* array_base(OGLRenderDevice& device, bool use_vbo, GLenum target, GLuint name,
                               const std::uint8_t* memory)
{
    if (use_vbo) {
        device.bind_buffer(target, name);
        return nullptr;
    }
    return memory;
}

}  // namespace

void OGLRenderDevice::draw_atom(RenderAtom* atom)
{
    draw_with_fallback(atom, false);
}

void OGLRenderDevice::draw_indexed_atom(RenderAtom* atom)
{
    draw_with_fallback(atom, true);
}

// Tries the atom's methods in chain order; a method that fails is dropped
// from the atom for good, so the next frame starts with the one that worked.
void OGLRenderDevice::draw_with_fallback(RenderAtom* atom, bool indexed)
{
    while (atom->method != nullptr) {
        log_stream.rdbuf()->set_level(LOG_LEVEL_WARNING);
        const char* message = "Unable to prepare render atom - falling back.";
        if (prepare_atom(atom, &_streams)) {
            const bool drawn = indexed ? draw_indexed_primitives(atom, &_streams) : draw_primitives(atom, &_streams);
            if (drawn)
                return;
            message = "Unable to draw primitive - falling back.";
        }
        log_stream << message << std::endl;
        atom->method = atom->method->next;
        if (atom->method == nullptr) {
            log_stream.rdbuf()->set_level(LOG_LEVEL_ERROR);
            log_stream << "Unable to fall back - aborting render." << std::endl;
        }
    }
}

// A missing capability found while the shaders bind textures or apply their
// state is a failed method like any other: it never leaves the device.
bool OGLRenderDevice::prepare_atom(RenderAtom* atom, StreamDescriptions* streams)
{
    RenderMethod* method = atom->method;
    try {
        OGLVertexShader* vertex_shader = _resources->get_vertex_shader(method->instructions);
        if (vertex_shader == nullptr)
            return false;
        const StreamBinding* binding = vertex_shader->prepare_streams(*_resources, atom->streams, *streams);
        if (binding == nullptr)
            return false;
        _stream_binding = binding;
        const std::uint32_t kind = _wireframe ? 0u : std::uint32_t(method->pixel_shader);
        OGLPixelShader* pixel_shader = _resources->get_pixel_shader(kind);
        if (pixel_shader == nullptr)
            return false;
        if (pixel_shader != _pixel_shader) {
            // Forgotten first: a shader whose apply fails is not current.
            _pixel_shader = nullptr;
            pixel_shader->apply();
            // The shader's list selects units of its own.
            forget_active_unit();
            _pixel_shader = pixel_shader;
        }
        vertex_shader->update_parameters(*_resources, atom->parameters);
        pixel_shader->update_parameters(atom->parameters);
    } catch (const CapabilityViolationException&) {
        return false;
    }
    apply_rasterizer(atom->parameters);
    flush_vp_local_parameters();
    flush_render_states();
    flush_texture_stage_states();
    flush_lights();
    return true;
}

void OGLRenderDevice::apply_rasterizer(ShaderParameterSource* source)
{
    RasterizerSP* r = source != nullptr ? source->rasterizer() : nullptr;
    if (r == nullptr) {
        if (_last_rasterizer == _default_rasterizer)
            return;
        r = _default_rasterizer;
    }
    _last_rasterizer = r;
    set_render_state(kRsCullMode, std::uint32_t(r->cull_mode() + 1));
    if (!_wireframe)
        set_render_state(kRsFillMode, std::uint32_t(r->fill_mode() + 1));
    const std::int32_t depth = r->depth_mode();
    if (depth == 0) {
        set_render_state(kRsDepthEnable, 6);
    } else {
        set_render_state(kRsDepthEnable, 7);
        set_render_state(kRsDepthWrite, depth == 1 ? 0 : 1);
    }
    const std::int32_t s = r->source_blend();
    const std::int32_t t = r->dest_blend();
    if (s == 1 && t == 0) {
        set_render_state(kRsBlendEnable, 0);
    } else {
        set_render_state(kRsBlendEnable, 1);
        set_render_state(kRsSourceBlend, std::uint32_t(s + 1));
        set_render_state(kRsDestBlend, std::uint32_t(t + 1));
    }
    ExponentialFogSP* fog = source != nullptr ? source->fog() : nullptr;
    if (fog == nullptr) {
        set_render_state(kRsFogEnable, 0);
    } else {
        set_render_state(kRsFogEnable, 1);
        set_render_state(kRsFogTableMode, 1);
        set_render_state(kRsFogDensity, float_bits(fog->density()));
        set_render_state(kRsFogColor, fog->color());
    }
}

// Points the arrays at the atom's vertices. `first`/`count` is the vertex
// range a dynamic stream uploads; `draw_first` answers the first vertex as
// the draw must address it (plain) or the vertex offset (indexed). False:
// nothing the draw could safely read.
bool OGLRenderDevice::bind_stream_arrays(RenderAtom* atom, StreamDescriptions* streams,
                                         std::int32_t first, std::int32_t count, bool indexed,
                                         std::int32_t& draw_first)
{
    if (atom->streams.empty() || _stream_binding == nullptr)
        return false;
    const bool use_vbo = _capabilities->use_vbo;
    GeometryProducer* producer = atom->streams.front();
    if (atom->streams.size() == 1 && producer->usage() == 2) {
        std::int32_t stride = 0;
        const std::int32_t at = _dynamic_geometry->append(*producer, first, count, stride);
        if (at == kNothingAppended)
            return false;
        const std::uint8_t* base = array_base(*this, use_vbo, GL_ARRAY_BUFFER_ARB, _dynamic_geometry->buffer_name(),
                                              _dynamic_geometry->memory());
        draw_first = indexed ? at - first : at;
        bind_vertex_arrays(_stream_binding, base, stride, indexed ? draw_first : 0);
    } else {
        StreamDescription& slot = streams->slots[0];
        OGLGeometry* buffer = _resources->get_geometry(producer, slot.channels, slot.vertex_count,
                                                       slot.described, slot.layout);
        const int stream = slot.described ? 1 : 0;
        if (buffer == nullptr || !buffer->has_data(stream))
            return false;
        const std::uint8_t* base = array_base(*this, use_vbo, GL_ARRAY_BUFFER_ARB, buffer->buffer_name(stream),
                                              buffer->memory(stream));
        draw_first = indexed ? 0 : first;
        bind_vertex_arrays(_stream_binding, base, buffer->stride(stream), 0);
    }
    if (indexed && use_vbo)
        bind_buffer(GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

bool OGLRenderDevice::draw_primitives(RenderAtom* atom, StreamDescriptions* streams)
{
    const std::int32_t n = atom->primitive_count;
    const std::int64_t count = primitive_vertex_count(atom->primitive_type, n);
    if (!known_primitive(atom->primitive_type) || count <= 0)
        return true;  // nothing to draw is not a failed method
    std::int32_t first = atom->first_vertex;
    if (!bind_stream_arrays(atom, streams, atom->first_vertex, std::int32_t(count), false, first))
        return false;
    _primitive_count += std::uint64_t(n);
    _vertex_count += 3 * std::uint64_t(n);
    gl.glDrawArrays(kPrimitiveModes[atom->primitive_type], first, GLsizei(count));
    return true;
}

bool OGLRenderDevice::draw_indexed_primitives(RenderAtom* atom, StreamDescriptions* streams)
{
    const std::int32_t n = atom->primitive_count;
    const std::int64_t k = primitive_vertex_count(atom->primitive_type, n);
    const std::int32_t v = atom->vertex_count;
    const std::int32_t f = atom->first_vertex;
    if (!known_primitive(atom->primitive_type) || k <= 0 || v <= 0)
        return true;
    if (atom->indices == nullptr)
        return false;
    std::int32_t offset = 0;
    if (!bind_stream_arrays(atom, streams, f, v, true, offset))
        return false;
    const bool use_vbo = _capabilities->use_vbo;
    const std::uint16_t* base = nullptr;
    std::int32_t position = atom->first_index;
    if (atom->indices->usage() == 2) {
        position = _dynamic_indices->append(*atom->indices, atom->first_index, std::int32_t(k));
        if (position == kNothingAppended)
            return false;
        base = reinterpret_cast<const std::uint16_t*>(
            array_base(*this, use_vbo, GL_ELEMENT_ARRAY_BUFFER_ARB, _dynamic_indices->buffer_name(),
                       reinterpret_cast<const std::uint8_t*>(_dynamic_indices->memory())));
    } else {
        OGLIndexBuffer* buffer = _resources->get_indices(atom->indices);
        if (buffer == nullptr || !buffer->has_data() || std::int64_t(position) + k > buffer->count())
            return false;
        base = reinterpret_cast<const std::uint16_t*>(
            array_base(*this, use_vbo, GL_ELEMENT_ARRAY_BUFFER_ARB, buffer->buffer_name(),
                       reinterpret_cast<const std::uint8_t*>(buffer->memory())));
    }
    _primitive_count += std::uint64_t(n);
    _vertex_count += std::uint64_t(v);
    // The vertex offset moved the arrays; the range is what the indices address.
    gl.glDrawRangeElements(kPrimitiveModes[atom->primitive_type], GLuint(f), GLuint(f + v - 1), GLsizei(k),
                           GL_UNSIGNED_SHORT, base + position);
    return true;
}

}  // namespace vlx
