// The race's network play: the start hand-shake, the count of humans still
// racing, the host's relay of speeder states, the finish and out reports
// between host and clients, the host's restart and abort orders and the
// removal of racers who left.
//
// A start's messages are told from an earlier start's by the hand-shake, not
// by a field: every start clears the ready marks (the host's of every
// client, a client's of the others), the host takes a client's states and
// reports only from the client's ready message on, and a client starts only
// on the host's start message, which the host sends once every client is
// ready. So a client still racing the start the host restarted is heard by
// nobody's new race.

#include "quellario/race/race.h"

#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/drivers/networkspeedercontroller.h"
#include "quellario/hud/hud.h"
#include "quellario/net/amphandler.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/race/raceclosure.h"
#include "quellario/speeder/speedercontroller.h"
#include "vexlor/debugstream.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr float out_race_time = -2.0f;
constexpr float message_life = 5.0f;   // s the order's text stays on screen

void race_net_put_int(std::uint8_t*& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<std::uint8_t>(bits >> (8 * i));
}

void race_net_put_float(std::uint8_t*& out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    race_net_put_int(out, static_cast<std::int32_t>(bits));
}

std::int32_t get_int(const std::uint8_t*& in)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(*in++) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

float get_float(const std::uint8_t*& in)
{
    const auto bits = static_cast<std::uint32_t>(get_int(in));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An empty payload travels as one 0 byte.
bool empty_payload(const MP_KindDataMessage& message)
{
    return message.length() == 0 || (message.length() == 1 && message.data()[0] == 0);
}

// A reported time or speed: finite and not negative.
bool plausible(float value) { return std::isfinite(value) && value >= 0.0f; }

// A finish report's race time, best lap and top speed, in their byte order:
// plausible, and a race time above 0.
bool plausible_times(const Race::FinishTimes& times)
{
    return plausible(times[0]) && times[0] > 0.0f && plausible(times[1]) && plausible(times[2]);
}

void store_times(SessionPlayer& record, const Race::FinishTimes& times)
{
    record.race_time = times[0];
    record.best_lap = times[1];
    record.top_speed = times[2];
}

void race_net_log_dropped(const char* what)
{
    vlx::log_stream << "Race - " << what << ", dropped" << std::endl;
}

}  // namespace

// Host and client are told apart by the set-up's mode; offline there is no
// message interface.
bool Race::is_host() const { return _io && _setup.mode == RaceSetup::network_host; }

bool Race::is_client() const { return _io && _setup.mode == RaceSetup::network_client; }

GameSession* Race::session() const
{
    if (is_host())
        return MultiplayerServer::exists() ? &MultiplayerServer::instance().session() : nullptr;
    if (is_client())
        return MultiplayerClient::exists() ? &MultiplayerClient::instance().session() : nullptr;
    return nullptr;
}

// The host counts every human record (its own among them); a client's list
// lacks its own racer.
void Race::count_humans()
{
    _humans_racing = 1;
    GameSession* racers = session();
    if (!racers)
        return;
    std::lock_guard<std::recursive_mutex> lock(racers->mutex());
    std::int32_t humans = 0;
    for (std::int32_t i = 0; i < racers->size(); ++i)
        if (!racers->player(i).ai_flag)
            ++humans;
    _humans_racing = is_host() ? humans : 1 + humans;
}

void Race::register_handlers()
{
    if (is_host()) {
        _io->add_handler(MP_SpeederState::CLASS_ID, new obj_handler_proc<Race>(this, &Race::on_speeder_state));
        _io->add_handler(MP_ClientMessage::CLASS_ID, new obj_handler_proc<Race>(this, &Race::on_client_message));
    } else if (is_client()) {
        _io->add_handler(MP_ServerMessage::CLASS_ID, new obj_handler_proc<Race>(this, &Race::on_server_message));
    }
}

// The host marks itself ready and starts at once when everyone already is;
// a client says it is ready and waits.
void Race::network_start()
{
    if (is_host()) {
        GameSession* racers = session();
        if (!racers)
            return;
        std::lock_guard<std::recursive_mutex> lock(racers->mutex());
        if (SessionPlayer* own = racers->find_racer(host_id, 0))
            own->ready_flag = true;
        if (racers->all_ready()) {
            const MP_StartPlaying start;
            _io->send_object(0, &start);
            _ready = true;
        }
    } else if (is_client()) {
        const MP_PlayerReady ready;
        _io->send_object(0, &ready);
    }
}

