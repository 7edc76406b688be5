// The front end's part of a network race: the start hand-shake between host
// and clients and the per-frame removal of players who left. The handlers
// run inside IoInterface::poll on the main thread and take the Interface
// mutex, so they nest inside Interface::update.

#include "quellario/gui/interface.h"

#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/race/race.h"
#include "vexlor/timer.h"

namespace {

// The racer list of the running session end (the host's when both exist),
// or null.
GameSession* running_session()
{
    if (MultiplayerServer::exists())
        return &MultiplayerServer::instance().session();
    if (MultiplayerClient::exists())
        return &MultiplayerClient::instance().session();
    return nullptr;
}

// Whether the start waits for this record's ready mark. On the host only the
// players the lobby seated count, with the host and its computer racers: a
// stranger that connected but never joined holds no race back (the lobby
// sends it away in time).
bool waits_for(const SessionPlayer& record, bool hosting, std::int32_t own_id)
{
    return !hosting || record.accepted || record.ai_flag || record.player_id == own_id;
}

}  // namespace

void Interface::register_net_handlers()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (MultiplayerServer::exists()) {
        MultiplayerServer& server = MultiplayerServer::instance();
        if (server.has_handler(MP_PlayerReady::CLASS_ID, _ready_handler))
            return;
        _ready_handler = server.add_handler(MP_PlayerReady::CLASS_ID,
                                            new obj_handler_proc<Interface>(this, &Interface::on_player_ready));
    } else if (MultiplayerClient::exists()) {
        MultiplayerClient& client = MultiplayerClient::instance();
        if (client.has_handler(MP_StartPlaying::CLASS_ID, _ready_handler))
            return;
        auto* disconnect = new obj_handler_proc<Interface>(this, &Interface::on_client_disconnect);
        auto* start = new obj_handler_proc<Interface>(this, &Interface::on_start_playing);
        _ready_handler = client.add_handler(MP_StartPlaying::CLASS_ID, start);
        _disconnect_handler = client.add_handler(MP_ClientDisconnect::CLASS_ID, disconnect);
    } else {
        // Nothing to delete: the registry of the gone session end owned them.
        _ready_handler = IoHandlerKey{};
        _disconnect_handler = IoHandlerKey{};
    }
}

void Interface::on_player_ready(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!dynamic_cast<MP_PlayerReady*>(object) || !MultiplayerServer::exists())
        return;
    MultiplayerServer& server = MultiplayerServer::instance();
    GameSession& racers = server.session();
    std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
    SessionPlayer* record = racers.find_player(sender);
    if (!record)
        return;
    record->ready_flag = true;
    for (std::int32_t i = 0; i < racers.size(); ++i)
        if (!racers.player(i).ready_flag && waits_for(racers.player(i), true, server.own_id()))
            return;
    const MP_StartPlaying start;
    server.send_object(0, &start);
}

void Interface::on_start_playing(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!dynamic_cast<MP_StartPlaying*>(object) || sender != host_id || !MultiplayerClient::exists())
        return;
    GameSession& racers = MultiplayerClient::instance().session();
    std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
    for (std::int32_t i = 0; i < racers.size(); ++i)
        racers.player(i).ready_flag = true;
}

void Interface::on_client_disconnect(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto* notice = dynamic_cast<MP_ClientDisconnect*>(object);
    if (!notice || sender != host_id || !MultiplayerClient::exists())
        return;
    GameSession& racers = MultiplayerClient::instance().session();
    std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
    for (std::int32_t i = 0; i < racers.size(); ++i)
        if (racers.player(i).player_id == notice->player_id)
            racers.player(i).left_flag = true;
}

bool Interface::all_players_ready()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    GameSession* racers = running_session();
    if (!racers)
        return true;
    const bool hosting = MultiplayerServer::exists();
    const std::int32_t own_id = hosting ? MultiplayerServer::instance().own_id() : 0;
    std::lock_guard<std::recursive_mutex> session_lock(racers->mutex());
    for (std::int32_t i = 0; i < racers->size(); ++i)
        if (!racers->player(i).ready_flag && waits_for(racers->player(i), hosting, own_id))
            return false;
    return true;
}

void Interface::reset_ready_flags()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!MultiplayerServer::exists())
        return;
    MultiplayerServer& server = MultiplayerServer::instance();
    GameSession& racers = server.session();
    std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
    for (std::int32_t i = 0; i < racers.size(); ++i) {
        SessionPlayer& record = racers.player(i);
        record.ready_flag = record.ai_flag || record.player_id == server.own_id();
    }
}

void Interface::update_race_network(Race& race)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    register_net_handlers();
    if (MultiplayerServer::exists()) {
        MultiplayerServer& server = MultiplayerServer::instance();
        // A player who connected but was never seated has no place here.
        server.kick_unaccepted();
        GameSession& racers = server.session();
        std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
        // Each removal shortens the list: the walk starts again from the top.
        for (std::int32_t i = 0; i < racers.size();) {
            const SessionPlayer& record = racers.player(i);
            if (record.ai_flag || !record.left_flag) {
                ++i;
                continue;
            }
            MP_ClientDisconnect notice;
            notice.player_id = record.player_id;
            server.send_object(0, &notice);
            race.drop_speeder(notice.player_id);
            racers.remove_player(i);
            i = 0;
        }
    } else if (MultiplayerClient::exists()) {
        MultiplayerClient& client = MultiplayerClient::instance();
        if (client.disconnected()) {
            race.set_start_state(Race::connection_lost);
        } else {
            const double now = vlx::Timer::instance().now();
            if (now - _last_ready_sent > ready_interval && !_race_started) {
                const MP_PlayerReady ready;
                client.send_object(host_id, &ready);
                _last_ready_sent = now;
            }
        }
        GameSession& racers = client.session();
        std::lock_guard<std::recursive_mutex> session_lock(racers.mutex());
        for (std::int32_t i = 0; i < racers.size();) {
            if (!racers.player(i).left_flag) {
                ++i;
                continue;
            }
            race.drop_speeder(racers.player(i).player_id);
            racers.remove_player(i);
            i = 0;
        }
    }
}
