// Feeds arbitrary bytes to the loaders of the speeder model's data files, each
// in turn reading the same bytes as its own file of a private data directory
// that otherwise holds the sample data, under a running Engine and an engine
// timer driven by hand. What loads is used as a speeder uses it (the pilot
// copied, the explosion cloned and run, a speeder built from the catalogue);
// a refusal must be an exception of the standard family, nothing else.
#include "fuzzsetup.h"
#include "quellario/config/options.h"
#include "quellario/speeder/explosion.h"
#include "quellario/speeder/pilot.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/speedercontext.h"
#include "support/privatehome.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/engine.h"
#include "vexlor/material.h"
#include "vexlor/snow.h"
#include "vexlor/timer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

// The context a catalogue and its speeders read: default options, no
// device, and the sample pilot, loaded before any input replaced its file.
class FuzzContext : public SpeederContext {
public:
    const Options& options() const override { return _options; }
    vlx::RenderDevice* render_device() const override { return nullptr; }
    const Pilot& pilot() const override { return *_pilot; }

    Options _options;
    std::unique_ptr<Pilot> _pilot;
};

vlx::Engine* engine = nullptr;
FuzzContext* context = nullptr;
std::string data_dir;
std::int64_t counter = 0;  // microseconds on the engine timer

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

void at(vlx::Timer& timer, double seconds)
{
    counter = std::int64_t(seconds * 1e6);
    timer.update();
}

void use_pilot()
{
    const Pilot prototype("Pilot", "pilot");
    const Pilot copy(prototype);
    // A figure that loads has the first material a speeder puts its skin into.
    if (copy.material_group == nullptr || copy.material_group->materials.empty() ||
        copy.material_group->materials[0] == nullptr || copy.material_group == prototype.material_group)
        std::abort();
}

void use_explosion()
{
    // A fresh timer per input, so that every run sees the same times.
    counter = 0;
    vlx::Timer timer;
    const Explosion prototype;
    Explosion clone(prototype);
    const float motion[3] = {0.0f, 0.0f, 0.0f};
    at(timer, 1.0);
    clone.start(motion);
    at(timer, 1.5);
    clone.offscene_update();
    at(timer, 3.5);
    clone.offscene_update();
}

void use_shared_file()
{
    const SpeederResourceDatabase catalogue;
    Speeder speeder(catalogue, 0);
    speeder.set_skin(*catalogue.skins(Skin::speeder_skin).front());
    speeder.set_skin(*catalogue.skins(Skin::pilot_skin).front());
    for (int kind = 0; kind < component_kind_count; ++kind)
        speeder.install_component(*catalogue.components(ComponentKind(kind)).front(), false);
    speeder.parameters();
    speeder.select_variant(0);
    speeder.offscene_update();
}

struct DataFile {
    const char* path;  // below the data directory, as the data tool writes it
    void (*use)();
};

// One row per loader; each input is written to every file once, then each
// loader runs on its own.
constexpr DataFile data_files[] = {
    {"pilot/pilot.vexlor",            use_pilot},
    {"fx/explosion/explosion.vexlor", use_explosion},
    {"speeders/shared/shared.vexlor", use_shared_file},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    data_dir = test::start_private_home("fuzz-speederdata");
    build_sample_data(data_dir);
    engine = new vlx::Engine("");
    const std::string text = "Gouraud { Method { d3dff_transform shader White } }\n"
                             "Halo { Method { d3dff_transform shader White } }\n";
    vlx::Archive archive("methods", new vlx::ResourceDataStore(const_cast<char*>(text.data()), std::uint32_t(text.size())),
                         0, std::uint32_t(text.size()), false);
    engine->render_methods.parse(archive);
    vlx::set_counter_source(read_counter);
    context = new FuzzContext;
    context->_pilot = std::make_unique<Pilot>("Pilot", "pilot");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const DataFile& file : data_files) {
        FILE* out = std::fopen((data_dir + "/" + file.path).c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
            std::abort();
    }
    for (const DataFile& file : data_files) {
        try {
            file.use();
        } catch (const std::exception&) {
            // A refused file; anything else escapes and is a finding.
        }
    }
    return 0;
}
