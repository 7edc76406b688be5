#pragma once
// The order of dotted IPv4 address texts by the value of their four bytes,
// the tie-break of the session manager's host election: the machine with the
// lowest address ends up hosting.

#include <cstdint>
#include <string>

// The 32-bit value of a dotted address text, first piece in the top byte.
// Each piece between dots reads as a decimal integer the way atoi does
// (leading blanks and a sign allowed, reading stops at the first character
// that is not a digit, an empty piece reads 0), and its low 8 bits fill the
// piece's byte. Texts that are not four pieces of at most three digits still
// give a value: missing pieces read 0, pieces after the fourth are ignored,
// and long digit runs wrap instead of overflowing.
std::uint32_t address_value(const std::string& address);

// Whether a's value is below b's, compared unsigned ("10.0.0.2" comes before
// "10.0.0.10"; "10.0.0.1" and "010.0.0.1" are equal). A strict weak order for
// std::set and std::sort.
struct AddressLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return address_value(a) < address_value(b);
    }
};
