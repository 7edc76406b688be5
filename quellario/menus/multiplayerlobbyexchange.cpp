// The lobby's exchange: entering as host or client, its buttons, lists and
// chat, the network handlers of both roles and the start of the race.
// Everything here runs on the main thread; what changes the screen holds
// Interface::render_mutex() (recursive), which the handlers take inside the
// Interface mutex that the front end's update already holds.

#include "quellario/menus/multiplayercollectmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/multiplayerclientipaddressmenu.h"
#include "quellario/menus/multiplayermenu.h"
#include "quellario/menus/setupboxitems.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "vexlor/assertion.h"
#include "vexlor/debugstream.h"
#include "vexlor/random.h"
#include "vexlor/timer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using RenderLock = std::lock_guard<std::recursive_mutex>;
using Handler = obj_handler_proc<MultiplayerCollectMenu>;

// Clients hear the host, and only the host, from this id.
constexpr std::int32_t lobby_host_id = -1;
constexpr char lobby_carriage_return = 13;
constexpr std::size_t racers_at_most = std::size_t(MP_StartRace::MAX_RACERS) + 1;

using namespace setup_items;
constexpr std::int32_t default_laps = 3;
// A client shows the class by its value.
constexpr std::array<const char*, 3> class_names{{"ROOKIE", "PRO", "QUELLARIO"}};

const std::string server_notice = "-SERVER: ";

// Fills a host's roll box anew and shows the selected item.
template <class Items>
void refill(GUIRollBox& box, const Items& items, std::uint32_t selected)
{
    box.clear();
    box.scroll_to(0);
    for (const auto& item : items)
        box.add_item(item);
    box.select(selected);
    box.scroll_to(selected);
}

