#include "quellario/net/addressless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(AddressLess, OrdersByTheValueOfTheFourBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool a_before_b;
        bool b_before_a;
    };
    const Case cases[] = {
        {"10.0.0.2", "10.0.0.10", true, false},       // by value, not by text
        {"10.0.0.1", "010.0.0.1", false, false},      // leading zero: the same host
        {"127.0.0.1", "127.0.0.2", true, false},
        {"9.255.255.255", "10.0.0.0", true, false},   // the first piece is the top byte
        {"192.168.0.7", "10.0.0.1", false, true},
        {"128.0.0.0", "127.255.255.255", false, true},  // compared unsigned
        {"255.255.255.255", "0.0.0.0", false, true},
        {"10.0.0.1", "10.0.0.1", false, false},
        {" 10.+0.0.1", "10.0.0.1", false, false},     // blanks and a sign are read over
        {"10.0.0.1x", "10.0.0.1", false, false},      // reading stops at the first non-digit
        {"10..0.1", "10.0.0.1", false, false},        // an empty piece reads 0
        {"10.0.0.257", "10.0.0.1", false, false},     // low 8 bits of 257
        {"10.0.0.-1", "10.0.0.255", false, false},    // low 8 bits of -1
    };
    AddressLess less;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(less(c.a, c.b), c.a_before_b);
        EXPECT_EQ(less(c.b, c.a), c.b_before_a);
    }
}

TEST(AddressLess, GivesTheBytesInOrder)
{
    EXPECT_EQ(address_value("192.168.0.7"), 0xC0A80007u);
    EXPECT_EQ(address_value("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(address_value("010.0.0.1"), 0x0A000001u);
}

// Texts that are not dotted addresses still give a defined value: nothing
// reads past the text, long digit runs do not overflow, extra pieces are
// ignored, missing ones read 0.
TEST(AddressLess, JunkGivesADefinedValue)
{
    const std::string long_digits(5000, '9');
    struct Case {
        std::string text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"", 0u},
        {".", 0u},
        {"....", 0u},
        {"abc", 0u},
        {"10", 0x0A000000u},
        {"10.1", 0x0A010000u},
        {"1.2.3.4.5.6", 0x01020304u},
        {"-", 0u},
        {"+.-.+.-", 0u},
        {std::string("1.2\0.3.4", 8), 0x01020000u},  // the text ends at its NUL
        {"4294967296.0.0.1", 0x00000001u},            // 2^32 wraps to 0
        {"99999999999999999999.0.0.0", 0xFF000000u},  // 10^20 - 1 is 255 modulo 256
        {long_digits, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(address_value(c.text), c.value);
    }
}

// The set the election builds keeps one text per value, the first inserted,
// and walks them lowest address first.
TEST(AddressLess, ASetKeepsTheFirstTextOfEachValueInAddressOrder)
{
    const std::vector<std::string> reported = {"10.0.0.10", "10.0.0.1", "10.0.0.2", "010.0.0.1", "9.0.0.200"};
    std::set<std::string, AddressLess> hosts;
    for (const std::string& address : reported)
        hosts.insert(address);
    EXPECT_EQ(std::vector<std::string>(hosts.begin(), hosts.end()),
              (std::vector<std::string>{"9.0.0.200", "10.0.0.1", "10.0.0.2", "10.0.0.10"}));
}

}  // namespace
