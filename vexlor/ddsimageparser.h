#pragma once
// DirectDraw Surface files holding block-compressed images (DXT1 to DXT5)
// with their mipmap chain.
//
// File (little-endian): magic (4 bytes, not checked), a 124-byte header of
// which height (uint32 at file offset 12), width (16), linear size (20),
// mipmap count (28) and the FourCC (84) are read; the levels follow at 128,
// back to back. Level k is max(1, width >> k) x max(1, height >> k) pixels in
// whole 4 x 4 blocks; for square images each level is a quarter of the last
// down to one block. The header's linear size is not needed: a consistent
// file has level 0 of that size.

#include "vexlor/archive.h"
#include "vexlor/imageparser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {

class DDSImageParser : public ImageParser {
public:
    explicit DDSImageParser(std::string image_name = std::string(), ArchiveLocator* locator = nullptr);
    ~DDSImageParser() override;

    // Reads the header and builds the level tables. A mipmap count of 0 is
    // one level; a count beyond the 1 x 1 level stops there. Errors:
    // AssertionException without a locator; std::runtime_error "Image parser
    // cannot open <name>.", "<name>Has an unrecognized DDS file type." for
    // another FourCC, and one naming the file for a size out of range or
    // levels that run past the end of the file; std::range_error for a file
    // shorter than its header.
    void open() override;
    void get_info(ImageInfo& info) const override;
    // The level whose larger side is the request's larger side (see
    // MIPImageParser::read_level); DXT1 to the rgb family and DXT5 to the
    // argb family are decoded, other pairs throw std::runtime_error.
    void read_level(void* destination, const ImageInfo& request) override;
    void close() override;

    const std::vector<std::uint32_t>& level_offsets() const { return _level_offsets; }
    const std::vector<std::uint32_t>& level_sizes() const { return _level_sizes; }

private:
    std::unique_ptr<Archive> _archive;
    std::array<std::uint8_t, 124> _header{};
    std::int32_t _format = 0;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::vector<std::uint32_t> _level_offsets;
    std::vector<std::uint32_t> _level_sizes;
};

ImageParser* dds_image_parser_create();

}  // namespace vlx
