/*
 * Fuzzes the MIP image parser by running each input through the shared image-reader body.
 */
#include "imagefuzz.h"

#include "vexlor/mipimageparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is stored under this name, which is the one the parser opens.
    return fuzz_image_file<vlx::MIPImageParser>("image.mip", data, size);
}
