/*
 * Sets OpenGL's fixed-function vertex state for each draw, driven by counts of the instructions
 * given at construction. prepare_streams builds the stream binding from the producers' repacked
 * channel lists. update_parameters runs per atom in a fixed order: matrices first (they set
 * _light_space), then reflection texgen, then lights and material. set_light shares a push of the
 * view matrix with update_parameters, which pops it at its end. It also skips lights that the
 * device's record says are already uploaded.
 */
#include "vexlor/ogldriver/oglfixedfunctionshader.h"

#include "vexlor/assertion.h"
#include "vexlor/light.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"

#include <algorithm>

namespace vlx {

namespace {

// Bit 3 of Light::dirty; set_light clears it on every call.
constexpr std::uint32_t kLightUploadedBit = 8u;
const GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// A null source or null list gives one static empty vector, so its address stays stable for the
// _last_lights comparison.
const std::vector<Light*>& light_list(LightSP* lsp)
{
    static const std::vector<Light*> none;
    return lsp && lsp->lights() ? *lsp->lights() : none;
}

// Constant attenuation is always 1; only the linear term comes from the light.
void upload_light(GLenum id, const GLfloat* diffuse, const GLfloat* position, float linear)
{
    gl.glLightfv(id, GL_DIFFUSE, diffuse);
    gl.glLightfv(id, GL_POSITION, position);
    gl.glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
    gl.glLightf(id, GL_LINEAR_ATTENUATION, linear);
}

}  // namespace

OGLFixedFunctionShader::OGLFixedFunctionShader(OGLRenderDevice& device,
                                               const std::vector<std::int32_t>& instructions)
    : OGLVertexShader(device)
{
    for (std::int32_t id : instructions) {
        VLX_ASSERT(id >= RenderMethod::D3DFF_INSTRUCTION_BEGIN && id < RenderMethod::D3DFF_INSTRUCTION_END,
                   "program[i] >= RenderMethod::D3DFF_INSTRUCTION_BEGIN && program[i] < "
                   "RenderMethod::D3DFF_INSTRUCTION_END");
        switch (id) {
        case kD3DFFTransform: ++_transform; break;
        case kD3DFFLight: ++_light; break;
        case kD3DFFEmissiveVertex: ++_emissive; break;
        // Any other id that passed the assertion counts as reflection.
        default: ++_reflection; break;
        }
    }
    const OGLCapabilities* caps = _device.capabilities();
    // Without capabilities no light is used; for example, three light instructions with max_lights
    // 2 leave _light at 2.
    _light = std::min(_light, caps ? caps->max_lights : 0);
}

std::int32_t OGLFixedFunctionShader::array_for(ChannelUsage usage)
{
    switch (usage) {
    case ChannelUsage::POSITION: return 0;
    case ChannelUsage::BLEND_WEIGHTS: return 1;
    case ChannelUsage::NORMAL: return 3;
    case ChannelUsage::POINT_SIZE: return 4;
    case ChannelUsage::DIFFUSE: return 5;
    case ChannelUsage::SPECULAR: return 6;
    default: {
        const auto u = static_cast<std::int32_t>(usage);
        // Unnamed usages whose value lies in 7..14 map to the array of the same number, so 9 gives
        // 9 and 15 gives -1.
        return (u >= 7 && u <= 14) ? u : -1;
    }
    }
}

bool OGLFixedFunctionShader::sort_elements(std::vector<VertexChannel>& channels)
{
    bool dropped = false;
    bool unsorted = false;
    std::int32_t last = 0;
    std::size_t kept = 0;
    // Compacts in place: kept channels are copied down over dropped ones, then resize cuts off the
    // tail.
    for (const VertexChannel& channel : channels) {
        const std::int32_t order = canonical_order(channel.usage);
        if (order == 0) {
            dropped = true;
            continue;
        }
        // Equal orders count as unsorted too, so the answer is true even when the stable sort then
        // moves nothing.
        if (order <= last)
            unsorted = true;
        last = order;
        channels[kept++] = channel;
    }
    channels.resize(kept);
    if (unsorted)
        std::stable_sort(channels.begin(), channels.end(), [](const VertexChannel& a, const VertexChannel& b) {
            return canonical_order(a.usage) < canonical_order(b.usage);
        });
    // For example, orders 2, 0, 1 drop the second channel, keep 2 and 1, sort them to 1, 2 and
    // answer true.
    return dropped || unsorted;
}

const StreamBinding* OGLFixedFunctionShader::prepare_streams(OGLResourceManager&,
                                                             const std::vector<GeometryProducer*>& producers,
                                                             StreamDescriptions& layout)
{
    _binding.elements.clear();
    // One running offset spans all streams: element sizes 12 then 4 give offsets 0 and 12, and the
    // next stream continues at 16.
    std::int32_t offset = 0;
    // Producers beyond kStreamSlots are not described.
    const std::size_t streams = std::min(producers.size(), kStreamSlots);
    for (std::size_t j = 0; j < streams; ++j) {
        StreamDescription& slot = layout.slots[j];
        slot.channels.clear();
        producers[j]->describe(slot.channels, slot.vertex_count);
        slot.layout = sort_elements(slot.channels);  // repacked
        slot.described = true;                       // in order, after the repack
        for (const VertexChannel& channel : slot.channels) {
            const ElementFormat format = element_format(channel.type);
            // An element with no known format is skipped and takes no room in the offsets.
            if (format.size == 0)
                continue;
            _binding.elements.push_back({format.component_bytes, array_for(channel.usage), format.gl_type,
                                         format.component_count, offset});
            offset += format.size;
        }
    }
    const OGLCapabilities* caps = _device.capabilities();
    // The fixed-function arrays draw these elements, so the vertex program capability is switched
    // off when programs are in use.
    if (caps && caps->use_vertex_program)
        _device.switch_capability(kCapVertexProgram, false);
    // Points at a member that each call rebuilds.
    return &_binding;
}

// Each matrix goes through the device's record: an atom with the same
// matrices as the one before loads nothing.
void OGLFixedFunctionShader::load_matrices(TransformSP* tsp)
{
    if (_transform != 0) {
        VLX_ASSERT(tsp != nullptr, "tsp!=0");
        _device.load_projection(tsp->projection()->m);
        _device.load_modelview(tsp->view()->m, tsp->world()->m);
        _light_space = tsp->view()->m;
    } else {
        // Without the transform instruction the device gets null matrices, and lights are placed
        // without a view matrix.
        _device.load_projection(nullptr);
        _device.load_modelview(nullptr, nullptr);
        _light_space = nullptr;
    }
}

void OGLFixedFunctionShader::set_reflection(TransformSP* tsp)
{
    const OGLCapabilities* caps = _device.capabilities();
    // Leaves texgen and the texture 1 matrix untouched when multitexture or cube maps are not
    // available.
    if (!caps || caps->max_texture_units <= 1 || !caps->use_cube_map || !gl.glActiveTextureARB)
        return;
    if (_reflection != 0) {
        _device.set_reflection_texgen(true);
        // Eye-space reflection vectors turned back into world space.
        Matrix4 m = tsp ? *tsp->view() : Matrix4::identity();
        // Translation is zeroed so the inverse is of the rotation only; direction vectors must not
        // be shifted.
        m.m[12] = m.m[13] = m.m[14] = 0.0f;
        m.invert_orthonormal();
        _device.load_texture1_matrix(m.m);
    } else {
        _device.set_reflection_texgen(false);
        _device.load_texture1_matrix(nullptr);
    }
}

void OGLFixedFunctionShader::set_lights(TransformSP* tsp, LightSP* lsp)
{
    if (!lsp)
        return;
    const std::vector<Light*>& lights = light_list(lsp);
    // No more lights than the light instructions allow, after the cap by max_lights.
    const std::size_t n = std::min(lights.size(), static_cast<std::size_t>(_light));
    // Without a transform, the first n lights are used in list order, with no selection or
    // caching.
    if (!tsp) {
        for (std::size_t i = 0; i < n; ++i) {
            set_light(static_cast<std::int32_t>(i), lights[i]);
            _device.use_light(static_cast<std::uint32_t>(i));
        }
        return;
    }
    // Atoms of one model share a frame, a reference point and a light list:
    // reuse the choice. Models of one hierarchy often share the point but not
    // the list (a speeder's parts and its pilot), so the list is part of it.
    const float* w = tsp->world()->m;
    // A change in any one of these since the last call redoes the selection.
    const std::int32_t frame = _device.get_frame_count();
    if (frame != _last_frame || &lights != _last_lights || _reference[0] != w[12] || _reference[1] != w[13] ||
        _reference[2] != w[14]) {
        _last_frame = frame;
        _last_lights = &lights;
        _reference = {w[12], w[13], w[14]};
        select_lights(lights, n);
    }
    // The selection may hold fewer than n lights.
    const std::size_t used = std::min(n, _lights.size());
    for (std::size_t i = 0; i < used; ++i) {
        set_light(static_cast<std::int32_t>(i), _lights[i].first);
        _device.use_light(static_cast<std::uint32_t>(i));
    }
}

void OGLFixedFunctionShader::set_material(LightSP* lsp)
{
    // With emissive vertices and lights, the vertex colour drives emission and the ambient
    // material is black.
    if (_emissive != 0 && lsp) {
        _device.set_color_material(GL_EMISSION);
        _device.set_material(GL_AMBIENT, kBlack);
        _device.switch_capability(kCapColorMaterial, true);
    } else if (_emissive != 0) {
        _device.set_color_material(GL_AMBIENT_AND_DIFFUSE);
        _device.set_material(GL_EMISSION, kBlack);
        _device.switch_capability(kCapColorMaterial, true);
    } else if (lsp) {
        _device.switch_capability(kCapColorMaterial, false);
        _device.set_material(GL_AMBIENT, kBlack);
        _device.set_material(GL_EMISSION, kBlack);
    } else {
        // Lighting asked for but no light source given: the vertex colour
        // also feeds the ambient term, which the white global ambient shows
        // as it is; a black ambient would draw every such vertex black
        // whatever its colour (additive overlays would vanish).
        _device.set_color_material(GL_AMBIENT_AND_DIFFUSE);
        _device.switch_capability(kCapColorMaterial, true);
        _device.set_material(GL_EMISSION, kBlack);
    }
    if (lsp) {
        // Diffuse is white with the light source's alpha, set in every case that has a LightSP.
        const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, lsp->alpha()};
        _device.set_material(GL_DIFFUSE, diffuse);
    }
}

