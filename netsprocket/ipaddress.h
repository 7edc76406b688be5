#pragma once
// Address texts as NSpCreateIPAddressReference takes them: numbers only, never
// a name look-up, so a typed address cannot stall the caller on a resolver.

#include <cstdint>
#include <string>

namespace nsp_internal {

// Four decimal numbers 0-255 of one to three digits joined by three dots and
// nothing else (no blanks, signs or trailing characters). Leading zeros are
// decimal: "010.0.0.1" is 10.0.0.1. The address in host order.
bool parse_ipv4(const char* text, std::uint32_t& address);

// A decimal port 1-65535 of one to five digits and nothing else.
bool parse_port(const char* text, std::uint16_t& port);

// "a.b.c.d" of an address in host order.
std::string format_ipv4(std::uint32_t address);

}  // namespace nsp_internal
