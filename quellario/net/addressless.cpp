#include "quellario/net/addressless.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One piece, [begin, end), read like atoi but modulo 2^32, so that any run of
// digits has a defined value; only its low 8 bits are used.
std::uint32_t piece_value(const char* begin, const char* end)
{
    const char* p = begin;
    while (p != end && is_blank(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

}  // namespace

std::uint32_t address_value(const std::string& address)
{
    std::uint32_t value = 0;
    const char* p = address.data();
    // The text ends at its first NUL, as the C string it stands for would.
    const char* end = p + std::char_traits<char>::length(address.c_str());
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char* dot = p;
        while (dot != end && *dot != '.')
            ++dot;
        value |= (piece_value(p, dot) & 0xFFu) << shift;
        if (dot == end)
            break;
        p = dot + 1;
    }
    return value;
}
