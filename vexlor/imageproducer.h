#pragma once
// The one interface through which images reach a render device. A producer
// describes level 0 of its image and writes any level, in any format the
// caller asks for, into the caller's buffer.
//
// Calling order: open, get_info, read_level once per level wanted, close. A
// producer may be opened again after close. Producers own what they open and
// release it in close, at the latest in their destructor. One thread at a
// time (the render device's, when it builds a texture).

#include "vexlor/pixelformat.h"

#include <cstdint>

namespace vlx {

class ImageProducer {
public:
    virtual ~ImageProducer() = default;

    // Prepares to deliver levels; the default does nothing.
    virtual void open() {}
    // Every producer of the engine answers false; nothing asks.
    virtual bool flag() const { return false; }
    // Format and size of level 0.
    virtual void get_info(ImageInfo& info) const = 0;
    // Writes the level whose larger side equals the larger of request.width
    // and request.height, in request.format, as request.width x
    // request.height pixels. The destination holds
    // image_bytes(request.format, request.width, request.height) bytes and no
    // byte past them is written. The same format is copied unchanged.
    virtual void read_level(void* destination, const ImageInfo& request) = 0;
    // Releases what open took; the default does nothing.
    virtual void close() {}

protected:
    ImageProducer() = default;
    ImageProducer(const ImageProducer&) = default;
    ImageProducer& operator=(const ImageProducer&) = default;
};

// Writes one level held in memory (its format and size in level) into
// destination as request asks: the same format and size are copied; another
// format is converted (convert_pixels); another size is resampled to the
// request's size (nearest pixel), so the destination always receives exactly
// image_bytes(request) bytes. A compressed request whose size differs from
// the level's, or a pair of formats without a rule, throws
// std::runtime_error.
void deliver_level(const void* pixels, const ImageInfo& level, void* destination, const ImageInfo& request);

// Levels of a full mipmap chain of a width x height image: level k is
// max(1, width >> k) x max(1, height >> k), down to 1 x 1.
std::int32_t chain_length(std::int32_t width, std::int32_t height);
ImageInfo chain_level(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t level);
// The level of such a chain of count levels that a request names: the one
// whose larger side is the request's larger side; for a request above level
// 0, level 0; between two levels, the larger; below the last, the last.
std::int32_t level_for_request(std::int32_t width, std::int32_t height, std::int32_t count,
                               const ImageInfo& request);

}  // namespace vlx
