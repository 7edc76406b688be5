#pragma once
// Pixel shaders of the OpenGL device: how the fixed-function texture units
// combine the vertex colour and a draw's textures. One object per shader
// number and device, made by the resource manager on first use; it lives
// until the device's resources are released and owns one display list with
// its fixed texture-environment state. A kind the implementation cannot
// support refuses construction with CapabilityViolationException (the
// resource manager then answers no shader and the atom falls back).
// Main thread only, inside the device's scene drawing.

#include "vexlor/ogldriver/oglentrypoints.h"

#include <cstdint>
#include <memory>

namespace vlx {

class OGLRenderDevice;
class ShaderParameterSource;

// Shader numbers of the render-methods file; 9 has no shader.
enum PixelShaderNumber : std::int32_t {
    kPsWhite = 0,
    kPsGouraud = 1,
    kPsGouraudDiffuse = 2,
    kPsSelfIllumination = 3,
    kPsGouraudDiffuseSelfIllumination = 4,
    kPsReflection = 5,
    kPsGouraudDiffuseReflection = 6,
    kPsGouraudTextureBlend = 7,
    kPsPerPixelDiffuse1 = 8,
    kPsPerPixelCubicReflection = 10,
    kPsSelfIlluminationEMBMDistorted = 11,
};

class OGLPixelShader {
public:
    // Deletes the display list.
    virtual ~OGLPixelShader() = 0;
    OGLPixelShader(const OGLPixelShader&) = delete;
    OGLPixelShader& operator=(const OGLPixelShader&) = delete;

    // Makes the shader's fixed state current (calls its list).
    virtual void apply() = 0;
    // Binds the draw's textures to the units (source may be null).
    virtual void update_parameters(ShaderParameterSource* source) = 0;

    GLuint display_list() const { return _list; }

protected:
    // Throws CapabilityViolationException when the device has fewer texture
    // units than needed; otherwise takes one display-list name.
    OGLPixelShader(OGLRenderDevice& device, std::int32_t units_needed);
    // Records `record` between glNewList and glEndList.
    template <class F>
    void record(F&& state)
    {
        gl.glNewList(_list, GL_COMPILE);
        state();
        gl.glEndList();
    }
    void call_list() { gl.glCallList(_list); }

    OGLRenderDevice& _device;
    GLuint _list = 0;
};

// The shader of a number; null for a number without one. Passes on the
// kind's CapabilityViolationException.
std::unique_ptr<OGLPixelShader> make_pixel_shader(OGLRenderDevice& device, std::int32_t number);

class OGLWhitePS : public OGLPixelShader {
public:
    explicit OGLWhitePS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

// No list: leaves the texture environment as the previous shader left it.
class OGLGouraudPS : public OGLPixelShader {
public:
    explicit OGLGouraudPS(OGLRenderDevice& device) : OGLPixelShader(device, 0) {}
    void apply() override {}
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLGouraudDiffusePS : public OGLPixelShader {
public:
    explicit OGLGouraudDiffusePS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLSelfillumPS : public OGLPixelShader {
public:
    explicit OGLSelfillumPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLGouraudDiffuseSelfillumPS : public OGLPixelShader {
public:
    explicit OGLGouraudDiffuseSelfillumPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLReflectionPS : public OGLPixelShader {
public:
    explicit OGLReflectionPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLGouraudDiffuseReflectionPS : public OGLPixelShader {
public:
    explicit OGLGouraudDiffuseReflectionPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

// Always refused.
class OGLGouraudTextureBlendPS : public OGLPixelShader {
public:
    explicit OGLGouraudTextureBlendPS(OGLRenderDevice& device);
    void apply() override {}
    void update_parameters(ShaderParameterSource*) override {}
};

// Always refused.
class OGLPerpixelDiffuse1PS : public OGLPixelShader {
public:
    explicit OGLPerpixelDiffuse1PS(OGLRenderDevice& device);
    void apply() override {}
    void update_parameters(ShaderParameterSource*) override {}
};

class OGLPerpixelCubicReflectionPS : public OGLPixelShader {
public:
    explicit OGLPerpixelCubicReflectionPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    void update_parameters(ShaderParameterSource* source) override;
};

class OGLSelfillumEMBMDistortedPS : public OGLPixelShader {
public:
    explicit OGLSelfillumEMBMDistortedPS(OGLRenderDevice& device);
    void apply() override { call_list(); }
    // Also loads the perturbation matrix (the device's default source's when
    // the atom's gives none).
    void update_parameters(ShaderParameterSource* source) override;
};

}  // namespace vlx
