/*
 * Passes each input to fuzz_image_file with the DDS parser, as image.dds.
 */
#include "imagefuzz.h"

#include "vexlor/ddsimageparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_image_file<vlx::DDSImageParser>("image.dds", data, size);
}
