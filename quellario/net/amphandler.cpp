/*
 * Implements the session manager's host election on top of one server end and one client end.
 * start finds this machine's address, creates both ends hidden, makes the server host and sends a
 * discovery whose MP_PossibleHostInfo replies fill the candidate list. begin_search sorts those
 * candidates into the host queue and queues EVENT_BEGIN. From then on each poll runs the ends'
 * queues and one join_step, which either handles one queued event or, with none queued, watches
 * the current attempt for connection, request and timeouts. on_join_result turns a host's answer
 * into an event, while on_request_join answers other machines from this machine's state and
 * address.
 */
#include "quellario/net/amphandler.h"

#include "netsprocket/netsprocket.h"
#include "quellario/context/context.h"
#include "quellario/net/addressless.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"
#include "vexlor/timer.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The bytes of an IPv4 address in network order as "a.b.c.d".
std::string dotted(const unsigned char* bytes)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char buffer[12];
        if (i > 0)
            text += '.';
        text += vlx::int_to_string(bytes[i], buffer, 10);
    }
    return text;
}

bool is_loopback(const unsigned char* bytes)
{
    return bytes[0] == 127;
}

// Whether the layer can make an address of the text: four decimal numbers
// 0-255. A reported host that cannot would make the next join attempt throw.
bool is_dotted_ipv4(const std::string& text)
{
    // Creating a reference is the test: text the layer refuses comes back null, and a reference it
    // accepts is released at once because only the answer matters.
    NSpAddressReference address = NSpCreateIPAddressReference(text.c_str(), MultiplayerClient::port_text);
    if (!address)
        return false;
    NSpReleaseAddressReference(address);
    return true;
}

void log_warning(const std::string& text)
{
    vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_WARNING);
    vlx::log_stream << "AMPHandler: " << text << std::endl;
}

}  // namespace

AMPHandler::AMPHandler() = default;

AMPHandler::~AMPHandler()
{
    hide();
    Lock guard(_lock);
    clear_handlers();
    if (_server) {
        _server->dispose_game();
        _server.reset();
    }
    _client.reset();
}

std::string AMPHandler::find_own_address()
{
    // Zeroed and passed one byte short, so the name stays NUL-terminated even when gethostname
    // truncates it.
    char name[512] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        // gethostbyname's result is static storage: read it at once.
        if (const hostent* host = gethostbyname(name)) {
            // Only four-byte IPv4 entries are read as address bytes; the first entry outside
            // 127.x.x.x wins.
            if (host->h_addrtype == AF_INET && host->h_length == 4) {
                for (char** entry = host->h_addr_list; *entry; ++entry) {
                    auto bytes = reinterpret_cast<const unsigned char*>(*entry);
                    if (!is_loopback(bytes))
                        return dotted(bytes);
                }
            }
        }
    }
    // The host name often resolves to a loopback address only; an interface
    // that is up tells the address the other machines see.
    std::string found;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        // The loop ends after the first usable address because found is tested in its condition.
        for (const ifaddrs* entry = interfaces; entry && found.empty(); entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            // Down interfaces and those flagged loopback are skipped; the byte test below also
            // drops a 127.x.x.x address on an interface without the flag.
            if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
                continue;
            auto address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            auto bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr.s_addr);
            if (!is_loopback(bytes))
                found = dotted(bytes);
        }
        // The address was already copied into found, so the list can be freed here.
        freeifaddrs(interfaces);
    }
    return found.empty() ? "127.0.0.1" : found;
}

double AMPHandler::now() const
{
    // A clock set through set_time_source replaces the timer for every join limit.
    return _time_source ? _time_source() : vlx::Timer::instance().now();
}

bool AMPHandler::is_own_address(const std::string& address) const
{
    // By value: "010.0.0.1" is this machine too, and joining ourselves would
    // be answered JOIN_BUSY and retried for ever.
    return address_value(address) == address_value(_own_address);
}

// --- Life -----------------------------------------------------------------

