#pragma once
// Point lights placed in the scene graph, and the light sets that models name.
// A Light's world position is the light's position; as an uploadable
// resource each device may keep its own copy of it. Lights and light sets are
// owned by the object database of their stream; a set does not own its lights.

#include "vexlor/object3d.h"
#include "vexlor/resourcecopies.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace vlx {

// Payload: the Object3D payload, then reserved1 (1 byte), reserved2 (int32),
// colour (4 floats), inner radius, range (floats), reserved3 (int32).
// The reserved fields are kept and written back, never interpreted.
class Light : public Object3D, public UploadableResource {
public:
    static constexpr std::uint32_t kClassId = 0xFFA13B80u;

    // Identity transforms, no device copies, the defaults below.
    Light() = default;
    // The Object3D part as Object3D's copy, then every light field; no device copies.
    Light(const Light& other);
    Light& operator=(const Light& other);
    // Tells every registered render device first (the Engine must exist),
    // then the device copies go, then the node.
    ~Light() override;

    std::uint32_t class_id() const override { return kClassId; }
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // Linear attenuation a device applies: 40 / (8 x range), the product
    // rounded to a float, so 0 when it overflows (the default range).
    float linear_attenuation() const;

    std::int32_t reserved2 = 1;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float inner_radius = 0.0f;
    float range = std::numeric_limits<float>::max();
    std::int32_t reserved3 = 14;
    std::uint8_t reserved1 = 1;

private:
    void copy_fields(const Light& other);
};

// Payload: the name and a NUL, count K (int32), K light reference ids
// (int32, 0 none).
class LightSet : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x33552583u;

    std::uint32_t class_id() const override { return kClassId; }
    // Rejects (std::runtime_error) a negative count or one larger than the
    // bytes left.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    std::vector<Light*> lights;  // not owned; entries may be null
};

}  // namespace vlx
