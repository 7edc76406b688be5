// Feeds arbitrary bytes as "Personalities.txt" and reads personalities from
// it: every input gives a personality of finite values or a
// std::runtime_error, never a crash or a hang.
#include "fuzzsetup.h"
#include "quellario/config/configdatabase.h"
#include "quellario/drivers/aipersonality.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    fuzz::collect_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConfigDatabase database;
    vlx::Archive archive("Personalities.txt",
                         new vlx::ResourceDataStore(const_cast<uint8_t*>(data), std::uint32_t(size)), 0,
                         std::uint32_t(size), false);
    try {
        database.load(archive);
    } catch (const std::runtime_error&) {   // range_error included
        return 0;
    }
    for (const char* name : {"Easy_1", "Medium_4", "Hard_7"}) {
        try {
            const AIPersonality p(database, name);
            if (!std::isfinite(p.attach_distance_range) || !std::isfinite(p.loss_factor_range) ||
                !std::isfinite(p.avoidance_cosine) || !std::isfinite(p.thrust_cruising))
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
