#pragma once
// Halos: textured squares that always face the camera, drawn with additive
// blending around a point of the scene (glows, flares). Every halo draws the
// one shared unit square, Halo::SquareProducer, of which the Engine owns the
// single instance (Engine::halo_square), with the render-method chain "Halo".
//
// A halo can be built only while the Engine exists; drawing needs the
// RenderingEnvironment with a current camera. The device keeps a pointer to
// the halo's atom until the scene ends, so the halo must live that long.
// Main thread only.

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstdint>
#include <vector>

namespace vlx {

class Texture;

class Halo : public RenderableObject3D {
public:
    static constexpr std::uint32_t kClassId = 0x145350D0u;

    // The shared square: four vertices of position (FLOAT3) and texture
    // coordinates (FLOAT2), 20 bytes each, as a triangle strip:
    //   (-1,-1,0 | 0,0) (1,-1,0 | 1,0) (-1,1,0 | 0,1) (1,1,0 | 1,1).
    // Static (usage 0); never written to a stream.
    class SquareProducer : public GeometryProducer {
    public:
        static constexpr std::int32_t kVertexCount = 4;
        static constexpr std::int32_t kVertexBytes = 20;

        std::uint32_t type_id() const override { return kClassId; }
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 0; }
        void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
        // Writes vertices first .. first + count - 1 of the square at byte
        // first x 20 of destination (the device asks for all four from 0).
        // A range outside the square throws std::out_of_range.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;
    };

    // Additive, depth-tested, unculled; world = the placement matrix, view and
    // projection = the current camera's, read at draw time.
    class ShaderParameters : public ShaderParameterSource, public RasterizerSP, public TransformSP {
    public:
        explicit ShaderParameters(Halo* owner) : _owner(owner) {}

        RasterizerSP* rasterizer() override { return this; }
        TransformSP* transform() override { return this; }
        Texture* diffuse_texture() override;

        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 1; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 1; }

        const Matrix4* world() override { return &placement; }
        // Both throw AssertionException without a RenderingEnvironment.
        const Matrix4* view() override;
        const Matrix4* projection() override;

        Matrix4 placement;  // zero until the first render

    private:
        Halo* _owner;  // the halo that holds this source
    };

    // Size 0, no texture; the atom takes the Engine's "Halo" chain (null when
    // the chain has no method) and the Engine's square.
    Halo();
    // Copies the node, the atom (including a method the device already fell
    // back to), texture, spare and size; shader parameters are the copy's own.
    Halo(const Halo& other);
    Halo& operator=(const Halo&) = delete;
    ~Halo() override;

    std::uint32_t class_id() const override { return kClassId; }
    // Payload after the Object3D payload: texture reference id (int32, 0
    // none), spare (float32), size (float32). A reference to another class
    // than a texture leaves the texture null.
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;

    // Places the square at the world position, parallel to the current
    // camera's image plane, and queues the atom on queue 3 unless the size is
    // 0 or not a number, the sphere of radius size lies outside the camera's
    // frustum, or the environment has no camera. Allocates nothing.
    void render(RenderDevice& device) override;

    const RenderAtom& atom() const { return _atom; }
    const ShaderParameters& shader_parameters() const { return _parameters; }

    Texture* texture = nullptr;  // diffuse texture of the square; not owned
    float spare = 0.0f;          // stored and copied only
    float size = 0.0f;           // half the side of the square, world units

private:
    ShaderParameters _parameters;
    RenderAtom _atom;
};

}  // namespace vlx
