// The game's default shader parameters supply the perturbation and nothing else.

#include "quellario/base/defaultshaderparameters.h"

#include <gtest/gtest.h>

namespace {

// Reads every slot through the ShaderParameterSource base, as a renderer would, so the test sees
// what the overrides answer rather than the derived type's own members.
TEST(DefaultShaderParameters, SuppliesOnlyThePerturbationMatrix)
{
    DefaultShaderParameters parameters;
    vlx::ShaderParameterSource& source = parameters;
    vlx::PerturbationSP* perturbation = source.perturbation();
    // The perturbation slot answers the object itself, converted to its PerturbationSP base, not a
    // separate object.
    ASSERT_EQ(perturbation, static_cast<vlx::PerturbationSP*>(&parameters));
    const float* matrix = perturbation->bump_matrix();
    EXPECT_EQ(matrix[0], 0.04f);
    EXPECT_EQ(matrix[1], 0.0f);
    EXPECT_EQ(matrix[2], 0.0f);
    EXPECT_EQ(matrix[3], 0.04f);
    // A temporary second instance yields the very same pointer, so the four values live in one
    // shared array, not in each object.
    EXPECT_EQ(DefaultShaderParameters().bump_matrix(), matrix);  // one constant for every instance

    EXPECT_EQ(source.rasterizer(), nullptr);
    EXPECT_EQ(source.transform(), nullptr);
    EXPECT_EQ(source.light(), nullptr);
    EXPECT_EQ(source.fog(), nullptr);
    EXPECT_EQ(source.diffuse_texture(), nullptr);
    EXPECT_EQ(source.bump_texture(), nullptr);
}

}  // namespace
