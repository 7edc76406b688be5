// Feeds arbitrary bytes to the pack-file reader as a pack in a private data
// directory, then opens and reads every entry it lists.
#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

static std::string home_path;
static std::string pack_path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char home[] = "/tmp/quellarios-fuzz-XXXXXX";
    if (!mkdtemp(home))
        std::abort();
    home_path = home;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home_path, ignored);
    });
    setenv("HOME", home, 1);
    setenv("QUELLARIOSDEMO_DATA", home, 1);
    nxq_init("fuzz", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr);
    pack_path = home_path + "/fuzz.pak";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(pack_path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        vlx::PackArchiveLocator locator(pack_path, "");
        std::vector<char> buffer;
        for (const auto& entry : locator.directory()) {
            if (!locator.exists(entry.first))
                std::abort();
            std::unique_ptr<vlx::Archive> archive = locator.find(entry.first);
            buffer.resize(archive->size());
            archive->checked_read(buffer.data(), archive->size());
        }
    } catch (const std::runtime_error&) {
        // a damaged pack is refused; that is the point
    }
    return 0;
}
