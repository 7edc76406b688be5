// Feeds arbitrary bytes to the configuration language as a whole file, then
// reads a few paths, writes the tree back and loads the written text again:
// whatever loaded once must load again after a save. Reads are bounded in
// work, so a file that makes its values grow must fail quickly, not hang; a
// value set must be what the next read gives, whatever was read before.
#include "quellario/config/configdatabase.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

bool load(ConfigDatabase& database, const void* data, size_t size)
{
    vlx::Archive archive("fuzz", new vlx::ResourceDataStore(const_cast<void*>(data), std::uint32_t(size)), 0,
                         std::uint32_t(size), false);
    try {
        database.load(archive);
        return true;
    } catch (const std::runtime_error&) {  // range_error included
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConfigDatabase database;
    if (!load(database, data, size))
        return 0;
    for (const char* path : {"a", "a.b", "Game Options.Use MPH", "key.type"}) {
        try {
            std::int32_t integer = 0;
            float real = 0;
            std::string text;
            database.get_integer(path, integer);
            database.get_float(path, real);
            database.get_string(path, text);
            database.set_string(path, "x\"; y");
            database.set_float(path, 1e-7f);
            database.get_float(path, real);
            if (real != 1e-7f)
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    std::string written = database.to_text();
    ConfigDatabase again;
    if (!load(again, written.data(), written.size()) || again.to_text() != written)
        std::abort();
    return 0;
}
