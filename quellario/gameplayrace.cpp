// One race request of the front end: the track once, then starts until one
// does not end in a restart, then the result, the high scores, the save and
// the next menu.

#include "quellario/base/datafolders.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/racesetup.h"
#include "quellario/computeropponents.h"
#include "quellario/drivers/aipersonality.h"
#include "quellario/drivers/airaceseed.h"
#include "quellario/drivers/aispeedercontroller.h"
#include "quellario/drivers/ghostspeedercontroller.h"
#include "quellario/drivers/interactivespeedercontroller.h"
#include "quellario/drivers/networkspeedercontroller.h"
#include "quellario/game.h"
#include "quellario/net/amphandler.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/race/race.h"
#include "quellario/records/highscores.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/track.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/debugstream.h"
#include "vexlor/progress.h"
#include "vexlor/random.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the pilot record gets; the fixed values stand for a start that did
// not finish (or the tutorial).
struct RaceResult {
    std::int32_t position = 8;
    float top_speed = 0.0f;
    float best_lap = -1.0f;
    float race_time = -1.0f;
    bool destroyed = false;
    std::int32_t prize_money = 0;
};

struct FrontEndMenu {
    std::uint32_t low;
    std::uint32_t high;
};
constexpr FrontEndMenu main_menu{0x7ADD7BDFu, 0x054E071Fu};
constexpr FrontEndMenu client_address_menu{0x50712F18u, 0x286D3A11u};
constexpr FrontEndMenu network_results_menu{0x70BA1F38u, 0x61985CA5u};
constexpr FrontEndMenu single_race_results_menu{0x299A0F3Eu, 0x28990805u};
constexpr FrontEndMenu league_results_menu{0xC9CD74EAu, 0x01295086u};
// The screens a race is set up on, where a race that failed to load returns.
constexpr FrontEndMenu single_race_menu{0x3C394912u, 0x6C9C50FEu};
constexpr FrontEndMenu next_race_menu{0x5BD17313u, 0x3A545600u};

// The main-menu music.
constexpr std::int32_t menu_music = 2;

constexpr float track_load_weight = 10.0f;
constexpr float race_load_weight = 90.0f;

// Only a race of this many laps counts for the single-race tables.
constexpr std::int32_t high_score_laps = 3;

// The installation's high-score tables, shared with the screens.
HighScores& high_scores() { return HighScores::instance(); }

void build_player_speeder(Speeder& speeder, const PilotRecord& pilot)
{
    if (pilot.speeder_skin())
        speeder.set_skin(*pilot.speeder_skin());
    if (pilot.pilot_skin())
        speeder.set_skin(*pilot.pilot_skin());
    for (int kind = 0; kind < component_kind_count; ++kind)
        if (const SpeederComponent* component = pilot.equipped(kind))
            speeder.install_component(*component, false);
    speeder.parameters();
    speeder.select_variant(0);
}

