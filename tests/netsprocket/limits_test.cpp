// What a slow, greedy or hostile peer can do to a game: fill its outgoing
// backlog, flood it with input, or send it garbage. The game stays bounded and
// honest peers carry on.

#include "netlayertest.h"

namespace {

using namespace nettest;
using nsp_internal::FrameType;

class Limits : public NetLayerTest {};

const Bytes& large_payload()
{
    static const Bytes payload(nsp_internal::kMaxPayloadBytes, 0x4C);
    return payload;
}

// Sends large messages numbered from what until one is refused; answers the
// first refused number (what + 5000 when none was refused).
int send_until_refused(NSpGameReference game, NSpPlayerID to, int what, NSpFlags flags)
{
    const int last = what + 5000;
    for (; what < last; ++what)
        if (NSpMessage_SendTo(game, to, what, large_payload().data(), nsp_internal::kMaxPayloadBytes, flags) !=
            kNMNoError)
            return what;
    return last;
}

TEST_F(Limits, ABacklogOverTheLimitDropsJunkOnlyAndANormalThatDoesNotFitLosesThePeer)
{
    NSpGameReference game = host();
    RawPeer reader(_port, 4096);  // a small window, so the backlog builds up here
    const NSpPlayerID id = raw_join(reader);
    ASSERT_TRUE(id);

    // Junk piles up until the backlog is full; then Junk is dropped.
    const int refused = send_until_refused(game, id, 0, kNSpSendFlag_Junk);
    ASSERT_LT(refused, 5000) << "the backlog never filled";
    EXPECT_EQ(NSpMessage_SendTo(game, id, refused, large_payload().data(), nsp_internal::kMaxPayloadBytes,
                                kNSpSendFlag_Junk),
              kNSpSendFailedErr);
    // Dropping Junk costs the peer nothing else: every message taken arrives, in order.
    EXPECT_FALSE(next_message(game, 100ms));
    Bytes frame;
    for (int what = 0; what < refused; ++what) {
        ASSERT_TRUE(reader.receive_frame_of(FrameType::data, frame)) << what;
        ASSERT_EQ(frame_what(frame), what);
        ASSERT_EQ(frame.size(), nsp_internal::data_frame_size(nsp_internal::kMaxPayloadBytes));
    }
    ASSERT_EQ(NSpMessage_SendTo(game, id, 77777, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);
    ASSERT_TRUE(reader.receive_frame_of(FrameType::data, frame));
    EXPECT_EQ(frame_what(frame), 77777);

    // A Normal message that does not fit: the peer is lost, not skipped.
    const int normal_refused = send_until_refused(game, id, 0, kNSpSendFlag_Normal);
    ASSERT_LT(normal_refused, 5000);
    Message left = next_message(game);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->what, kNSpPlayerLeft);
    EXPECT_EQ(left->from, id);
    EXPECT_EQ(NSpMessage_SendTo(game, id, 1, nullptr, 0, kNSpSendFlag_Normal), kNSpInvalidPlayerIDErr);
    EXPECT_TRUE(reader.closed_by_peer());
}

class SmallInputBudget : public NetLayerTest {
    NMUInt32 buffer_size() const override { return 64 * 1024; }
};

TEST_F(SmallInputBudget, AFloodIsHeldBackNotBufferedAndNothingTakenIsLost)
{
    NSpGameReference game = host();
    NSpGameReference flooder = nullptr;
    NSpGameReference honest = nullptr;
    const NSpPlayerID flooder_id = join_approved(flooder);
    const NSpPlayerID honest_id = join_approved(honest);
    ASSERT_TRUE(flooder_id && honest_id);

    // While the host reads nothing, the host stops taking the flood from the
    // socket: back-pressure reaches the sender, whose Junk is then dropped.
    const int refused = send_until_refused(flooder, kNSpHostOnly, 0, kNSpSendFlag_Junk);
    ASSERT_LT(refused, 5000) << "the host buffered the whole flood";
    // The honest player's share of the budget is its own.
    ASSERT_EQ(NSpMessage_SendTo(honest, kNSpHostOnly, 1, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);

    int next_flood = 0;
    bool honest_seen = false;
    while (next_flood < refused || !honest_seen) {
        Message message = next_message(game);
        ASSERT_TRUE(message) << next_flood << " of " << refused;
        if (message->from == honest_id) {
            EXPECT_EQ(message->what, 1);
            honest_seen = true;
            continue;
        }
        ASSERT_EQ(message->from, flooder_id);
        ASSERT_EQ(message->what, next_flood);
        ASSERT_EQ(payload_size(*message), nsp_internal::kMaxPayloadBytes);
        ++next_flood;
    }
    EXPECT_FALSE(next_message(game, 100ms));
    // Once drained, the flooder's connection carries on.
    ASSERT_EQ(NSpMessage_SendTo(flooder, kNSpHostOnly, 9, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);
    Message after = next_message(game);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->what, 9);
}

TEST_F(Limits, HostileInputClosesOnlyItsOwnConnection)
{
    NSpGameReference game = host();
    NSpGameReference honest = nullptr;
    const NSpPlayerID honest_id = join_approved(honest);
    ASSERT_TRUE(honest_id);

    Bytes garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Bytes data_first;
    nsp_internal::append_data(data_first, kNSpHostOnly, 1, 0, nullptr, 0);
    Bytes forged_what;
    nsp_internal::append_data(forged_what, kNSpHostOnly, 1, 0, nullptr, 0);
    forged_what[12] = 0x80;  // what's high byte: a notice's kind
    Bytes oversize = {0x0E, 0x00, 0x01, 0x00, 0x10};  // a data payload of 64 KiB + 1
    struct Case {
        const char* name;
        bool join_first;
        Bytes stream;
    } cases[] = {
        {"garbage", false, garbage},
        {"data before the join", false, data_first},
        {"zero length", false, {0, 0, 0, 0}},
        {"oversize length", false, {0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
        {"join length off by one", false,
         {18, 0, 0, 0, 0x01, 'Q', 'L', 'R', 'N', 1, 0, 0x51, 0x75, 0x4C, 0x72, 0, 0, 0, 0, 0, 0, 0}},
        {"garbage after joining", true, garbage},
        {"oversize data after joining", true, oversize},
        {"a notice's what after joining", true, forged_what},
        {"a second join", true, {17, 0, 0, 0, 0x01}},
        {"unknown type after joining", true, {1, 0, 0, 0, 0x7E}},
    };
    int joined = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer hostile(_port);
        NSpPlayerID hostile_id = 0;
        if (c.join_first) {
            hostile_id = raw_join(hostile);
            ASSERT_TRUE(hostile_id);
            ++joined;
        }
        ASSERT_TRUE(hostile.send(c.stream));
        EXPECT_TRUE(hostile.closed_by_peer());
        if (c.join_first) {
            Message left = next_message(game);
            ASSERT_TRUE(left);
            EXPECT_EQ(left->what, kNSpPlayerLeft);
            EXPECT_EQ(left->from, hostile_id);
        }
        // The honest player is untouched both ways.
        ASSERT_EQ(NSpMessage_SendTo(honest, kNSpHostOnly, 5, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);
        Message from_honest = next_message(game);
        ASSERT_TRUE(from_honest);
        EXPECT_EQ(from_honest->what, 5);
        EXPECT_EQ(from_honest->from, honest_id);
        ASSERT_EQ(NSpMessage_SendTo(game, honest_id, 6, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);
        Message to_honest = next_message(honest);
        ASSERT_TRUE(to_honest);
        EXPECT_EQ(to_honest->what, 6);
    }
    EXPECT_EQ(joined, 5);
}

}  // namespace