void log_dropped(const std::string& text)
{
    vlx::ScopedLogChannel channel("Quellarios:lobby", vlx::LOG_LEVEL_WARNING);
    vlx::log_stream << "MultiplayerCollectMenu: " << text << std::endl;
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A player in the lobby's slots: the host itself and every joiner the lobby
// took in that has not gone.
bool seated(const SessionPlayer& record)
{
    return record.accepted && !record.left_flag && !record.ai_flag;
}

// A pilot name as the lobby, the chat and the results show it: in
// capitals, without the spaces around it, a run of inner spaces as one.
std::string name_as_shown(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    bool space = false;
    for (const char c : name) {
        if (c == ' ') {
            space = !shown.empty();
            continue;
        }
        if (space)
            shown += ' ';
        space = false;
        shown += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return shown;
}

// Whether a seated player other than sender already goes by name, or by a
// name that shows as the same one.
bool name_taken(const GameSession& session, const std::string& name, std::int32_t sender)
{
    const std::string shown = name_as_shown(name);
    for (std::int32_t i = 0; i < session.size(); ++i) {
        const SessionPlayer& record = session.player(i);
        if (seated(record) && record.player_id != sender && name_as_shown(record.pilot_name) == shown)
            return true;
    }
    return false;
}

// Whether a chat line reads as said by the pilot name: "NAME: text", or
// "-NAME..." as "/ME" makes it.
bool reads_as(const std::string& line, const std::string& name)
{
    return starts_with(line, name + ": ") || starts_with(line, "-" + name);
}

std::string lobby_model_of(const SpeederComponent* component)
{
    return component ? component->string_property("model") : std::string();
}

// The "model" of the component at draw mod the kind's count; "" for a kind
// without components.
std::string drawn_model(const SpeederResourceDatabase& database, ComponentKind kind, int draw)
{
    const std::vector<SpeederComponent*>& components = database.components(kind);
    if (components.empty())
        return std::string();
    return lobby_model_of(components[std::size_t(draw) % components.size()]);
}

std::string drawn_skin(const SpeederResourceDatabase& database, int kind, int draw)
{
    const std::vector<Skin*>& skins = database.skins(kind);
    if (skins.empty())
        return std::string();
    return skins[std::size_t(draw) % skins.size()]->name();
}

// The host's own record from the current pilot (empty texts without one).
SessionPlayer own_record(std::int32_t own_id)
{
    SessionPlayer record;
    if (const PilotRecord* pilot = current_pilot()) {
        record.pilot_name = pilot->_name;
        record.pilot_skin = pilot->pilot_skin() ? pilot->pilot_skin()->name() : std::string();
        record.speeder_skin = pilot->speeder_skin() ? pilot->speeder_skin()->name() : std::string();
        for (int kind = 0; kind < component_kind_count; ++kind)
            record.models[std::size_t(kind)] = lobby_model_of(pilot->equipped(kind));
    } else {
        record.pilot_name.clear();
    }
    record.player_id = own_id;
    record.ai_index = 0;
    record.ai_flag = false;
    record.ready_flag = true;
    record.accepted = true;
    return record;
}

// Whether the recipient's grid position and the entries' are distinct and
// on the grid.
bool grid_is_valid(const MP_StartRace& start)
{
    if (start.count < 0 || start.count > MP_StartRace::MAX_RACERS)
        return false;
    std::array<bool, racers_at_most> taken{};
    auto take = [&taken](std::int32_t position) {
        if (position < 0 || position >= std::int32_t(taken.size()) || taken[std::size_t(position)])
            return false;
        taken[std::size_t(position)] = true;
        return true;
    };
    if (!take(start.grid_position))
        return false;
    for (std::int32_t j = 0; j < start.count; ++j)
        if (!take(start.racers[std::size_t(j)].grid_position))
            return false;
    return true;
}

}  // namespace

// ---- entering ----------------------------------------------------------------

void MultiplayerCollectMenu::enter()
{
    RenderLock render_lock(Interface::render_mutex());
    _interface->play_animation("WF");
    _chat_list.clear();
    _chat_list.scroll_to(0);
    for (int row = 0; row < chat_rows; ++row)
        _chat_list.add_item(" ");

    switch (_interface->race_setup().mode) {
    case RaceSetup::network_host:
        enter_as_host();
        break;
    case RaceSetup::network_client:
        enter_as_client();
        break;
    default:
        break;
    }
}

void MultiplayerCollectMenu::enter_as_host()
{
    _lost_connection = false;
    _client = nullptr;
    if (!_server) {
        auto server = std::make_unique<MultiplayerServer>();
        server->host();
        _server = server.release();
        // The slots of an earlier game name players of that game only.
        for (int i = 0; i < slot_count; ++i) {
            _slots[std::size_t(i)] = LobbySlot{};
            show_free_row(i, SlotState::OPEN);
        }
        count_open_slots();
    }
    MultiplayerServer& server = *_server;
    server.add_handler(MP_RequestJoin::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_request_join));
    server.add_handler(MP_TextMessage::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_text_message));
    server.add_handler(MP_RequestInfo::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_request_info));
    server.poll();

    // The humans stay in their order, the host's own record first: the
    // opponents of the last race go, and so do players who left or who
    // were greeted but never joined (kicked: a stranger holds no slot).
    GameSession& racers = server.session();
    const std::int32_t own_id = server.own_id();
    std::vector<SessionPlayer> humans;
    humans.reserve(std::size_t(racers.size()) + 1);
    bool own_found = false;
    for (std::int32_t index = 0; index < racers.size(); ++index) {
        SessionPlayer& record = racers.player(index);
        if (record.ai_flag)
            continue;
        const bool own = record.player_id == own_id && record.ai_index == 0;
        if (own) {
            if (own_found)
                continue;
            own_found = true;
            record.ready_flag = true;
            record.accepted = true;
        } else if (record.left_flag) {
            continue;
        } else if (!record.accepted) {
            server.kick_player(record.player_id);
            continue;
        }
        humans.push_back(record);
    }
    if (!own_found)
        humans.insert(humans.begin(), own_record(own_id));
    // More humans than slots (never from the lobby's own seating): the
    // last ones go.
    while (humans.size() > std::size_t(slot_count)) {
        server.kick_player(humans.back().player_id);
        humans.pop_back();
    }
    racers.clear();
    for (const SessionPlayer& record : humans)
        racers.add_player(record);

    for (int i = 0; i < slot_count; ++i) {
        LobbySlot& slot = _slots[std::size_t(i)];
        if (i < racers.size()) {
            const SessionPlayer& record = racers.player(i);
            if (record.player_id == own_id)
                show_single_row(i, record.pilot_name);
            else
                show_player_row(i, record.pilot_name);
            slot = LobbySlot{SlotState::PLAYER, record.player_id};
        } else {
            show_free_row(i, SlotState::OPEN);
            slot = LobbySlot{SlotState::OPEN, -1};
        }
    }
    count_open_slots();
    _pending_count = 0;

    RaceSetup& setup = _interface->race_setup();
    refill(_track_box, Context::instance()._track_names, 0);
    setup.track = 0;
    refill(_difficulty_box, class_items, rookie_item);
    setup.difficulty = 0;
    refill(_laps_box, lap_items, three_laps_item);
    setup.laps = default_laps;

    // The button may still read "READY" from a visit as a client.
    _ok_button.set_text("OK");
    _ok_button.set_checked(false);
    _ok_button.visible = true;
    _ok_button.set_selectable(true);

    // Clients learn the set-up by asking or by the next change.
    _interface->reset_ready_flags();
}

