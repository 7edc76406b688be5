/*
 * Opens a mipmap image through the locator, checks its header, and works out the byte offset and
 * size of every level so that read_level can seek straight to one. open must succeed before
 * read_level is called. close drops only the archive: the header fields and level tables stay, and
 * get_info still reports them.
 */
#include "vexlor/mipimageparser.h"

#include "vexlor/archivelocator.h"
#include "vexlor/assertion.h"

#include <utility>
#include <vector>

namespace vlx {

namespace {

// Four 4-byte fields: magic, format, width, height. Level 0 starts right after them.
constexpr std::uint32_t header_bytes = 16;

}  // namespace

MIPImageParser::MIPImageParser(std::string image_name, ArchiveLocator* locator)
    : ImageParser(std::move(image_name), locator)
{
}

MIPImageParser::~MIPImageParser() = default;

void MIPImageParser::open()
{
    VLX_ASSERT(locator() != nullptr, "locator()!=0");
    // The previous archive is released first, so two are never held at once.
    _archive.reset();
    _archive = find_archive();
    std::uint32_t magic = 0;
    _archive->checked_read(&magic, sizeof magic);
    if (magic != kMagic)
        throw std::runtime_error(image_name() + " appears to be corrupted, or has the wrong " + "file format");
    _archive->read_plain(_format);
    _archive->read_plain(_width);
    _archive->read_plain(_height);
    // Cleared before the format and size checks, so a header failing either leaves no levels and
    // read_level refuses to read. A wrong magic throws earlier and leaves the old tables in place.
    _level_offsets.clear();
    _level_sizes.clear();
    if (!is_valid_pixel_format(_format))
        throw std::runtime_error(image_name() + " has the unknown pixel format " + std::to_string(_format) + ".");
    if (_width < 1 || _height < 1 || _width > kMaxImageSide || _height > kMaxImageSide)
        throw std::runtime_error(image_name() + " has an image size out of range.");

    // Within 32 bits: the whole chain of the largest image is under 1.5 GB.
    std::uint32_t offset = header_bytes;
    // Example from the file layout: 8 x 2 gives levels 8x2, 4x1, 2x1 and 1x1, four entries.
    const std::int32_t count = chain_length(_width, _height);
    for (std::int32_t level = 0; level < count; ++level) {
        const ImageInfo info = chain_level(_format, _width, _height, level);
        const auto size = std::uint32_t(image_bytes(_format, info.width, info.height));
        // Each level begins where the previous one ended, matching the file's lack of padding.
        _level_offsets.push_back(offset);
        _level_sizes.push_back(size);
        offset += size;
    }
}

void MIPImageParser::get_info(ImageInfo& info) const
{
    info = {_format, _width, _height};
}

void MIPImageParser::read_level(void* destination, const ImageInfo& request)
{
    // Holds only after a successful open and before close.
    VLX_ASSERT(_archive, "_archive.get()!=0");
    if (_level_sizes.empty())
        throw std::runtime_error(image_name() + " has no levels.");
    const std::int32_t level = level_for_request(_width, _height, std::int32_t(_level_sizes.size()), request);
    const std::uint32_t offset = _level_offsets[std::size_t(level)];
    const std::uint32_t size = _level_sizes[std::size_t(level)];
    // Checked before the scratch buffer is allocated, so a short file never
    // costs the memory its header claims.
    if (std::uint64_t(offset) + size > _archive->size())
        throw std::range_error(image_name() + " ends inside level " + std::to_string(level) + ".");
    _archive->set_position(offset, 0);
    const ImageInfo stored = chain_level(_format, _width, _height, level);
    // An exact match reads straight into the caller's buffer with no scratch copy. Any other
    // request reads the stored level and passes it with its stored shape to deliver_level.
    if (stored.format == request.format && stored.width == request.width && stored.height == request.height) {
        _archive->checked_read(destination, size);
        return;
    }
    std::vector<std::uint8_t> pixels(size);
    _archive->checked_read(pixels.data(), size);
    deliver_level(pixels.data(), stored, destination, request);
}

void MIPImageParser::close()
{
    _archive.reset();
}

ImageParser* mip_image_parser_create()
{
    // Built with an empty name and no locator, so open asserts until a locator is supplied. The
    // caller owns the returned object.
    return new MIPImageParser();
}

}  // namespace vlx
