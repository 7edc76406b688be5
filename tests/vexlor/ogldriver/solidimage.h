#pragma once
// An image of one colour everywhere, offered in the device's 32-bit format:
// the texture of draws whose colours a test predicts, or of bindings whose
// content does not matter.

#include "vexlor/imageproducer.h"
#include "vexlor/pixelformat.h"

#include <cstdint>
#include <cstring>

namespace test {

class SolidImage : public vlx::ImageProducer {
public:
    // argb: 0xAARRGGBB; side: width and height in pixels.
    explicit SolidImage(std::uint32_t argb, std::int32_t side = 4) : _argb(argb), _side(side) {}
    void get_info(vlx::ImageInfo& info) const override
    {
        info.format = vlx::A8R8G8B8;
        info.width = _side;
        info.height = _side;
    }
    // Any level size; another format gets every bit set.
    void read_level(void* destination, const vlx::ImageInfo& request) override
    {
        const std::size_t bytes = vlx::image_bytes(request.format, request.width, request.height);
        if (request.format != vlx::A8R8G8B8) {
            std::memset(destination, 0xff, bytes);
            return;
        }
        auto* out = static_cast<std::uint8_t*>(destination);
        for (std::size_t at = 0; at + 4 <= bytes; at += 4)
            std::memcpy(out + at, &_argb, 4);
    }

private:
    std::uint32_t _argb;
    std::int32_t _side;
};

}  // namespace test
