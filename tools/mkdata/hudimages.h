#pragma once
// Small procedural images for the head-up display, the radar and the nose
// cone: a shape given as a coverage function, painted white into a 32-bit TGA
// with the colour premultiplied by alpha (the HUD blends one plus one minus
// source alpha, as the fonts are drawn), so the vertex colour gives the hue.

#include <string>

// Coverage in [0, 1] at a point of the image, x from -1 at the left edge to 1
// at the right, y from -1 at the top row to 1 at the bottom row (rows run
// down as texture v does: v = (y + 1) / 2).
using Coverage = float (*)(float x, float y);

// A width x height A8R8G8B8 TGA, each pixel the mean of 2 x 2 samples.
std::string premultiplied_white_tga(int width, int height, Coverage coverage);
