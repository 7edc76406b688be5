/*
 * Fuzzes the Targa parser through the shared image harness as "image.tga".
 */
#include "imagefuzz.h"

#include "vexlor/targaimageparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_image_file<vlx::TargaImageParser>("image.tga", data, size);
}