void AMPHandler::start()
{
    Lock guard(_lock);
    _candidate_hosts.clear();
    // Found again on each start, so a set_own_address made before start is overwritten.
    _own_address = find_own_address();
    // The application started NetSprocket already; this second start keeps
    // those parameters, and its result is of no interest.
    NSpInitialize(128, 0, 40, nsp_four_char_code("QuLr"), 0);
    // Both ends are created and hidden as singletons before the server starts hosting, so this
    // machine can be joined from start on.
    _server = std::make_unique<MultiplayerServer>();
    _client = std::make_unique<MultiplayerClient>();
    MultiplayerServer::hide();
    MultiplayerClient::hide();
    _server->host();
    // Clearing before registering leaves exactly the search set on both ends.
    clear_handlers();
    register_search_handlers();
    // The answers reach on_possible_host, which fills _candidate_hosts for the next begin_search.
    discover_hosts();
}

void AMPHandler::poll()
{
    // Server, then client, then join_step, so an answer the client's poll turned into an event is
    // acted on in the same round.
    if (_server)
        _server->poll();
    if (_client)
        _client->poll();
    if (_state.load() == STATE_SEARCHING)
        join_step();
}

// --- Modes ----------------------------------------------------------------

void AMPHandler::begin_search()
{
    Lock guard(_lock);
    // The track is forgotten; once joined, the host's MP_TrackInfo sets it again.
    _track = -1;
    MultiplayerClient::show();
    MultiplayerServer::show();
    _server->session().clear();
    _client->session().clear();
    clear_handlers();
    // Search and client sets together: reports and join requests are still answered, and join
    // results, the track and the line-up can arrive.
    register_search_handlers();
    register_client_handlers();
    // Set, but while STATE_SEARCHING on_request_join answers by address before it looks at this
    // flag.
    _accept_joins = true;
    // Clearing drops a cancel left from outside a search; EVENT_BEGIN makes the next join_step
    // take the first host.
    _events.clear();
    _events.push_back(EVENT_BEGIN);
    _state = STATE_SEARCHING;

    // Lowest address first; of two texts with one value the first reported stays.
    _host_queue.clear();
    std::set<std::string, AddressLess> hosts(_candidate_hosts.begin(), _candidate_hosts.end());
    for (const std::string& host : hosts) {
        if (!is_own_address(host))
            _host_queue.push_back(host);
    }
}

void AMPHandler::leave_or_cancel_join()
{
    // A connected client leaves its game; one still joining or idle has its join cancelled.
    if (_client->state() == ConnectionState::CONNECTED)
        _client->disconnect();
    else
        _client->cancel_join();
}

void AMPHandler::leave_session()
{
    Lock guard(_lock);
    clear_handlers();
    MultiplayerClient::hide();
    MultiplayerServer::hide();
    _accept_joins = false;
    // Everyone who joined this machine is removed before the client leaves its own host.
    _server->remove_all_players();
    leave_or_cancel_join();
    register_search_handlers();
    // A disabled manager stays STATE_OFF; every other state, JOINED and HOSTING included, returns
    // to IDLE.
    if (_state.load() != STATE_OFF)
        _state = STATE_IDLE;
}

void AMPHandler::become_host()
{
    Lock guard(_lock);
    clear_handlers();
    MultiplayerClient::hide();
    // Only the host set remains, so join results, track and race messages are no longer handled.
    register_host_handlers();
    MultiplayerServer::show();
    _accept_joins = true;
}

void AMPHandler::become_client()
{
    Lock guard(_lock);
    clear_handlers();
    register_search_handlers();
    register_client_handlers();
    MultiplayerServer::hide();
    MultiplayerClient::show();
    // A client takes in no joiners: outside a search on_request_join now refuses them.
    _accept_joins = false;
}

void AMPHandler::disable()
{
    Lock guard(_lock);
    // Only the state changes: ends, handlers and accept_joins stay as they were, and join requests
    // get JOIN_BUSY from now on.
    _state = STATE_OFF;
}

void AMPHandler::cancel_search()
{
    _events.push_front(EVENT_CANCEL);
}

// --- Track and queries ------------------------------------------------------

void AMPHandler::set_track(std::int32_t track)
{
    Lock guard(_lock);
    const std::int32_t state = _state.load();
    // Without a server, or while searching, joined or off, the track stays unchanged.
    if ((state != STATE_HOSTING && state != STATE_IDLE) || !_server)
        return;
    _track = track;
    MP_TrackInfo info;
    info.track = track;
    _server->send_object(0, &info);
}

std::int32_t AMPHandler::try_state()
{
    // try_to_lock never waits; a failed lock reports searching whatever the real state is.
    std::unique_lock<std::recursive_mutex> guard(_lock, std::try_to_lock);
    if (!guard.owns_lock())
        return STATE_SEARCHING;
    return _state.load();
}

