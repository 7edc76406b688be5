// Feeds arbitrary bytes to the WAV parser, then reads its data around the
// wrap point. Sound stays off: the fuzzer has no OpenAL device.
#include "vexlor/soundparser.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vlx::set_sound_enabled(false);
    std::vector<unsigned char> bytes(data, data + size);
    vlx::Archive archive("fuzz.wav", new vlx::ResourceDataStore(bytes.data(), std::uint32_t(bytes.size())), 0,
                         std::uint32_t(bytes.size()), false);
    try {
        vlx::WavSoundParser parser(archive);
        vlx::SoundFormat format;
        parser.get_format(format);
        std::int32_t length = parser.length();
        unsigned char out[512];
        parser.read(out, sizeof out, 0);
        if (length > 0)
            parser.read(out, sizeof out, length - 1);
    } catch (const std::runtime_error&) {
    } catch (const std::range_error&) {
    }
    return 0;
}
