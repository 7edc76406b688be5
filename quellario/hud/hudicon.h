#pragma once
// HUDIcon: one element of the head-up display (a dial, a bar, a marker),
// drawn from one or more models of the HUD's object stream, several times
// over. Each instance has its own local transform (applied in model space),
// placement (applied after the owner's intro matrix), packed vertex colour
// and texture-coordinate offset; a bar fills by shifting its texture, a
// marker appears once per nearby object.
//
// The icon does not use the models' own drawing: for instance i and model j
// it queues atom k = i x M + j, whose producer rewrites the model's vertices
// with the instance's colour and offset and whose parameter source supplies
// the instance's transforms and the icon's texture. Every model is drawn with
// the texture and render method of the model added last.
//
// Lifetime: embedded in its owner and dies with it. The models, their
// geometry, index producers and textures belong to the owner's object
// database and must outlive the icon. The device keeps the atoms' addresses
// until the scene ends: render at most once per scene, and change nothing
// but the per-instance values between render and RenderDevice::end_scene.
// Main thread only.

#include "quellario/hud/iconowner.h"

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlx {
class Model;
class RenderDevice;
class Texture;
}  // namespace vlx

class HUDIcon : public vlx::Renderable {
public:
    // Texture-coordinate offset added to every vertex of an instance.
    struct UVOffset {
        float u = 0.0f;
        float v = 0.0f;
    };

    // One instance's copy of one model's vertices: positions and texture
    // coordinates from the stored geometry (channel 0, three floats; channel
    // 1, two floats), the colour and the offset from the icon. 24 bytes per
    // vertex: position, packed colour, texture coordinates (the layout of the
    // engine's sprite square). Dynamic: produced again at every draw. Never
    // written to or read from an object stream.
    class IconGeometry : public vlx::GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x66942B5Du;

        IconGeometry() = default;
        IconGeometry(const IconGeometry& other) = default;

        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        // The three channels; the source's vertex count (0 without a source).
        void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& vertex_count) const override;
        // Writes vertices first .. first + count - 1 and marks the source as
        // read. Throws std::logic_error without a source or when the source
        // no longer holds positions and texture coordinates in memory, and
        // std::out_of_range for a range outside the source.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;

        // The instance of icon whose values this producer writes, over source.
        void bind(const HUDIcon* icon, std::uint32_t instance, const vlx::Geometry* source);
        const vlx::Geometry* source() const { return _source; }

    private:
        const HUDIcon* _icon = nullptr;
        std::uint32_t _instance = 0;
        const vlx::Geometry* _source = nullptr;   // not owned
    };

    // Blended over the picture without culling or depth test. World = the
    // instance's local transform x the model's world matrix at the time of
    // the request; view = the owner's intro matrix x the instance's placement;
    // projection identity. The texture is the icon's.
    class ShaderParameters : public vlx::ShaderParameterSource, public vlx::RasterizerSP, public vlx::TransformSP {
    public:
        vlx::RasterizerSP* rasterizer() override { return this; }
        vlx::TransformSP* transform() override { return this; }
        vlx::Texture* diffuse_texture() override;

        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 5; }

        const vlx::Matrix4* world() override;
        const vlx::Matrix4* view() override { return &_view; }
        const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }

        void bind(const HUDIcon* icon, const vlx::Model* model, const vlx::Matrix4& local_transform,
                  const vlx::Matrix4& view);

    private:
        const HUDIcon* _icon = nullptr;
        const vlx::Model* _model = nullptr;   // not owned
        vlx::Matrix4 _local_transform;
        vlx::Matrix4 _view;
        vlx::Matrix4 _world;                  // computed at each request
    };

    // No models, no instances. The owner is not null and outlives the icon.
    explicit HUDIcon(const IconOwner* owner);
    HUDIcon(const HUDIcon&) = delete;
    HUDIcon& operator=(const HUDIcon&) = delete;
    ~HUDIcon();

    // Appends the model with its first batch's stored geometry and index
    // producer; the icon's texture and render method become those of the
    // batch's material. A model whose first batch is not a NormalManagingGP
    // over positions (three floats) then texture coordinates (two floats),
    // indexed by a triangle list that stays inside that geometry, with a
    // material that has a diffuse texture, is skipped with one warning on
    // the "Quellarios:hud" log channel. Call before the first render.
    void add_model(vlx::Model* model);

    // Resizes the per-instance values; new instances get zero matrices,
    // colour 0 and offset (0, 0), which the caller sets before they are
    // drawn. Existing instances keep theirs.
    void set_instance_count(std::uint32_t count);
    // The setters take an instance below the instance count (not checked in
    // release builds).
    void set_local_transform(std::uint32_t instance, const vlx::Matrix4& transform);
    void set_placement(std::uint32_t instance, const vlx::Matrix4& placement);
    // Red in the low byte, then green, blue, and alpha in the high byte.
    void set_colour(std::uint32_t instance, std::uint32_t packed_colour);
    void set_uv_offset(std::uint32_t instance, float u, float v);

    // Queues N x M indexed atoms on queue 3 in the order (instance 0, model
    // 0), (instance 0, model 1), ... The per-atom objects are overwritten in
    // place, so nothing is allocated while N and M stay the same. The
    // visible flag is the owner's to test.
    void render(vlx::RenderDevice& device) override;

    std::uint32_t instance_count() const { return _instance_count; }
    // The values last set for an instance below the instance count.
    const vlx::Matrix4& local_transform(std::uint32_t instance) const { return _local_transforms[instance]; }
    const vlx::Matrix4& placement(std::uint32_t instance) const { return _placements[instance]; }
    std::uint32_t colour(std::uint32_t instance) const { return _colours[instance]; }
    UVOffset uv_offset(std::uint32_t instance) const { return _uv_offsets[instance]; }
    std::size_t model_count() const { return _models.size(); }
    vlx::Texture* texture() const { return _texture; }
    // The atom every new atom starts from: its render method, one stream slot.
    const vlx::RenderAtom& prototype() const { return _prototype; }
    // The atoms of the last render (N x M, or none while N or M is 0).
    const std::vector<vlx::RenderAtom>& atoms() const { return _atoms; }

private:
    // Resizes the per-atom vectors to count entries.
    void resize_entries(std::size_t count);

    const IconOwner* _owner;                           // not owned
    std::uint32_t _instance_count = 0;
    std::vector<vlx::Model*> _models;                  // not owned
    std::vector<const vlx::Geometry*> _sources;        // per model; not owned
    std::vector<vlx::IndexProducer*> _index_producers; // per model; not owned
    std::vector<ShaderParameters> _shader_parameters;  // N x M
    std::vector<vlx::RenderAtom> _atoms;               // N x M
    std::vector<IconGeometry> _geometries;             // N x M
    std::vector<vlx::Matrix4> _local_transforms;       // per instance
    std::vector<vlx::Matrix4> _placements;             // per instance
    std::vector<std::uint32_t> _colours;               // per instance, packed
    std::vector<UVOffset> _uv_offsets;                 // per instance
    vlx::Texture* _texture = nullptr;                  // not owned
    vlx::RenderAtom _prototype;
};
