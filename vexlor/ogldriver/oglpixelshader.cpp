/*
 * Builds the fixed-function pixel shaders of the OpenGL device. Each constructor checks the
 * capabilities it needs and throws CapabilityViolationException when one is missing. It then
 * records its texture-environment state, written through the env, rgb and alpha helpers, into the
 * display list the base constructor took. Texture bindings stay outside the list:
 * update_parameters sets them on each call through bind, which leaves units 0..3 in a known state.
 * make_pixel_shader maps a shader number to its kind.
 */
#include "vexlor/ogldriver/oglpixelshader.h"

#include "vexlor/imageproducer.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/pixelformat.h"
#include "vexlor/renderdevice.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/texture.h"

#include <cstring>
#include <initializer_list>

namespace vlx {

namespace {

// Every constructor and the distortion update go through here, so a device without capabilities is
// refused the same way as one lacking a feature.
const OGLCapabilities& caps_of(OGLRenderDevice& device)
{
    // Shaders are made only after an OpenGL start-up; before one there is
    // nothing to draw with.
    const OGLCapabilities* caps = device.capabilities();
    if (!caps)
        throw CapabilityViolationException();
    return *caps;
}

// Makes unit n active for the settings that follow. A unit the display lacks
// is not recorded (OpenGL would reject it); without multitexture only unit 0
// exists and needs no selection.
bool select_unit(const OGLCapabilities& caps, int n)
{
    // Units count from 0, so with max_texture_units 2 a request for unit 2 or 3 returns false and
    // callers skip that unit's settings.
    if (n >= caps.max_texture_units)
        return false;
    if (caps.use_multitexture && gl.glActiveTextureARB)
        gl.glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(n));
    return true;
}

void env(GLenum name, GLint value) { gl.glTexEnvi(GL_TEXTURE_ENV, name, value); }

void combine() { env(GL_TEXTURE_ENV_MODE, GL_COMBINE); }

// Sets the RGB combine function, then fills source and operand slots 0..n-1 in list order with
// each source read as its colour; this relies on those slot enums being consecutive.
void rgb(GLenum op, std::initializer_list<GLint> sources)
{
    env(GL_COMBINE_RGB, static_cast<GLint>(op));
    GLenum i = 0;
    for (GLint source : sources) {
        env(GL_SOURCE0_RGB + i, source);
        env(GL_OPERAND0_RGB + i, GL_SRC_COLOR);
        ++i;
    }
}

// Alpha counterpart of rgb: every operand reads its source's alpha.
void alpha(GLenum op, std::initializer_list<GLint> sources)
{
    env(GL_COMBINE_ALPHA, static_cast<GLint>(op));
    GLenum i = 0;
    for (GLint source : sources) {
        env(GL_SOURCE0_ALPHA + i, source);
        env(GL_OPERAND0_ALPHA + i, GL_SRC_ALPHA);
        ++i;
    }
}

// Passes one source through unchanged for both colour and alpha, e.g. GL_TEXTURE for a plain
// textured stage or GL_PREVIOUS to hand a colour on.
void replace_both(GLint source)
{
    combine();
    rgb(GL_REPLACE, {source});
    alpha(GL_REPLACE, {source});
}

// Recorded first by the kinds that do not use texture shaders, so the texture-shader mode enabled
// by the per-pixel reflection and NV distortion lists is switched off again.
void texture_shader_off(const OGLCapabilities& caps)
{
    if (caps.use_nv_texture_shader)
        gl.glDisable(GL_TEXTURE_SHADER_NV);
}

void shader_operation(GLint operation)
{
    gl.glTexEnvi(GL_TEXTURE_SHADER_NV, GL_SHADER_OPERATION_NV, operation);
}

// Makes a dependent stage read unit 0's result, as the dot-product and offset operations require.
void previous_input_unit0() { gl.glTexEnvi(GL_TEXTURE_SHADER_NV, GL_PREVIOUS_TEXTURE_INPUT_NV, GL_TEXTURE0); }

// The given textures from unit 0 on; with release_first, units 0..3 not
// given hold none. Each unit goes straight to its final texture (releasing
// it first would switch a unit that keeps its texture off and on again); a
// texture that cannot be bound leaves its unit released, as a release first
// would.
void bind(OGLRenderDevice& device, bool release_first, std::initializer_list<Texture*> textures)
{
    std::int32_t unit = 0;
    for (Texture* texture : textures) {
        device.set_texture(unit, texture);
        // bound_texture tells whether set_texture took; when it did not, the unit is cleared so no
        // earlier texture lingers there.
        if (release_first && device.bound_texture(unit) != texture)
            device.set_texture(unit, nullptr);
        ++unit;
    }
    // Example: list {d, null} with release_first sets units 0 and 1, then this loop clears units 2
    // and 3.
    if (release_first) {
        for (; unit < 4; ++unit)
            device.set_texture(unit, nullptr);
    }
}

// These treat a null source as having no texture, so every update works without a source.
Texture* diffuse(ShaderParameterSource* s) { return s ? s->diffuse_texture() : nullptr; }
Texture* selfillum(ShaderParameterSource* s) { return s ? s->self_illumination_texture() : nullptr; }
Texture* environment(ShaderParameterSource* s) { return s ? s->environment_texture() : nullptr; }
Texture* bump(ShaderParameterSource* s) { return s ? s->bump_texture() : nullptr; }
Texture* distortion(ShaderParameterSource* s) { return s ? s->distortion_texture() : nullptr; }

// One white pixel in whatever format the device asks for (all bits set).
class WhitePixel : public ImageProducer {
public:
    void get_info(ImageInfo& info) const override
    {
        info.format = A8R8G8B8;
        info.width = 1;
        info.height = 1;
    }
    void read_level(void* destination, const ImageInfo& request) override
    {
        // Fills the byte count of the requested format and size rather than the advertised one, so
        // whatever format the device picks, each pixel has every bit set.
        std::memset(destination, 0xff, image_bytes(request.format, request.width, request.height));
    }
};

// A texture environment acts only on an enabled unit: White's constant
// colour needs a texture on unit 0, whatever that texture holds. Shared by
// every device (each builds its own copy) and never destroyed, so no device
// is asked to drop it while it tears its resources down.
Texture* white_texture()
{
    // Built on the first call only; every later call returns the same object.
    static Texture* const texture = new SimpleTexture(new WhitePixel);
    return texture;
}

}  // namespace

