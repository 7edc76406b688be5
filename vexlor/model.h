#pragma once
// The engine's drawable mesh: a scene-graph node that draws a list of batches.
// All batches share one geometry producer and one index producer and differ
// in their ranges, render queue and material; the model also names the light
// set that shines on it. Each batch is a ready render atom plus its own
// shader-parameter source, so a draw only patches depth and source in.
//
// A model owns its atoms and sources but not the producers, materials, group
// or light set (the object database of the stream owns those). The device
// keeps the atoms' addresses until the end of the scene: do not change or
// destroy a model between its render and RenderDevice::end_scene.

#include "vexlor/bounds.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {

class LightSet;
class Material;
class MaterialGroup;

// Payload: the Object3D payload; primitive type, geometry producer id, index
// producer id, batch count B (int32 each); B x (queue id, first vertex,
// primitive count, first index, vertex count, material index) (int32 each);
// material group id, light set id, reserved (int32 each); the properties text
// and a NUL; bounds (32 bytes: min, max, radius, flags).
class Model : public RenderableObject3D {
public:
    static constexpr std::uint32_t kClassId = 0x62212D88u;

    // Answers the device's questions about one batch from the batch's
    // material (M below), the model and the rendering environment's camera
    // and fog. A missing material answers like a default Material.
    class ShaderParameters : public ShaderParameterSource,
                             public RasterizerSP,
                             public TransformSP,
                             public LightSP,
                             public ExponentialFogSP {
    public:
        explicit ShaderParameters(Model* owner = nullptr) : model(owner) {}

        RasterizerSP* rasterizer() override { return this; }
        TransformSP* transform() override { return this; }
        LightSP* light() override { return this; }
        // Its fog part while the environment's fog is on, else null.
        ExponentialFogSP* fog() override;
        Texture* diffuse_texture() override;
        Texture* self_illumination_texture() override;
        Texture* bump_texture() override;
        Texture* distortion_texture() override;
        Texture* environment_texture() override;

        // 0 for a two-sided M, else 1.
        std::int32_t cull_mode() override;
        // 1 (wireframe) when M says so, else 2.
        std::int32_t fill_mode() override;
        // 2 (test and write) when opaque, else 1.
        std::int32_t depth_mode() override;
        // Source alpha for alpha blending, else one.
        std::int32_t source_blend() override;
        // Opaque: zero; alpha blend: one minus source alpha; additive: one.
        std::int32_t dest_blend() override;

        // The model's world matrix; AssertionException without a model.
        const Matrix4* world() override;
        // The environment camera's matrices; AssertionException without an
        // environment (or camera).
        const Matrix4* view() override;
        const Matrix4* projection() override;

        // The light set's lights; null without a light set.
        const std::vector<Light*>* lights() override;
        const float* color1() override;
        const float* color2() override;
        float alpha() override;
        float value() override;

        std::uint32_t color() override;
        float density() override;

        // M, or null when the group, the index or the entry is missing.
        Material* material() const;

        Model* model = nullptr;             // the owner
        std::int32_t material_index = 0;
    };

    // Empty: no batches, empty text, zero bounds, visible.
    Model();
    // Shares producers, materials and light set; gets its own atoms and
    // sources; not linked into the scene graph (as Object3D's copy).
    Model(const Model& other);
    Model& operator=(const Model& other);
    ~Model() override;

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) a negative or oversized batch count and
    // an invalid primitive type before allocating.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;
    // Links into the parent, checks every batch against the producers, then
    // gives each batch its material's render method. Needs a live Engine.
    // std::runtime_error naming the model and batch when a range reaches past
    // the producers or an index the batch draws lies outside its vertex
    // range. The producers must answer once the stream's references are in,
    // as this may run before their own post_load.
    void post_load() override;

    const Bounds* bounding_volume() const override { return &bounds; }

    // Culls by the bounding sphere around the model's origin and queues every
    // batch with RenderDevice::render_indexed. A model without a light set,
    // or a batch without a material, is not drawn and logs one warning.
    // A model built in code gets post_load's batch check at its first
    // render; one that fails is never drawn and logs one warning.
    void render(RenderDevice& device) override;

    // Resizes batches, material indices and sources together; new batches
    // are fresh atoms with material index 0. The batches are checked again
    // at the next render.
    void resize_batches(std::size_t count);
    std::size_t batch_count() const { return batches.size(); }
    ShaderParameters& shader_parameters(std::size_t batch) { return *_shader_parameters[batch]; }

    std::vector<RenderAtom> batches;            // keep sizes equal: use resize_batches
    std::vector<std::int32_t> material_indices; // per batch, into material_group
    MaterialGroup* material_group = nullptr;    // not owned
    LightSet* light_set = nullptr;              // not owned
    std::int32_t reserved = 0;
    std::string properties;                     // lines of key=value
    Bounds bounds;                              // radius: the culling radius

private:
    enum class BatchCheck { kUnchecked, kPassed, kFailed };

    void copy_model_data(const Model& other);
    void warn_once(const char* what);
    // Checks the batches once; whether the model may be drawn.
    bool batches_fit();

    std::vector<std::unique_ptr<ShaderParameters>> _shader_parameters;
    bool _warned = false;  // one warning per model, not one per frame
    // Once, not per frame: batches changed later without resize_batches are not checked again.
    BatchCheck _batch_check = BatchCheck::kUnchecked;
};

}  // namespace vlx
