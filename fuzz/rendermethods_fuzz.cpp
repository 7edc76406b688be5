// Feeds arbitrary bytes to the render-methods parser, then walks every chain
// it defined. Parse errors are expected; anything else is a finding.
#include "vexlor/rendermethods.h"
#include "vexlor/vectorstore.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    vlx::RenderMethodTable table;
    try {
        table.parse(*test::reader(bytes, "render_methods.txt"));
    } catch (const std::runtime_error&) {   // std::range_error included
    }
    // Every method left in the table is complete.
    for (const auto& entry : table.chains()) {
        for (const vlx::RenderMethod* method = entry.second; method; method = method->next) {
            if (method->pixel_shader < 0 || method->pixel_shader > 11 || method->instructions.empty())
                std::abort();
            for (std::int32_t id : method->instructions) {
                if (id < 0 || id >= vlx::RenderMethod::D3DFF_INSTRUCTION_END)
                    std::abort();
            }
        }
    }
    return 0;
}
