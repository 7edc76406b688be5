#pragma once
// How a surface is drawn: rasterizer flags, a blend mode, two colours and two
// scalars for the shaders, and up to five textures, from which the material
// picks the render-method chain the device draws it with. A MaterialGroup is
// the list of materials a model's batches index. Both are owned by the object
// database of their stream; neither owns the textures or materials it names.

#include "vexlor/persistentobject.h"

#include <cstdint>
#include <vector>

namespace vlx {

class RenderMethod;
class Texture;

// Payload: the name and a NUL, then flags, blend mode (int32 each), color1
// and color2 (4 floats each), opacity, value (floats), and the reference ids
// (int32, 0 none) of the diffuse, self-illumination, bump, distortion and
// environment textures.
class Material : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x3C54609Cu;
    static constexpr std::uint32_t kWireframe = 1u;   // flags bit 0
    static constexpr std::uint32_t kTwoSided = 2u;    // flags bit 1

    enum BlendMode : std::int32_t { kOpaque = 0, kAlphaBlend = 1, kAdditive = 2 };

    std::uint32_t class_id() const override { return kClassId; }
    // Leaves the cached method as it was.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // The head of the chain chosen from the textures set (falling back to
    // "Gouraud"), looked up once in the Engine's render-method table and
    // cached. Null when not even "Gouraud" exists; then nothing is cached.
    // Needs a live Engine.
    RenderMethod* render_method();
    // Makes the next render_method choose again (after swapping textures).
    void clear_cached_method() { _cached_method = nullptr; }

    std::uint32_t flags = 0;
    std::int32_t blend_mode = kOpaque;
    float color1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float color2[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float opacity = 1.0f;
    float value = 0.0f;
    Texture* diffuse_texture = nullptr;             // not owned
    Texture* self_illumination_texture = nullptr;
    Texture* bump_texture = nullptr;
    Texture* distortion_texture = nullptr;
    Texture* environment_texture = nullptr;

private:
    // The chain name the textures select, or null for "Gouraud" directly.
    const char* method_name() const;

    RenderMethod* _cached_method = nullptr;  // owned by the Engine's table
};

// Payload (no name): count K (int32), K material reference ids (int32, 0 none).
class MaterialGroup : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x29276B1Du;

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) a negative count or one larger than the
    // bytes left.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    std::vector<Material*> materials;  // not owned; entries may be null
};

}  // namespace vlx
