#pragma once
// Bounds: the 32-byte bounding record of models and scene partitions. Its
// layout is fixed because object streams store it byte for byte:
//   0 min (3 floats), 12 max (3 floats), 24 radius (float), 28 flags (uint32).
// Readers fill it field by field, never by casting bytes over it.

#include "vexlor/vector.h"

#include <cstddef>
#include <cstdint>

namespace vlx {

class Bounds {
public:
    static constexpr std::uint32_t box_test = 2;     // flag: test min and max
    static constexpr std::uint32_t sphere_test = 4;  // flag: test the sphere of radius about the origin

    Vector3 min;
    Vector3 max;
    float radius = 0.0f;
    std::uint32_t flags = 0;  // bits other than box_test and sphere_test are ignored

    // Whether p (in the record's own space) passes every test the flags
    // request: inside the sphere of radius about the origin, inside the box
    // (bounds included). A record with neither flag accepts every point.
    bool contains(const Vector3& p) const;
};

static_assert(sizeof(Bounds) == 32, "Bounds is a fixed 32-byte record");
static_assert(offsetof(Bounds, max) == 12 && offsetof(Bounds, radius) == 24 && offsetof(Bounds, flags) == 28,
              "Bounds fields sit at their stream offsets");

}  // namespace vlx
