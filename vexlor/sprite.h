#pragma once
// Sprite: one textured, coloured quad on the screen, a square of side 2
// centred on the origin, scaled by a half width and a half height, turned by a
// two-dimensional rotation and moved to a position. Unlike Text, the
// position's y is only scaled by y_scale, not negated: a positive y lies
// above the origin. The owner sets the public fields, renders once per
// frame and keeps the sprite alive until the scene ends. Main thread only.

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstdint>
#include <vector>

namespace vlx {

class RenderDevice;

class Sprite : public Renderable {
public:
    // The square as a triangle strip of four screen vertices, all in the
    // square's colour: (-1,-1 | 0,1) (1,-1 | 1,1) (-1,1 | 0,0) (1,1 | 1,0),
    // so the image's top row is at the top edge. Dynamic; never saved.
    class SquareProducer : public GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x4350223Fu;
        static constexpr std::int32_t kVertexCount = 4;
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
        // Writes vertices first .. first + count - 1 of the square; a range
        // outside it throws std::out_of_range.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;

        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, alpha
    };

    // As Text's: no culling, solid, no depth test, blend (one, one minus
    // source alpha); world and projection identity, view the placement.
    class ShaderParameters : public ShaderParameterSource, public RasterizerSP, public TransformSP {
    public:
        explicit ShaderParameters(const Sprite* owner) : _owner(owner) {}
        RasterizerSP* rasterizer() override { return this; }
        TransformSP* transform() override { return this; }
        Texture* diffuse_texture() override { return _owner->texture; }
        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 5; }
        const Matrix4* world() override { return &Matrix4::identity(); }
        const Matrix4* view() override { return &placement; }
        const Matrix4* projection() override { return &Matrix4::identity(); }

        Matrix4 placement;  // zero until the first render

    private:
        const Sprite* _owner;
    };

    // Takes the "Sprite" chain from the Engine's render-method table (null:
    // the atom is never drawn).
    Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void set_colour(float red, float green, float blue, float alpha);

    // Writes the placement matrix and queues the quad on queue 4. Allocates nothing.
    void render(RenderDevice& device) override;

    const RenderAtom& atom() const { return _atom; }
    const ShaderParameters& shader_parameters() const { return _parameters; }
    const SquareProducer& square() const { return _square; }

    float x = 0.0f;                 // centre
    float y = 0.0f;
    float half_width = 0.5f;
    float half_height = 0.5f;
    float y_scale = 1.3333334f;     // 4:3 screen
    float y_axis_sine = 0.0f;       // the turn, as the images of the axes
    float y_axis_cosine = 1.0f;
    float x_axis_cosine = 1.0f;
    float x_axis_sine = 0.0f;
    Texture* texture = nullptr;     // not owned

private:
    SquareProducer _square;
    ShaderParameters _parameters;
    RenderAtom _atom;
};

}  // namespace vlx