OGLPixelShader::OGLPixelShader(OGLRenderDevice& device, std::int32_t units_needed)
    : _device(device)
{
    // Checked before glGenLists, so a refused shader takes no list name.
    if (units_needed > caps_of(device).max_texture_units)
        throw CapabilityViolationException();
    _list = gl.glGenLists(1);
}

OGLPixelShader::~OGLPixelShader()
{
    // glGenLists answers 0 when it cannot allocate, so only a real name is deleted.
    if (_list != 0)
        gl.glDeleteLists(_list, 1);
}

std::unique_ptr<OGLPixelShader> make_pixel_shader(OGLRenderDevice& device, std::int32_t number)
{
    // Numbers absent from the switch, such as 9, negative values or values above 11, give null; a
    // listed kind may still throw from its constructor.
    switch (number) {
    case kPsWhite: return std::make_unique<OGLWhitePS>(device);
    case kPsGouraud: return std::make_unique<OGLGouraudPS>(device);
    case kPsGouraudDiffuse: return std::make_unique<OGLGouraudDiffusePS>(device);
    case kPsSelfIllumination: return std::make_unique<OGLSelfillumPS>(device);
    case kPsGouraudDiffuseSelfIllumination: return std::make_unique<OGLGouraudDiffuseSelfillumPS>(device);
    case kPsReflection: return std::make_unique<OGLReflectionPS>(device);
    case kPsGouraudDiffuseReflection: return std::make_unique<OGLGouraudDiffuseReflectionPS>(device);
    case kPsGouraudTextureBlend: return std::make_unique<OGLGouraudTextureBlendPS>(device);
    case kPsPerPixelDiffuse1: return std::make_unique<OGLPerpixelDiffuse1PS>(device);
    case kPsPerPixelCubicReflection: return std::make_unique<OGLPerpixelCubicReflectionPS>(device);
    case kPsSelfIlluminationEMBMDistorted: return std::make_unique<OGLSelfillumEMBMDistortedPS>(device);
    default: return nullptr;
    }
}

