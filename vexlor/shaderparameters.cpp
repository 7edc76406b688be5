/*
 * Defines the base source's answers, and each one returns null. A derived source overrides only
 * the questions it can answer, and the device falls back to its defaults for the others.
 */
#include "vexlor/shaderparameters.h"

namespace vlx {

ShaderParameterSource::~ShaderParameterSource() = default;

RasterizerSP* ShaderParameterSource::rasterizer() { return nullptr; }
TransformSP* ShaderParameterSource::transform() { return nullptr; }
LightSP* ShaderParameterSource::light() { return nullptr; }
ExponentialFogSP* ShaderParameterSource::fog() { return nullptr; }
PerturbationSP* ShaderParameterSource::perturbation() { return nullptr; }
// Each texture slot stays empty unless a derived source overrides it.
Texture* ShaderParameterSource::diffuse_texture() { return nullptr; }
Texture* ShaderParameterSource::blend_texture() { return nullptr; }
Texture* ShaderParameterSource::self_illumination_texture() { return nullptr; }
Texture* ShaderParameterSource::bump_texture() { return nullptr; }
Texture* ShaderParameterSource::distortion_texture() { return nullptr; }
Texture* ShaderParameterSource::environment_texture() { return nullptr; }

}  // namespace vlx
