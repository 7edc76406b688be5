// The device's deferred state: render states, texture-stage states,
// vertex-program local parameters, hardware lights, texture units and the
// client arrays, and the shadow record of the state the draw path sets
// directly (units, matrices, switches, buffers, materials, light
// parameters). Every OpenGL state call of the draw path passes through a
// filter here so that repeated settings cost nothing.

#include "vexlor/assertion.h"
#include "vexlor/debugstream.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/ogltexture.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace vlx {

// Each state is listed at most once per batch, so pending_count stays at most N, and the last
// value requested wins. For example, request(5, 1) then request(5, 2) leaves list [5] with
// pending[5] = 2. Out-of-range states are dropped silently.
template <std::size_t N>
void OGLStateCache<N>::request(std::uint32_t state, std::uint32_t value)
{
    if (state >= N)
        return;
    if (!dirty[state]) {
        dirty[state] = true;
        pending_list[pending_count++] = state;
    }
    pending[state] = value;
}

// Drops the batch without any GL call. applied is untouched, so a later flush still compares
// against what OpenGL was last given.
template <std::size_t N>
void OGLStateCache<N>::clear_pending()
{
    dirty.fill(false);
    pending_count = 0;
}

// Explicit instantiations for the two cache sizes the device uses, since the member definitions
// live only in this file.
template struct OGLStateCache<kRenderStates>;
template struct OGLStateCache<kTextureStages * kTextureStageStates>;

