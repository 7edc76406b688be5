#pragma once
// The vertex shader of render methods made of the four fixed-function
// instructions (23..26): instead of a program it sets OpenGL's fixed-function
// vertex state per draw (matrices, reflection coordinates on texture unit 1,
// lights, colour material). Made by the resource manager, whether or not
// vertex programs are used; lives until the device's resources are released.
// The state it sets stays in OpenGL until something else changes it.

#include "vexlor/ogldriver/oglvertexshader.h"

#include <cstdint>
#include <vector>

namespace vlx {

class LightSP;
class TransformSP;

class OGLFixedFunctionShader : public OGLVertexShader {
public:
    // Counts the instructions; an id outside 23..26 fails the engine
    // assertion (AssertionException). The light count is capped by the
    // device's maximum lights.
    OGLFixedFunctionShader(OGLRenderDevice& device, const std::vector<std::int32_t>& instructions);

    // Keeps the elements the fixed-function path draws, in canonical order.
    const StreamBinding* prepare_streams(OGLResourceManager& manager,
                                         const std::vector<GeometryProducer*>& producers,
                                         StreamDescriptions& layout) override;
    // Matrices, reflection coordinates, lights and colour material. The
    // transform instruction without a TransformSP fails the assertion "tsp!=0".
    void update_parameters(OGLResourceManager& manager, ShaderParameterSource* source) override;

    // GL light `index` from an engine light; clears the light's bit 3.
    void set_light(std::int32_t index, Light* light);
    // Drops elements without a canonical place and sorts the rest by it.
    // Answers whether the list changed (the repacked flag).
    static bool sort_elements(std::vector<VertexChannel>& channels);

    std::int32_t transform_count() const { return _transform; }
    std::int32_t light_count() const { return _light; }
    std::int32_t emissive_count() const { return _emissive; }
    std::int32_t reflection_count() const { return _reflection; }

    // Fixed-function array of an element usage, or -1 for one not drawn.
    static std::int32_t array_for(ChannelUsage usage);

private:
    void load_matrices(TransformSP* tsp);
    void set_reflection(TransformSP* tsp);
    void set_lights(TransformSP* tsp, LightSP* lsp);
    void set_material(LightSP* lsp);

    std::int32_t _transform = 0;
    std::int32_t _light = 0;
    std::int32_t _emissive = 0;
    std::int32_t _reflection = 0;
    StreamBinding _binding;
    std::int32_t _last_frame = -1;
    // The matrix light positions are given under while one atom's
    // parameters are set: the view, or null for the identity.
    const float* _light_space = nullptr;
    bool _view_pushed = false;
    bool _setting_lights = false;   // set_light called from update_parameters
    // The light list of the last selection; compared only, never read.
    const std::vector<Light*>* _last_lights = nullptr;
};

}  // namespace vlx
