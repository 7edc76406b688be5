/*
 * Implements the public NetSprocket calls on top of the layer state. NSpInitialize records the
 * parameters once. Host and join check their arguments, build a HostGame or a ClientGame, and
 * register it only after its I/O thread has started. The remaining calls look the game up by
 * handle and forward to it. A stale handle yields kNSpInvalidGameRefErr, or a null message from
 * NSpMessage_Get.
 */
#include "netsprocket/netsprocket.h"

#include "netsprocket/netframes.h"
#include "netsprocket/netlayerstate.h"
#include "netsprocket/netmessage.h"

#include <exception>

using namespace nsp_internal;

namespace {

bool pascal_fits(const unsigned char* text)
{
    // Null counts as fitting; otherwise the first byte is the Pascal length, and any value above
    // kMaxPascalLength is rejected.
    return !text || text[0] <= kMaxPascalLength;
}

// The table's share of a new game: the handle, or an error when the thread
// cannot start.
NMErr enter_game(std::shared_ptr<NetGame> game, NSpGameReference* reference)
{
    // When the thread cannot start, the game is dropped here without ever entering the table, and
    // the caller's reference keeps the null its caller set.
    if (!game->start())
        return kNSpOutOfMemoryErr;
    *reference = add_game(std::move(game));
    return kNMNoError;
}

}  // namespace

NMErr NSpInitialize(NMUInt32 standardMessageSize, NMUInt32 bufferSize, NMUInt32 qElements, NSpGameID gameID,
                    NMUInt32 timeout)
{
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    NetLayerState& state = net_layer_state();
    if (!state.openplay_running)
        return kNMNotInitializedErr;
    if (state.netsprocket)
        return kNSpAlreadyInitializedErr;
    state.netsprocket = NSpInitParameters{standardMessageSize, bufferSize, qElements, gameID, timeout};
    return kNMNoError;
}

bool NSpGetInitParameters(NSpInitParameters* parameters)
{
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    const NetLayerState& state = net_layer_state();
    if (!state.netsprocket || !parameters)
        return false;
    *parameters = *state.netsprocket;
    return true;
}

NMErr NSpGame_Host(NSpGameReference* game, NSpProtocolListReference protocols, NMUInt32 maxPlayers,
                   const unsigned char* /*gameName*/, const unsigned char* password,
                   const unsigned char* /*playerName*/, NSpPlayerType /*playerType*/, NSpTopology topology,
                   NSpFlags /*flags*/)
{
    if (!game)
        return kNSpInvalidParameterErr;
    *game = nullptr;
    GameSettings settings;
    if (!game_settings(settings))
        return kNSpNotInitializedErr;
    if (topology != kNSpClientServer)
        return kNSpTopologyNotSupportedErr;
    if (!pascal_fits(password))
        return kNSpInvalidParameterErr;
    std::uint16_t port = 0;
    if (const NMErr error = first_protocol_port(protocols, port))
        return error;
    // An options port of 0 or more replaces the protocol's port, and 0 asks for an ephemeral one;
    // -1 keeps the protocol's port.
    if (settings.options.port >= 0)
        port = static_cast<std::uint16_t>(settings.options.port);
    // A maxPlayers of 0 or one above kNSpMaxPlayers becomes kNSpMaxPlayers; any other value is
    // kept.
    const NMUInt32 players = maxPlayers == 0 || maxPlayers > kNSpMaxPlayers ? kNSpMaxPlayers : maxPlayers;
    std::shared_ptr<NetGame> host;
    if (const NMErr error = HostGame::create(settings, port, players, password, host))
        return error;
    return enter_game(std::move(host), game);
}

NMErr NSpGame_Join(NSpGameReference* game, NSpAddressReference address, const unsigned char* name,
                   const unsigned char* password, NSpPlayerType playerType, void* /*customData*/,
                   NMUInt32 /*customDataLen*/, NSpFlags /*flags*/)
{
    if (!game)
        return kNSpInvalidParameterErr;
    *game = nullptr;
    GameSettings settings;
    if (!game_settings(settings))
        return kNSpNotInitializedErr;
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    if (!address_of(address, ip, port))
        return kNSpInvalidAddressErr;
    if (!pascal_fits(name) || !pascal_fits(password))
        return kNSpInvalidParameterErr;
    // Unlike hosting, only a positive port replaces the address's port, because a port of 0 cannot
    // be connected to.
    if (settings.options.port > 0)
        port = static_cast<std::uint16_t>(settings.options.port);
    std::shared_ptr<NetGame> client;
    // Any std::exception thrown while building the client, allocation or constructor alike, is
    // reported as kNSpOutOfMemoryErr.
    try {
        client = std::make_shared<ClientGame>(settings, ip, port, name, password, playerType);
    } catch (const std::exception&) {
        return kNSpOutOfMemoryErr;
    }
    return enter_game(std::move(client), game);
}

NMErr NSpGame_Dispose(NSpGameReference game, NSpFlags /*flags*/)
{
    return dispose_game(game) ? kNMNoError : kNSpInvalidGameRefErr;
}

NMErr NSpMessage_SendTo(NSpGameReference game, NSpPlayerID to, int32_t what, const void* data, NMUInt32 len,
                        NSpFlags flags)
{
    // These checks come before the lookup, so a reserved system what, an oversized payload or null
    // data with a nonzero length gives kNSpInvalidParameterErr even for a stale handle.
    if ((what & kNSpSystemMessagePrefix) || len > kMaxPayloadBytes || (!data && len > 0))
        return kNSpInvalidParameterErr;
    const std::shared_ptr<NetGame> found = find_game(game);
    if (!found)
        return kNSpInvalidGameRefErr;
    return found->send(to, what, data, len, flags);
}

NSpMessageHeader* NSpMessage_Get(NSpGameReference game)
{
    const std::shared_ptr<NetGame> found = find_game(game);
    return found ? found->take_message() : nullptr;
}

void NSpMessage_Release(NSpGameReference /*game*/, NSpMessageHeader* message)
{
    // The message belongs to the layer, not to the game: it stays valid past
    // the game's disposal and is freed here whatever game is named.
    if (message)
        release_handed_out(message);
}

NMErr NSpPlayer_Remove(NSpGameReference game, NSpPlayerID player)
{
    const std::shared_ptr<NetGame> found = find_game(game);
    return found ? found->remove_player(player) : kNSpInvalidGameRefErr;
}
