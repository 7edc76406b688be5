// Feeds arbitrary text to the address and port readers behind
// NSpCreateIPAddressReference. Whatever the C library's strict reader takes
// as an IPv4 address must read to the same value; whatever is taken must
// print and read back unchanged; a port is exactly a decimal 1-65535.
#include "netsprocket/ipaddress.h"
#include "netsprocket/netsprocket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <string>

using namespace nsp_internal;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The address text up to the first newline, the port text after it.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string address = input.substr(0, split).c_str();
    const std::string port = split == std::string::npos ? std::string() : input.substr(split + 1).c_str();

    std::uint32_t value = 0;
    const bool taken = parse_ipv4(address.c_str(), value);
    in_addr strict{};
    if (inet_pton(AF_INET, address.c_str(), &strict) == 1) {
        check(taken);
        check(value == ntohl(strict.s_addr));
    }
    if (taken) {
        std::uint32_t again = 0;
        check(parse_ipv4(format_ipv4(value).c_str(), again) && again == value);
    }

    std::uint16_t port_value = 0;
    const bool port_taken = parse_port(port.c_str(), port_value);
    bool digits = !port.empty() && port.size() <= 5;
    unsigned long number = 0;
    for (char c : port) {
        digits = digits && c >= '0' && c <= '9';
        if (digits)
            number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    check(port_taken == (digits && number >= 1 && number <= 65535));
    check(!port_taken || port_value == number);

    NSpAddressReference reference = NSpCreateIPAddressReference(address.c_str(), port.c_str());
    check((reference != nullptr) == (taken && port_taken));
    NSpReleaseAddressReference(reference);
    return 0;
}
