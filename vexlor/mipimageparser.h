#pragma once
// The engine's own image format: a header and a whole mipmap chain, each
// level already in the pixel format the device takes.
//
// File (little-endian): magic uint32 0x4B53C446, format int32, width int32,
// height int32, then level 0, level 1, ... back to back without padding.
// Level k is max(1, width >> k) x max(1, height >> k) pixels of the format's
// own size (image_bytes); the chain ends at the 1 x 1 level. A square image
// of 2^n pixels a side thus has n + 1 levels, each a quarter of the last.

#include "vexlor/archive.h"
#include "vexlor/imageparser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {

class MIPImageParser : public ImageParser {
public:
    static constexpr std::uint32_t kMagic = 0x4B53C446u;

    explicit MIPImageParser(std::string image_name = std::string(), ArchiveLocator* locator = nullptr);
    ~MIPImageParser() override;

    // Reads and checks the header and builds the level tables. Errors:
    // AssertionException without a locator; std::runtime_error "Image parser
    // cannot open <name>." for a missing file, "<name> appears to be
    // corrupted, or has the wrong file format" for a wrong magic, and one
    // naming the file for an unknown format, a size out of range or levels
    // that run past the end of the file.
    void open() override;
    void get_info(ImageInfo& info) const override;
    // The level whose larger side is the request's larger side (a request
    // above level 0 gets level 0 resampled; one between levels the next
    // larger level). Needs an open file.
    void read_level(void* destination, const ImageInfo& request) override;
    void close() override;

    const std::vector<std::uint32_t>& level_offsets() const { return _level_offsets; }
    const std::vector<std::uint32_t>& level_sizes() const { return _level_sizes; }

private:
    std::unique_ptr<Archive> _archive;
    std::int32_t _format = 0;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::vector<std::uint32_t> _level_offsets;
    std::vector<std::uint32_t> _level_sizes;
};

ImageParser* mip_image_parser_create();

}  // namespace vlx
