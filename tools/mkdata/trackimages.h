#pragma once
// The images of a sample track's "Media" folder: the six sky faces and the
// images its object stream names (opened through the folder's locator under
// these names). All are ".tga" but the tube's, a ".mip", and the scenery's, a
// DXT1 ".dds", so that a race reads each file form the loader tries.

#include "tools/mkdata/datawriter.h"

#include <cstdint>
#include <string>

struct TrackRow;

inline constexpr const char* tube_image = "tube_window";        // A8R8G8B8 ".mip": frames opaque, panes see-through
inline constexpr const char* scenery_image = "scenery_rock";    // DXT1 ".dds"
inline constexpr const char* ramp_image = "light_ramp";         // A8R8G8B8 soft glow band
inline constexpr const char* obstacle_image = "obstacle_metal"; // R8G8B8
inline constexpr const char* ripple_image = "portal_ripple";    // R8G8B8 distortion offsets in red and green
inline constexpr const char* portal_image = "portal_view";      // R8G8B8, stands in for the checkpoint view

// The sky faces in the sky box's face order, 256 x 256 each.
inline constexpr const char* sky_faces[6] = {"sky_up", "sky_dn", "sky_lf", "sky_rt", "sky_fr", "sky_bk"};
inline constexpr int sky_side = 256;

// Writes every image into media (a directory below the data root, made
// when missing), tinted after the row's fog colour; clouds from seed.
void write_track_images(const DataWriter& writer, const std::string& media, const TrackRow& row, std::uint32_t seed);
