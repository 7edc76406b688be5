// How games and players end: disposal from either side, removal, lost
// peers, stale handles, and messages that outlive their game.

#include "netlayertest.h"

namespace {

using namespace nettest;
using nsp_internal::FrameType;

// Uses the NetLayerTest defaults; LostPeers below shortens the heartbeat and silence times.
class Lifecycle : public NetLayerTest {};

// Sends what = first … first + count - 1, each with its number as payload.
void send_numbered(NSpGameReference game, NSpPlayerID to, int first, int count)
{
    // The payload is the loop variable itself, sizeof(int) bytes, so each message carries its own
    // what value for payload_i32 to read back.
    for (int what = first; what < first + count; ++what)
        ASSERT_EQ(NSpMessage_SendTo(game, to, what, &what, sizeof what, kNSpSendFlag_Normal), kNMNoError);
}

// Expects exactly those messages, in order, then the notice.
void expect_numbered_then(NSpGameReference game, int first, int count, std::int32_t notice, NSpPlayerID from)
{
    // An ASSERT failing inside this helper returns only from the helper, not from the test, though
    // the failure is still recorded.
    for (int what = first; what < first + count; ++what) {
        Message message = next_message(game);
        ASSERT_TRUE(message);
        ASSERT_EQ(message->what, what);
        EXPECT_EQ(payload_i32(*message), what);
    }
    Message last = next_message(game);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->what, notice);
    EXPECT_EQ(last->from, from);
    // A notice has no payload: its length is just the header.
    EXPECT_EQ(last->messageLen, sizeof(NSpMessageHeader));
}

// Even a forced termination first flushes the fifty queued messages to each client. Only after
// them comes kNSpGameTerminated, sent as from kNSpHostOnly.
TEST_F(Lifecycle, HostDisposalDeliversWhatWasQueuedThenEndsEveryClientsGame)
{
    NSpGameReference game = host();
    NSpGameReference a = nullptr;
    NSpGameReference b = nullptr;
    ASSERT_TRUE(join_approved(a));
    ASSERT_TRUE(join_approved(b));
    send_numbered(game, kNSpAllPlayers, 1, 50);
    ASSERT_EQ(NSpGame_Dispose(game, kNSpGameFlag_ForceTerminateGame), kNMNoError);
    expect_numbered_then(a, 1, 50, kNSpGameTerminated, kNSpHostOnly);
    expect_numbered_then(b, 1, 50, kNSpGameTerminated, kNSpHostOnly);
    // The clients' games stay valid until they dispose of them, but lead nowhere.
    EXPECT_EQ(NSpMessage_SendTo(a, kNSpHostOnly, 1, nullptr, 0, kNSpSendFlag_Normal), kNSpSendFailedErr);
    // Disposing a client whose game already ended still succeeds.
    EXPECT_EQ(NSpGame_Dispose(a, 0), kNMNoError);
    EXPECT_EQ(NSpGame_Dispose(b, 0), kNMNoError);
}

TEST_F(Lifecycle, ClientDisposalDeliversWhatWasQueuedThenThePlayerLeft)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    // join_approved returns the player id; a nonzero id is what the assertion below treats as
    // approval.
    const NSpPlayerID id = join_approved(client);
    ASSERT_TRUE(id);
    send_numbered(client, kNSpHostOnly, 1, 50);
    ASSERT_EQ(NSpGame_Dispose(client, 0), kNMNoError);
    expect_numbered_then(game, 1, 50, kNSpPlayerLeft, id);
    // Once the player has left, its id is unknown to the host, so the send fails with
    // kNSpInvalidPlayerIDErr rather than a send failure.
    EXPECT_EQ(NSpMessage_SendTo(game, id, 1, nullptr, 0, kNSpSendFlag_Normal), kNSpInvalidPlayerIDErr);
}

