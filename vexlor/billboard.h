#pragma once
// Billboard groups: a list of small textured squares that always face the
// camera, all with one texture, drawn as one indexed atom on queue 3 with the
// render-method chain "Halo". The owner fills the list each frame (the snow
// particle system is the one in the engine); vertices and indices are
// produced at every draw from the list and from the current camera of the
// RenderingEnvironment, so the group must stay alive and unchanged until the
// scene ends. Main thread only.

#include "vexlor/geometry.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstdint>
#include <vector>

namespace vlx {

class Texture;

// One square: world position, texture rectangle (ua, va at the first corner,
// ub, vb at the opposite one), half edge length and the packed vertex colour
// (0xFFFFFFFF opaque white), written unchanged into each vertex.
struct Billboard {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float ua = 0.0f, va = 0.0f, ub = 0.0f, vb = 0.0f;
    float size = 0.0f;
    std::uint32_t colour = 0;
};

// The 24-byte vertex of a billboard: position, packed colour, texture coordinates.
struct BillboardVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(BillboardVertex) == 24, "billboard vertices are 24 bytes");

class BillboardGroup : public RenderableObject3D {
public:
    static constexpr std::uint32_t kClassId = 0x02814227u;
    // 16-bit indices address 65,536 vertices, four per billboard: billboards
    // beyond this many are not drawn.
    static constexpr std::size_t kMaxDrawn = 16384;

    // Four vertices per billboard, facing the camera: P - sR + sY, P + sR + sY,
    // P - sR - sY, P + sR - sY (R, Y the camera's x and y axes). Dynamic.
    class Geometry : public GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x43FE5360u;
        explicit Geometry(const BillboardGroup* owner) : _owner(owner) {}
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
        // Whole billboards first / 4 .. (first + count) / 4 - 1, written from
        // the start of destination; billboards past the list are skipped.
        // Throws vlx::AssertionException without a RenderingEnvironment.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;

    private:
        const BillboardGroup* _owner;
    };

    // Triangle list, six indices per billboard b: b, b+1, b+2, b+2, b+1, b+3 (b = 4 x index).
    class Indices : public IndexProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x13C05E53u;
        explicit Indices(const BillboardGroup* owner) : _owner(owner) {}
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        void describe(std::int32_t& primitive_type, std::int32_t& index_count) const override;
        void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override;

    private:
        const BillboardGroup* _owner;
    };

    // No culling, solid, depth test without writing. Blend: mode 1 (one, one
    // minus source alpha), mode 2 (source alpha, one), any other mode (source
    // alpha, one minus source alpha). World identity; view and projection the
    // current camera's (vlx::AssertionException without an environment).
    class ShaderParameters : public ShaderParameterSource, public RasterizerSP, public TransformSP {
    public:
        explicit ShaderParameters(const BillboardGroup* owner) : _owner(owner) {}
        RasterizerSP* rasterizer() override { return this; }
        TransformSP* transform() override { return this; }
        Texture* diffuse_texture() override;
        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 1; }
        std::int32_t source_blend() override;
        std::int32_t dest_blend() override;
        const Matrix4* world() override;
        const Matrix4* view() override;
        const Matrix4* projection() override;

    private:
        const BillboardGroup* _owner;
    };

    // Empty list, no texture, blend mode 0; the atom takes the Engine's
    // "Halo" chain (null: never drawn).
    BillboardGroup();
    // The node part, visibility, list, texture and blend mode; atom and
    // nested objects are the copy's own, as a new group's.
    BillboardGroup(const BillboardGroup& other);
    BillboardGroup& operator=(const BillboardGroup&) = delete;
    ~BillboardGroup() override = default;

    // Copies what the copy constructor copies; the atom stays this group's.
    BillboardGroup& assign(const BillboardGroup& other);

    std::uint32_t class_id() const override { return kClassId; }
    // Payload after the Object3D payload: texture reference id (int32, 0
    // none; another class than a texture leaves it null), blend mode (int32).
    void load(Archive& archive, ReferenceMap& references) override;
    void save(Archive& archive, ReferenceMap& references) const override;

    // Queues the list as one indexed atom; nothing for an empty list or
    // while the environment has no camera. Throws vlx::AssertionException
    // without a RenderingEnvironment. Allocates nothing.
    void render(RenderDevice& device) override;

    const RenderAtom& atom() const { return _atom; }

    std::vector<Billboard> billboards;
    Texture* texture = nullptr;     // not owned
    std::int32_t blend_mode = 0;

private:
    void build_atom();
    // Billboards the atom draws: the list, up to kMaxDrawn.
    std::int32_t drawn_count() const;

    RenderAtom _atom;
    Geometry _geometry;
    Indices _indices;
    ShaderParameters _parameters;
};

}  // namespace vlx