void MultiplayerCollectMenu::enter_as_client()
{
    _lost_connection = false;
    if (_server) {
        // Hosting ended without BACK: the server this lobby made goes.
        _server->clear_handlers();
        _server->dispose_game();
        delete _server;
        _server = nullptr;
    }
    _client = &MultiplayerClient::instance();
    MultiplayerClient& client = *_client;
    client.session().clear();
    client.add_handler(MP_TextMessage::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_text_message));
    client.add_handler(MP_SessionInfo::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_session_info));
    client.add_handler(MP_RaceSetupInfo::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_race_setup));
    client.add_handler(MP_StartRace::CLASS_ID, new Handler(this, &MultiplayerCollectMenu::on_start_race));

    MP_RequestInfo request;
    request.what = MP_RequestInfo::SESSION_INFO;
    client.send_object(lobby_host_id, &request);
    request.what = MP_RequestInfo::RACE_SETUP;
    client.send_object(lobby_host_id, &request);
    _setup_known = false;
    _setup_asked = vlx::Timer::instance().now();

    _own_ready = false;
    _ok_button.set_text("READY");
    _ok_button.set_checked(false);
    _ok_button.visible = true;
    _ok_button.set_selectable(true);
}

// ---- buttons, lists and the chat input ----------------------------------------

void MultiplayerCollectMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _back_button)) {
        go_back();
    } else if (is_button(widget, _send_button)) {
        send_chat();
        clear_chat_edit();
    } else if (is_button(widget, _ok_button)) {
        // Asked before the render lock is taken: the front end's lock goes
        // first, never inside the render lock (see update).
        const bool everyone_ready = _server && _interface->all_players_ready();
        RenderLock render_lock(Interface::render_mutex());
        if (_server)
            start_race(everyone_ready);
        else if (_client)
            get_ready();
    }
}

void MultiplayerCollectMenu::on_list(GUIListBox* list, std::uint32_t)
{
    RenderLock render_lock(Interface::render_mutex());
    // A client's lists only show what the host published, and a box of one
    // item (the host's own slot) has nothing to step to.
    if (!_server || !list || list->item_count() < 2)
        return;
    RaceSetup& setup = _interface->race_setup();
    const std::uint32_t row = list->first_visible();
    if (list == &_track_box || list == &_laps_box || list == &_difficulty_box) {
        if (list == &_track_box)
            setup.track = std::int32_t(row);
        else if (list == &_laps_box)
            setup.laps = most_laps - std::int32_t(row);
        else
            setup.difficulty = top_class - std::int32_t(row);
        _interface->reset_ready_flags();
        send_race_setup(0);
        return;
    }
    for (int i = 0; i < slot_count; ++i) {
        if (list != _slot_rows[std::size_t(i)])
            continue;
        LobbySlot& slot = _slots[std::size_t(i)];
        if (slot.state == SlotState::PLAYER) {
            kick_slot(i);
        } else if (row <= std::uint32_t(SlotState::AI)) {
            slot.state = static_cast<SlotState>(row);
            slot.player_id = -1;
        }
        count_open_slots();
        // A slot change leaves every ready flag as it is.
        send_session_info(0);
        return;
    }
}

void MultiplayerCollectMenu::kick_slot(int i)
{
    LobbySlot& slot = _slots[std::size_t(i)];
    GUIRollBox& row = *_slot_rows[std::size_t(i)];
    std::string name;
    if (row.item_count() > 3)
        name = row.item(3);
    else if (const SessionPlayer* record = slot_record(i))
        name = record->pilot_name;
    // Marks the record left; the lobby's next update removes it.
    _server->kick_player(slot.player_id);
    const MP_TextMessage notice(server_notice + "KICKED PLAYER " + name);
    _server->send_object(0, &notice);
    add_chat_line(notice.text);
    show_free_row(i, SlotState::CLOSED);
    slot = LobbySlot{SlotState::CLOSED, -1};
}

void MultiplayerCollectMenu::on_edit(GUIWidget* widget, char character)
{
    if (widget != &_chat_edit || character != lobby_carriage_return)
        return;
    if (chat_text().empty())
        return;
    send_chat();
    clear_chat_edit();
}

