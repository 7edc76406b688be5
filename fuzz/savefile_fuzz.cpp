// Feeds arbitrary bytes to the save-file reader as a whole roster. A roster
// that reads must write out and read back as the same number of pilots; a
// refused one must leave the roster it was read into as it was.
#include "quellario/records/fakecatalogue.h"
#include "quellario/records/savefile.h"
#include "vexlor/vectorstore.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::FakeCatalogue catalogue;
    std::vector<unsigned char> input(data, data + size);
    std::vector<PilotRecord> roster(2);
    roster[1]._name = "KEPT";
    try {
        read_roster(*test::reader(input, "fuzz.sav"), roster);
    } catch (const std::runtime_error&) {
        if (roster.size() != 2 || roster[1]._name != "KEPT")
            std::abort();
        return 0;
    }

    std::vector<unsigned char> copy;
    write_roster(*test::writer(copy), roster);
    std::vector<PilotRecord> again;
    read_roster(*test::reader(copy), again);
    if (again.size() != roster.size())
        std::abort();
    return 0;
}