// The goodbye is checked byte for byte: four bytes holding 5, the type 0x21, then a four-byte
// reason. The sender then closes the connection.
TEST_F(Lifecycle, GoodbyesOnTheWireCarryTheirReasonAndTheSenderCloses)
{
    // Host disposal: reason 3 (game over).
    NSpGameReference game = host();
    RawPeer over(_port);
    // The first player to join a fresh host gets id 1.
    ASSERT_EQ(raw_join(over), 1);
    ASSERT_EQ(NSpGame_Dispose(game, 0), kNMNoError);
    Bytes frame;
    ASSERT_TRUE(over.receive_frame_of(FrameType::goodbye, frame));
    EXPECT_EQ(frame, (Bytes{5, 0, 0, 0, 0x21, 3, 0, 0, 0}));
    EXPECT_TRUE(over.closed_by_peer());

    // Client disposal: reason 1 (leaving).
    RawHost fake;
    NSpGameReference client = join(nullptr, fake.port());
    std::unique_ptr<RawPeer> peer = fake.accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->receive_frame(frame));
    Bytes approved;
    // The fake host approves with id 5, and the client reports that id as the welcome message's to
    // field.
    nsp_internal::append_approved(approved, 5);
    ASSERT_TRUE(peer->send(approved));
    Message welcome = next_message(client);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->what, kNSpJoinApproved);
    EXPECT_EQ(welcome->to, 5);
    ASSERT_EQ(NSpGame_Dispose(client, 0), kNMNoError);
    ASSERT_TRUE(peer->receive_frame_of(FrameType::goodbye, frame));
    EXPECT_EQ(frame, (Bytes{5, 0, 0, 0, 0x21, 1, 0, 0, 0}));
    EXPECT_TRUE(peer->closed_by_peer());
}

// A removed player receives the data already queued for it, in order, then a goodbye with
// kGoodbyeRemoved. The host then posts kNSpPlayerLeft and reads nothing more from that player.
TEST_F(Lifecycle, RemovalSendsQueuedDataFirstThenTheGoodbyeAndIgnoresTheRest)
{
    NSpGameReference game = host();
    RawPeer peer(_port);
    const NSpPlayerID id = raw_join(peer);
    ASSERT_EQ(id, 1);
    Bytes frame;
    // A data frame to the host with what 100 and no payload; seeing it arrive shows the player is
    // fully in before the removal.
    nsp_internal::append_data(frame, kNSpHostOnly, 100, 0, nullptr, 0);
    ASSERT_TRUE(peer.send(frame));
    ASSERT_TRUE(next_message_of(game, 100));

    send_numbered(game, id, 1, 20);
    ASSERT_EQ(NSpPlayer_Remove(game, id), kNMNoError);
    // The player's later words are not read: the leave notice is its last.
    ASSERT_TRUE(peer.send(frame));
    for (int what = 1; what <= 20; ++what) {
        ASSERT_TRUE(peer.receive_frame_of(FrameType::data, frame));
        EXPECT_EQ(frame_what(frame), what);
    }
    ASSERT_TRUE(peer.receive_frame_of(FrameType::goodbye, frame));
    EXPECT_EQ(frame_value(frame), nsp_internal::kGoodbyeRemoved);
    EXPECT_TRUE(peer.closed_by_peer());

    Message left = next_message(game);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->what, kNSpPlayerLeft);
    EXPECT_EQ(left->from, id);
    EXPECT_FALSE(next_message(game, 100ms));

    // Gone is gone: a second removal, the host and strangers are no players.
    for (NSpPlayerID player : {id, kNSpHostOnly, kNSpAllPlayers, 2})
        EXPECT_EQ(NSpPlayer_Remove(game, player), kNSpInvalidPlayerIDErr) << player;
}

// A client built on the API sees its removal as kNSpGameTerminated from the host, after the thirty
// messages queued for it.
TEST_F(Lifecycle, RemovedClientGetsItsDataThenTheEndOfItsGame)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    const NSpPlayerID id = join_approved(client);
    ASSERT_TRUE(id);
    send_numbered(game, id, 1, 30);
    ASSERT_EQ(NSpPlayer_Remove(game, id), kNMNoError);
    expect_numbered_then(client, 1, 30, kNSpGameTerminated, kNSpHostOnly);
    Message left = next_message(game);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->what, kNSpPlayerLeft);
}

