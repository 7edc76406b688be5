// Address texts as NSpCreateIPAddressReference takes them: dotted IPv4 and a
// decimal port, nothing that would need a name look-up.

#include "netsprocket/ipaddress.h"
#include "netsprocket/netsprocket.h"

#include <gtest/gtest.h>

namespace {

using namespace nsp_internal;

TEST(IPAddressTexts, OnlyDottedNumbersAreAddresses)
{
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t value;
    } cases[] = {
        {"127.0.0.1", true, 0x7F000001u},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"192.168.0.7", true, 0xC0A80007u},
        {"010.0.0.1", true, 0x0A000001u},  // decimal, not octal
        {"001.002.003.004", true, 0x01020304u},
        {"256.0.0.1", false, 0},
        {"1.2.3.999", false, 0},
        {"0001.2.3.4", false, 0},  // four digits
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {".1.2.3", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.4 ", false, 0},
        {" 1.2.3.4", false, 0},
        {"+1.2.3.4", false, 0},
        {"-1.2.3.4", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"localhost", false, 0},
        {"example.com", false, 0},
        {"::1", false, 0},
        {"2130706433", false, 0},  // one number for the whole address
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // None of the valid cases gives this value, so any write to it on a refused text shows up
        // below.
        std::uint32_t value = 0xDEADBEEF;
        // The quoted text is streamed into the failure message, so an empty or space-padded case
        // can still be told apart in the output.
        EXPECT_EQ(parse_ipv4(c.text, value), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
            std::uint32_t again = 0;
            EXPECT_TRUE(parse_ipv4(format_ipv4(value).c_str(), again));
            EXPECT_EQ(again, value);
        } else {
            EXPECT_EQ(value, 0xDEADBEEFu) << "a refused text leaves the result alone";
        }
    }
    std::uint32_t unused = 0;
    // A null text counts as refused, the same as an empty one.
    EXPECT_FALSE(parse_ipv4(nullptr, unused));
    // Formatting drops no octet and keeps network order: 0xC0A80007 reads back as 192.168.0.7.
    EXPECT_EQ(format_ipv4(0xC0A80007u), "192.168.0.7");
}

// Ports are plain decimal digits from 1 to 65535; leading zeros are allowed, as in "02032". Signs,
// spaces, other characters, 0 and anything above 65535 are refused.
TEST(IPAddressTexts, PortsAreOneTo65535)
{
    struct Case {
        const char* text;
        bool valid;
        std::uint16_t value;
    } cases[] = {
        {"2032", true, 2032}, {"1", true, 1},        {"65535", true, 65535}, {"02032", true, 2032},
        {"0", false, 0},      {"65536", false, 0},   {"99999", false, 0},    {"100000", false, 0},
        {"", false, 0},       {"-1", false, 0},      {"+2032", false, 0},    {"2032 ", false, 0},
        {"20x2", false, 0},   {"4294969328", false, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t value = 0;
        EXPECT_EQ(parse_port(c.text, value), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    std::uint16_t unused = 0;
    EXPECT_FALSE(parse_port(nullptr, unused));
}

// An address reference is created only when both texts parse. Two different addresses give two
// different handles, and releasing a null handle is accepted.
TEST(IPAddressTexts, AddressReferencesFollowTheTexts)
{
    NSpAddressReference good = NSpCreateIPAddressReference("127.0.0.1", "2032");
    EXPECT_NE(good, nullptr);
    NSpAddressReference other = NSpCreateIPAddressReference("10.0.0.2", "1");
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, good);
    EXPECT_EQ(NSpCreateIPAddressReference("localhost", "2032"), nullptr);
    EXPECT_EQ(NSpCreateIPAddressReference("127.0.0.1", "0"), nullptr);
    EXPECT_EQ(NSpCreateIPAddressReference("127.0.0.1", nullptr), nullptr);
    EXPECT_EQ(NSpCreateIPAddressReference(nullptr, "2032"), nullptr);
    NSpReleaseAddressReference(good);
    NSpReleaseAddressReference(other);
    NSpReleaseAddressReference(nullptr);

    // Protocols: port 0 is none; lists hold them in order.
    EXPECT_EQ(NSpProtocol_CreateIP(0, 0, 0), nullptr);
    // Nonzero ports give real protocol references, unlike the port 0 case above.
    NSpProtocolReference a = NSpProtocol_CreateIP(2032, 0, 0);
    NSpProtocolReference b = NSpProtocol_CreateIP(2033, 0, 0);
    NSpProtocolListReference list = nullptr;
    // ASSERT here because every later call needs a list.
    ASSERT_EQ(NSpProtocolList_New(nullptr, &list), kNMNoError);
    EXPECT_EQ(NSpProtocolList_GetCount(list), 0u);
    EXPECT_EQ(NSpProtocolList_Append(list, a), kNMNoError);
    EXPECT_EQ(NSpProtocolList_Append(list, b), kNMNoError);
    EXPECT_EQ(NSpProtocolList_GetCount(list), 2u);
    // Indices are zero-based, so with two entries index 1 is b and index 2 is past the end. Past
    // the end, lookup gives null and removal gives kNSpInvalidParameterErr.
    EXPECT_EQ(NSpProtocolList_GetIndexedRef(list, 1), b);
    EXPECT_EQ(NSpProtocolList_GetIndexedRef(list, 2), nullptr);
    EXPECT_EQ(NSpProtocolList_RemoveIndexed(list, 2), kNSpInvalidParameterErr);
    // The teardown the server does: last to first.
    for (NMUInt32 i = NSpProtocolList_GetCount(list); i-- > 0;) {
        // The reference is read before its entry is removed so it can still be disposed. Counting
        // down (with two entries, i is 1 and then 0) keeps every lower index valid while entries
        // go.
        NSpProtocolReference protocol = NSpProtocolList_GetIndexedRef(list, i);
        ASSERT_EQ(NSpProtocolList_RemoveIndexed(list, i), kNMNoError);
        NSpProtocol_Dispose(protocol);
    }
    EXPECT_EQ(NSpProtocolList_GetCount(list), 0u);
    NSpProtocolList_Dispose(list);
    // The disposed list handle is recognized as stale, so appending to it fails with
    // kNSpInvalidProtocolListErr.
    EXPECT_EQ(NSpProtocolList_Append(list, a), kNSpInvalidProtocolListErr);
    // A null output pointer is rejected before any list is made.
    EXPECT_EQ(NSpProtocolList_New(nullptr, nullptr), kNSpInvalidParameterErr);
}

}  // namespace
