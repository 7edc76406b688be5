// Feeds arbitrary bytes to SpeederComponent as a whole component file, under
// a running Engine. A component that loads must copy (as a speeder installs
// it) and refresh its render methods; a refused one must say which file.
#include "fuzzsetup.h"
#include "quellario/speeder/speedercomponent.h"
#include "support/privatehome.h"
#include "vexlor/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

vlx::Engine* engine = nullptr;
std::string file_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    const std::string& home = test::start_private_home("fuzz-component");
    std::filesystem::create_directories(home + "/speeders/fuzz");
    file_path = home + "/speeders/fuzz/component.vexlor";
    engine = new vlx::Engine("");
    const std::string text = "Gouraud { Method { d3dff_transform shader White } }\n";
    vlx::Archive archive("methods", new vlx::ResourceDataStore(const_cast<char*>(text.data()), std::uint32_t(text.size())),
                         0, std::uint32_t(text.size()), false);
    engine->render_methods.parse(archive);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(file_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    try {
        SpeederComponent component(component_engine, "Speeders\\Fuzz", "component.vexlor");
        SpeederComponent copy(component);
        copy.refresh_render_methods();
        if (copy.models().size() != component.models().size() || copy.string_property("model") != "NOT FOUND")
            std::abort();
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()).find("component.vexlor") == std::string::npos)
            std::abort();
    }
    return 0;
}