TEST_F(Lifecycle, StaleAndForeignHandlesFailEveryCall)
{
    NSpGameReference game = host();
    const int port = _port;
    ASSERT_EQ(NSpGame_Dispose(game, 0), kNMNoError);
    // A disposed game, null, and an arbitrary pointer value; every call must reject each of them
    // with kNSpInvalidGameRefErr or an empty result.
    const NSpGameReference stale[] = {game, nullptr, reinterpret_cast<NSpGameReference>(0x5EED)};
    for (NSpGameReference handle : stale) {
        EXPECT_EQ(NSpMessage_SendTo(handle, 1, 1, nullptr, 0, kNSpSendFlag_Normal), kNSpInvalidGameRefErr);
        EXPECT_EQ(NSpMessage_Get(handle), nullptr);
        EXPECT_EQ(NSpPlayer_Remove(handle, 1), kNSpInvalidGameRefErr);
        EXPECT_EQ(NSpGame_Dispose(handle, 0), kNSpInvalidGameRefErr);
        // For a bad handle the query helpers give 0 and an empty string.
        EXPECT_EQ(netlayer::bound_port(handle), 0);
        EXPECT_EQ(netlayer::peer_address(handle, 1), "");
    }

    // The disposed host's port is free again at once.
    netlayer::Options options = netlayer::options();
    // The old port number is requested explicitly; bound_port below shows the new host got it.
    options.port = port;
    netlayer::set_options(options);
    NSpGameReference again = host();
    EXPECT_EQ(netlayer::bound_port(again), port);

    // Released addresses and disposed protocols are stale too.
    NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", "2032");
    NSpReleaseAddressReference(address);
    NSpReleaseAddressReference(address);  // twice is harmless
    NSpGameReference client = nullptr;
    // A released address fails the join with kNSpInvalidAddressErr, and the output stays null.
    EXPECT_EQ(NSpGame_Join(&client, address, nullptr, nullptr, 0, nullptr, 0, 0), kNSpInvalidAddressErr);
    EXPECT_EQ(client, nullptr);

    NSpProtocolReference protocol = NSpProtocol_CreateIP(2032, 0, 0);
    NSpProtocolListReference list = nullptr;
    ASSERT_EQ(NSpProtocolList_New(protocol, &list), kNMNoError);
    // Disposing the protocol leaves the list holding a stale entry. Hosting from that list, or
    // appending the same reference, fails with kNSpInvalidProtocolRefErr.
    NSpProtocol_Dispose(protocol);
    NSpGameReference host_game = nullptr;
    EXPECT_EQ(NSpGame_Host(&host_game, list, 10, nullptr, nullptr, nullptr, 0, kNSpClientServer, 0),
              kNSpInvalidProtocolRefErr);
    EXPECT_EQ(NSpProtocolList_Append(list, protocol), kNSpInvalidProtocolRefErr);
    NSpProtocolList_Dispose(list);
    // Once the list itself is disposed, it is the list that is rejected, and its count reads 0.
    EXPECT_EQ(NSpGame_Host(&host_game, list, 10, nullptr, nullptr, nullptr, 0, kNSpClientServer, 0),
              kNSpInvalidProtocolListErr);
    EXPECT_EQ(NSpProtocolList_GetCount(list), 0u);
    EXPECT_EQ(host_game, nullptr);
}

