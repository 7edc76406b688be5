#pragma once
// The front end's images in "interface/textures/", as 32-bit TGA files:
//   - the mouse pointer "crosshair": a white cross with a dark rim on
//     transparent, its centre at the image's centre (the pointer's hot spot);
//   - the toolkit's shared images "Arrow-Up-Big", "Arrow-Down-Big",
//     "left_arrow", "right_arrow", "inner_box" (a filled bar) and "outer_box"
//     (a framed bar): white shapes, so that the widgets' colours tint them;
//   - "backdrop" and "panel", the interface model's own surfaces.
// Sprites, image buttons and texts blend one plus one minus source alpha, so
// the GUI images have their colour premultiplied by alpha. File names are
// lower case, as the data tool writes every name.

#include "tools/mkdata/datawriter.h"

// The interface model's surface textures (no extension).
inline constexpr const char* backdrop_image = "backdrop";
inline constexpr const char* panel_image = "panel";
// The panel image is this many texels square; its first columns, this
// many, are the light stripe a plate shows at its left end.
inline constexpr int panel_image_side = 64;
inline constexpr int panel_stripe_texels = 3;
// What the two picture materials show until the screens choose.
inline constexpr const char* first_track_picture = "trackpicture_city";
inline constexpr const char* first_end_picture = "endpic_gold";

// Writes every image above into "interface/textures/"; the pictures of the
// picture boxes have their own builder (interfacepictures.h).
void write_interface_images(const DataWriter& writer);
