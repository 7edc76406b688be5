// Feeds arbitrary bytes to the Ogg Vorbis parser through libvorbisfile and
// decodes what opens. Sound stays off: the fuzzer has no OpenAL device.
#include "vexlor/soundparser.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vlx::set_sound_enabled(false);
    std::vector<unsigned char> bytes(data, data + size);
    vlx::Archive archive("fuzz.ogg", new vlx::ResourceDataStore(bytes.data(), std::uint32_t(bytes.size())), 0,
                         std::uint32_t(bytes.size()), false);
    try {
        vlx::OggSoundParser parser(archive);
        vlx::SoundFormat format;
        parser.get_format(format);
        std::vector<char> out(16384);
        for (int i = 0; i < 4; ++i)
            parser.read(out.data(), std::int32_t(out.size()), 0);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
