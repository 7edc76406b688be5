#pragma once
// Uncompressed TGA files of one level: true colour of 16, 24 or 32 bits and
// 8-bit grey.
//
// Header (18 bytes, little-endian): ID length (1), colour-map type (1, 0 or
// 1), image type (1, 2 true colour or 3 grey), first map entry (2), map
// length (2), map entry bits (1), x and y origin (2 + 2), width (2), height
// (2), depth (1), descriptor (1: bits 0-3 alpha bits, bit 4 right-to-left,
// bit 5 top-to-bottom). Then the image ID, the colour map (skipped) and the
// pixel rows, bottom row first unless bit 5 is set.
//
//   depth  alpha bits  format
//   8      0 or 8      L8        (grey)
//   16     0           X1R5G5B5
//   16     1           A1R5G5B5
//   24     0           R8G8B8
//   32     8           A8R8G8B8

#include "vexlor/archive.h"
#include "vexlor/imageparser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vlx {

class TargaImageParser : public ImageParser {
public:
    explicit TargaImageParser(std::string image_name = std::string(), ArchiveLocator* locator = nullptr);
    ~TargaImageParser() override;

    // Reads and checks the header. Errors: AssertionException without a
    // locator; std::runtime_error "Image parser cannot open <name>."; an
    // ImageParserException with "Unsupported TARGA type", "Palettized TARGA
    // files unsupported", "Unsupported color depth" or "Invalid image size";
    // std::range_error for a file shorter than its header or its pixels.
    void open() override;
    // Needs an open file (AssertionException otherwise).
    void get_info(ImageInfo& info) const override;
    // The one level, top row first, resampled to the request's size when
    // that differs from the image's, so the destination receives exactly
    // request.width x request.height pixels. Needs an open file.
    void read_level(void* destination, const ImageInfo& request) override;
    void close() override;

    // Offset of the first pixel row in the file.
    std::uint32_t pixel_offset() const { return _pixel_offset; }

private:
    std::unique_ptr<Archive> _archive;
    std::array<std::uint8_t, 18> _header{};
    std::int32_t _format = 0;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::uint32_t _pixel_offset = 0;
};

// The creator registered for ".tga".
ImageParser* targa_image_parser_create();

}  // namespace vlx
