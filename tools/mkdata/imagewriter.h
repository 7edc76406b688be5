#pragma once
// Writers for the three image files the engine reads (TGA, MIP, DDS), a
// mipmap-chain builder and a DXT1/DXT5 block encoder, for the sample data and
// for tests. Every function answers the file's bytes; DataWriter stores them.
//
// Pixels are rows from the top in the byte layout of their engine format.

#include "vexlor/pixelformat.h"

#include <cstdint>
#include <string>
#include <vector>

using PixelBytes = std::vector<std::uint8_t>;

// An uncompressed TGA of one level: L8 (grey), X1R5G5B5, A1R5G5B5, R8G8B8 or
// A8R8G8B8. Rows are stored bottom first unless top_first, which sets the
// descriptor's origin bit. Throws MkdataError for another format or a size
// that does not fit the header.
std::string tga_bytes(const vlx::ImageInfo& image, const PixelBytes& pixels, bool top_first = false);

// The levels of a full chain down to 1 x 1, level 0 first, each halved with
// a 2 x 2 box filter. For formats of whole bytes per channel: L8, A8,
// R8G8B8, X8R8G8B8, A8R8G8B8.
std::vector<PixelBytes> mip_chain(const vlx::ImageInfo& image, const PixelBytes& level0);

// A MIP file: header and every level of levels back to back.
std::string mip_bytes(const vlx::ImageInfo& image, const std::vector<PixelBytes>& levels);

// A DDS file of DXT1 or DXT5 levels (each already encoded).
std::string dds_bytes(const vlx::ImageInfo& image, const std::vector<PixelBytes>& levels);

// Encodes an A8R8G8B8 level as DXT1 (colour only, always four-colour
// blocks) or DXT5, one 4 x 4 block at a time; a partial block repeats its
// edge pixels.
PixelBytes encode_dxt(std::int32_t format, std::int32_t width, std::int32_t height, const PixelBytes& argb);

// A DDS file of DXT1 or DXT5 holding the full chain of an A8R8G8B8 image
// down to 1 x 1 (each level box-filtered, then encoded): a device asks for
// every level of its texture, and a compressed level cannot be resized.
std::string dxt_chain_dds(std::int32_t format, std::int32_t width, std::int32_t height, const PixelBytes& argb);
