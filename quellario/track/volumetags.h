#pragma once
// The tags of the track's volumes in the collision system: the speeders
// tell by them what they touched.

#include <cstdint>

namespace volume_tag {
constexpr std::int32_t sphere_obstacle = 0x26B25D69;
constexpr std::int32_t box_obstacle = 0x5A181446;
constexpr std::int32_t cooler_zone = 0x0F7C30DE;
constexpr std::int32_t booster_zone = 0x068C5936;
constexpr std::int32_t mega_booster = 0x37957EC4;
constexpr std::int32_t mega_cooler = 0x761B342A;
constexpr std::int32_t score_gate = 0x204F60BB;
}  // namespace volume_tag