// With OpenPlay released, both Host and Join fail with kNSpNotInitializedErr and clear their
// output. After re-initializing, hosting works, while an unsupported topology or a too-long string
// is rejected.
TEST_F(Lifecycle, HostingAndJoiningNeedNetSprocketRunning)
{
    release_openplay();
    NSpProtocolReference protocol = NSpProtocol_CreateIP(2032, 0, 0);
    NSpProtocolListReference list = nullptr;
    ASSERT_EQ(NSpProtocolList_New(protocol, &list), kNMNoError);
    // Preset to non-null so the failed call visibly clears it.
    NSpGameReference game = reinterpret_cast<NSpGameReference>(1);
    EXPECT_EQ(NSpGame_Host(&game, list, 10, nullptr, nullptr, nullptr, 0, kNSpClientServer, 0),
              kNSpNotInitializedErr);
    EXPECT_EQ(game, nullptr);
    NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", "2032");
    EXPECT_EQ(NSpGame_Join(&game, address, nullptr, nullptr, 0, nullptr, 0, 0), kNSpNotInitializedErr);
    ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
    ASSERT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);
    EXPECT_EQ(NSpGame_Host(&game, list, 10, nullptr, nullptr, nullptr, 7, kNSpClientServer, 0), kNMNoError);
    EXPECT_EQ(NSpGame_Host(&game, list, 10, nullptr, nullptr, nullptr, 0, 2, 0), kNSpTopologyNotSupportedErr);
    // Only the length byte is present, and it claims 32 characters; kNSpInvalidParameterErr is
    // expected.
    const unsigned char too_long[] = {32};
    EXPECT_EQ(NSpGame_Host(&game, list, 10, nullptr, too_long, nullptr, 0, kNSpClientServer, 0),
              kNSpInvalidParameterErr);
    EXPECT_EQ(NSpGame_Host(nullptr, list, 10, nullptr, nullptr, nullptr, 0, kNSpClientServer, 0),
              kNSpInvalidParameterErr);
}

// A message taken with NSpMessage_Get stays readable after both games are disposed and OpenPlay is
// released, until NSpMessage_Release.
TEST_F(Lifecycle, AMessageOutlivesItsGameUntilReleased)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    const NSpPlayerID id = join_approved(client);
    ASSERT_TRUE(id);
    // 300 bytes of one value, compared whole after the game has gone.
    const Bytes payload(300, 0x6B);
    ASSERT_EQ(NSpMessage_SendTo(game, id, 42, payload.data(), 300, kNSpSendFlag_Normal), kNMNoError);
    ASSERT_EQ(NSpMessage_SendTo(game, id, 43, payload.data(), 300, kNSpSendFlag_Normal), kNMNoError);
    NSpMessageHeader* kept = nullptr;
    // Polls until the first message arrives and keeps the pointer.
    ASSERT_TRUE(wait_until([&] { return (kept = NSpMessage_Get(client)) != nullptr; }));
    // The second stays unread: disposal frees it, the kept one lives on.
    NSpGame_Dispose(client, 0);
    NSpGame_Dispose(game, 0);
    release_openplay();

    EXPECT_EQ(kept->what, 42);
    // messageLen counts the header plus the payload: sizeof(NSpMessageHeader) + 300.
    EXPECT_EQ(kept->messageLen, sizeof(NSpMessageHeader) + 300);
    EXPECT_EQ(Bytes(payload_of(*kept), payload_of(*kept) + 300), payload);
    NSpMessage_Release(client, kept);
    // Releasing twice, or a header that never came from the layer, does nothing.
    NSpMessage_Release(client, kept);
    NSpMessageHeader forged{};
    NSpMessage_Release(nullptr, &forged);
}

// Releasing OpenPlay sends raw peers a kGoodbyeGameOver goodbye and closes them. It also
// invalidates both game handles and stops the host listening.
TEST_F(Lifecycle, ReleasingOpenPlayEndsEveryGame)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    ASSERT_TRUE(join_approved(client));
    RawPeer peer(_port);
    ASSERT_TRUE(raw_join(peer));
    release_openplay();
    Bytes frame;
    ASSERT_TRUE(peer.receive_frame_of(FrameType::goodbye, frame));
    EXPECT_EQ(frame_value(frame), nsp_internal::kGoodbyeGameOver);
    EXPECT_TRUE(peer.closed_by_peer());
    EXPECT_EQ(NSpGame_Dispose(game, 0), kNSpInvalidGameRefErr);
    EXPECT_EQ(NSpGame_Dispose(client, 0), kNSpInvalidGameRefErr);
    // Nothing listens any more.
    RawPeer late(_port);
    EXPECT_FALSE(late.connected());
}

