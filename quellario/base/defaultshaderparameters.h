#pragma once
// The game's default shader-parameter source, which the render device falls
// back on for every parameter a draw's own source does not supply. It
// supplies only the bump perturbation matrix (a uniform scale of 0.04) and
// leaves rasterizer, transform, lights and fog to the device's built-in
// defaults. One program-wide instance, made by the game object's
// initialisation; it outlives the device.

#include "vexlor/shaderparameters.h"

#include <array>

class DefaultShaderParameters : public vlx::ShaderParameterSource, public vlx::PerturbationSP {
public:
    // m00, m01, m10, m11, shared by every instance.
    static constexpr std::array<float, 4> PERTURBATION = {0.04f, 0.0f, 0.0f, 0.04f};

    vlx::PerturbationSP* perturbation() override { return this; }
    const float* bump_matrix() override { return PERTURBATION.data(); }
};