std::string MultiplayerCollectMenu::chat_text() const
{
    return _chat_edit.text();
}

void MultiplayerCollectMenu::clear_chat_edit()
{
    _chat_edit.set_text(std::string());
}

// ---- the chat ---------------------------------------------------------------

void MultiplayerCollectMenu::send_chat()
{
    const std::string text = chat_text();
    const PilotRecord* pilot = current_pilot();
    const std::string name = pilot ? pilot->_name : std::string();
    const std::string me = "/ME";
    const MP_TextMessage message(starts_with(text, me) ? "-" + name + text.substr(me.size())
                                                       : name + ": " + text);
    if (_server) {
        _server->send_object(0, &message);
        add_chat_line(message.text);
    } else if (_client) {
        // Shown when the host's relay comes back.
        _client->send_object(0, &message);
    }
}

void MultiplayerCollectMenu::add_chat_line(const std::string& line)
{
    // The oldest line makes room.
    while (_chat_list.item_count() >= chat_capacity)
        _chat_list.remove_first_item();
    _chat_list.add_item(line);
    const std::int64_t first = std::int64_t(_chat_list.item_count()) - std::int64_t(_chat_list.visible_rows());
    _chat_list.scroll_to(first > 0 ? std::uint32_t(first) : 0);
}

bool MultiplayerCollectMenu::chat_line_allowed(std::int32_t sender, const std::string& line)
{
    if (line.size() > max_chat_length)
        return false;
    GameSession& session = _server->session();
    const SessionPlayer* record = session.find_racer(sender, 0);
    if (!record || !seated(*record))
        return false;
    // Only the host speaks as the server, whatever a pilot calls itself.
    if (starts_with(line, server_notice))
        return false;
    if (!reads_as(line, record->pilot_name))
        return false;
    // A line is one player's: of the seated names it reads as, the longest.
    // "/ME" joins its text to the name, so "-ACE WAVES" from a pilot called
    // "A" is ACE's, and "A: B: HI" is the line of a pilot called "A: B", not
    // A's. Two names of one length that fit are nobody's.
    for (std::int32_t i = 0; i < session.size(); ++i) {
        const SessionPlayer& other = session.player(i);
        if (&other != record && seated(other) && other.pilot_name.size() >= record->pilot_name.size() &&
            reads_as(line, other.pilot_name))
            return false;
    }
    return true;
}

void MultiplayerCollectMenu::on_text_message(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_TextMessage& message = dynamic_cast<MP_TextMessage&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    if (_server) {
        if (!chat_line_allowed(sender, message.text)) {
            log_dropped("a chat line from player " + std::to_string(sender) + " not in its own name, dropped");
            return;
        }
        _server->send_object(0, &message);
        add_chat_line(message.text);
    } else if (_client) {
        if (sender != lobby_host_id)
            return;
        add_chat_line(message.text);
    }
}

// ---- the host's handlers ----------------------------------------------------

void MultiplayerCollectMenu::send_race_setup(std::int32_t addressee)
{
    if (!_server)
        return;
    const RaceSetup& setup = _interface->race_setup();
    MP_RaceSetupInfo info;
    info.track = setup.track;
    info.laps = setup.laps;
    info.difficulty = setup.difficulty;
    _server->send_object(addressee, &info);
}

void MultiplayerCollectMenu::on_request_info(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_RequestInfo& request = dynamic_cast<MP_RequestInfo&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    if (!_server)
        return;
    if (request.what == MP_RequestInfo::SESSION_INFO)
        send_session_info(sender);
    else if (request.what == MP_RequestInfo::RACE_SETUP)
        send_race_setup(sender);
}