// The tutorial's recorded run over the whole of the track folder's
// "ghost.bin". Without it there is nothing to replay: the set-up fails.
std::unique_ptr<vlx::Archive> open_ghost_recording(const Track& track)
{
    const std::string folder = std::string(data_folders[folder_tracks]) + track.file_name() + "\\";
    const std::string path = folder + "ghost.bin";
    auto store = std::make_unique<vlx::FileDataStore>(path.c_str(), vlx::FILE_OPEN_EXISTING,
                                                      vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    const std::int64_t size = store->handle() ? vlx::file_size(store->handle(), nullptr) : -1;
    if (size < 0)
        throw std::runtime_error("Game::play_race - Could not find ghost.bin in " + folder);
    // Only whole samples are read, so a larger file is cut to what the window can hold.
    const std::int64_t window = std::min<std::int64_t>(size, std::numeric_limits<std::uint32_t>::max());
    return std::make_unique<vlx::Archive>(path, store.release(), 0, static_cast<std::uint32_t>(window), false);
}

// The seven personalities of a difficulty class, in order.
std::vector<AISpeederController::Personality> personality_list(std::int32_t difficulty)
{
    static constexpr const char* classes[] = {"Easy", "Medium", "Hard"};
    const char* name = classes[std::clamp(difficulty, std::int32_t(0), std::int32_t(2))];
    std::vector<AISpeederController::Personality> list;
    for (int n = 1; n <= AISpeederController::personality_choices; ++n)
        list.emplace_back(std::string(name) + "_" + std::to_string(n));
    return list;
}

// With the option that forces skins, every racer wears the player's own.
void wear_pilot_skins(Speeder& speeder, const PilotRecord& pilot)
{
    if (pilot.speeder_skin())
        speeder.set_skin(*pilot.speeder_skin());
    if (pilot.pilot_skin())
        speeder.set_skin(*pilot.pilot_skin());
}

// A computer racer's speeder: random skins (or the pilot's when forced) and
// the catalogue's first component of every kind.
std::unique_ptr<Speeder> build_opponent_speeder(const SpeederResourceDatabase& catalogue, const Context& context,
                                                const PilotRecord& pilot)
{
    auto speeder = std::make_unique<Speeder>(catalogue, 0);
    if (context._options._force_skins) {
        wear_pilot_skins(*speeder, pilot);
    } else {
        for (int category : {speeder_skins, pilot_skins}) {
            const std::vector<Skin*>& skins = catalogue.skins(category);
            const unsigned draw = unsigned(vlx::rand());
            if (!skins.empty())
                speeder->set_skin(*skins[draw % skins.size()]);
        }
    }
    for (ComponentKind kind : {component_engine, component_seat, component_body, component_cooler}) {
        const std::vector<SpeederComponent*>& parts = catalogue.components(kind);
        if (!parts.empty())
            speeder->install_component(*parts.front(), false);
    }
    speeder->select_variant(0);
    return speeder;
}

// A network racer's speeder from its session record: its skins (the
// pilot's when forced) and its components by model name; a name the
// catalogue does not know gives the kind's first component.
std::unique_ptr<Speeder> build_network_speeder(const SpeederResourceDatabase& catalogue, const Context& context,
                                               const PilotRecord& pilot, const SessionPlayer& record)
{
    auto speeder = std::make_unique<Speeder>(catalogue, 0);
    if (context._options._force_skins) {
        wear_pilot_skins(*speeder, pilot);
    } else {
        if (const Skin* skin = context.find_skin(record.pilot_skin, pilot_skins))
            speeder->set_skin(*skin);
        if (const Skin* skin = context.find_skin(record.speeder_skin, speeder_skins))
            speeder->set_skin(*skin);
    }
    for (int kind = 0; kind < component_kind_count; ++kind) {
        const SpeederComponent* component = context.find_component(kind, record.models[std::size_t(kind)]);
        const std::vector<SpeederComponent*>& parts = catalogue.components(ComponentKind(kind));
        if (!component && !parts.empty())
            component = parts.front();
        if (component)
            speeder->install_component(*component, false);
    }
    speeder->select_variant(0);
    return speeder;
}

// The host's session as its computer racers report their results into it.
// A record handed out is a copy; what the finish writes into it goes back
// into the session at the next call (the finish walks the records right
// after writing) and at the latest when the start is torn down.
class SessionRaceHost : public AIRaceHost {
public:
    explicit SessionRaceHost(MultiplayerServer& server) : _server(server) {}
    ~SessionRaceHost() { commit(); }
    SessionRaceHost(const SessionRaceHost&) = delete;
    SessionRaceHost& operator=(const SessionRaceHost&) = delete;

    bool hosting() const override { return true; }
    std::int32_t own_id() const override { return _server.own_id(); }
    int record_count() const override
    {
        const_cast<SessionRaceHost*>(this)->commit();
        return _server.session().size();
    }
    Record& record(int index) override { return lend(&_server.session().player(index)); }
    Record* find_racer(std::int32_t player_id, std::int32_t ai_index) override
    {
        SessionPlayer* found = _server.session().find_racer(player_id, ai_index);
        return found ? &lend(found) : nullptr;
    }
    void send(std::int32_t addressee, std::int32_t kind, const std::uint8_t* data, std::size_t size) override
    {
        commit();
        MP_ServerMessage message;
        message.kind = kind;
        message.set_data(data, std::int32_t(size));
        _server.send_object(addressee, &message);
    }

    // Writes the lent copy back into its racer's record, when it is still there.
    void commit()
    {
        if (!_lending)
            return;
        _lending = false;
        if (SessionPlayer* record = _server.session().find_racer(_lent.player_id, _lent.ai_index)) {
            record->race_time = _lent.race_time;
            record->best_lap = _lent.best_lap;
            record->top_speed = _lent.top_speed;
            record->laps = _lent.laps;
            record->distance = _lent.distance;
        }
    }

private:
    Record& lend(SessionPlayer* record)
    {
        commit();
        _lending = true;
        _lent = Record{record->player_id, record->ai_index, record->ai_flag, record->race_time, record->best_lap,
                       record->top_speed, record->laps, record->distance};
        return _lent;
    }

    MultiplayerServer& _server;
    bool _lending = false;
    Record _lent;
};

// The message interface of a network start loses every handler on the way
// out, also by an exception: none may outlive the race or the drivers it
// points at.
struct HandlerRelease {
    explicit HandlerRelease(IoInterface* io) : io(io) {}
    ~HandlerRelease()
    {
        if (io)
            io->clear_handlers();
    }
    HandlerRelease(const HandlerRelease&) = delete;
    HandlerRelease& operator=(const HandlerRelease&) = delete;
    IoInterface* io;
};

// The racers of a network start besides the player; the drivers go first,
// then their speeders.
struct NetworkRacers {
    std::vector<AISpeederController::Personality> personalities;
    std::optional<SessionRaceHost> race_host;
    std::vector<std::unique_ptr<Speeder>> speeders;
    std::vector<std::unique_ptr<SpeederController>> drivers;
};

// Every other racer of the session: on a client each one network-driven;
// on the host the computer racers driven here and the remote humans
// network-driven. Records beyond the grid are left out (logged).
void add_network_racers(NetworkRacers& out, Race& race, IoInterface& io, GameSession& racers, Context& context,
                        const PilotRecord& pilot, SpeederController& player)
{
    const RaceSetup& setup = race._setup;
    const bool host = setup.mode == RaceSetup::network_host;
    // A session manager owns both ends and polls them itself.
    if (AMPHandler::exists())
        AMPHandler::instance().poll();
    else
        io.poll();
    race._ready = false;
    racers.purge_left();
    // The results screen ranks these records: an earlier race's results,
    // or an earlier start's, must not stand for a race that ends unfinished.
    racers.clear_results();

    std::lock_guard<std::recursive_mutex> lock(racers.mutex());
    const std::int32_t own_id = host ? MultiplayerServer::instance().own_id() : 0;
    if (host) {
        player._player_id = own_id;
        player._ai_index = 0;
        const SessionPlayer* own = racers.find_racer(own_id, 0);
        race._grid_order[0] = own ? own->grid_position : setup.grid_slot;
        out.personalities = personality_list(setup.difficulty);
        out.race_host.emplace(MultiplayerServer::instance());
    } else {
        race._grid_order[0] = setup.grid_slot;
    }

    Track& track = race.track();
    const AITrackObjects objects{&track._obstacles, &track._b_light_ramps, &track._c_light_ramps,
                                 &track._suck_boxes};
    for (std::int32_t i = 0; i < racers.size(); ++i) {
        const SessionPlayer& record = racers.player(i);
        if (host && record.player_id == own_id && record.ai_index == 0)
            continue;   // the host's own racer is the player
        const std::size_t slot = out.speeders.size();
        if (slot + 1 >= race._grid_order.size()) {
            vlx::log_stream << "Game::play_race - racer " << record.pilot_name << " does not fit the grid"
                            << std::endl;
            continue;
        }
        race._grid_order[slot + 1] = record.grid_position;
        out.speeders.push_back(build_network_speeder(*context._resource_database, context, pilot, record));
        Speeder& speeder = *out.speeders.back();
        race._speeders.push_back(&speeder);
        if (host && record.ai_flag) {
            auto driver = std::make_unique<AISpeederController>(race, speeder, record.pilot_name,
                                                                &out.personalities, &io, objects);
            driver->set_host(&*out.race_host);
            out.drivers.push_back(std::move(driver));
        } else {
            auto driver = std::make_unique<NetworkSpeederController>(race, speeder, record.pilot_name, &io);
            driver->_host_opponent = !host && record.ai_flag ? 1 : 0;
            out.drivers.push_back(std::move(driver));
        }
        SpeederController& driver = *out.drivers.back();
        driver._player_id = record.player_id;
        driver._ai_index = record.ai_index;
        race._controllers.push_back(&driver);
    }
}

// Any failure to read the race's track is the race failing to load.
std::unique_ptr<Track> load_track(const std::string& name, vlx::ProgressMeter& meter)
{
    try {
        return std::make_unique<Track>(name, &meter);
    } catch (const std::exception& error) {
        throw RaceLoadError("Game::play_race - the track " + name + " could not be loaded: " + error.what());
    }
}

RaceResult result_of(const Race& race, const SpeederController& player)
{
    RaceResult result;
    result.position = player._race_position;
    result.top_speed = player._top_speed;
    result.best_lap = float(player._best_lap);
    result.race_time = float(race.race_time());
    result.destroyed = player._destroyed != 0;
    result.prize_money = player._score;
    return result;
}

}  // namespace