OGLWhitePS::OGLWhitePS(OGLRenderDevice& device) : OGLPixelShader(device, 0)
{
    const OGLCapabilities& caps = caps_of(device);
    record([&] {
        texture_shader_off(caps);
        select_unit(caps, 0);
        // GL_CONSTANT reads the environment colour set below, so unit 0 outputs white for colour
        // and alpha whatever the bound texture holds.
        replace_both(GL_CONSTANT);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
    });
}

void OGLWhitePS::update_parameters(ShaderParameterSource*)
{
    // Unit 0 is not released first: it would be switched off and on again for
    // every atom to end where it is.
    bind(_device, false, {white_texture(), nullptr, nullptr, nullptr});
}

void OGLGouraudPS::update_parameters(ShaderParameterSource*)
{
    // With all four units empty no texture stage applies, which is why this kind records no list.
    bind(_device, true, {nullptr, nullptr, nullptr, nullptr});
}

// Unit 0: lit vertex colour times the diffuse texture.
static void record_gouraud_diffuse_unit0(const OGLCapabilities& caps)
{
    select_unit(caps, 0);
    combine();
    // Example: vertex colour 0.5 and texel 0.8 give 0.4 per channel.
    rgb(GL_MODULATE, {GL_PRIMARY_COLOR, GL_TEXTURE});
    alpha(GL_MODULATE, {GL_PRIMARY_COLOR, GL_TEXTURE});
}

OGLGouraudDiffusePS::OGLGouraudDiffusePS(OGLRenderDevice& device) : OGLPixelShader(device, 1)
{
    const OGLCapabilities& caps = caps_of(device);
    record([&] {
        texture_shader_off(caps);
        record_gouraud_diffuse_unit0(caps);
    });
}

void OGLGouraudDiffusePS::update_parameters(ShaderParameterSource* source)
{
    // The nullptr entry and the release loop clear units 1..3, so a texture left there by an
    // earlier draw takes no part.
    bind(_device, true, {diffuse(source), nullptr});
}

OGLSelfillumPS::OGLSelfillumPS(OGLRenderDevice& device) : OGLPixelShader(device, 1)
{
    const OGLCapabilities& caps = caps_of(device);
    record([&] {
        texture_shader_off(caps);
        select_unit(caps, 0);
        // Vertex lighting is ignored: colour and alpha come straight from the self-illumination
        // texture.
        replace_both(GL_TEXTURE);
    });
}

void OGLSelfillumPS::update_parameters(ShaderParameterSource* source)
{
    bind(_device, true, {selfillum(source), nullptr});
}

OGLGouraudDiffuseSelfillumPS::OGLGouraudDiffuseSelfillumPS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    const OGLCapabilities& caps = caps_of(device);
    record([&] {
        texture_shader_off(caps);
        record_gouraud_diffuse_unit0(caps);
        select_unit(caps, 1);
        combine();
        // Adds the self-illumination texel to unit 0's lit diffuse result; GL_ADD clamps, so 0.7
        // plus 0.5 gives 1.0.
        rgb(GL_ADD, {GL_PREVIOUS, GL_TEXTURE});
        alpha(GL_ADD, {GL_PREVIOUS, GL_TEXTURE});
    });
}

void OGLGouraudDiffuseSelfillumPS::update_parameters(ShaderParameterSource* source)
{
    bind(_device, true, {diffuse(source), selfillum(source)});
}

OGLReflectionPS::OGLReflectionPS(OGLRenderDevice& device) : OGLPixelShader(device, 1)
{
    const OGLCapabilities& caps = caps_of(device);
    if (!caps.use_cube_map)
        throw CapabilityViolationException();
    record([&] {
        texture_shader_off(caps);
        select_unit(caps, 0);
        replace_both(GL_PRIMARY_COLOR);
        // With a single unit this stage is skipped and only the vertex colour shows; otherwise
        // unit 1 shows the environment texture with the vertex alpha.
        if (select_unit(caps, 1)) {
            combine();
            rgb(GL_REPLACE, {GL_TEXTURE});
            alpha(GL_REPLACE, {GL_PREVIOUS});
        }
    });
}