void MultiplayerCollectMenu::on_request_join(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_RequestJoin& request = dynamic_cast<MP_RequestJoin&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    // The host's own id names the host and its opponents, never a joiner.
    if (!_server || sender == _server->own_id())
        return;
    MultiplayerServer& server = *_server;

    // A repeated request from a seated player: answered again, seated once.
    for (const LobbySlot& slot : _slots) {
        if (slot.state == SlotState::PLAYER && slot.player_id == sender) {
            const MP_RequestJoinResult accepted(1, std::string());
            server.send_object(sender, &accepted);
            return;
        }
    }

    SessionPlayer* record = server.session().find_racer(sender, 0);
    count_open_slots();
    int seat = -1;
    for (int i = 0; i < slot_count && seat < 0; ++i)
        if (_slots[std::size_t(i)].state == SlotState::OPEN)
            seat = i;
    // Every seated player goes by a name of its own, so that a chat line or
    // a kick by name means one player.
    const bool taken = record && name_taken(server.session(), request.pilot_name, sender);
    if (!record || record->left_flag || seat < 0 || taken) {
        if (!record || record->left_flag)
            log_dropped("a join request from player " + std::to_string(sender) + " without a record, refused");
        else if (taken)
            log_dropped("a join request from player " + std::to_string(sender) + " as the seated pilot " +
                        request.pilot_name.substr(0, 64) + ", refused");
        const MP_RequestJoinResult refused(0, std::string());
        server.send_object(sender, &refused);
        // The record, if any, is marked left and goes on the next update.
        server.kick_player(sender);
        return;
    }

    record->pilot_name = request.pilot_name;
    record->pilot_skin = request.pilot_skin;
    record->speeder_skin = request.speeder_skin;
    record->models = request.models;
    record->accepted = true;
    const MP_RequestJoinResult accepted(1, std::string());
    server.send_object(sender, &accepted);

    _slots[std::size_t(seat)] = LobbySlot{SlotState::PLAYER, sender};
    show_player_row(seat, request.pilot_name);
    count_open_slots();

    send_session_info(0);
    const MP_TextMessage notice(server_notice + request.pilot_name + " JOINED THE GAME");
    server.send_object(0, &notice);
    add_chat_line(notice.text);
}

// ---- the client's handlers ----------------------------------------------------

void MultiplayerCollectMenu::on_session_info(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_SessionInfo& info = dynamic_cast<MP_SessionInfo&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    if (!_client || sender != lobby_host_id)
        return;
    for (int i = 0; i < slot_count; ++i) {
        show_single_row(i, info.slot_text[std::size_t(i)]);
        _slot_rows[std::size_t(i)]->set_marked(info.ready[std::size_t(i)] != 0);
    }
    // The host publishes its slots from its lobby only: a request for the
    // set-up that found the host elsewhere is answered now.
    const double now = vlx::Timer::instance().now();
    if (!_setup_known && now - _setup_asked >= setup_request_interval) {
        MP_RequestInfo request;
        request.what = MP_RequestInfo::RACE_SETUP;
        _client->send_object(lobby_host_id, &request);
        _setup_asked = now;
    }
}

void MultiplayerCollectMenu::on_race_setup(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_RaceSetupInfo& info = dynamic_cast<MP_RaceSetupInfo&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    if (!_client || sender != lobby_host_id)
        return;
    const std::vector<std::string>& tracks = Context::instance()._track_names;
    if (info.track < 0 || std::size_t(info.track) >= tracks.size()) {
        log_dropped("a set-up with track " + std::to_string(info.track) + " outside the track list, ignored");
        return;
    }
    RaceSetup& setup = _interface->race_setup();
    for (GUIRollBox* box : {&_track_box, &_difficulty_box, &_laps_box}) {
        box->clear();
        box->scroll_to(0);
    }
    _track_box.add_item(tracks[std::size_t(info.track)]);
    setup.track = info.track;
    if (info.difficulty >= 0 && info.difficulty < std::int32_t(class_names.size())) {
        _difficulty_box.add_item(class_names[std::size_t(info.difficulty)]);
        setup.difficulty = info.difficulty;
    }
    const std::int32_t laps = std::clamp(info.laps, 1, most_laps);
    setup.laps = laps;
    _laps_box.add_item(laps == 1 ? std::string("1 LAP") : std::to_string(laps) + " LAPS");
    // Every new set-up must be confirmed again.
    _own_ready = false;
    _setup_known = true;
}

void MultiplayerCollectMenu::on_start_race(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_StartRace& start = dynamic_cast<MP_StartRace&>(*object);
    RenderLock render_lock(Interface::render_mutex());
    VLX_ASSERT(MultiplayerClient::exists(), "MultiplayerClient::exists()");
    if (sender != lobby_host_id)
        return;
    if (!grid_is_valid(start)) {
        log_dropped("a race start with a bad grid, ignored");
        return;
    }
    GameSession& racers = MultiplayerClient::instance().session();
    racers.clear();
    for (std::int32_t j = 0; j < start.count; ++j)
        racers.add_player(start.session_record(j));
    RaceSetup& setup = _interface->race_setup();
    setup.grid_slot = start.grid_position;
    setup.opponents = 0;
    goto_menu(*_interface, GoMenu::id);
    _interface->end_run_after_fade(FrontEnd::run_race);
}

