/*
 * Provides the helpers producers share for delivering image levels. deliver_level compares a
 * level's format and size with the request's. It then either copies, converts, resamples, or
 * converts and then resamples. chain_length, chain_level and level_for_request compute a mipmap
 * chain's level count, each level's size, and the index a request names.
 */
#include "vexlor/imageproducer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlx {

void deliver_level(const void* pixels, const ImageInfo& level, void* destination, const ImageInfo& request)
{
    // The format test runs before the size test, so an impossible conversion throws even for an
    // empty request.
    if (request.format != level.format && !can_convert(level.format, request.format))
        throw std::runtime_error("No conversion from pixel format " + std::to_string(level.format) +
                                 " to pixel format " + std::to_string(request.format));
    // A zero or negative side leaves nothing to write.
    if (request.width <= 0 || request.height <= 0)
        return;
    const bool same_size = level.width == request.width && level.height == request.height;
    if (same_size) {
        if (request.format == level.format)
            std::memcpy(destination, pixels, image_bytes(request.format, request.width, request.height));
        else
            convert_pixels(pixels, destination, level, request, request.width, request.height);
        return;
    }
    // A per-pixel size of 0 marks a block-compressed format, which nearest-pixel resampling cannot
    // handle.
    if (bytes_per_pixel(request.format) == 0)
        throw std::runtime_error("Cannot resize a compressed level of " + std::to_string(level.width) + " x " +
                                 std::to_string(level.height) + " to " + std::to_string(request.width) + " x " +
                                 std::to_string(request.height));
    const std::int32_t pixel = bytes_per_pixel(request.format);
    if (request.format == level.format) {
        resample_pixels(pixels, level.width, level.height, destination, request.width, request.height, pixel);
        return;
    }
    // Convert at the level's size, then resample the converted pixels.
    std::vector<std::uint8_t> converted(image_bytes(request.format, level.width, level.height));
    convert_pixels(pixels, converted.data(), level, request, level.width, level.height);
    resample_pixels(converted.data(), level.width, level.height, destination, request.width, request.height, pixel);
}

std::int32_t chain_length(std::int32_t width, std::int32_t height)
{
    std::int32_t side = std::max(width, height);
    std::int32_t count = 0;
    // Counts halvings of the larger side until it reaches 0. For 256 x 128 the sides are 256, 128,
    // ..., 1, which is nine levels; a side of 0 or below gives 0.
    for (; side > 0; side >>= 1)
        ++count;
    return count;
}

ImageInfo chain_level(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t level)
{
    return {format, std::max(1, width >> level), std::max(1, height >> level)};
}

std::int32_t level_for_request(std::int32_t width, std::int32_t height, std::int32_t count,
                               const ImageInfo& request)
{
    const std::int32_t wanted = std::max(request.width, request.height);
    const std::int32_t larger = std::max(width, height);
    // Scans from the smallest level up and returns the first whose larger side still reaches the
    // request, so a request between two levels gets the larger. For 256 x 128 with 9 levels and a
    // 64 x 32 request, level 2 is the first to reach 64 (256 >> 2 = 64). When no level matches,
    // the result is level 0.
    for (std::int32_t level = count - 1; level > 0; --level)
        if (std::max(1, larger >> level) >= wanted)
            return level;
    return 0;
}

}  // namespace vlx
