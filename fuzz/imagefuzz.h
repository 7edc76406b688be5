#pragma once
// Shared body of the image-reader fuzz targets: open the input as a file of
// the given name, then read every level in the file's format and in the two
// formats the render device asks for when it converts. Every failure must
// be an exception, never a crash or an oversized allocation.

#include "vexlor/memorylocator.h"

#include "vexlor/imageproducer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

template <class Parser>
int fuzz_image_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    test::MemoryLocator files;
    files.add(name, std::string(reinterpret_cast<const char*>(data), size));
    Parser parser(name, &files);
    try {
        parser.open();
        vlx::ImageInfo info;
        parser.get_info(info);
        for (std::int32_t format : {info.format, std::int32_t(vlx::A8R8G8B8), std::int32_t(vlx::R8G8B8)}) {
            for (std::int32_t side = std::max(info.width, info.height); side >= 1; side /= 2) {
                const vlx::ImageInfo request{format, std::min(side, info.width), std::min(side, info.height)};
                const std::size_t bytes = vlx::image_bytes(format, request.width, request.height);
                if (bytes > (std::size_t(1) << 22))
                    continue;   // the harness's own buffer, not the reader, would be the large allocation
                std::vector<std::uint8_t> level(bytes);
                try {
                    parser.read_level(level.data(), request);
                } catch (const std::exception&) {
                }
            }
        }
        parser.close();
    } catch (const std::exception&) {
    }
    return 0;
}
