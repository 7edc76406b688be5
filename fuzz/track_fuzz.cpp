// Feeds arbitrary bytes to the track loader as the stream of a track whose
// description and fog files are valid, under a running Engine. A track that
// loads is used as a race uses it without drawing: its volumes registered,
// its zones asked, its fog applied, its vertex data freed. A refusal must be
// an exception of the standard family, nothing else.
#include "fuzzsetup.h"
#include "quellario/config/options.h"
#include "quellario/speeder/pilot.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/track.h"
#include "support/privatehome.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// Default options (the low level of detail), no render device, no pilot.
class FuzzContext : public SpeederContext {
public:
    const Options& options() const override { return _options; }
    vlx::RenderDevice* render_device() const override { return nullptr; }
    const Pilot& pilot() const override { std::abort(); }

    Options _options;
};

std::string stream_path;

void write_bytes(const std::string& path, const void* bytes, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
}

void write_text(const std::string& path, const std::string& text) { write_bytes(path, text.data(), text.size()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    const std::string data = test::start_private_home("fuzz-track");
    const std::string folder = data + "/tracks/fuzz_track";
    std::filesystem::create_directories(folder);
    write_text(folder + "/fuzz_track.txt", "0.5 checkpoint\r\n1.0 curve\r\n1.5 straight 2.5\r\n2.0 checkpoint\r\n");
    write_text(folder + "/fog.txt", "integer [total fogkeys]=2;\r\n"
                                    "namespace [key0]={\r\n\tfloat [density]=0.00002;\r\n\tfloat [position]=0.0;\r\n"
                                    "\tinteger [color]=11259375;\r\n}\r\n"
                                    "namespace [key1]={\r\n\tfloat [density]=0.00004;\r\n\tfloat [position]=2.0;\r\n"
                                    "\tinteger [color]=255;\r\n}\r\n");
    stream_path = folder + "/fuzz_track-low.vexlor";
    new vlx::Engine("");
    new FuzzContext;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Straight from libFuzzer's buffer: a copy of a whole track per input
    // was a noticeable share of the time.
    write_bytes(stream_path, data, size);
    try {
        Track track("FUZZ TRACK", nullptr);
        CollisionSystem system;
        track.classify_object(system);
        for (const vlx::Vector3& point : track._checkpoint_positions) {
            (void)track.in_cooler_zone(point);
            (void)track.in_booster_zone(point);
            (void)track.in_slowdown_box(point);
            (void)track.in_money_zone(point);
        }
        track.release_vertex_data();
    } catch (const std::exception&) {
        // A refused stream; anything else escapes and is a finding.
    }
    return 0;
}