void AMPHandler::wait_idle()
{
    // Taking and releasing the lock at once is the whole wait.
    Lock guard(_lock);
}

std::int32_t AMPHandler::wait_idle_status()
{
    Lock guard(_lock);
    // Always 0, after the same wait.
    return 0;
}

// --- Handler sets -----------------------------------------------------------

void AMPHandler::register_search_handlers()
{
    if (_server) {
        _server->add_handler(MP_RequestJoin::CLASS_ID,
                             new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_request_join));
        _server->add_handler(MP_PossibleHostInfo::CLASS_ID,
                             new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_possible_host));
    }
    if (_client) {
        _client->add_handler(MP_PossibleHostInfo::CLASS_ID,
                             new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_possible_host));
    }
}

void AMPHandler::register_host_handlers()
{
    if (!_server)
        return;
    // Host set: join requests, names of joined racers and track requests.
    _server->add_handler(MP_RequestJoin::CLASS_ID, new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_request_join));
    _server->add_handler(MP_SetName::CLASS_ID, new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_set_name));
    _server->add_handler(MP_RequestInfo::CLASS_ID, new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_request_info));
}

void AMPHandler::register_client_handlers()
{
    if (!_client)
        return;
    // Client set: answers to our join request, the host's track and the race line-up.
    _client->add_handler(MP_RequestJoinResult::CLASS_ID,
                         new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_join_result));
    _client->add_handler(MP_TrackInfo::CLASS_ID, new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_track_info));
    _client->add_handler(MP_StartRace::CLASS_ID, new obj_handler_proc<AMPHandler>(this, &AMPHandler::on_start_race));
}

void AMPHandler::register_all_handlers()
{
    // Adds both sets to whatever is registered already; nothing is cleared here.
    register_host_handlers();
    register_client_handlers();
}

void AMPHandler::clear_handlers()
{
    // Each end is cleared only if it exists, so before start this does nothing.
    if (_client)
        _client->clear_handlers();
    if (_server)
        _server->clear_handlers();
}

void AMPHandler::discover_hosts()
{
    if (_client)
        _client->discover_hosts(0);
}

// --- The join state machine ---------------------------------------------------

void AMPHandler::begin_attempt()
{
    // With the queue empty the search ends through EVENT_EXHAUSTED at a later join_step.
    if (_host_queue.empty()) {
        _events.push_back(EVENT_EXHAUSTED);
        return;
    }
    _current_host = _host_queue.front();
    _host_queue.pop_front();
    // Leaves any game the client was in; throws for text the layer refuses,
    // with the host already off the queue.
    _client->initialize(_current_host);
    // A new attempt has no request out yet and times its join from now.
    _request_sent = false;
    _attempt_time = static_cast<float>(now());
}

void AMPHandler::join_step()
{
    // With no event pending the attempt in progress is watched; otherwise exactly one event is
    // handled per call.
    if (_events.empty()) {
        watch_attempt();
        return;
    }
    const std::int32_t event = _events.front();
    _events.pop_front();
    switch (event) {
    case EVENT_BEGIN:
    case EVENT_NEXT_HOST:
        begin_attempt();
        break;
    case EVENT_RETRY_LATER:
        // The lower address moves on; the higher one keeps asking, so the
        // lower machine ends up hosting.
        if (!AddressLess()(_own_address, _current_host))
            _host_queue.push_front(_current_host);
        _events.push_back(EVENT_NEXT_HOST);
        break;
    case EVENT_CANCEL:
        // A cancel also drops the current connection or pending join; the host queue stays until
        // the next begin_search clears it.
        _state = STATE_IDLE;
        leave_or_cancel_join();
        _request_sent = false;
        _current_host.clear();
        break;
    case EVENT_EXHAUSTED:
        // No host took us: this machine stays IDLE and, since begin_search set accept_joins, keeps
        // taking joiners.
        _state = STATE_IDLE;
        _request_sent = false;
        _current_host.clear();
        break;
    case EVENT_ACCEPTED:
        _state = STATE_JOINED;
        _request_sent = false;
        _current_host.clear();
        break;
    default:
        break;
    }
}

