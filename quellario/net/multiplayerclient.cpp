/*
 * Runs the joining side of a session. initialize leaves any earlier game, starts the receive
 * thread, and begins a join under the game mutex, with the state set to JOINING first.
 * handle_message then runs on the receive thread and routes the layer's notices: on approval it
 * greets the host, on the host's HELLO it marks the client CONNECTED, and on a denial or the end
 * of the game it tears down. Object messages are copied into the IoInterface queue for the main
 * thread's poll. disconnect and leave_game share the recursive game mutex and release the game and
 * its address together.
 */
#include "quellario/net/multiplayerclient.h"

#include "quellario/net/datablock.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The player name every client joins under; the pilot's own name travels
// later in its join request.
constexpr const char* player_name = "Quellario";

}  // namespace

MultiplayerClient::MultiplayerClient() = default;

MultiplayerClient::~MultiplayerClient()
{
    // The game is left (BYE, then disposal) before the receive thread is stopped.
    disconnect();
    stop_receiving();
}

void MultiplayerClient::initialize(const std::string& host)
{
    // Leaving first means a repeated initialize never keeps an earlier game or address; the state
    // is IDLE until the JOINING below.
    disconnect();
    start_receiving("MultiplayerClient::initialize()");

    NSpAddressReference address = NSpCreateIPAddressReference(host.c_str(), port_text);
    if (!address)
        throw std::runtime_error("MultiplayerClient::initialize() failed to allocate an address ref.");

    unsigned char name[pascal_string_size];
    make_pascal_string(player_name, name);

    Lock lock(_game_mutex);
    // JOINING before the join: the welcome, handled once the lock is
    // released, must find it and not be overwritten by it.
    _state.store(ConnectionState::JOINING);
    NSpGameReference game = nullptr;
    const NMErr result = NSpGame_Join(&game, address, name, nullptr, 0, nullptr, 0, 0);
    // The address was never stored, so it is released here. _game stays null, which makes a later
    // disconnect send nothing.
    if (result != kNMNoError || !game) {
        NSpReleaseAddressReference(address);
        _state.store(ConnectionState::FAILED);
        return;
    }
    // Game and address are stored only together, on success; leave_game releases them as a pair.
    _game = game;
    _address = address;
}

void MultiplayerClient::disconnect()
{
    Lock lock(_game_mutex);
    // leave_game locks the same recursive mutex again, which is allowed while this lock is held.
    leave_game();
    _state.store(ConnectionState::IDLE);
}

void MultiplayerClient::leave_game()
{
    Lock lock(_game_mutex);
    if (_game) {
        // BYE has to go out before disposal, because sending needs the live game reference.
        send_to_game(kNSpHostOnly, NetWhat::BYE, nullptr, 0, kNSpSendFlag_Normal);
        NSpGame_Dispose(_game, 0);
        _game = nullptr;
    }
    if (_address) {
        NSpReleaseAddressReference(_address);
        _address = nullptr;
    }
}

void MultiplayerClient::cancel_join() {}

void MultiplayerClient::discover_hosts(int) {}

void MultiplayerClient::send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                                    IoCompletionHandler* completion)
{
    send_object_message(addressee, object, completion);
}

void MultiplayerClient::send_block(DataBlock* block) { send_envelope_block(block); }

std::int32_t MultiplayerClient::handle_message(const ReceivedMessage& message)
{
    switch (message.what) {
    case net_what(NetWhat::OBJECT_MESSAGE):
        on_object_message(message);
        break;
    case net_what(NetWhat::HELLO):
        on_welcome();
        break;
    case kNSpJoinApproved:
        on_join_approved();
        break;
    case kNSpJoinDenied:
        on_join_denied();
        break;
    case kNSpGameTerminated:
        on_game_terminated();
        break;
    default:
        // BYE, kNSpPlayerLeft, kNSpError and anything else: nothing.
        break;
    }
    // Every kind of message returns 0.
    return 0;
}

void MultiplayerClient::on_object_message(const ReceivedMessage& message)
{
    const NSpMessageHeader* header = message.message;
    // The block wraps the payload only for this call; enqueue_incoming copies it into a queued
    // block of its own.
    FixedDataBlock payload(payload_of(*header), payload_length_of(*header));
    enqueue_incoming(&payload, header->from);
}

void MultiplayerClient::on_welcome()
{
    _state.store(ConnectionState::CONNECTED);
}

void MultiplayerClient::on_join_approved()
{
    // Approval only answers with HELLO; the state stays JOINING until the host's HELLO arrives.
    send_to_game(kNSpHostOnly, NetWhat::HELLO, nullptr, 0, kNSpSendFlag_Normal);
}

void MultiplayerClient::on_join_denied()
{
    // Straight to FAILED: a reader never sees the IDLE of a lost game in between.
    Lock lock(_game_mutex);
    leave_game();
    _state.store(ConnectionState::FAILED);
}

void MultiplayerClient::on_game_terminated()
{
    // The end of the host's game goes through disconnect, so the state ends IDLE.
    disconnect();
}
