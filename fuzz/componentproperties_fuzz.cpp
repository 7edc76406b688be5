// Feeds arbitrary text to the speeder component's property block reader. A
// block that reads holds only finite numbers and upper-case strings, and its
// price follows the price table whenever its model is listed.
#include "quellario/speeder/componentproperties.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ComponentProperties block;
    try {
        block = ComponentProperties::parse(text, "fuzz.vexlor");
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const auto& [key, value] : block.floats()) {
        if (!std::isfinite(value))
            std::abort();
    }
    for (const auto& [key, value] : block.strings()) {
        for (char c : value) {
            if (c >= 'a' && c <= 'z')
                std::abort();
        }
    }
    const float listed = model_price(block.strings());
    if (listed > 2.0f && block.floats().count("price") != 0 && block.float_property("price") != listed)
        std::abort();
    return 0;
}
