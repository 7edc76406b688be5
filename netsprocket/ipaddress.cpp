#include "netsprocket/ipaddress.h"

namespace nsp_internal {

namespace {

// Reads one to max_digits decimal digits at text; answers the value and moves
// text past them, or false when there is no digit or too many.
bool read_number(const char*& text, int max_digits, std::uint32_t& value)
{
    value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
        if (++digits > max_digits)
            return false;
        value = value * 10 + static_cast<std::uint32_t>(*text - '0');
        ++text;
    }
    return digits > 0;
}

}  // namespace

bool parse_ipv4(const char* text, std::uint32_t& address)
{
    if (!text)
        return false;
    std::uint32_t result = 0;
    for (int piece = 0; piece < 4; ++piece) {
        if (piece > 0 && *text++ != '.')
            return false;
        std::uint32_t value = 0;
        if (!read_number(text, 3, value) || value > 255)
            return false;
        result = result << 8 | value;
    }
    if (*text != '\0')
        return false;
    address = result;
    return true;
}

bool parse_port(const char* text, std::uint16_t& port)
{
    if (!text)
        return false;
    std::uint32_t value = 0;
    if (!read_number(text, 5, value) || *text != '\0' || value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::string format_ipv4(std::uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string(address >> shift & 0xFF);
        if (shift)
            text += '.';
    }
    return text;
}

}  // namespace nsp_internal