void Race::poll_network()
{
    // A session manager owns both ends and polls them itself.
    if (AMPHandler::exists()) {
        AMPHandler::instance().poll();
        return;
    }
    if (MultiplayerClient::exists())
        MultiplayerClient::instance().poll();
    if (MultiplayerServer::exists())
        MultiplayerServer::instance().poll();
}

void Race::pause_order()
{
    if (is_host() && (_end_state == restart || _end_state == abort)) {
        send_server_message(0, _end_state == restart ? server_restart : server_abort, nullptr, 0);
    } else if (is_client() && _end_state == abort && MultiplayerClient::exists()) {
        MultiplayerClient::instance().disconnect();
    }
}

// A token bucket per sender on this machine's clock: a sender's own clock
// cannot buy it more relays.
bool Race::take_relay_token(std::int32_t sender)
{
    const double now = vlx::Timer::instance().now();
    RelayBudget* budget = nullptr;
    RelayBudget* oldest = &_relay_budgets.front();
    for (RelayBudget& entry : _relay_budgets) {
        if (entry.used && entry.sender == sender) {
            budget = &entry;
            break;
        }
        if (!entry.used || (oldest->used && entry.last < oldest->last))
            oldest = &entry;
    }
    if (!budget) {
        budget = oldest;
        *budget = RelayBudget{sender, relay_burst, now, true};
    }
    budget->tokens = std::min(relay_burst, budget->tokens + (now - budget->last) / relay_interval);
    budget->last = now;
    if (budget->tokens < 1.0)
        return false;
    budget->tokens -= 1.0;
    return true;
}

bool Race::first_report(std::int32_t player_id, std::int32_t ai_index)
{
    const std::pair<std::int32_t, std::int32_t> racer{player_id, ai_index};
    if (std::find(_reported.begin(), _reported.end(), racer) != _reported.end())
        return false;
    _reported.push_back(racer);
    return true;
}

SpeederController* Race::find_racer(std::int32_t player_id, std::int32_t ai_index) const
{
    for (SpeederController* controller : _controllers)
        if (controller->kind() != SpeederController::player && controller->_player_id == player_id &&
            controller->_ai_index == ai_index)
            return controller;
    return nullptr;
}

void Race::finish_in_place(SpeederController& controller)
{
    controller._race_state = SpeederController::out;
    controller._finish_speed = controller._speed;
    controller._finish_distance = std::sqrt(controller._track_point.dist_sq);
    controller.finish();
}

void Race::destroy_racer(SpeederController& controller)
{
    controller._destroyed = 1;
    controller._race_state = SpeederController::out;
    controller._state.velocity *= 0.25f;
    controller._events |= speeder_event::destroyed;
    controller._heat = 0.0f;
    controller.speeder().explode();
    controller.finish();
}

void Race::send_server_message(std::int32_t addressee, std::int32_t kind, const std::uint8_t* data,
                               std::int32_t length)
{
    MP_ServerMessage message;
    message.kind = kind;
    message.set_data(data, length);
    _io->send_object(addressee, &message);
}

void Race::tell_clients(const GameSession& racers, std::int32_t except, std::int32_t kind,
                        const std::uint8_t* data, std::int32_t length)
{
    for (std::int32_t i = 0; i < racers.size(); ++i) {
        const SessionPlayer& to = racers.player(i);
        if (!to.ai_flag && to.player_id != except && to.player_id != host_id)
            send_server_message(to.player_id, kind, data, length);
    }
}

void Race::announce_result(const GameSession& racers, std::int32_t player_id, const FinishTimes* times)
{
    std::array<std::uint8_t, finish_report_size> report{};
    std::uint8_t* out = report.data();
    race_net_put_int(out, player_id);
    race_net_put_int(out, 0);
    if (!times) {
        tell_clients(racers, player_id, server_out, report.data(), out_report_size);
        return;
    }
    for (float time : *times)
        race_net_put_float(out, time);
    tell_clients(racers, player_id, server_finished, report.data(), finish_report_size);
}

void Race::retire_racer(std::int32_t player_id, std::int32_t ai_index, bool destroyed)
{
    SpeederController* controller = find_racer(player_id, ai_index);
    if (!controller || controller->_retired)
        return;
    if (destroyed)
        destroy_racer(*controller);
    else
        finish_in_place(*controller);
}

template <class Message, class Handle>
void Race::take_client_object(std::int32_t sender, vlx::PersistentObject* object, Handle&& handle)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto* message = dynamic_cast<const Message*>(object);
    GameSession* racers = message && is_host() && sender != host_id ? session() : nullptr;
    if (!racers)
        return;
    std::lock_guard<std::recursive_mutex> session_lock(racers->mutex());
    SessionPlayer* from = racers->find_racer(sender, 0);
    // A client's ready message opens its part in this start: its connection
    // delivers in order, and what came before was sent by the start it left
    // (after a restart it races on for a moment), so it is not this race's.
    if (from && !from->ai_flag && from->ready_flag)
        handle(*message, *racers, *from);
}

