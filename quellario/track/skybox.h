#pragma once
// The sky: a textured cube of half-size 5000 cm about the camera, six faces
// with their own images, drawn first, without depth test, culling or fog, so
// that everything else covers it. Only the camera's rotation applies to it.
// A track owns at most one and its scenery pass draws it.
//
// The face images are read through the locator given (not owned; it must
// outlive the sky box) when the device first builds a face texture; a missing
// image is reported then. Needs the Engine to be built and, to be drawn, the
// RenderingEnvironment. The device keeps the atoms' addresses until the end of
// the scene, so the sky box must live that long. Main thread only.

#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/matrix4.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/texture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vlx {
class FileArchiveLocator;
class RenderDevice;
}  // namespace vlx

class SkyBox {
public:
    static constexpr int face_count = 6;
    static constexpr float half_size = 5000.0f;   // cm

    // The 24 vertices of the cube, four per face in face order: position
    // (FLOAT3) and texture coordinates (FLOAT2), 20 bytes each. Static; never
    // saved.
    class Geometry : public vlx::GeometryProducer {
    public:
        static constexpr std::int32_t vertex_count = 24;
        static constexpr std::int32_t vertex_bytes = 20;

        std::uint32_t class_id() const override { return 0; }
        std::int32_t usage() const override { return 0; }
        void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override;
        // A range outside the 24 vertices throws std::out_of_range.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;
    };

    // A triangle strip of four indices per face: 4f + 1, 4f + 2, 4f, 4f + 3.
    class Topology : public vlx::IndexProducer {
    public:
        static constexpr std::int32_t index_count = 24;

        std::uint32_t class_id() const override { return 0; }
        std::int32_t usage() const override { return 0; }
        void describe(std::int32_t& primitive_type, std::int32_t& count) const override;
        // A range outside the 24 indices throws std::out_of_range.
        void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override;
    };

    // One face: its texture as the self-illumination texture, no fog, no
    // culling, solid, no depth test, no blending; the world identity, the
    // camera's view without its translation and the camera's projection.
    class ShaderParameters : public vlx::ShaderParameterSource, public vlx::RasterizerSP, public vlx::TransformSP {
    public:
        vlx::RasterizerSP* rasterizer() override { return this; }
        vlx::TransformSP* transform() override { return this; }
        vlx::ExponentialFogSP* fog() override { return nullptr; }
        vlx::Texture* self_illumination_texture() override { return &texture; }

        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 0; }

        const vlx::Matrix4* world() override { return &vlx::Matrix4::identity(); }
        // Both throw vlx::AssertionException without a RenderingEnvironment;
        // without a camera they answer the identity.
        const vlx::Matrix4* view() override;
        const vlx::Matrix4* projection() override;

        vlx::SimpleTexture texture;   // one level, full size; its producer is the face's image parser

    private:
        vlx::Matrix4 _view;   // the camera's view as last asked, translation cleared
    };

    // names: the six face image names without extension, in face order
    // (the track gives "sky_up", "sky_dn", "sky_lf", "sky_rt", "sky_fr",
    // "sky_bk"). The atoms take the Engine's "SkyBox" chain (none when the
    // render-methods file has no such chain). Nothing is read yet.
    SkyBox(vlx::FileArchiveLocator* locator, const char* const names[face_count]);
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Queues the six face atoms, in face order. Allocates nothing.
    void render(vlx::RenderDevice& device);

    const vlx::RenderAtom& atom(int face) const { return _atoms[std::size_t(face)]; }
    const ShaderParameters& shader_parameters(int face) const { return _parameters[std::size_t(face)]; }
    const vlx::GeneralImageParser& image_parser(int face) const { return _images[std::size_t(face)]; }

private:
    // Members in the order of construction; destroyed in reverse.
    Geometry _geometry;
    Topology _topology;
    std::array<vlx::RenderAtom, face_count> _atoms;
    std::array<ShaderParameters, face_count> _parameters;
    std::array<vlx::GeneralImageParser, face_count> _images;
};
