#pragma once
// A persistent table of animation steps, fixed 40-byte records of ten floats,
// that the snow particle system samples over a particle's life for colour,
// size and texture rectangle. Owned by the object database of its stream.

#include "vexlor/persistentobject.h"

#include <cstdint>
#include <vector>

namespace vlx {

// Payload (no name): record count K (uint32), then K records as raw bytes.
class VertexAnimationData : public PersistentObject {
public:
    static constexpr std::uint32_t kClassId = 0x29F20029u;

    // One step, laid out as stored.
    struct Frame {
        float unused = 0.0f;                        // not read by the engine
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha, 0 to 1
        float size = 0.0f;                          // size factor
        float u = 0.0f;                             // texture rectangle: corner
        float v = 0.0f;
        float width = 0.0f;                         // texture rectangle: extent in u and v
        float height = 0.0f;
    };
    static_assert(sizeof(Frame) == 40, "a frame is a fixed 40-byte record");

    std::uint32_t class_id() const override { return kClassId; }
    // Archive::read of the records: a count of 0 leaves the table as it was;
    // a count whose records cannot fit is std::range_error "Archive::read(
    // std::vector<T>*) Invalid vector size" with the table unchanged.
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    std::vector<Frame> frames;
};

}  // namespace vlx