void Race::on_speeder_state(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    take_client_object<MP_SpeederState>(sender, object, [&](const MP_SpeederState& state, GameSession& racers,
                                                             SessionPlayer&) {
        if (!NetworkSpeederController::holds_finite_numbers(state) || !take_relay_token(sender))
            return;
        MP_SpeederState relay;
        relay.previous = state.previous;
        relay.current = state.current;
        relay.time_step = state.time_step;
        relay.time_stamp = state.time_stamp;
        relay.has_previous = 0;
        relay.player_id = sender;
        relay.ai_index = 0;
        // Never back to the sender, never to the host itself; the computer
        // racers carry the host's id.
        for (std::int32_t i = 0; i < racers.size(); ++i) {
            const std::int32_t to = racers.player(i).player_id;
            if (to != host_id && to != sender)
                _io->send_object(to, &relay);
        }
    });
}

void Race::on_client_message(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    take_client_object<MP_ClientMessage>(sender, object, [&](const MP_ClientMessage& message, GameSession& racers,
                                                              SessionPlayer& record) {
        if (message.kind == client_out) {
            if (!empty_payload(message))
                return race_net_log_dropped("an out report with data");
            if (!first_report(sender, 0))
                return;
            record.race_time = out_race_time;
            announce_result(racers, sender, nullptr);
            retire_racer(sender, 0, true);
            return;
        }
        if (message.kind != client_finished)
            return;
        if (message.length() != finish_report_size)
            return race_net_log_dropped("a finish report of the wrong length");
        const std::uint8_t* data = message.data();
        FinishTimes times;
        for (float& time : times)
            time = get_float(data);
        const std::int32_t laps = get_int(data);
        const float distance = get_float(data);
        if (!plausible_times(times) || !plausible(distance) || laps < 0 || laps > _setup.laps + 1)
            return race_net_log_dropped("a finish report no race can produce");
        if (!first_report(sender, 0))
            return;
        store_times(record, times);
        record.laps = laps;
        record.distance = distance;
        announce_result(racers, sender, &times);
        retire_racer(sender, 0, false);
        tell_positions(racers);
    });
}

void Race::tell_positions(GameSession& racers)
{
    const std::vector<SessionPlayer>& ranking = racers.rank_players();
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        const SessionPlayer& to = ranking[i];
        if (to.ai_flag || to.player_id == host_id)
            continue;
        std::array<std::uint8_t, position_size> place{};
        std::uint8_t* at = place.data();
        race_net_put_int(at, static_cast<std::int32_t>(i + 1));
        send_server_message(to.player_id, server_position, place.data(), position_size);
    }
}

void Race::on_server_message(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto* message = dynamic_cast<const MP_ServerMessage*>(object);
    if (!message || !is_client() || sender != host_id)
        return;
    const std::uint8_t* data = message->data();
    switch (message->kind) {
    case server_restart:
    case server_abort: {
        if (!empty_payload(*message))
            return race_net_log_dropped("an order with data");
        const char* text = message->kind == server_restart ? "RESTARTING RACE" : "ABORTING RACE";
        const float expiry = static_cast<float>(vlx::Timer::instance().now()) + message_life;
        if (!_controllers.empty())
            _controllers.front()->_messages.push_front(SpeederController::Message{text, expiry});
        // A repeated order does not put the end off.
        if (_pending_end == 0) {
            _pending_end = message->kind;
            _pending_end_frames = pending_end_delay;
        }
        return;
    }
    case server_finished:
    case server_out: {
        const bool finished = message->kind == server_finished;
        if (message->length() != (finished ? finish_report_size : out_report_size))
            return race_net_log_dropped(finished ? "a finish report of the wrong length" : "an out report of the wrong length");
        const std::int32_t player_id = get_int(data);
        const std::int32_t ai_index = get_int(data);
        FinishTimes times{};
        if (finished) {
            for (float& time : times)
                time = get_float(data);
            if (!plausible_times(times))
                return race_net_log_dropped("a finish report no race can produce");
        }
        GameSession* racers = session();
        if (!racers)
            return;
        std::lock_guard<std::recursive_mutex> session_lock(racers->mutex());
        SessionPlayer* record = racers->find_racer(player_id, ai_index);
        if (!record || !first_report(player_id, ai_index))
            return;
        if (!finished) {
            record->race_time = out_race_time;
            retire_racer(player_id, ai_index, true);
            return;
        }
        store_times(*record, times);
        // The host's computer racers finish on their own here: only their
        // records take the host's word.
        if (!record->ai_flag)
            retire_racer(player_id, ai_index, false);
        return;
    }
    case server_position:
        // The place in the host's ranking; the results read the records.
        if (message->length() != position_size)
            race_net_log_dropped("a position of the wrong length");
        return;
    default:
        return;
    }
}

