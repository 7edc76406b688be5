#pragma once
// The engine's hand-made type test: each game input device answers true for
// its own 32-bit type id.

#include <cstdint>

namespace vlx {

class RTTI {
public:
    virtual ~RTTI() = 0;
    virtual bool is_a(std::int32_t type_id) const = 0;
};

inline RTTI::~RTTI() = default;

}  // namespace vlx
