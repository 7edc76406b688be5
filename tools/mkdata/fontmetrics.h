#pragma once
// Text widths in the front end's font ("interface/textures/font-a"), for
// the builders that size something to a text the screens draw.

#include <string_view>

// The width of a one-line text at text size `size`, in GUI units, as the
// engine's text measures it in the font the data tool cuts.
float interface_font_width(std::string_view text, float size);