void OGLReflectionPS::update_parameters(ShaderParameterSource* source)
{
    // The environment goes to both units, but unit 0's stage replaces it with the vertex colour,
    // so only unit 1 shows it.
    bind(_device, true, {environment(source), environment(source)});
}

OGLGouraudDiffuseReflectionPS::OGLGouraudDiffuseReflectionPS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    const OGLCapabilities& caps = caps_of(device);
    if (!caps.use_cube_map || !(caps.use_nv_combine4 || caps.use_ati_combine3))
        throw CapabilityViolationException();
    // Both forms add the environment scaled by the diffuse texture's alpha
    // to the lit diffuse colour.
    record([&] {
        texture_shader_off(caps);
        select_unit(caps, 0);
        combine();
        rgb(GL_MODULATE, {GL_PRIMARY_COLOR, GL_TEXTURE});
        // The diffuse alpha is carried to unit 1, where it weights the environment, and from there
        // on to the final alpha.
        alpha(GL_REPLACE, {GL_TEXTURE});
        select_unit(caps, 1);
        if (caps.use_nv_combine4) {
            // Combine4 computes Arg0*Arg1 + Arg2*Arg3: the environment times the previous alpha,
            // plus the previous colour times one minus zero.
            env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
            env(GL_COMBINE_RGB, GL_ADD);
            env(GL_SOURCE0_RGB, GL_TEXTURE);
            env(GL_OPERAND0_RGB, GL_SRC_COLOR);
            env(GL_SOURCE1_RGB, GL_PREVIOUS);
            env(GL_OPERAND1_RGB, GL_SRC_ALPHA);
            env(GL_SOURCE2_RGB, GL_PREVIOUS);
            env(GL_OPERAND2_RGB, GL_SRC_COLOR);
            env(GL_SOURCE3_RGB_NV, GL_ZERO);
            env(GL_OPERAND3_RGB_NV, GL_ONE_MINUS_SRC_COLOR);
        } else {
            combine();
            // MODULATE_ADD computes Arg0*Arg2 + Arg1. Example: colour 0.3, alpha 0.5 and
            // environment 0.6 give 0.6*0.5+0.3 = 0.6.
            env(GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
            env(GL_SOURCE0_RGB, GL_TEXTURE);
            env(GL_OPERAND0_RGB, GL_SRC_COLOR);
            env(GL_SOURCE1_RGB, GL_PREVIOUS);
            env(GL_OPERAND1_RGB, GL_SRC_COLOR);
            env(GL_SOURCE2_RGB, GL_PREVIOUS);
            env(GL_OPERAND2_RGB, GL_SRC_ALPHA);
        }
        alpha(GL_REPLACE, {GL_PREVIOUS});
    });
}

void OGLGouraudDiffuseReflectionPS::update_parameters(ShaderParameterSource* source)
{
    bind(_device, true, {diffuse(source), environment(source)});
}

OGLGouraudTextureBlendPS::OGLGouraudTextureBlendPS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    // Throwing after the base is built runs ~OGLPixelShader, which deletes the list name the base
    // took.
    throw CapabilityViolationException();
}

OGLPerpixelDiffuse1PS::OGLPerpixelDiffuse1PS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    throw CapabilityViolationException();
}

OGLPerpixelCubicReflectionPS::OGLPerpixelCubicReflectionPS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    const OGLCapabilities& caps = caps_of(device);
    if (!caps.use_nv_texture_shader)
        throw CapabilityViolationException();
    record([&] {
        gl.glEnable(GL_TEXTURE_SHADER_NV);
        // Texture-shader chain: unit 0 fetches the bump texture, units 1 and 2 form dot products
        // against unit 0's result, and unit 3 completes a reflected cube-map lookup.
        static const GLint operations[4] = {GL_TEXTURE_2D, GL_DOT_PRODUCT_NV, GL_DOT_PRODUCT_NV,
                                            GL_DOT_PRODUCT_REFLECT_CUBE_MAP_NV};
        for (int n = 0; n < 4; ++n) {
            // Stops at the first missing unit; with two units only the fetch and one dot product
            // are recorded.
            if (!select_unit(caps, n))
                break;
            shader_operation(operations[n]);
            if (n > 0)
                previous_input_unit0();
            // Each stage's colour replaces the previous one, so with four units the cube-map texel
            // from unit 3 is the final colour.
            replace_both(GL_TEXTURE);
        }
    });
}