// A peer idle for 50 ms is sent a heartbeat; one silent for 400 ms is dropped.
class LostPeers : public NetLayerTest {
    void adjust(netlayer::Options& options) override
    {
        options.heartbeat_idle_ms = 50;
        options.silence_timeout_ms = 400;
    }
};

TEST_F(LostPeers, HeartbeatsKeepQuietPlayersWhileSilentOnesAreLost)
{
    NSpGameReference game = host();
    NSpGameReference client = nullptr;
    const NSpPlayerID id = join_approved(client);
    ASSERT_TRUE(id);
    RawPeer silent(_port);
    // The raw peer joins after the API client and so gets the next id.
    const NSpPlayerID silent_id = raw_join(silent);
    ASSERT_EQ(silent_id, id + 1);

    // The host keeps talking to a quiet peer...
    Bytes frame;
    ASSERT_TRUE(silent.receive_frame(frame, 1000ms));
    // A heartbeat is a bare frame: four bytes holding 1, then the type 0x20.
    EXPECT_EQ(frame, (Bytes{1, 0, 0, 0, 0x20}));

    // ...and gives up on it when it says nothing for the silence time-out,
    // while the quiet but living client stays.
    const auto start = std::chrono::steady_clock::now();
    // The wait allows 3000 ms, far more than the 400 ms silence time-out, so scheduling delays do
    // not fail the test.
    Message left = next_message(game, 3000ms);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->what, kNSpPlayerLeft);
    EXPECT_EQ(left->from, silent_id);
    EXPECT_TRUE(silent.closed_by_peer());
    // The API client answers heartbeats, so it survives a further second with no leave posted for
    // it.
    EXPECT_FALSE(next_message(game, 1000ms));
    EXPECT_FALSE(next_message(client, 0ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    // A message still gets through, showing the quiet client's connection is alive.
    ASSERT_EQ(NSpMessage_SendTo(game, id, 5, nullptr, 0, kNSpSendFlag_Normal), kNMNoError);
    Message still = next_message(client);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->what, 5);
}

// The fake host approves the join and then sends nothing. The client, hearing nothing for the
// silence time-out, ends its game with kNSpGameTerminated.
TEST_F(LostPeers, AClientLosesAHostThatFallsSilent)
{
    RawHost fake;
    NSpGameReference client = join(nullptr, fake.port());
    std::unique_ptr<RawPeer> peer = fake.accept();
    ASSERT_TRUE(peer);
    Bytes frame;
    ASSERT_TRUE(peer->receive_frame(frame));
    Bytes approved;
    nsp_internal::append_approved(approved, 1);
    ASSERT_TRUE(peer->send(approved));
    ASSERT_TRUE(next_message_of(client, kNSpJoinApproved));
    Message ended = next_message(client, 3000ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->what, kNSpGameTerminated);
}

TEST_F(LostPeers, AClosedConnectionIsALeaveAtOnce)
{
    NSpGameReference game = host();
    RawPeer peer(_port);
    const NSpPlayerID id = raw_join(peer);
    ASSERT_TRUE(id);
    // Half a frame, then the connection drops: the player has left.
    ASSERT_TRUE(peer.send({20, 0, 0, 0, 0x10, 1, 0}));
    peer.close();
    // 300 ms is under the 400 ms silence time-out, so the leave comes from the closure, not from
    // silence.
    Message left = next_message(game, 300ms);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->what, kNSpPlayerLeft);
    EXPECT_EQ(left->from, id);
}

}  // namespace