void AMPHandler::watch_attempt()
{
    const ConnectionState connection = _client->state();
    // Formed from the clock's seconds and the single-precision start, so a
    // difference of exactly the limit ends the wait.
    const double waited = now() - static_cast<double>(_attempt_time);
    // The request goes out once per attempt as soon as the client is connected, and the clock
    // restarts so REQUEST_TIMEOUT counts from the send.
    if (connection == ConnectionState::CONNECTED && !_request_sent) {
        MP_RequestJoin request("QUIB");
        // The claimed address rides along, but on_request_join uses the connection's address
        // instead.
        request.reserved = _own_address;
        _client->send_object(-1, &request);
        _request_sent = true;
        _attempt_time = static_cast<float>(now());
    } else if (_request_sent) {
        // No answer within four seconds of the send: disconnect and try the next host.
        if (waited >= REQUEST_TIMEOUT) {
            _client->disconnect();
            _events.push_back(EVENT_NEXT_HOST);
        }
    } else if (connection == ConnectionState::FAILED) {
        // A failed join moves on at once, without waiting for JOIN_TIMEOUT.
        _events.push_back(EVENT_NEXT_HOST);
    } else if (waited >= JOIN_TIMEOUT) {
        // Still joining, or back to IDLE because the host ended its game
        // before it welcomed us: neither will answer any more.
        _client->cancel_join();
        _events.push_back(EVENT_NEXT_HOST);
    }
}

// --- Handlers -----------------------------------------------------------------

void AMPHandler::reply(std::int32_t requester, JoinResult code)
{
    // The answer names this machine's own address; the joiner ignores it unless that text equals
    // the host it is trying.
    MP_RequestJoinResult result(code, _own_address);
    _server->send_object(requester, &result);
}

void AMPHandler::on_request_join(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    (void)dynamic_cast<MP_RequestJoin&>(*object);
    // Who asks is told by the connection, not by what the request claims.
    const std::string address = _server->peer_address(sender);
    // An empty address means the sender's connection went away before its request was handled.
    if (address.empty()) {
        log_warning("a join request from player " + std::to_string(sender) + " who is gone");
        return;
    }
    const std::int32_t state = _state.load();
    if (state == STATE_SEARCHING) {
        if (AddressLess()(address, _own_address)) {
            reply(sender, JOIN_REFUSED);
            // The lower machine should host: try it ourselves later.
            if (_host_queue.size() < MAX_HOSTS)
                _host_queue.push_back(address);
        } else {
            reply(sender, JOIN_BUSY);
        }
        return;
    }
    if (state == STATE_OFF) {
        reply(sender, JOIN_BUSY);
        return;
    }
    GameSession& session = _server->session();
    if (_accept_joins.load()) {
        session.purge_left();
        // Departed players are purged first and do not count: 8 records still accept, 9 answer
        // JOIN_FULL.
        if (session.size() > MAX_SESSION_RECORDS) {
            reply(sender, JOIN_FULL);
        } else {
            reply(sender, JOIN_ACCEPTED);
            // The first accepted joiner turns an IDLE machine into the host.
            _state = STATE_HOSTING;
        }
        return;
    }
    // Not accepting: the sender is refused and, if it already has a record here, marked left and
    // purged.
    reply(sender, JOIN_REFUSED);
    for (std::int32_t i = 0; i < session.size(); ++i) {
        if (session.player(i).player_id == sender)
            session.player(i).left_flag = true;
    }
    session.purge_left();
}

void AMPHandler::on_set_name(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    const MP_SetName& message = dynamic_cast<MP_SetName&>(*object);
    Lock guard(_lock);
    if (_state.load() != STATE_HOSTING)
        return;
    // Only a racer already in the hosted session may name itself.
    SessionPlayer* record = _server->session().find_racer(sender, 0);
    if (!record)
        return;
    // The number indexes this machine's roster; one that names no pilot is
    // ignored as a whole.
    const std::vector<PilotRecord>* roster = Context::exists() ? &Context::instance()._pilots : nullptr;
    // A missing Context, a negative number or one past the roster's end is rejected before any
    // record field changes.
    if (!roster || message.pilot_number < 0 || static_cast<std::size_t>(message.pilot_number) >= roster->size()) {
        log_warning("MP_SetName names no pilot of the roster: " + std::to_string(message.pilot_number));
        return;
    }
    const PilotRecord& pilot = (*roster)[static_cast<std::size_t>(message.pilot_number)];
    record->pilot_name = message.name;
    record->ai_flag = false;
    record->ready_flag = true;
    // Each kind's fitted component puts its model at the kind's index, "" when nothing is fitted;
    // the loop order does not change the result.
    for (int kind : {1, 2, 3, 0}) {
        const SpeederComponent* component = pilot.equipped(kind);
        record->models[static_cast<std::size_t>(kind)] = component ? component->string_property("model") : "";
    }
    // Skins become names, "" where the pilot has none.
    record->pilot_skin = pilot.pilot_skin() ? pilot.pilot_skin()->name() : "";
    record->speeder_skin = pilot.speeder_skin() ? pilot.speeder_skin()->name() : "";
}

