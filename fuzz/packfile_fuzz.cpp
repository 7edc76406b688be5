// Feeds arbitrary bytes to the pack-file reader as a pack in a private data
// directory, then opens and reads every entry it lists.
#include "support/privatehome.h"
#include "vexlor/archivelocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

static std::string pack_path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pack_path = test::start_private_home("fuzz") + "/fuzz.pak";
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
