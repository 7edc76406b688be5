#pragma once
// A parameter block of some other kind of render device: the OpenGL device
// must refuse it.

#include "vexlor/renderdevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

class ForeignBlock : public vlx::ParameterBlock {
public:
    std::string to_string() override { return ""; }
    std::int32_t from_string(const std::string&) override { return 1; }
    void set_callback(vlx::ParameterChangeCallback*) override {}
    void parameters(std::vector<vlx::ParameterDescriptor>&) override {}
    void refresh() override {}
    void set_flag(std::int32_t, std::int32_t) override {}
    void select(std::uint32_t, std::int32_t) override {}
};

}  // namespace test
