#pragma once
// What a render device asks about a render atom at draw time. An atom points
// to a ShaderParameterSource; each question returns a sub-interface
// (rasterizer, transform, light, fog, perturbation) or a texture, or null
// where the source has nothing to say. Renderables implement a small nested
// source (conventionally `ShaderParameters`) deriving from
// ShaderParameterSource and the sub-interfaces it answers, returning its own
// sub-objects, so an answer lives as long as the source. The device asks on
// every draw, so a source may answer from its owner's current state.
//
// Pointers returned stay valid at least until the draw that asked is over.
// Nothing here is owned by the device. Main thread only.

#include <cstdint>
#include <vector>

namespace vlx {

class Light;
class Matrix4;
class Texture;

// Rasterizer codes; the engine's values are Direct3D 8's minus one.
class RasterizerSP {
public:
    virtual ~RasterizerSP() = default;
    // 0 no culling, 1 cull clockwise faces, 2 cull counter-clockwise faces.
    virtual std::int32_t cull_mode() = 0;
    // 0 points, 1 lines (wireframe), 2 solid.
    virtual std::int32_t fill_mode() = 0;
    // 0 no depth test, 1 test without writing, 2 (or more) test and write.
    virtual std::int32_t depth_mode() = 0;
    // Blend factors: 0 zero, 1 one, 2 src colour, 3 1-src colour, 4 src alpha,
    // 5 1-src alpha, 6 dst alpha, 7 1-dst alpha, 8 dst colour, 9 1-dst colour,
    // 10 src alpha saturated. (1, 0) means no blending.
    virtual std::int32_t source_blend() = 0;
    virtual std::int32_t dest_blend() = 0;
};

// Row-vector matrices (translation in elements 12 to 14).
class TransformSP {
public:
    virtual ~TransformSP() = default;
    virtual const Matrix4* world() = 0;
    virtual const Matrix4* view() = 0;
    virtual const Matrix4* projection() = 0;
};

class LightSP {
public:
    virtual ~LightSP() = default;
    // The lights that shine on the atom; not owned.
    virtual const std::vector<Light*>* lights() = 0;
    // Colour records of four floats: red, green, blue, alpha.
    virtual const float* color1() = 0;
    virtual const float* color2() = 0;
    // Alpha of the diffuse material colour on the fixed-function path.
    virtual float alpha() = 0;
    virtual float value() = 0;
};

// Exponential fog.
class ExponentialFogSP {
public:
    virtual ~ExponentialFogSP() = default;
    // Packed: alpha bits 24-31, red 16-23, green 8-15, blue 0-7.
    virtual std::uint32_t color() = 0;
    virtual float density() = 0;
};

class PerturbationSP {
public:
    virtual ~PerturbationSP() = default;
    // Four floats m00, m01, m10, m11: scales and turns distortion-map offsets.
    virtual const float* bump_matrix() = 0;
};

// Every answer of the base is null: a source derived from nothing else is
// drawn with the device's default rasterizer, no fog and no lights.
class ShaderParameterSource {
public:
    virtual ~ShaderParameterSource();

    // Null: the device's default rasterizer.
    virtual RasterizerSP* rasterizer();
    virtual TransformSP* transform();
    // Null: no lights.
    virtual LightSP* light();
    // Null: fog off.
    virtual ExponentialFogSP* fog();
    // Null: the device's default source's perturbation.
    virtual PerturbationSP* perturbation();
    virtual Texture* diffuse_texture();
    virtual Texture* blend_texture();
    virtual Texture* self_illumination_texture();
    virtual Texture* bump_texture();
    virtual Texture* distortion_texture();
    virtual Texture* environment_texture();
};

}  // namespace vlx
