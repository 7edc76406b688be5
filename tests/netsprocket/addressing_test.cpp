// A host and its clients on loopback: the join handshake, who reaches whom,
// and how senders are stamped.

#include "netlayertest.h"

#include "netsprocket/netmessage.h"

#include <set>

namespace {

using namespace nettest;

class Addressing : public NetLayerTest {};

Bytes bytes_of(const NSpMessageHeader& message)
{
    return Bytes(payload_of(message), payload_of(message) + payload_size(message));
}

TEST_F(Addressing, JoinIsApprovedWithIdsCountingUpAndNeverReused)
{
    NSpGameReference game = host();
    NSpGameReference first = nullptr;
    NSpGameReference second = nullptr;
    EXPECT_EQ(join_approved(first), 1);
    EXPECT_EQ(join_approved(second), 2);

    // The approval is the layer's notice: header fields as documented.
    NSpGameReference third = join();
    Message approved = next_message(third);
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->version, 1u);
    EXPECT_EQ(approved->what, kNSpJoinApproved);
    EXPECT_EQ(approved->from, kNSpHostOnly);
    EXPECT_EQ(approved->to, 3);
    EXPECT_EQ(approved->messageLen, sizeof(NSpMessageHeader));

    // A leaver's id is not handed out again.
    ASSERT_EQ(NSpGame_Dispose(first, 0), kNMNoError);
    Message left = next_message_of(game, kNSpPlayerLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->from, 1);
    NSpGameReference fourth = nullptr;
    EXPECT_EQ(join_approved(fourth), 4);
    EXPECT_EQ(netlayer::peer_address(game, 4), "127.0.0.1");
    EXPECT_EQ(netlayer::peer_address(game, 1), "");
    EXPECT_EQ(netlayer::peer_address(fourth, 4), "");  // a client knows no peers
}

TEST_F(Addressing, HostReachesOnePlayerOrAllAndClientsReachOnlyTheHost)
{
    NSpGameReference game = host();
    NSpGameReference a = nullptr;
    NSpGameReference b = nullptr;
    const NSpPlayerID id_a = join_approved(a);
    const NSpPlayerID id_b = join_approved(b);
    ASSERT_TRUE(id_a && id_b);

    const Bytes hello = {1, 2, 3, 4, 5};
    // To one player: only that one hears it, addressed to its id, from the host.
    ASSERT_EQ(NSpMessage_SendTo(game, id_b, 7, hello.data(), 5, kNSpSendFlag_Normal), kNMNoError);
    // To everyone: both, addressed to all.
    ASSERT_EQ(NSpMessage_SendTo(game, kNSpAllPlayers, 8, nullptr, 0, kNSpSendFlag_Junk), kNMNoError);
    // The host has no way to send to itself.
    EXPECT_EQ(NSpMessage_SendTo(game, kNSpHostOnly, 9, nullptr, 0, kNSpSendFlag_Normal), kNSpInvalidPlayerIDErr);
    EXPECT_EQ(NSpMessage_SendTo(game, 99, 9, nullptr, 0, kNSpSendFlag_Normal), kNSpInvalidPlayerIDErr);

    Message b1 = next_message(b);
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->what, 7);
    EXPECT_EQ(b1->from, kNSpHostOnly);
    EXPECT_EQ(b1->to, id_b);
    EXPECT_EQ(bytes_of(*b1), hello);
    EXPECT_EQ(b1->messageLen, sizeof(NSpMessageHeader) + 5);
    EXPECT_EQ(b1->version, 1u);
    // when: the layer's millisecond clock at arrival.
    EXPECT_LT(nsp_internal::message_clock_ms() - b1->when, 5000u);
    Message b2 = next_message(b);
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->what, 8);
    EXPECT_EQ(b2->to, kNSpAllPlayers);
    EXPECT_GT(b2->id, b1->id);

    Message a1 = next_message(a);
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->what, 8);  // the message to b never reached a

    // A client's message reaches the host whatever it names, stamped with
    // the client's id; the other client never sees it.
    const Bytes note = {9, 9};
    for (NSpPlayerID to : {kNSpHostOnly, kNSpAllPlayers, id_b})
        ASSERT_EQ(NSpMessage_SendTo(a, to, 20, note.data(), 2, kNSpSendFlag_Normal), kNMNoError);
    std::set<NSpPlayerID> addressees;
    for (int i = 0; i < 3; ++i) {
        Message got = next_message(game);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->what, 20);
        EXPECT_EQ(got->from, id_a);
        EXPECT_EQ(bytes_of(*got), note);
        addressees.insert(got->to);
    }
    EXPECT_EQ(addressees, (std::set<NSpPlayerID>{kNSpHostOnly, kNSpAllPlayers, id_b}));
    EXPECT_FALSE(next_message(b, 100ms));
    EXPECT_FALSE(next_message(a, 50ms));  // nothing comes back to the sender
}

TEST_F(Addressing, SendRejectsWhatWithTheHighBitAndOversizePayloads)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    const NSpPlayerID id = join_approved(client);
    ASSERT_TRUE(id);
    Bytes big(nsp_internal::kMaxPayloadBytes + 1, 0x5A);
    struct Case {
        std::int32_t what;
        const void* data;
        NMUInt32 length;
        NMErr expected;
    } cases[] = {
        {kNSpJoinApproved, nullptr, 0, kNSpInvalidParameterErr},
        {static_cast<std::int32_t>(0x80000000u), nullptr, 0, kNSpInvalidParameterErr},
        {1, nullptr, 4, kNSpInvalidParameterErr},
        {1, big.data(), nsp_internal::kMaxPayloadBytes + 1, kNSpInvalidParameterErr},
        {0x7FFFFFFF, big.data(), nsp_internal::kMaxPayloadBytes, kNMNoError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSpMessage_SendTo(game, id, c.what, c.data, c.length, kNSpSendFlag_Normal), c.expected) << c.what;
        EXPECT_EQ(NSpMessage_SendTo(client, kNSpHostOnly, c.what, c.data, c.length, kNSpSendFlag_Normal), c.expected)
            << c.what;
    }
    Message largest = next_message(client);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->what, 0x7FFFFFFF);
    EXPECT_EQ(payload_size(*largest), nsp_internal::kMaxPayloadBytes);
    EXPECT_EQ(bytes_of(*largest), Bytes(big.begin(), big.end() - 1));
    Message at_host = next_message(game);
    ASSERT_TRUE(at_host);
    EXPECT_EQ(payload_size(*at_host), nsp_internal::kMaxPayloadBytes);
}

}  // namespace