namespace {

// Codes 2 to 11 map to GL factors, and any other code, 1 included, gives GL_ZERO. The start-up
// record of 2 and 1 therefore means glBlendFunc(GL_ONE, GL_ZERO), as set_default_gl_state issues.
GLenum blend_factor(std::uint32_t code)
{
    switch (code) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

// Reinterprets the 32 bits instead of converting the integer, so a float can travel through a
// uint32 render state. For example, 0x3f800000 gives 1.0f.
float bits_to_float(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void enable_if(bool on, GLenum capability)
{
    if (on)
        gl.glEnable(capability);
    else
        gl.glDisable(capability);
}

// Issues the OpenGL call of one changed render state; `applied` already
// holds the new value.
void apply_render_state(std::uint32_t state, std::uint32_t value,
                        const std::array<std::uint32_t, kRenderStates>& applied)
{
    // Values not handled for a state still update applied but issue no call. For example, depth
    // enable only reacts to 7 (on) and 6 (off).
    switch (state) {
    case kRsDepthEnable:
        if (value == 7)
            gl.glEnable(GL_DEPTH_TEST);
        else if (value == 6)
            gl.glDisable(GL_DEPTH_TEST);
        break;
    case kRsFillMode:
        if (value >= 1 && value <= 3) {
            static constexpr GLenum kModes[] = {GL_POINT, GL_LINE, GL_FILL};
            // Values 1 to 3 select point, line or fill. For example, 2 gives kModes[1] = GL_LINE.
            gl.glPolygonMode(GL_FRONT_AND_BACK, kModes[value - 1]);
        }
        break;
    case kRsDepthWrite: gl.glDepthMask(value == 1 ? GL_TRUE : GL_FALSE); break;
    case kRsSourceBlend:
    case kRsDestBlend:
        // Both factors share one GL call, so either state changing resends the pair from applied.
        // That is why applied must already hold the new value.
        gl.glBlendFunc(blend_factor(applied[kRsSourceBlend]), blend_factor(applied[kRsDestBlend]));
        break;
    case kRsCullMode:
        if (value == 1) {
            gl.glDisable(GL_CULL_FACE);
        } else if (value == 2 || value == 3) {
            // Value 2 culls with counter-clockwise front faces and 3 with clockwise ones. Both
            // keep back-face culling from the default state.
            gl.glFrontFace(value == 2 ? GL_CCW : GL_CW);
            gl.glEnable(GL_CULL_FACE);
        }
        break;
    case kRsBlendEnable: enable_if(value == 1, GL_BLEND); break;
    case kRsFogEnable: enable_if(value == 1, GL_FOG); break;
    case kRsFogColor: {
        // The packed colour holds red in bits 16–23, green in 8–15, blue in 0–7 and alpha in
        // 24–31, each scaled by 1/255. For example, 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
        const GLfloat color[4] = {float((value >> 16) & 0xff) / 255.0f, float((value >> 8) & 0xff) / 255.0f,
                                  float(value & 0xff) / 255.0f, float((value >> 24) & 0xff) / 255.0f};
        gl.glFogfv(GL_FOG_COLOR, color);
        break;
    }
    case kRsFogTableMode:
        if (value >= 1 && value <= 3) {
            static constexpr GLenum kModes[] = {GL_EXP, GL_EXP2, GL_LINEAR};
            // The GL mode enum is passed through glFogf as a float value.
            gl.glFogf(GL_FOG_MODE, GLfloat(kModes[value - 1]));
        }
        break;
    case kRsFogDensity: gl.glFogf(GL_FOG_DENSITY, bits_to_float(value)); break;
    default:
        // Unhandled states are only logged, yet applied keeps the value, so repeating it logs
        // nothing.
        log_stream << "DEBUG: Set Render State (" << state << ", " << value << ")" << std::endl;
        break;
    }
}

// Client arrays enabled in OpenGL: one record for the process (the context
// holds the real state), forgotten by every OpenGL start-up.
std::bitset<128> enabled_arrays;

// Moves both the server and the client active unit through their shadow filters, so a unit already
// selected costs no call.
void cache_select_unit(OGLRenderDevice& device, std::int32_t unit)
{
    device.select_texture_unit(unit);
    device.select_client_unit(unit);
}

// Array indices follow enabled_arrays: 0 vertex, 1 normal, 2 colour, 4 and 5 texture coordinates
// of units 0 and 1, and 64–127 generic attribute index − 64. Turning an array off also resets the
// current constant (normal 0, colour white, texcoord (0,0,0,1)), so draws without that array see
// fixed values. Index 3 and 6–63 do nothing.
void switch_array(OGLRenderDevice& device, std::size_t array, bool on)
{
    switch (array) {
    case 0:
        on ? gl.glEnableClientState(GL_VERTEX_ARRAY) : gl.glDisableClientState(GL_VERTEX_ARRAY);
        return;
    case 1:
        if (on) {
            gl.glEnableClientState(GL_NORMAL_ARRAY);
        } else {
            gl.glDisableClientState(GL_NORMAL_ARRAY);
            gl.glNormal3f(0, 0, 0);
        }
        return;
    case 2:
        if (on) {
            gl.glEnableClientState(GL_COLOR_ARRAY);
        } else {
            gl.glDisableClientState(GL_COLOR_ARRAY);
            gl.glColor4f(1, 1, 1, 1);
        }
        return;
    case 4:
    case 5:
        cache_select_unit(device, array == 4 ? 0 : 1);
        if (on) {
            gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.glTexCoord4f(0, 0, 0, 1);
        }
        return;
    default:
        if (array >= 64 && gl.glEnableVertexAttribArrayARB != nullptr) {
            const GLuint attribute = GLuint(array - 64);
            on ? gl.glEnableVertexAttribArrayARB(attribute) : gl.glDisableVertexAttribArrayARB(attribute);
        }
        return;
    }
}

}  // namespace

// A new context has no client arrays enabled, so the record starts empty. The next
// bind_vertex_arrays then enables every array it wants.
void forget_enabled_client_arrays()
{
    enabled_arrays.reset();
}

void OGLRenderDevice::set_render_state(std::uint32_t state, std::uint32_t value)
{
    _render_states.request(state, value);
}

void OGLRenderDevice::flush_render_states()
{
    auto& cache = _render_states;
    // Each dirty flag is cleared as its entry is read, so a later request lists the state again. A
    // value equal to applied issues nothing; for example, requesting cull mode 2 right after
    // start-up is free.
    for (std::size_t i = 0; i < cache.pending_count; ++i) {
        const std::uint32_t state = cache.pending_list[i];
        cache.dirty[state] = false;
        const std::uint32_t value = cache.pending[state];
        if (value == cache.applied[state])
            continue;
        cache.applied[state] = value;
        apply_render_state(state, value, cache.applied);
    }
    // The dirty flags were already cleared one by one in the loop, so only the count needs
    // resetting.
    cache.pending_count = 0;
}

void OGLRenderDevice::set_texture_stage_state(std::int32_t stage, std::uint32_t state, std::uint32_t value)
{
    if (stage < 0 || std::size_t(stage) >= kTextureStages || state >= kTextureStageStates)
        return;
    // Stage and state flatten into one index. For example, stage 1 and state 3 give
    // kTextureStageStates + 3. Out-of-range pairs are ignored.
    _stage_states.request(std::uint32_t(stage) * kTextureStageStates + state, value);
}

void OGLRenderDevice::flush_texture_stage_states()
{
    auto& cache = _stage_states;
    for (std::size_t i = 0; i < cache.pending_count; ++i) {
        const std::uint32_t entry = cache.pending_list[i];
        cache.dirty[entry] = false;
        const std::uint32_t value = cache.pending[entry];
        // applied is updated, but no GL call follows. A change is only logged, split back into
        // stage and state by / and %.
        if (value == cache.applied[entry])
            continue;
        cache.applied[entry] = value;
        log_stream << "DEBUG: Set Texture Stage State (" << entry / kTextureStageStates << ", "
                   << entry % kTextureStageStates << ", " << value << ")" << std::endl;
    }
    cache.pending_count = 0;
}

void OGLRenderDevice::set_vp_local_parameter(std::uint32_t index, float x, float y, float z, float w)
{
    // Both vectors grow on demand to cover the index. For example, index 5 grows the values to 24
    // floats and writes slots 20–23.
    if (_vp_pending_flags.size() <= index)
        _vp_pending_flags.resize(std::size_t(index) + 1, false);
    if (_vp_values.size() < 4 * (std::size_t(index) + 1))
        _vp_values.resize(4 * (std::size_t(index) + 1), 0.0f);
    // An index is queued once per flush, and a later write before the flush only replaces its four
    // floats.
    if (!_vp_pending_flags[index]) {
        _vp_pending_flags[index] = true;
        _vp_pending.push_back(index);
    }
    float* slot = &_vp_values[4 * std::size_t(index)];
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    slot[3] = w;
}

void OGLRenderDevice::flush_vp_local_parameters()
{
    // Without vertex programs or the entry point, the queue is still emptied and its flags
    // cleared. The values stay stored but are never uploaded.
    const bool upload = _capabilities != nullptr && _capabilities->use_vertex_program &&
                        gl.glProgramLocalParameter4fvARB != nullptr;
    for (std::uint32_t index : _vp_pending) {
        if (upload)
            gl.glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, index, &_vp_values[4 * std::size_t(index)]);
        _vp_pending_flags[index] = false;
    }
    _vp_pending.clear();
}

namespace {

// Grows the bit vector with false entries until index is valid.
void cover(std::vector<bool>& bits, std::uint32_t index)
{
    if (bits.size() <= index)
        bits.resize(std::size_t(index) + 1, false);
}

}  // namespace

// Calls run in the order begin_light_set, use_light per light, then flush_lights. Every light that
// is on from the last flush is listed with used = false, so any light not named again in this set
// is turned off by the flush.
void OGLRenderDevice::begin_light_set()
{
    for (std::uint32_t light : _light_settle)
        _light_used[light] = false;
    for (std::uint32_t light : _lights_on) {
        cover(_light_used, light);
        cover(_light_listed, light);
        _light_used[light] = false;
        if (!_light_listed[light]) {
            _light_listed[light] = true;
            _light_settle.push_back(light);
        }
    }
}

void OGLRenderDevice::use_light(std::uint32_t light)
{
    cover(_light_used, light);
    cover(_light_listed, light);
    // The listed flag keeps each light in _light_settle at most once per set.
    _light_used[light] = true;
    if (!_light_listed[light]) {
        _light_listed[light] = true;
        _light_settle.push_back(light);
    }
}

// Only lights whose on/off state changes get a GL call. For example, going from {0, 2} to using 2
// and 3 gives a settle list [0, 2, 3]: 0 is disabled, 3 enabled and 2 left alone, and _lights_on
// becomes [2, 3].
void OGLRenderDevice::flush_lights()
{
    _lights_on.clear();
    for (std::uint32_t light : _light_settle) {
        cover(_light_enabled, light);
        if (_light_used[light]) {
            _lights_on.push_back(light);
            if (!_light_enabled[light]) {
                _light_enabled[light] = true;
                gl.glEnable(GL_LIGHT0 + light);
            }
        } else if (_light_enabled[light]) {
            _light_enabled[light] = false;
            gl.glDisable(GL_LIGHT0 + light);
        }
        // Clearing the flag lets the light be listed again in the next set.
        _light_listed[light] = false;
    }
    _light_settle.clear();
}

void OGLRenderDevice::set_texture(std::int32_t unit, Texture* texture)
{
    // A unit beyond the implementation's or the array's limit, or a texture already recorded on
    // the unit, costs nothing.
    if (unit < 0 || _capabilities == nullptr || unit >= _capabilities->max_texture_units ||
        std::size_t(unit) >= kTextureUnits || _bound_texture[unit] == texture)
        return;
    select_texture_unit(unit);
    std::int32_t& enabled = _enabled_target[unit];
    if (texture != nullptr) {
        OGLTexture* copy = _resources->get_texture(texture);
        // A texture class without a GL copy leaves the unit's binding and record as they were.
        // Exceptions from get_texture pass before anything is recorded.
        if (copy == nullptr)
            return;
        const std::int32_t target = std::int32_t(copy->gl_target());
        // The enable switch only changes when the target kind changes, e.g. from a 2D texture to a
        // cube map, disabling the old target first. A same-kind texture only rebinds.
        if (enabled != target) {
            if (enabled != -1)
                gl.glDisable(GLenum(enabled));
            gl.glEnable(GLenum(target));
            enabled = target;
        }
        gl.glBindTexture(GLenum(target), copy->gl_name());
    } else if (enabled != -1) {
        gl.glDisable(GLenum(enabled));
        enabled = -1;
    }
    _bound_texture[unit] = texture;
}

// A released texture must not stay recorded as bound: a new texture at the
// same address would otherwise be taken as already bound.
void OGLRenderDevice::forget_texture(Texture* texture)
{
    // Going through set_texture also disables the unit's target. The second loop clears records
    // set_texture skips, such as units at or beyond max_texture_units.
    for (std::size_t unit = 0; unit < kTextureUnits; ++unit)
        if (_bound_texture[unit] == texture && texture != nullptr)
            set_texture(std::int32_t(unit), nullptr);
    for (Texture*& bound : _bound_texture)
        if (bound == texture)
            bound = nullptr;
}

void OGLRenderDevice::texture_made()
{
    // The active unit is saved so that the rebinding below, which switches units, leaves it as it
    // was unless it was unknown.
    const std::int32_t active = _gl_state.active_unit;
    for (std::size_t unit = 0; unit < kTextureUnits; ++unit) {
        Texture* const bound = _bound_texture[unit];
        if (bound == nullptr)
            continue;
        // set_texture records a texture only after its copy exists, so this lookup finds a stored
        // copy instead of building one.
        OGLTexture* const copy = _resources->get_texture(bound);   // made already: only found
        if (copy == nullptr)
            continue;
        select_texture_unit(std::int32_t(unit));
        gl.glBindTexture(GLenum(copy->gl_target()), copy->gl_name());
    }
    if (active != OGLGLShadow::kUnknown)
        select_texture_unit(active);
}

Texture* OGLRenderDevice::bound_texture(std::int32_t unit) const
{
    return unit >= 0 && std::size_t(unit) < kTextureUnits ? _bound_texture[unit] : nullptr;
}

// Sets each element's pointer, then toggles only the arrays whose enabled state differs from the
// process-wide record. Each address is base + stride × vertex_offset + offset. For example, stride
// 32, vertex_offset 10 and offset 12 give base + 332.
void OGLRenderDevice::bind_vertex_arrays(const StreamBinding* binding, const std::uint8_t* base,
                                         std::int32_t stride, std::int32_t vertex_offset)
{
    std::bitset<128> wanted;
    for (const VertexArrayElement& e : binding->elements) {
        const std::uint8_t* address = base + std::ptrdiff_t(stride) * vertex_offset + e.offset;
        const GLenum type = GLenum(e.type);
        switch (e.reg) {
        case kRegisterPosition:
            gl.glVertexPointer(e.count, type, stride, address);
            wanted.set(0);
            break;
        case kRegisterNormal:
            VLX_ASSERT(e.count == 3, "ei.count == 3");
            gl.glNormalPointer(type, stride, address);
            wanted.set(1);
            break;
        case kRegisterDiffuse:
            gl.glColorPointer(e.count, type, stride, address);
            wanted.set(2);
            break;
        case kRegisterTexCoord0:
            wanted.set(4);
            cache_select_unit(*this, 0);
            gl.glTexCoordPointer(e.count, type, stride, address);
            // A unit-0 coordinate element also feeds unit 1 with the same pointer when
            // multitexture exists, so it sets both bits 4 and 5.
            [[fallthrough]];
        case kRegisterTexCoord1:
            if (e.reg == kRegisterTexCoord1)
                log_stream << "DEBUG: Element info: " << e.count << " things of size " << e.size
                           << " that are D3DVSDE_: " << e.reg << std::endl;
            // Without multitexture there is no unit 1 to feed.
            if (gl.glClientActiveTextureARB == nullptr)
                break;
            wanted.set(5);
            cache_select_unit(*this, 1);
            gl.glTexCoordPointer(e.count, type, stride, address);
            break;
        default:
            // Registers 64–127 map to generic attributes reg − 64 when the entry point exists.
            // Registers of 128 and above are ignored without a log line.
            if (e.reg >= 64 && e.reg < 128 && gl.glVertexAttribPointerARB != nullptr) {
                wanted.set(std::size_t(e.reg));
                gl.glVertexAttribPointerARB(GLuint(e.reg - 64), e.count, type, GL_FALSE, stride, address);
            } else if (e.reg < 64) {
                log_stream << "DEBUG: Unhandled D3DVSDE type: " << e.reg << std::endl;
            }
            break;
        }
    }
    // The XOR finds the arrays to toggle. For example, wanted {0, 2} against enabled {0, 1} gives
    // {1, 2}: the normal array off and the colour array on.
    const std::bitset<128> changed = wanted ^ enabled_arrays;
    for (std::size_t array = 0; array < 128; ++array)
        if (changed.test(array))
            switch_array(*this, array, wanted.test(array));
    enabled_arrays = wanted;
}

// Every record is set to unknown, so the next call through each filter issues its GL call. A
// capability value of −1 matches neither on nor off.
void OGLGLShadow::forget()
{
    active_unit = kUnknown;
    client_unit = kUnknown;
    matrix_mode = kUnknown;
    capabilities.fill(-1);
    buffers.fill(kUnknown);
    projection = Matrix();
    modelview = Matrix();
    texture1 = Matrix();
    reflection_texgen = false;
    color_material_mode = kUnknown;
    ambient = Material();
    emission = Material();
    diffuse = Material();
    lights.fill(LightRecord());
}

namespace {

// Listed in OGLCapability order, which switch_capability indexes directly. The assertion checks
// only the count, not the order. The texture-generation entries are per-unit GL state and are
// switched on unit 1.
constexpr GLenum kCapabilityEnums[] = {GL_LIGHTING,       GL_COLOR_MATERIAL,   GL_VERTEX_PROGRAM_ARB,
                                       GL_TEXTURE_GEN_S,   GL_TEXTURE_GEN_T,    GL_TEXTURE_GEN_R};
static_assert(sizeof kCapabilityEnums / sizeof kCapabilityEnums[0] == kCapabilityCount);

// Compares bytes, not values, so 0.0f and −0.0f differ and identical NaN bits match.
bool same_floats(const float* a, const float* b, std::size_t n)
{
    return std::memcmp(a, b, n * sizeof(float)) == 0;
}

// Whether a matrix record holds what loading `first` (then multiplying by
// `second`, when given) would put there; a null `first` is the identity.
bool matrix_holds(const OGLGLShadow::Matrix& record, const float* first, const float* second)
{
    // An unknown record never matches. An identity record matches only a null first, and second is
    // compared only when given.
    if (!record.known)
        return false;
    if (first == nullptr)
        return record.identity;
    return !record.identity && same_floats(record.key.data(), first, 16) &&
           (second == nullptr || same_floats(record.key.data() + 16, second, 16));
}

// Records what was loaded; see matrix_holds.
void remember_matrix(OGLGLShadow::Matrix& record, const float* first, const float* second)
{
    // Resetting first clears any second half left from an earlier load with two matrices.
    record = OGLGLShadow::Matrix();
    if (first == nullptr) {
        record.identity = true;
    } else {
        std::copy(first, first + 16, record.key.begin());
        if (second != nullptr)
            std::copy(second, second + 16, record.key.begin() + 16);
    }
    record.known = true;
}

// Whether colour material, as far as the record knows, may be copying the
// vertex colour into the material colour `pname`.
bool tracked_by_color_material(const OGLGLShadow& shadow, GLenum pname)
{
    // Only a recorded off (0) rules tracking out. An unknown switch falls through to the mode, and
    // an unknown mode counts as tracking everything.
    if (shadow.capabilities[kCapColorMaterial] == 0)
        return false;
    switch (shadow.color_material_mode) {
    case GL_EMISSION: return pname == GL_EMISSION;
    case GL_AMBIENT: return pname == GL_AMBIENT;
    case GL_DIFFUSE: return pname == GL_DIFFUSE;
    case GL_AMBIENT_AND_DIFFUSE: return pname == GL_AMBIENT || pname == GL_DIFFUSE;
    case GL_SPECULAR: return false;
    default: return true;
    }
}

// Colour material was switched or re-aimed: colours it may now copy into
// are no longer what the record says.
void forget_tracked_materials(OGLGLShadow& shadow)
{
    // Records of colours that colour material may now overwrite are reset to unknown. Switching
    // colour material off forgets nothing, since tracked colours were left unknown anyway.
    for (GLenum pname : {GLenum(GL_AMBIENT), GLenum(GL_EMISSION), GLenum(GL_DIFFUSE)})
        if (tracked_by_color_material(shadow, pname))
            (pname == GL_AMBIENT ? shadow.ambient : pname == GL_EMISSION ? shadow.emission : shadow.diffuse) =
                OGLGLShadow::Material();
}

}  // namespace

void OGLRenderDevice::select_texture_unit(std::int32_t unit)
{
    // Without multitexture only unit 0 exists and needs no switch.
    if (_gl_state.active_unit == unit || gl.glActiveTextureARB == nullptr)
        return;
    gl.glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
    _gl_state.active_unit = unit;
}

void OGLRenderDevice::select_client_unit(std::int32_t unit)
{
    if (_gl_state.client_unit == unit || gl.glClientActiveTextureARB == nullptr)
        return;
    gl.glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
    _gl_state.client_unit = unit;
}

void OGLRenderDevice::select_matrix_mode(GLenum mode)
{
    // glMatrixMode is issued only when the recorded mode differs.
    if (_gl_state.matrix_mode == std::int64_t(mode))
        return;
    gl.glMatrixMode(mode);
    _gl_state.matrix_mode = mode;
}

bool OGLRenderDevice::capability_is(OGLCapability capability, bool on) const
{
    // Out-of-range capabilities and unknown records never match, so switch_capability then always
    // issues its call.
    return capability < kCapabilityCount && _gl_state.capabilities[capability] == (on ? 1 : 0);
}

void OGLRenderDevice::switch_capability(OGLCapability capability, bool on)
{
    if (capability >= kCapabilityCount || capability_is(capability, on))
        return;
    // Texture-generation enables act on the active texture unit, so unit 1 must be selected first.
    if (capability >= kCapTexGenS1)
        select_texture_unit(1);
    enable_if(on, kCapabilityEnums[capability]);
    _gl_state.capabilities[capability] = on ? 1 : 0;
    if (capability == kCapColorMaterial)
        forget_tracked_materials(_gl_state);
}

void OGLRenderDevice::bind_buffer(GLenum target, GLuint name)
{
    // There are two slots: the element-array target uses slot 1 and every other target shares slot
    // 0.
    std::int64_t& bound = _gl_state.buffers[target == GL_ELEMENT_ARRAY_BUFFER_ARB ? 1 : 0];
    if (bound == std::int64_t(name))
        return;
    gl.glBindBufferARB(target, name);
    bound = name;
}

void OGLRenderDevice::delete_buffer(GLuint name)
{
    gl.glDeleteBuffersARB(1, &name);
    // OpenGL reverts a deleted bound buffer's binding to zero, so the record follows it.
    for (std::int64_t& bound : _gl_state.buffers)
        if (bound == std::int64_t(name))
            bound = 0;
}

void OGLRenderDevice::load_projection(const float* projection)
{
    OGLGLShadow::Matrix& record = _gl_state.projection;
    if (matrix_holds(record, projection, nullptr))
        return;
    select_matrix_mode(GL_PROJECTION);
    record.known = false;   // until the calls below have gone through
    if (projection != nullptr) {
        // Loading the identity and then multiplying leaves exactly the given projection in the
        // matrix.
        gl.glLoadMatrixf(Matrix4::identity().m);
        gl.glMultMatrixf(projection);
    } else {
        gl.glLoadIdentity();
    }
    remember_matrix(record, projection, nullptr);
}

void OGLRenderDevice::load_modelview(const float* view, const float* world)
{
    // Keyed by both view and world, so a change to either reloads the matrix. A null view loads
    // the identity whatever world is.
    OGLGLShadow::Matrix& record = _gl_state.modelview;
    if (matrix_holds(record, view, world))
        return;
    select_matrix_mode(GL_MODELVIEW);
    record.known = false;
    if (view != nullptr) {
        gl.glLoadMatrixf(view);
        gl.glMultMatrixf(world);
    } else {
        gl.glLoadIdentity();
    }
    remember_matrix(record, view, world);
}

void OGLRenderDevice::load_texture1_matrix(const float* matrix)
{
    OGLGLShadow::Matrix& record = _gl_state.texture1;
    if (matrix_holds(record, matrix, nullptr))
        return;
    // The texture matrix belongs to the active unit, so unit 1 is selected before the mode and the
    // load.
    select_texture_unit(1);
    select_matrix_mode(GL_TEXTURE);
    record.known = false;
    if (matrix != nullptr)
        gl.glLoadMatrixf(matrix);
    else
        gl.glLoadIdentity();
    remember_matrix(record, matrix, nullptr);
}

void OGLRenderDevice::set_reflection_texgen(bool on)
{
    // The generation mode is set once while the record lasts. Turning it off only switches the
    // three enables, so the mode stays set.
    if (on && !_gl_state.reflection_texgen) {
        select_texture_unit(1);
        gl.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        gl.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        gl.glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        _gl_state.reflection_texgen = true;
    }
    switch_capability(kCapTexGenS1, on);
    switch_capability(kCapTexGenT1, on);
    switch_capability(kCapTexGenR1, on);
}

void OGLRenderDevice::set_color_material(GLenum mode)
{
    // Re-aiming colour material changes which material colours it writes, so those records are
    // forgotten.
    if (_gl_state.color_material_mode == std::int64_t(mode))
        return;
    gl.glColorMaterial(GL_FRONT_AND_BACK, mode);
    _gl_state.color_material_mode = mode;
    forget_tracked_materials(_gl_state);
}

void OGLRenderDevice::set_material(GLenum pname, const float* value)
{
    // Any pname other than ambient or emission uses the diffuse record.
    OGLGLShadow::Material& record = pname == GL_AMBIENT    ? _gl_state.ambient
                                    : pname == GL_EMISSION ? _gl_state.emission
                                                           : _gl_state.diffuse;
    const bool tracked = tracked_by_color_material(_gl_state, pname);
    // A colour that colour material may write is always sent and left unknown, since vertex
    // colours can change it behind the record. With the default emission mode, every emission call
    // goes through.
    if (!tracked && record.known && same_floats(record.value.data(), value, 4))
        return;
    gl.glMaterialfv(GL_FRONT_AND_BACK, pname, value);
    record.known = !tracked;
    std::copy(value, value + 4, record.value.begin());
}

bool OGLRenderDevice::light_matches(std::int32_t index, const float* diffuse, const float* position, float linear,
                                    const float* space) const
{
    // Lights beyond kShadowedLights never match, so their parameters are always resent.
    if (index < 0 || std::size_t(index) >= kShadowedLights)
        return false;
    const OGLGLShadow::LightRecord& record = _gl_state.lights[std::size_t(index)];
    return record.known && same_floats(record.diffuse.data(), diffuse, 4) &&
           same_floats(record.position.data(), position, 4) &&
           std::memcmp(&record.linear_attenuation, &linear, sizeof linear) == 0 &&
           (space == nullptr ? record.identity_space
                             : !record.identity_space && same_floats(record.space.data(), space, 16));
}

void OGLRenderDevice::record_light(std::int32_t index, const float* diffuse, const float* position, float linear,
                                   const float* space)
{
    // This mirrors light_matches: out-of-range lights are not recorded, and the attenuation is
    // stored as given so its bytes compare later.
    if (index < 0 || std::size_t(index) >= kShadowedLights)
        return;
    OGLGLShadow::LightRecord& record = _gl_state.lights[std::size_t(index)];
    record.known = true;
    std::copy(diffuse, diffuse + 4, record.diffuse.begin());
    std::copy(position, position + 4, record.position.begin());
    record.linear_attenuation = linear;
    record.identity_space = space == nullptr;
    if (space != nullptr)
        std::copy(space, space + 16, record.space.begin());
}

}  // namespace vlx
