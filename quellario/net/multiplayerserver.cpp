/*
 * Runs the hosting side of a session. The constructor builds a protocol list holding one IP
 * protocol on the port. host starts the receive thread and hosts a client-server game under the
 * game mutex. On the receive thread, handle_message records greeted players in _greeted, drops
 * object messages from players who have not greeted, and turns HELLO, BYE and leave notices into
 * queued events. apply_event later turns those events into session records on the main thread.
 * tend_game removes players who never greet within the join timeout. The kick functions mark
 * records as left and remove the player from the game.
 */
#include "quellario/net/multiplayerserver.h"

#include "netsprocket/netlayerhooks.h"
#include "quellario/net/datablock.h"
#include "vexlor/debugstream.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The hosted game's name, and the host's own player name.
constexpr const char* game_name = "Quellarios";

}  // namespace

MultiplayerServer::MultiplayerServer()
{
    initialize();
}

MultiplayerServer::~MultiplayerServer()
{
    // The game is disposed first, then the receive thread is stopped, and the protocol list the
    // game was hosted with is freed last.
    dispose_game();
    stop_receiving();
    if (_protocols) {
        const NMUInt32 count = NSpProtocolList_GetCount(_protocols);
        // The walk runs backwards, so removing by index never shifts entries not yet visited; a
        // count of 3 visits 2, 1, 0. A protocol is disposed even when its removal failed, and then
        // the walk stops.
        for (NMUInt32 index = count; index-- > 0;) {
            NSpProtocolReference protocol = NSpProtocolList_GetIndexedRef(_protocols, index);
            const NMErr removed = NSpProtocolList_RemoveIndexed(_protocols, index);
            NSpProtocol_Dispose(protocol);
            if (removed != kNMNoError)
                break;
        }
        NSpProtocolList_Dispose(_protocols);
        _protocols = nullptr;
    }
}

void MultiplayerServer::initialize()
{
    // Every failure path below disposes what it made and nulls _protocols before throwing, so no
    // half-built list is left behind.
    NMErr result = NSpProtocolList_New(nullptr, &_protocols);
    if (result != kNMNoError) {
        _protocols = nullptr;
        throw std::runtime_error("MultiplayerServer::initialize Failed to get a NSpProtocolListReference. Err=" +
                                 std::to_string(result));
    }
    NSpProtocolReference protocol = NSpProtocol_CreateIP(port, 0, 0);
    if (!protocol) {
        NSpProtocolList_Dispose(_protocols);
        _protocols = nullptr;
        throw std::runtime_error("MultiplayerServer::initialize() Failed to get a NSpProtocolRef.");
    }
    result = NSpProtocolList_Append(_protocols, protocol);
    if (result != kNMNoError) {
        NSpProtocol_Dispose(protocol);
        NSpProtocolList_Dispose(_protocols);
        _protocols = nullptr;
        throw std::runtime_error("MultiplayerServer::initialize() Failed to add protocol to list. Err=" +
                                 std::to_string(result));
    }
}

void MultiplayerServer::host()
{
    // The thread is started before the hosting check, so a repeated call returns with the thread
    // still running.
    start_receiving("MultiplayerServer::host()");

    unsigned char name[pascal_string_size];
    make_pascal_string(game_name, name);

    Lock lock(_game_mutex);
    if (_game)
        return;   // already hosting
    NSpGameReference game = nullptr;
    const NMErr result =
        NSpGame_Host(&game, _protocols, max_players, name, nullptr, name, 0, kNSpClientServer, 0);
    if (result != kNMNoError || !game)
        throw std::runtime_error("MultiplayerServer::host() Failed to start host mode.");
    // Greeting and silence tracking restart only once a new game is actually hosted.
    _greeted.clear();
    _silent.clear();
    _game = game;
}

void MultiplayerServer::dispose_game()
{
    Lock lock(_game_mutex);
    if (!_game)
        return;
    NSpGame_Dispose(_game, kNSpGameFlag_ForceTerminateGame);
    _game = nullptr;
    _greeted.clear();
    _silent.clear();
}

void MultiplayerServer::kick_player(NSpPlayerID id)
{
    // The session record is marked without the lock; only the layer call and the game reference
    // are guarded.
    if (SessionPlayer* record = _session.find_player(id))
        record->left_flag = true;
    Lock lock(_game_mutex);
    if (_game)
        NSpPlayer_Remove(_game, id);
}

void MultiplayerServer::kick_player_by_name(const std::string& pilot_name)
{
    // Only the first record whose pilot name matches is removed and marked.
    for (std::int32_t index = 0; index < _session.size(); ++index) {
        SessionPlayer& record = _session.player(index);
        if (record.pilot_name != pilot_name)
            continue;
        {
            Lock lock(_game_mutex);
            if (_game)
                NSpPlayer_Remove(_game, record.player_id);
        }
        record.left_flag = true;
        return;
    }
}

void MultiplayerServer::remove_all_players()
{
    {
        Lock lock(_game_mutex);
        for (std::int32_t index = 0; index < _session.size(); ++index) {
            const SessionPlayer& record = _session.player(index);
            // Records already left, AI racers and the host's own id are skipped; the session is
            // emptied afterwards whatever the layer did.
            if (!record.left_flag && !record.ai_flag && record.player_id != _own_id && _game)
                NSpPlayer_Remove(_game, record.player_id);
        }
    }
    _session.clear();
}