void add_computer_opponents(ComputerOpponents& out, Race& race, const Track& track, const Context& context,
                            const PilotRecord& pilot, std::int32_t count, std::int32_t difficulty)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out.speeders.push_back(build_opponent_speeder(*context._resource_database, context, pilot));
        race._speeders.push_back(out.speeders.back().get());
    }
    const std::vector<AISpeederController::Personality> personalities = personality_list(difficulty);
    const AITrackObjects objects{&track._obstacles, &track._b_light_ramps, &track._c_light_ramps,
                                 &track._suck_boxes};
    for (std::int32_t i = 0; i < count; ++i) {
        out.drivers.push_back(std::make_unique<AISpeederController>(
            race, *out.speeders[std::size_t(i)], "CPU " + std::to_string(i + 1), &personalities, nullptr, objects));
        out.drivers.back()->set_tracked(true);
        race._controllers.push_back(out.drivers.back().get());
    }
}

std::int32_t Game::opponent_count(const RaceSetup& setup)
{
    const std::int32_t count = std::clamp(setup.opponents, std::int32_t(0), max_opponents);
    if (count != setup.opponents)
        vlx::log_stream << "Game::play_race - " << setup.opponents << " computer opponents asked for, " << count
                        << " fit the grid" << std::endl;
    return count;
}