void OGLFixedFunctionShader::update_parameters(OGLResourceManager&, ShaderParameterSource* source)
{
    TransformSP* tsp = source ? source->transform() : nullptr;
    // Matrices come first because they set _light_space, which set_light uses as the space of
    // light positions.
    load_matrices(tsp);
    set_reflection(tsp);
    LightSP* lsp = source ? source->light() : nullptr;
    _device.begin_light_set();
    // Marks set_light calls as part of this atom's update, so they consult and fill the device's
    // light record.
    _setting_lights = true;
    set_lights(tsp, lsp);
    _setting_lights = false;
    // Lighting stays on when there are light instructions even without a LightSP; set_material
    // then handles the no-source case.
    if (!lsp && _light == 0) {
        _device.switch_capability(kCapLighting, false);
    } else {
        _device.switch_capability(kCapLighting, true);
        set_material(lsp);
    }
    // Light positions were given under the view alone: back to world x view.
    if (_view_pushed) {
        _device.select_matrix_mode(GL_MODELVIEW);
        gl.glPopMatrix();
        _view_pushed = false;
    }
}

// A light whose parameters OpenGL already holds (its position given under
// the same matrix) is not uploaded again. Positions under the view alone
// need the model-view pushed and loaded with it, once for all lights of
// the atom.
void OGLFixedFunctionShader::set_light(std::int32_t index, Light* light)
{
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
    const GLfloat diffuse[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
    const float* w = light->world_matrix.m;
    const GLfloat position[4] = {w[12], w[13], w[14], 1.0f};
    const float linear = light->linear_attenuation();
    // Cleared on every path, including when the record says the light is already uploaded.
    light->dirty &= ~kLightUploadedBit;
    if (!_setting_lights) {
        // Under whatever model-view is current: nothing the record could hold.
        upload_light(id, diffuse, position, linear);
        _device.forget_light(index);
        return;
    }
    if (_device.light_matches(index, diffuse, position, linear, _light_space))
        return;
    // The view is pushed at most once per atom and popped by update_parameters after all lights;
    // with a null _light_space, positions go under the current model-view.
    if (_light_space != nullptr && !_view_pushed) {
        _device.select_matrix_mode(GL_MODELVIEW);
        gl.glPushMatrix();
        gl.glLoadMatrixf(_light_space);
        _view_pushed = true;
    }
    upload_light(id, diffuse, position, linear);
    // Recorded together with the matrix, so a later atom with the same light and view skips the
    // upload.
    _device.record_light(index, diffuse, position, linear, _light_space);
}

}  // namespace vlx