void MultiplayerServer::kick_unaccepted()
{
    // Collected first: kick_player only marks records, but keep the walk
    // independent of what it does.
    std::set<NSpPlayerID> strangers;
    for (std::int32_t index = 0; index < _session.size(); ++index) {
        const SessionPlayer& record = _session.player(index);
        if (!record.accepted && !record.left_flag && !record.ai_flag && record.player_id != _own_id)
            strangers.insert(record.player_id);
    }
    // The set removes duplicate ids, so each stranger is kicked once even if it appears in several
    // records.
    for (NSpPlayerID id : strangers)
        kick_player(id);
}

void MultiplayerServer::send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                                    IoCompletionHandler* completion)
{
    send_object_message(addressee, object, completion);
}

void MultiplayerServer::send_block(DataBlock* block) { send_envelope_block(block); }

std::int32_t MultiplayerServer::handle_message(const ReceivedMessage& message)
{
    switch (message.what) {
    case net_what(NetWhat::OBJECT_MESSAGE):
        on_object_message(message);
        break;
    case net_what(NetWhat::HELLO):
        // Each HELLO is answered with a welcome; add_new_player queues an event only for the first
        // one.
        add_new_player(message.message->from);
        break;
    case net_what(NetWhat::BYE):
    // BYE and the layer's leave notice lead to the same event. If a player sends both, the second
    // one only sets the flag again.
    case kNSpPlayerLeft:
        on_player_left(message.message->from);
        break;
    default:
        // kNSpError and the client-side notices: nothing.
        break;
    }
    return 0;
}

void MultiplayerServer::tend_game(NSpGameReference game)
{
    // The scan runs at most once per check_interval; calls in between return at once.
    const auto now = std::chrono::steady_clock::now();
    if (now < _next_check)
        return;
    _next_check = now + check_interval;
    const std::chrono::milliseconds limit(netlayer::options().join_timeout_ms);
    // A client greets as soon as it is approved; one that stays silent
    // would hold one of the game's places for as long as it keeps the
    // connection, out of every slot and every list the lobby can clear.
    std::map<NSpPlayerID, std::chrono::steady_clock::time_point> still_silent;
    for (const NSpPlayerID player : netlayer::players(game)) {
        if (_greeted.count(player))
            continue;
        const auto seen = _silent.find(player);
        // A player missing from _silent is first seen now, so the clock starts at this check. With
        // a limit of 5000 ms, a player first seen at t=0 is removed at the first check at or after
        // t=5000 ms.
        const auto since = seen != _silent.end() ? seen->second : now;
        if (now - since < limit) {
            still_silent.emplace(player, since);
            continue;
        }
        vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_WARNING);
        vlx::log_stream << "MultiplayerServer: player " << player << " never greeted, removed" << std::endl;
        NSpPlayer_Remove(game, player);
    }
    // After the swap, _silent holds only players who are still silent. Entries for players who
    // greeted, left or were removed here are dropped.
    _silent.swap(still_silent);
}

void MultiplayerServer::on_object_message(const ReceivedMessage& message)
{
    const NSpMessageHeader* header = message.message;
    // An honest client greets before it says anything else (its first
    // message waits for the welcome); whatever comes from a player without a
    // record would reach handlers that expect one.
    if (_greeted.count(header->from) == 0)
        return;
    // From here the message takes the same path as on the client: it is copied into the queue
    // under the sender's id.
    FixedDataBlock payload(payload_of(*header), payload_length_of(*header));
    enqueue_incoming(&payload, header->from);
}

void MultiplayerServer::add_new_player(NSpPlayerID player)
{
    // The record is made once per player (on the main thread, from the
    // event); a repeated HELLO only repeats the welcome.
    if (_greeted.insert(player).second)
        enqueue_event(event_greeted, player);
    send_to_game(player, NetWhat::HELLO, nullptr, 0, kNSpSendFlag_Normal);
}

void MultiplayerServer::on_player_left(NSpPlayerID player)
{
    enqueue_event(event_left, player);
}

void MultiplayerServer::apply_event(std::int32_t kind, std::int32_t player)
{
    switch (kind) {
    case event_greeted:
        // A placeholder record is made only when none exists, so a repeated event never duplicates
        // a player.
        if (!_session.find_player(player)) {
            SessionPlayer record;
            record.pilot_name = "NEW PLAYER";
            record.status_text = "...";
            record.player_id = player;
            _session.add_player(record);
        }
        break;
    case event_left:
        // Leaving only sets the flag; the record stays in the session until remove_all_players
        // clears it.
        if (SessionPlayer* record = _session.find_player(player))
            record->left_flag = true;
        break;
    default:
        break;
    }
}

std::string MultiplayerServer::peer_address(NSpPlayerID player)
{
    Lock lock(_game_mutex);
    // With no game, the result is an empty string here and 0 from bound_port.
    return _game ? netlayer::peer_address(_game, player) : std::string();
}

int MultiplayerServer::bound_port()
{
    Lock lock(_game_mutex);
    return _game ? netlayer::bound_port(_game) : 0;
}