namespace {

// The request the front end made must name a track, a pilot and, for a
// network race, its session; a race needs the input system.
void check_race_request(const RaceSetup& setup, const Context& context)
{
    if (setup.track < 0 || std::size_t(setup.track) >= context._track_names.size())
        throw std::runtime_error("Game::play_race - no track with index " + std::to_string(setup.track));
    if (context._current_pilot < 0 || std::size_t(context._current_pilot) >= context._pilots.size())
        throw std::runtime_error("Game::play_race - no current pilot");
    const bool client = setup.mode == RaceSetup::network_client;
    const bool host = setup.mode == RaceSetup::network_host;
    if ((client && !MultiplayerClient::exists()) || (host && !MultiplayerServer::exists()))
        throw std::runtime_error("Game::play_race - race mode " + std::to_string(setup.mode) +
                                 " without its network session");
    if (!context._input_system)
        throw std::runtime_error("Game::play_race - no input system");
}

// A network race's message interface and session; both null otherwise.
struct NetworkLinks {
    IoInterface* io = nullptr;
    GameSession* racers = nullptr;
};

NetworkLinks network_links(const RaceSetup& setup)
{
    NetworkLinks links;
    if (setup.mode == RaceSetup::network_client) {
        links.io = &MultiplayerClient::instance();
        links.racers = &MultiplayerClient::instance().session();
    } else if (setup.mode == RaceSetup::network_host) {
        links.io = &MultiplayerServer::instance();
        links.racers = &MultiplayerServer::instance().session();
    }
    return links;
}

// The player's driver: the tutorial's recorded run (its recording kept in
// ghost_recording, which must outlive the driver) or the pilot at the
// controls.
std::unique_ptr<SpeederController> make_player_driver(Race& race, Speeder& speeder, const PilotRecord& pilot,
                                                      Context& context, IoInterface* io,
                                                      std::unique_ptr<vlx::Archive>& ghost_recording)
{
    if (race._setup.mode == RaceSetup::tutorial) {
        ghost_recording = open_ghost_recording(race.track());
        auto ghost = std::make_unique<GhostSpeederController>(race, speeder, "PLAYER 1", *ghost_recording);
        speeder._sound_mode = SpeederModel::sound_mode_full;
        return ghost;
    }
    auto interactive =
        std::make_unique<InteractiveSpeederController>(race, speeder, pilot._name, io, *context._input_system);
    interactive->_attach_state = InteractiveSpeederController::free_waiting;
    speeder._sound_mode = context._options._engine_sound != 0 ? 2 : 0;
    return interactive;
}

// Runs the start; a championship start first takes one of the pilot's
// tries (none left: the start ends at once as aborted). A start whose
// closure fails to load gives the try back.
std::int32_t run_with_try(Race& race, PilotRecord& pilot)
{
    const PilotRecord before_start = pilot;
    const bool allowed = race._setup.mode != RaceSetup::championship || pilot.use_try();
    try {
        return allowed ? race.run() : Race::abort;
    } catch (const RaceLoadError&) {
        pilot = before_start;
        throw;
    }
}

// After a start: no handler may outlive the drivers, the host's racers
// are reported back, only the computer racers are ready for the next start
// (on a client too: its next start, after a restart, waits for the host's
// start message as a race from the lobby does); a restart shows the front
// end once; fog and the clear colour are reset.
void settle_start(const RaceSetup& setup, std::int32_t end_code, IoInterface* io, NetworkRacers& network,
                  GameSession* racers, FrontEnd& front_end, Context& context)
{
    if (io) {
        io->clear_handlers();
        if (network.race_host)
            network.race_host->commit();
    }
    if (setup.mode == RaceSetup::network_host || setup.mode == RaceSetup::network_client) {
        std::lock_guard<std::recursive_mutex> lock(racers->mutex());
        for (std::int32_t i = 0; i < racers->size(); ++i)
            racers->player(i).ready_flag = racers->player(i).ai_flag;
    }

    if (end_code == Race::restart)
        front_end.update(true);

    vlx::RenderingEnvironment::instance().fog_enabled = false;
    if (context._render_device)
        context._render_device->set_clear_color(0);
}

// One start, built, run and torn down; its end code, and in result what
// the pilot record gets.
std::int32_t run_start(const RaceSetup& setup, Track& track, FrontEnd& front_end, const NetworkLinks& links,
                       vlx::ProgressMeter& race_meter, Context& context, RaceResult& result)
{
    PilotRecord& pilot = context._pilots[std::size_t(context._current_pilot)];
    // A failure while the start is built is the race failing to load.
    bool built = false;
    try {
        // Torn down in reverse: the player's controller, its speeder, the
        // race, the tutorial's recording.
        std::unique_ptr<vlx::Archive> ghost_recording;
        Race race(setup, track, front_end, links.io, &race_meter);

        Speeder speeder(*context._resource_database, 1);
        build_player_speeder(speeder, pilot);
        const std::unique_ptr<SpeederController> driver =
            make_player_driver(race, speeder, pilot, context, links.io, ghost_recording);
        SpeederController& player = *driver;
        race._controllers.push_back(&player);
        race._speeders.push_back(&speeder);

        // The other racers; torn down before the player's and the race.
        ComputerOpponents opponents;
        NetworkRacers network;
        const HandlerRelease release_handlers(links.io);
        if (links.racers)
            add_network_racers(network, race, *links.io, *links.racers, context, pilot, player);
        if (setup.mode == RaceSetup::single_race || setup.mode == RaceSetup::championship) {
            race._ready = true;
            const std::int32_t count = Game::opponent_count(setup);
            vlx::srand(race_seed());
            add_computer_opponents(opponents, race, track, context, pilot, count, setup.difficulty);
        }

        // Built: from here on only the closure's data can still fail to
        // load (inside run), and a start that never ran uses no try.
        built = true;
        const std::int32_t end_code = run_with_try(race, pilot);
        settle_start(setup, end_code, links.io, network, links.racers, front_end, context);
        result = end_code == Race::running ? result_of(race, player) : RaceResult{};
        return end_code;
    } catch (const RaceLoadError&) {
        throw;
    } catch (const std::exception& error) {
        if (built)
            throw;
        throw RaceLoadError(std::string("Game::play_race - the race could not be loaded: ") + error.what());
    }
}

// The result into the pilot record and, for a race on this machine that
// the speeder survived, the high-score tables; then the pilots are saved.
void record_race(const RaceSetup& setup, const Track& track, const std::string& track_name,
                 const RaceResult& result, Context& context)
{
    PilotRecord& pilot = context._pilots[std::size_t(context._current_pilot)];
    pilot.record_race_result(setup.track, result.position, result.top_speed, result.best_lap, result.race_time,
                             result.destroyed, result.prize_money, setup.mode == RaceSetup::championship);
    // The result screens' average speed: the lap of the track just raced.
    pilot._last_lap_length = track.lap_length();

    if (!result.destroyed && !MultiplayerServer::exists() && !MultiplayerClient::exists()) {
        if (setup.mode == RaceSetup::championship)
            high_scores().submit(pilot._name, track_name, 1, setup.difficulty, result.race_time, result.best_lap,
                                 result.top_speed);
        else if (setup.mode == RaceSetup::single_race && setup.laps == high_score_laps)
            high_scores().submit(pilot._name, track_name, 0, setup.difficulty, result.race_time, result.best_lap,
                                 result.top_speed);
    }

    context.save_game();
}

// The screen after the race.
void goto_next_menu(const RaceSetup& setup, std::int32_t end_code, FrontEnd& front_end)
{
    switch (setup.mode) {
    case RaceSetup::tutorial:
        front_end.goto_menu(main_menu.low, main_menu.high);
        if (MusicPlayer::exists())
            MusicPlayer::instance().play(menu_music);
        break;
    case RaceSetup::network_client: {
        const FrontEndMenu next = end_code == Race::connection_lost ? client_address_menu : network_results_menu;
        front_end.goto_menu(next.low, next.high);
        break;
    }
    case RaceSetup::network_host:
        front_end.goto_menu(network_results_menu.low, network_results_menu.high);
        break;
    case RaceSetup::single_race:
        front_end.goto_menu(single_race_results_menu.low, single_race_results_menu.high);
        break;
    case RaceSetup::championship:
        front_end.goto_menu(league_results_menu.low, league_results_menu.high);
        break;
    default:
        break;
    }
}

}  // namespace

