/*
 * Parses a DXT-compressed DDS file. open reads the magic and the 124-byte header, picks the pixel
 * format from the FourCC and checks the image size. It then builds a table holding an offset and
 * byte size for each mipmap level, verifying that each level lies inside the file. read_level
 * seeks to the level chosen for a request and reads it straight into the caller's buffer when
 * format and size match. Otherwise it reads into a temporary buffer that deliver_level converts.
 * open must run before get_info and read_level, and close drops the archive.
 */
#include "vexlor/ddsimageparser.h"

#include "vexlor/archivelocator.h"
#include "vexlor/assertion.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vlx {

namespace {

// The first level follows the 4 magic bytes and the 124-byte header.
constexpr std::uint32_t first_level_offset = 128;

// Header offsets (the header starts at file offset 4).
constexpr std::size_t height_at = 8;
// These are offsets within the header array, 4 less than file offsets: width at 12 is file offset
// 16.
constexpr std::size_t width_at = 12;
constexpr std::size_t mipmap_count_at = 24;
// FourCC field, at file offset 84.
constexpr std::size_t fourcc_at = 80;

struct FourCCRow {
    char code[5];
    PixelFormat format;
};

// Only these five codes are accepted; any other FourCC makes open throw.
constexpr std::array<FourCCRow, 5> fourcc_rows{{
    {"DXT1", DXT1},
    {"DXT2", DXT2},
    {"DXT3", DXT3},
    {"DXT4", DXT4},
    {"DXT5", DXT5},
}};

// Assembles a little-endian uint32 from four header bytes, whatever the host byte order.
std::uint32_t header_word(const std::array<std::uint8_t, 124>& header, std::size_t at)
{
    return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 | std::uint32_t(header[at + 2]) << 16 |
           std::uint32_t(header[at + 3]) << 24;
}

}  // namespace

DDSImageParser::DDSImageParser(std::string image_name, ArchiveLocator* locator)
    : ImageParser(std::move(image_name), locator)
{
}

DDSImageParser::~DDSImageParser() = default;

void DDSImageParser::open()
{
    VLX_ASSERT(locator() != nullptr, "locator()!=0");
    // Releases any archive from an earlier open before locating a new one.
    _archive.reset();
    _archive = find_archive();
    std::uint8_t magic[4];
    _archive->checked_read(magic, sizeof magic);
    _archive->checked_read(_header.data(), std::uint32_t(_header.size()));
    // The tables are rebuilt, so a second open does not append to the old levels.
    _level_offsets.clear();
    _level_sizes.clear();

    // Compares only 4 bytes, so each row's NUL terminator is ignored.
    const auto row = std::find_if(fourcc_rows.begin(), fourcc_rows.end(), [&](const FourCCRow& r) {
        return std::memcmp(r.code, _header.data() + fourcc_at, 4) == 0;
    });
    if (row == fourcc_rows.end())
        throw std::runtime_error(image_name() + "Has an unrecognized DDS file type.");
    _format = row->format;
    const std::uint32_t width = header_word(_header, width_at);
    const std::uint32_t height = header_word(_header, height_at);
    if (width < 1 || height < 1 || width > std::uint32_t(kMaxImageSide) || height > std::uint32_t(kMaxImageSide))
        throw std::runtime_error(image_name() + " has an image size out of range.");
    _width = std::int32_t(width);
    _height = std::int32_t(height);

    // Level sizes follow from the image size (whole blocks per side), so a
    // damaged linear size in the header cannot misplace the levels. A count
    // of 0 (no mipmaps) is one level; the chain ends at 1 x 1.
    const std::uint32_t count = std::clamp<std::uint32_t>(header_word(_header, mipmap_count_at), 1u,
                                                          std::uint32_t(chain_length(_width, _height)));
    // Offsets are summed in 64 bits so a long chain cannot wrap around before the bounds check
    // against the archive size.
    std::uint64_t offset = first_level_offset;
    for (std::uint32_t level = 0; level < count; ++level) {
        const ImageInfo info = chain_level(_format, _width, _height, std::int32_t(level));
        const std::uint64_t size = image_bytes(_format, info.width, info.height);
        // A truncated file throws here, naming the first level that does not fit.
        if (offset + size > _archive->size())
            throw std::runtime_error(image_name() + " ends inside level " + std::to_string(level) + ".");
        _level_offsets.push_back(std::uint32_t(offset));
        _level_sizes.push_back(std::uint32_t(size));
        offset += size;
    }
}

void DDSImageParser::get_info(ImageInfo& info) const
{
    info = {_format, _width, _height};
}

void DDSImageParser::read_level(void* destination, const ImageInfo& request)
{
    VLX_ASSERT(_archive, "_archive.get()!=0");
    if (_level_sizes.empty())
        throw std::runtime_error(image_name() + " has no levels.");
    const std::int32_t level = level_for_request(_width, _height, std::int32_t(_level_sizes.size()), request);
    const ImageInfo stored = chain_level(_format, _width, _height, level);
    const std::uint32_t size = _level_sizes[std::size_t(level)];
    // Both branches below read size bytes from the level's start, so the seek comes first.
    _archive->set_position(_level_offsets[std::size_t(level)], 0);
    // Only an exact match of format and both sides reads straight into destination; anything else
    // goes through a temporary copy and deliver_level.
    if (stored.format == request.format && stored.width == request.width && stored.height == request.height) {
        _archive->checked_read(destination, size);
        return;
    }
    std::vector<std::uint8_t> blocks(size);
    _archive->checked_read(blocks.data(), size);
    deliver_level(blocks.data(), stored, destination, request);
}

void DDSImageParser::close()
{
    // After close, read_level's assertion fails until open runs again.
    _archive.reset();
}

ImageParser* dds_image_parser_create()
{
    // Built with no name and no locator, so open's assertion requires a locator to be supplied
    // first.
    return new DDSImageParser();
}

}  // namespace vlx