void Race::report_speeder_event(SpeederController& controller)
{
    _humans_racing -= 1;
    if (controller.kind() != SpeederController::player)
        return;
    _camera_man._hud.stop_alarm();
    _camera_man._hud._view_mode = 2;
    _camera_man.set_camera(7);
    stop_clock();
    if (_setup.mode == RaceSetup::network_client || _setup.mode == RaceSetup::network_host) {
        _spectate_armed = true;
        _spectate_allowed = true;
        _spectate_time = static_cast<float>(vlx::Timer::instance().elapsed() + 2.0);
    }

    const bool destroyed = controller._destroyed != 0;
    const FinishTimes times{static_cast<float>(_race_time), static_cast<float>(controller._best_lap),
                            controller._top_speed};
    const std::int32_t laps = 1 - controller._track_point.wraps;
    if (is_client()) {
        MP_ClientMessage message;
        if (destroyed) {
            _final_time = out_race_time;
            message.kind = client_out;
        } else {
            _final_time = _race_time;
            std::array<std::uint8_t, finish_report_size> report{};
            std::uint8_t* out = report.data();
            for (float time : times)
                race_net_put_float(out, time);
            race_net_put_int(out, laps);
            race_net_put_float(out, controller._track_point.param);
            message.kind = client_finished;
            message.set_data(report.data(), finish_report_size);
        }
        _io->send_object(host_id, &message);
        return;
    }
    if (!is_host())
        return;

    GameSession* racers = session();
    if (!racers)
        return;
    std::lock_guard<std::recursive_mutex> session_lock(racers->mutex());
    SessionPlayer* own = racers->find_racer(host_id, 0);
    if (!destroyed) {
        _final_time = _race_time;
        if (!own)
            return;
        store_times(*own, times);
        own->laps = laps;
        own->distance = controller._track_point.param;
    } else if (own) {
        own->race_time = out_race_time;
    }
    first_report(host_id, 0);
    announce_result(*racers, host_id, destroyed ? nullptr : &times);
}

void Race::drop_speeder(std::int32_t player_id)
{
    for (SpeederController* controller : _controllers) {
        if (controller->_player_id != player_id)
            continue;
        if (!controller->_retired) {
            // Out of the race, not finished: the ranking puts it behind the
            // racers still in the race, and the standings leave it out.
            controller->_left = 1;
            finish_in_place(*controller);
        }
        return;
    }
}

void Race::set_start_state(std::int32_t end_state)
{
    _ready = true;
    _end_state = end_state;
}

// One pass of the wait for every player's start: no input, no collisions, no
// fading, and the frame time is not capped.
void Race::network_wait(RunState& run)
{
    vlx::RenderDevice& device = run.device;
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    poll_network();
    _interface->update_race_network(*this);
    if (_interface->all_players_ready())
        _ready = true;
    MusicPlayer::instance().update();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        _interface->handle_event(event);
    run.clock.tick(run.frame);
    vlx::Timer::instance().update();
    _camera_man.update(run.frame);
    _track->update_fog(device, _controllers.front()->_track_point.param);
    run.closure->update(run.frame);
    _work_list.update(run.frame);
    _track->_track_scene.offscene_update();
    _track->_scenery_scene.offscene_update();

    _track->_track_scene._clip_mode = SplitScene::clip_none;
    _track->_scenery_scene._clip_mode = SplitScene::clip_none;
    device.begin_scene();
    device.clear(3);
    _track->_pass = Track::pass_scenery;
    _track->render_pass(device);
    device.end_scene();
    device.begin_scene();
    _track->_pass = Track::pass_track;
    _track->render_pass(device);
    device.end_scene();

    device.begin_scene();
    device.clear(2);
    _work_list.render(device);
    device.end_scene();

    RaceClosure& closure = *run.closure;
    if (closure._mode != 2) {
        device.begin_scene();
        environment.camera = closure._camera;
        closure.offscene_update();
        closure.render(device);
        device.end_scene();
    }
    environment.camera = &_camera;
    device.present();
}