void Game::play_race(const RaceSetup& setup, FrontEnd& front_end)
{
    check_race_request(setup, _context);

    vlx::ProgressManager& loading = front_end.loading_manager();
    loading.begin();
    // The meters outlive the track: it is destroyed first.
    vlx::ProgressMeter track_meter(&loading, track_load_weight);
    vlx::ProgressMeter race_meter(&loading, race_load_weight);
    const NetworkLinks links = network_links(setup);

    const std::string& track_name = _context._track_names[std::size_t(setup.track)];
    const std::unique_ptr<Track> loaded_track = load_track(track_name, track_meter);
    Track& track = *loaded_track;
    _context._options._difficulty = setup.difficulty;

    RaceResult result;
    std::int32_t end_code = Race::restart;
    while (end_code == Race::restart)
        end_code = run_start(setup, track, front_end, links, race_meter, _context, result);

    record_race(setup, track, track_name, result, _context);
    if (links.io)
        links.io->clear_handlers();
    goto_next_menu(setup, end_code, front_end);
}

void Game::start_race(const RaceSetup& setup, FrontEnd& front_end)
{
    // A network race that fails to load still ends the game: the lobby owns
    // the hosted session and its teardown, and a peer left in the start
    // hand-shake sees the connection drop, which it already handles.
    if (setup.mode == RaceSetup::network_client || setup.mode == RaceSetup::network_host) {
        play_race(setup, front_end);
        return;
    }
    try {
        play_race(setup, front_end);
    } catch (const RaceLoadError& error) {
        {
            vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
            vlx::log_stream << "The race could not start: " << error.what() << std::endl;
        }
        std::cerr << "ERROR: The race could not start: " << error.what() << std::endl;
        // Nothing of the race is left but the loading screen's state: the
        // indicator, and the fog or clear colour a track may have set.
        front_end.loading_manager().end();
        vlx::RenderingEnvironment::instance().fog_enabled = false;
        if (_context._render_device)
            _context._render_device->set_clear_color(0);
        const FrontEndMenu back = setup.mode == RaceSetup::single_race    ? single_race_menu
                            : setup.mode == RaceSetup::championship ? next_race_menu
                                                                    : main_menu;
        front_end.goto_menu(back.low, back.high);
    }
}