void OGLPerpixelCubicReflectionPS::update_parameters(ShaderParameterSource* source)
{
    Texture* b = bump(source);
    // Units 0..2 get the bump texture and unit 3 the environment; all four units are listed, so
    // the release loop would have nothing to clear.
    bind(_device, false, {b, b, b, environment(source)});
}

OGLSelfillumEMBMDistortedPS::OGLSelfillumEMBMDistortedPS(OGLRenderDevice& device) : OGLPixelShader(device, 2)
{
    const OGLCapabilities& caps = caps_of(device);
    if (caps.use_nv_texture_shader) {
        record([&] {
            gl.glEnable(GL_TEXTURE_SHADER_NV);
            select_unit(caps, 0);
            shader_operation(GL_TEXTURE_2D);
            replace_both(GL_TEXTURE);
            select_unit(caps, 1);
            // Unit 1 fetches the self-illumination texture at coordinates offset by unit 0's
            // texel, scaled by the offset matrix that update_parameters loads.
            shader_operation(GL_OFFSET_TEXTURE_2D_NV);
            previous_input_unit0();
            replace_both(GL_TEXTURE);
            // Further units pass the distorted colour on.
            for (int n = 2; n < 4 && select_unit(caps, n); ++n) {
                shader_operation(GL_NONE);
                replace_both(GL_PREVIOUS);
            }
        });
    } else if (caps.use_ati_bumpmap) {
        record([&] {
            select_unit(caps, 0);
            combine();
            combine();
            // Unit 0's bump texture perturbs the lookup done on unit 1, which then replaces colour
            // and alpha with its texel.
            env(GL_COMBINE_RGB, GL_BUMP_ENVMAP_ATI);
            env(GL_BUMP_TARGET_ATI, GL_TEXTURE1);
            select_unit(caps, 1);
            rgb(GL_REPLACE, {GL_TEXTURE});
            alpha(GL_REPLACE, {GL_TEXTURE});
        });
    } else {
        throw CapabilityViolationException();
    }
}

void OGLSelfillumEMBMDistortedPS::update_parameters(ShaderParameterSource* source)
{
    const OGLCapabilities& caps = caps_of(_device);
    PerturbationSP* psp = source ? source->perturbation() : nullptr;
    // The matrix comes from the atom's perturbation, else from the device default; with neither,
    // none is loaded and whatever an earlier draw set stays in force.
    if (!psp)
        psp = _device.default_perturbation();
    const float* matrix = psp ? psp->bump_matrix() : nullptr;

    // The empty list clears units 0..3; units 0 and 1 are then set one at a time so each matrix is
    // loaded right after its unit is bound.
    bind(_device, true, {});
    _device.set_texture(0, distortion(source));
    if (matrix && caps.use_ati_bumpmap && gl.glTexBumpParameterfvATI) {
        // The ATI rotation matrix belongs to the bump unit, unit 0.
        if (caps.use_multitexture)
            _device.select_texture_unit(0);
        gl.glTexBumpParameterfvATI(GL_BUMP_ROT_MATRIX_ATI, const_cast<GLfloat*>(matrix));
    }
    _device.set_texture(1, selfillum(source));
    // The NV offset matrix belongs to the offset stage on unit 1, so that unit must be selectable.
    if (matrix && caps.use_nv_texture_shader && caps.use_multitexture && gl.glActiveTextureARB) {
        _device.select_texture_unit(1);
        gl.glTexEnvfv(GL_TEXTURE_SHADER_NV, GL_OFFSET_TEXTURE_MATRIX_NV, matrix);
    }
}

}  // namespace vlx