// ---- ready, start and BACK -----------------------------------------------------

void MultiplayerCollectMenu::get_ready()
{
    _own_ready = true;
    _ok_button.set_checked(true);
    _ok_button.set_selectable(false);
    const MP_PlayerReady ready;
    _client->send_object(lobby_host_id, &ready);
}

void MultiplayerCollectMenu::start_race(bool everyone_ready)
{
    MultiplayerServer& server = *_server;
    // OK is selectable only then; a press that slipped through starts nothing.
    if (!everyone_ready) {
        _ok_button.set_checked(false);
        return;
    }
    _ok_button.set_checked(false);

    // Only seated players race: strangers are kicked, leavers go now.
    GameSession& racers = server.session();
    server.kick_unaccepted();
    racers.purge_left();
    const std::int32_t own_id = server.own_id();
    const std::int32_t humans = racers.size();
    if (humans > std::int32_t(racers_at_most)) {
        // The lobby stays, so its handlers stay too.
        log_dropped("more players than the grid holds; the race does not start");
        return;
    }
    server.clear_handlers();

    // The grid holds eight: opponents fill what the humans leave.
    std::int32_t ai_slots = 0;
    for (const LobbySlot& slot : _slots)
        if (slot.state == SlotState::AI)
            ++ai_slots;
    const std::int32_t opponents_count = std::min(ai_slots, std::int32_t(racers_at_most) - humans);

    const SpeederResourceDatabase& database = *Context::instance()._resource_database;
    std::vector<SessionPlayer> opponents(static_cast<std::size_t>(opponents_count));
    for (std::int32_t n = 1; n <= opponents_count; ++n) {
        SessionPlayer& opponent = opponents[std::size_t(n - 1)];
        opponent.pilot_name = "OPPONENT " + std::to_string(n);
        opponent.ai_index = n;
        opponent.player_id = own_id;
        opponent.ai_flag = true;
        opponent.ready_flag = true;
        for (ComponentKind kind : {component_engine, component_cooler, component_seat, component_body})
            opponent.models[std::size_t(kind)] = drawn_model(database, kind, vlx::rand());
        opponent.pilot_skin = drawn_skin(database, Skin::pilot_skin, vlx::rand());
        opponent.speeder_skin = drawn_skin(database, Skin::speeder_skin, vlx::rand());
    }

    // Humans in session order (the host's own record first), then the opponents.
    for (std::int32_t i = 0; i < humans; ++i) {
        racers.player(i).ready_flag = false;
        racers.player(i).grid_position = i;
    }
    for (std::int32_t j = 0; j < opponents_count; ++j)
        opponents[std::size_t(j)].grid_position = humans + j;

    RaceSetup& setup = _interface->race_setup();
    const SessionPlayer* own = racers.find_racer(own_id, 0);
    setup.grid_slot = own ? own->grid_position : 0;

    MP_StartRace start;
    for (std::int32_t r = 0; r < humans; ++r) {
        const SessionPlayer& recipient = racers.player(r);
        if (recipient.player_id == own_id)
            continue;
        // The set-up goes just ahead of the start on the same connection:
        // whatever the client's lobby last showed, it races this one.
        send_race_setup(recipient.player_id);
        start.clear_racers();
        start.grid_position = recipient.grid_position;
        start.count = humans + opponents_count - 1;
        std::size_t entry = 0;
        for (std::int32_t i = 0; i < humans; ++i)
            if (i != r)
                start.racers[entry++] = racers.player(i);
        for (const SessionPlayer& opponent : opponents)
            start.racers[entry++] = opponent;
        server.send_object(recipient.player_id, &start);
    }

    for (const SessionPlayer& opponent : opponents)
        racers.add_player(opponent);
    // The opponents travel as session records, not as a count.
    setup.opponents = 0;
    goto_menu(*_interface, GoMenu::id);
    _interface->end_run_after_fade(FrontEnd::run_race);
}

void MultiplayerCollectMenu::go_back()
{
    if (_server) {
        _server->clear_handlers();
        _server->dispose_game();
        delete _server;   // the session ends for every client
        _server = nullptr;
        goto_menu(*_interface, MultiplayerMenu::id);
    } else if (_client) {
        // The client object stays: the address screen owns it.
        if (MultiplayerClient::exists())
            MultiplayerClient::instance().disconnect();
        goto_menu(*_interface, MultiplayerClientIPAddressMenu::id);
    }
}