void AMPHandler::on_request_info(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
{
    Lock guard(_lock);
    if (_state.load() != STATE_HOSTING)
        return;
    const MP_RequestInfo& request = dynamic_cast<MP_RequestInfo&>(*object);
    const std::int32_t track = _track.load();
    // Only track requests are answered, and only once a track is set.
    if (request.what != REQUEST_TRACK || track == -1)
        return;
    MP_TrackInfo info;
    info.track = track;
    _server->send_object(sender, &info);
}

void AMPHandler::on_possible_host(std::int32_t, std::int32_t, vlx::PersistentObject* object)
{
    const MP_PossibleHostInfo& info = dynamic_cast<MP_PossibleHostInfo&>(*object);
    const std::string& host = info.host_name;
    // The own address and exact repeats are dropped silently, before the costlier checks and
    // without counting as drops.
    if (host == _own_address ||
        std::find(_candidate_hosts.begin(), _candidate_hosts.end(), host) != _candidate_hosts.end())
        return;
    // Reports come from peers: what could not be joined, or would be this
    // machine, is dropped, and so is anything past the cap.
    if (!is_dotted_ipv4(host) || is_own_address(host) || _candidate_hosts.size() >= MAX_HOSTS) {
        // Post-increment: the first MAX_LOGGED_DROPS drops are logged, later ones only counted,
        // and the logged text is cut to 64 characters.
        if (_dropped_reports++ < MAX_LOGGED_DROPS)
            log_warning("ignored the reported host \"" + host.substr(0, 64) + "\"");
        return;
    }
    _candidate_hosts.push_back(host);
}

void AMPHandler::on_join_result(std::int32_t, std::int32_t, vlx::PersistentObject* object)
{
    // Answers arriving after the search ended are ignored.
    if (_state.load() != STATE_SEARCHING)
        return;
    const MP_RequestJoinResult& result = dynamic_cast<MP_RequestJoinResult&>(*object);
    // Matched by the address text the host put in its answer, so a late answer from an earlier
    // host cannot steer this attempt.
    if (result.text != _current_host)
        return;
    switch (result.accepted) {
    case JOIN_ACCEPTED: {
        // A joined machine stops taking joiners and asks its host for the track at once; the host
        // answers only if it has one.
        _accept_joins = false;
        _events.push_back(EVENT_ACCEPTED);
        MP_RequestInfo request;
        request.what = REQUEST_TRACK;
        _client->send_object(-1, &request);
        break;
    }
    // Refused or full: the next host at once.
    case JOIN_REFUSED:
    case JOIN_FULL:
        _events.push_back(EVENT_NEXT_HOST);
        break;
    // Busy: join_step decides by address whether to come back to this host.
    case JOIN_BUSY:
        _events.push_back(EVENT_RETRY_LATER);
        break;
    default:
        break;
    }
}

void AMPHandler::on_track_info(std::int32_t, std::int32_t, vlx::PersistentObject* object)
{
    Lock guard(_lock);
    if (_state.load() != STATE_JOINED)
        return;
    // The host's track replaces ours only while joined.
    _track = dynamic_cast<MP_TrackInfo&>(*object).track;
}

void AMPHandler::on_start_race(std::int32_t, std::int32_t, vlx::PersistentObject* object)
{
    Lock guard(_lock);
    if (_state.load() != STATE_JOINED)
        return;
    const MP_StartRace& message = dynamic_cast<MP_StartRace&>(*object);
    GameSession& session = _client->session();
    // Each line-up replaces the previous one entirely.
    session.clear();
    // The count was checked to lie within the entries when the message was read.
    const std::int32_t count = std::clamp(message.count, 0, MP_StartRace::MAX_RACERS);
    for (std::int32_t i = 0; i < count; ++i)
        session.add_player(message.session_record(i));
    _grid_position = message.grid_position;
}
