// A network race between two processes on loopback: the test starts this
// program twice more, once as the host and once as the client. Each runs a
// headless game (recording devices, fixed frame step, scripted input) through
// Game::play_race with its session end; the sessions are filled directly, as
// the lobby would leave them. Both must finish the one lap and rank the two
// racers alike, with the same times, and hold the same checkpoint times for
// both racers. A second race, which the host aborts soon after the start,
// must show on both sides as that race: nobody finished.
//
// A race of three (a host and two clients, each a process of its own) that
// the host restarts mid-lap: the clients race on for a moment after the
// order, as the game's clients do, and the restarted race must show the same
// checkpoint times for every racer on every copy, as a fresh race does.
//
// The start hand-shake is done by a small front end with the Interface's
// rules (no lobby screens in a headless game): the client repeats its ready
// message until the host, once every record is ready, tells it to start.

#include "../headlessracefixture.h"
#include "netsprocket/netlayerhooks.h"
#include "netsprocket/openplay.h"
#include "quellario/base/racesetup.h"
#include "quellario/context/context.h"
#include "quellario/game.h"
#include "quellario/input/gamewindow.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speedercontroller.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double frame_step = 1.0 / 30.0;
constexpr long max_frames = 30L * 60 * 20;
constexpr double ready_interval = 0.5;   // s of race time between a client's ready messages
constexpr const char* role_variable = "QUELLARIOS_NETRACE_ROLE";
constexpr const char* port_variable = "QUELLARIOS_NETRACE_PORT_FILE";
constexpr const char* result_variable = "QUELLARIOS_NETRACE_RESULT_FILE";
constexpr const char* checkpoints_suffix = ".checkpoints";   // the first race's checkpoint times
constexpr const char* aborted_suffix = ".aborted";           // the second race's ranking
constexpr double abort_after = 0.5;   // s of the host's race time before its ABORT
// s of the host's race time before its RESTART: the sample lap's first two
// checkpoints lie at about 10 and 36 s.
constexpr double restart_after = 40.0;
constexpr const char* pilot_variable = "QUELLARIOS_NETRACE_PILOT";   // a restart peer's pilot
// s of race time by which a checkpoint relayed from client to client may come
// late: the host relays what a client sent while the host stood still only
// as far as its own clock allows, and the next state relayed passes the
// checkpoint. Far below the sample lap's 25 s between checkpoints.
constexpr float relay_lag = 8.0f;

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A racer's result as one side knows it; a side writes one line per racer,
// "<pilot name> <race time>", in ranking order (times to the bit, as hex
// floats).
struct Standing {
    std::string pilot;
    float race_time;
};

std::string describe(const std::vector<Standing>& ranking)
{
    std::ostringstream out;
    for (const Standing& s : ranking)
        out << s.pilot << " " << std::hexfloat << s.race_time << "\n";
    return out.str();
}

// The front end of a network race: the start hand-shake by the Interface's
// rules, and the race for the driving script.
class NetRaceFrontEnd : public test::QuietFrontEnd {
public:
    // The game shows the front end once after a start that ends in a
    // restart, while that start's race still stands: it is gone before the
    // next start's first frame.
    int update(bool) override
    {
        ++restarts;
        start_orders_before_restart = start_orders;
        race = nullptr;
        return 0;
    }

    void update_race_network(Race& running) override
    {
        race = &running;
        IoInterface* io = MultiplayerServer::exists() ? static_cast<IoInterface*>(&MultiplayerServer::instance())
                                                      : static_cast<IoInterface*>(&MultiplayerClient::instance());
        // play_race clears every handler after a race: register again.
        if (!io->has_handler(MP_PlayerReady::CLASS_ID, _ready_key) &&
            !io->has_handler(MP_StartPlaying::CLASS_ID, _ready_key)) {
            if (MultiplayerServer::exists())
                _ready_key = io->add_handler(MP_PlayerReady::CLASS_ID,
                                             new obj_handler_proc<NetRaceFrontEnd>(this, &NetRaceFrontEnd::on_ready));
            else
                _ready_key = io->add_handler(MP_StartPlaying::CLASS_ID,
                                             new obj_handler_proc<NetRaceFrontEnd>(this, &NetRaceFrontEnd::on_start));
        }
        if (MultiplayerClient::exists() && !all_players_ready()) {
            const double now = vlx::Timer::instance().now();
            if (now - _last_ready > ready_interval) {
                const MP_PlayerReady ready;
                MultiplayerClient::instance().send_object(kNSpHostOnly, &ready);
                _last_ready = now;
            }
        }
    }

    bool all_players_ready() override
    {
        GameSession& racers = session();
        for (std::int32_t i = 0; i < racers.size(); ++i)
            if (!racers.player(i).ready_flag)
                return false;
        return true;
    }

    void on_ready(std::int32_t sender, std::int32_t, vlx::PersistentObject*)
    {
        GameSession& racers = session();
        if (SessionPlayer* record = racers.find_player(sender))
            record->ready_flag = true;
        if (all_players_ready()) {
            const MP_StartPlaying start;
            MultiplayerServer::instance().send_object(kNSpAllPlayers, &start);
        }
    }

    void on_start(std::int32_t sender, std::int32_t, vlx::PersistentObject*)
    {
        if (sender != kNSpHostOnly)
            return;
        ++start_orders;
        GameSession& racers = session();
        for (std::int32_t i = 0; i < racers.size(); ++i)
            racers.player(i).ready_flag = true;
    }

private:
    static GameSession& session()
    {
        return MultiplayerServer::exists() ? MultiplayerServer::instance().session()
                                           : MultiplayerClient::instance().session();
    }

    IoHandlerKey _ready_key;
    double _last_ready = -1.0e9;

public:
    int restarts = 0;
    int start_orders = 0;                  // MP_StartPlaying taken on a client
    int start_orders_before_restart = 0;
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One side of the race, run in a process of its own: the test below starts
// this program as a peer, and only then is the side registered as a test.
class NetworkRacePeer : public test::HeadlessRaceFixture {
protected:
    void SetUp() override
    {
        HeadlessRaceFixture::SetUp();
        release_openplay();
        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        ASSERT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);
        netlayer::Options options;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        netlayer::set_options(options);
        register_network_messages();
    }

    void TearDown() override
    {
        release_openplay();
        HeadlessRaceFixture::TearDown();
    }

    // The game both peers race in: one lap of the first track, no computer racers.
    void start_game(test::HeadlessGame& game)
    {
        ASSERT_TRUE(game.init());
        ASSERT_TRUE(game.create_input());
        front_end.setup.track = 0;
        front_end.setup.laps = 1;
        front_end.setup.opponents = 0;
        front_end.setup.difficulty = 0;
    }

    // A client's connection to the host whose port stands in port_file.
    static void join_host(MultiplayerClient& client, const std::string& port_file)
    {
        std::string port_text;
        ASSERT_TRUE(wait_for([&] {
            port_text = test::read_file(port_file);
            return !port_text.empty();
        }, 60000ms)) << "the host never told its port";
        netlayer::Options options = netlayer::options();
        options.port = std::stoi(port_text);
        netlayer::set_options(options);
        client.initialize("127.0.0.1");
        ASSERT_TRUE(wait_for([&] { return client.connected(); }, 10000ms)) << "no welcome from the host";
    }

    // The host's record, first on the grid: on the host with its own id and
    // accepted, as the lobby leaves it; on a client as the start message names it.
    static SessionPlayer host_record(std::int32_t player_id, bool accepted)
    {
        SessionPlayer host;
        host.player_id = player_id;
        host.pilot_name = "HOST";
        host.accepted = accepted;
        host.grid_position = 0;
        return host;
    }

    // The game's one pilot, and the front end the race reports to.
    void seat_pilot(test::HeadlessGame& game, const std::string& pilot)
    {
        Context& context = game.context();
        context._pilots.resize(1);
        context._pilots[0]._name = pilot;
        context._current_pilot = 0;
        context._window->set_gui(&front_end);
    }

    // Plays the race with thrust in every other pair of frames and the
    // attach button held (let go now and then while thrown off), and waits
    // in real time while the race waits for the other side.
    void play(test::HeadlessGame& game, const std::string& pilot)
    {
        seat_pilot(game, pilot);
        game.device().on_present = [&] {
            Race* race = front_end.race;
            test::ride(game, race);
            if (race && race->_controllers.size() > 1) {
                // The other side's speeder, driven by its states over the network.
                const vlx::Vector3& at = race->_controllers[1]->_state.position;
                if (!remote_start)
                    remote_start = at;
                const vlx::Vector3 moved{at.x - remote_start->x, at.y - remote_start->y, at.z - remote_start->z};
                remote_travel = std::max(remote_travel, std::sqrt(moved.x * moved.x + moved.y * moved.y +
                                                                  moved.z * moved.z));
            }
            if (race && race->_controllers.front()->_retired && own_time == -1.0f)
                own_time = race->_controllers.front()->_destroyed ? -2.0f : float(race->_final_time);
            if (race)
                note_checkpoints(*race);
            if (!race || !race->_ready || race->_controllers.front()->_retired)
                std::this_thread::sleep_for(1ms);   // the other side needs real time
        };
        game.play_race(front_end.setup, front_end);
        EXPECT_GT(remote_travel, 10000.0f) << "the other side's speeder hardly moved here";
    }

    // The checkpoint times this side's display holds for every racer.
    void note_checkpoints(Race& race)
    {
        for (const auto& table : race._camera_man._hud._lap_times) {
            if (!table || !table->controller)
                continue;
            std::map<int, float>& times = checkpoint_times[table->controller->_name];
            for (std::size_t i = 0; i < table->entries.size(); ++i)
                if (table->entries[i] && table->entries[i]->lap != -1)
                    times[int(i)] = float(table->entries[i]->time);
        }
    }

    // A second race that the host ends soon after its start, as its ABORT
    // does: its own race ends and every client is told to end.
    void play_aborted(test::HeadlessGame& game)
    {
        front_end.race = nullptr;
        const bool host = MultiplayerServer::exists();
        bool ordered = false;
        game.device().on_present = [&] {
            Race* race = front_end.race;
            test::ride(game, race);
            if (host && race && race->race_time() > abort_after && !ordered) {
                race->_end_state = Race::abort;
                MP_ServerMessage order;
                order.kind = Race::server_abort;
                order.set_data(nullptr, 0);
                MultiplayerServer::instance().send_object(kNSpAllPlayers, &order);
                ordered = true;
            }
            if (!race || !race->_ready)
                std::this_thread::sleep_for(1ms);   // the other side needs real time
        };
        game.play_race(front_end.setup, front_end);
    }

    // Both sides are done with the first race before either starts the
    // second (in the game the lobby sits between them): a ready message of
    // the second race must not reach the first.
    void first_race_done(const std::string& own_role, const std::string& other_role)
    {
        const std::string base = variable(port_variable) + ".";
        test::write_file(base + own_role + ".done", "done\n");
        ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(base + other_role + ".done"); }, 120000ms))
            << "the other side never finished its first race";
    }

    // A race that the host restarts once its race clock passes
    // restart_after, as its pause menu's RESTART does: its own race ends and
    // every client is told to restart. The checkpoint times kept are the
    // restarted race's.
    void play_restarted(test::HeadlessGame& game, const std::string& pilot)
    {
        seat_pilot(game, pilot);
        const bool host = MultiplayerServer::exists();
        bool ordered = false;
        bool restart_went = false;
        game.device().on_present = [&] {
            Race* race = front_end.race;
            test::ride(game, race);
            // A client's restarted race goes on the host's start message, as a
            // race from the lobby does, not on the marks of the race before.
            if (!host && race && front_end.restarts == 1 && race->_ready && !restart_went) {
                restart_went = true;
                EXPECT_GT(front_end.start_orders, front_end.start_orders_before_restart)
                    << pilot << "'s restarted race went without the host's start message";
            }
            if (host && race && front_end.restarts == 0 && !ordered && race->race_time() > restart_after) {
                race->_end_state = Race::restart;
                MP_ServerMessage order;
                order.kind = Race::server_restart;
                order.set_data(nullptr, 0);
                MultiplayerServer::instance().send_object(kNSpAllPlayers, &order);
                ordered = true;
            }
            if (race && front_end.restarts == 1)
                note_checkpoints(*race);
            // Every side at about one pace: the host relays a client's states
            // to the other at most as often as its own clock allows.
            std::this_thread::sleep_for(1ms);
        };
        game.play_race(front_end.setup, front_end);
        EXPECT_EQ(front_end.restarts, 1) << pilot << "'s race was not restarted once";
    }

    void write_result(const std::vector<Standing>& ranking, const std::string& suffix = "")
    {
        std::ofstream out(variable(result_variable) + suffix);
        out << describe(ranking);
    }

    void write_checkpoints()
    {
        std::ofstream out(variable(result_variable) + checkpoints_suffix);
        for (const auto& [pilot, times] : checkpoint_times)
            for (const auto& [index, time] : times)
                out << pilot << " " << index << " " << std::hexfloat << time << "\n";
    }

    NetRaceFrontEnd front_end;
    float own_time = -1.0f;   // the local player's, as its race reported it
    std::optional<vlx::Vector3> remote_start;
    float remote_travel = 0.0f;   // cm, the furthest the other side's speeder got from its start
    std::map<std::string, std::map<int, float>> checkpoint_times;   // by pilot, by entry
};

class NetworkRacePeerRun : public NetworkRacePeer {
    void TestBody() override;
};

class NetworkRacePeerRestart : public NetworkRacePeer {
    void TestBody() override;
};

// A normal run neither lists nor skips the sides; the peer process asks for one.
const bool peer_registered = [] {
    if (!variable(role_variable).empty()) {
        testing::RegisterTest("NetworkRacePeer", "Run", nullptr, nullptr, __FILE__, __LINE__,
                              []() -> NetworkRacePeer* { return new NetworkRacePeerRun; });
        testing::RegisterTest("NetworkRacePeer", "Restart", nullptr, nullptr, __FILE__, __LINE__,
                              []() -> NetworkRacePeer* { return new NetworkRacePeerRestart; });
    }
    return true;
}();

// Writes text to path whole: a reader polling for the file sees all or nothing.
void publish(const std::string& path, const std::string& text)
{
    test::write_file(path + ".part", text);
    std::rename((path + ".part").c_str(), path.c_str());
}

void NetworkRacePeerRun::TestBody()
{
    test::HeadlessGame game(input, frame_step, max_frames);
    ASSERT_NO_FATAL_FAILURE(start_game(game));

    if (variable(role_variable) == "host") {
        MultiplayerServer server;
        server.host();
        publish(variable(port_variable), std::to_string(server.bound_port()) + "\n");
        ASSERT_TRUE(wait_for([&] {
            server.poll();
            return server.session().size() == 1;
        }, 20000ms)) << "the client never greeted";
        // As the lobby leaves it: the host first, the client seated behind.
        SessionPlayer& guest = server.session().player(0);
        guest.pilot_name = "GUEST";
        guest.accepted = true;
        guest.grid_position = 1;
        server.session().insert_front(host_record(server.own_id(), true));
        front_end.setup.mode = RaceSetup::network_host;
        front_end.setup.grid_slot = 0;
        play(game, "HOST");

        std::vector<Standing> ranking;
        for (const SessionPlayer& racer : server.session().rank_players())
            ranking.push_back({racer.pilot_name, racer.race_time});
        write_result(ranking);
        write_checkpoints();

        // The second race, aborted: the results screen ranks the session.
        ASSERT_NO_FATAL_FAILURE(first_race_done("host", "client"));
        play_aborted(game);
        ranking.clear();
        for (const SessionPlayer& racer : server.session().rank_players())
            ranking.push_back({racer.pilot_name, racer.race_time});
        write_result(ranking, aborted_suffix);
        return;
    }

    MultiplayerClient client;
    ASSERT_NO_FATAL_FAILURE(join_host(client, variable(port_variable)));
    const SessionPlayer host = host_record(kNSpHostOnly, false);
    client.session().add_player(host);
    front_end.setup.mode = RaceSetup::network_client;
    front_end.setup.grid_slot = 1;
    play(game, "GUEST");

    // The client's list lacks its own racer: its time is the one its race
    // reported to the host.
    ASSERT_EQ(client.session().size(), 1);
    const SessionPlayer& host_record = client.session().player(0);
    SessionPlayer own;
    own.player_id = 1;   // the host's first player
    own.race_time = own_time;
    std::vector<Standing> ranking{{"HOST", host_record.race_time}, {"GUEST", own_time}};
    if (GameSession::rank_before(&own, &host_record))
        std::swap(ranking[0], ranking[1]);
    write_result(ranking);
    write_checkpoints();

    // The second race, aborted by the host. The lobby's start gives the
    // client a new list of the others; the results screen ranks it with the
    // pilot's own last race.
    client.session().clear();
    client.session().add_player(host);
    ASSERT_NO_FATAL_FAILURE(first_race_done("client", "host"));
    play_aborted(game);
    ASSERT_EQ(client.session().size(), 1);
    SessionPlayer host_after = client.session().player(0);
    SessionPlayer own_after;
    own_after.player_id = 1;
    own_after.race_time = game.context()._pilots[0]._last_race_time;
    std::vector<Standing> aborted{{"HOST", host_after.race_time}, {"GUEST", own_after.race_time}};
    if (GameSession::rank_before(&own_after, &host_after))
        std::swap(aborted[0], aborted[1]);
    write_result(aborted, aborted_suffix);
}

// The race of three that the host restarts. The clients join one at a time,
// so that the host knows which record is whose; the host then tells every
// side the roster (pilot, player id, grid position per client), and each
// client seats the others as the lobby would.
void NetworkRacePeerRestart::TestBody()
{
    test::HeadlessGame game(input, frame_step, max_frames);
    ASSERT_NO_FATAL_FAILURE(start_game(game));
    const std::string base = variable(port_variable);
    const char* const clients[] = {"ONE", "TWO"};

    if (variable(role_variable) == "host") {
        MultiplayerServer server;
        server.host();
        publish(base, std::to_string(server.bound_port()) + "\n");
        std::ostringstream roster;
        for (std::int32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(wait_for([&] {
                server.poll();
                return server.session().size() == i + 1;
            }, 20000ms)) << clients[i] << " never greeted";
            SessionPlayer& guest = server.session().player(i);
            guest.pilot_name = clients[i];
            guest.accepted = true;
            guest.grid_position = i + 1;
            roster << clients[i] << " " << guest.player_id << " " << i + 1 << "\n";
            publish(base + "." + clients[i], "seated\n");
        }
        server.session().insert_front(host_record(server.own_id(), true));
        publish(base + ".roster", roster.str());
        front_end.setup.mode = RaceSetup::network_host;
        front_end.setup.grid_slot = 0;
        play_restarted(game, "HOST");
        write_checkpoints();
        return;
    }

    const std::string pilot = variable(pilot_variable);
    if (pilot == clients[1]) {
        ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(base + "." + clients[0]); }, 60000ms))
            << clients[0] << " was never seated";
    }
    MultiplayerClient client;
    ASSERT_NO_FATAL_FAILURE(join_host(client, base));
    std::string roster;
    ASSERT_TRUE(wait_for([&] {
        roster = test::read_file(base + ".roster");
        return !roster.empty();
    }, 60000ms)) << "the host never told the roster";

    client.session().add_player(host_record(kNSpHostOnly, false));
    std::istringstream lines(roster);
    std::string name;
    std::int32_t id = 0, grid = 0;
    while (lines >> name >> id >> grid) {
        if (name == pilot) {
            front_end.setup.grid_slot = grid;
            continue;
        }
        SessionPlayer other;
        other.player_id = id;
        other.pilot_name = name;
        other.grid_position = grid;
        client.session().add_player(other);
    }
    ASSERT_EQ(client.session().size(), 2) << "the roster:\n" << roster;
    front_end.setup.mode = RaceSetup::network_client;
    play_restarted(game, pilot);
    write_checkpoints();
}

// A side's checkpoints file: the times by pilot, by entry.
std::map<std::string, std::map<int, float>> read_checkpoints(const std::string& path)
{
    std::map<std::string, std::map<int, float>> times;
    std::istringstream lines(test::read_file(path));
    std::string pilot, time;
    int index = 0;
    while (lines >> pilot >> index >> time)
        times[pilot][index] = std::strtof(time.c_str(), nullptr);
    return times;
}

// One copy of the game in a network race test: its role, its pilot (the
// restart peers' only), the file it writes its results to, how it ended.
struct Peer {
    const char* role;
    const char* pilot;
    std::string result_file;
    test::ProcessResult outcome;
};

// Runs every peer as a copy of this program running the peer test `filter`
// (the host first tells its port through port_file), waits for all, and
// checks that each ended well.
template <std::size_t N>
void run_peers(Peer (&peers)[N], const std::string& port_file, const char* filter)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::thread> runs;
    for (Peer& peer : peers) {
        runs.emplace_back([&peer, &self, &port_file, filter] {
            test::ProcessOptions options;
            options.exe = self;
            options.timeout_seconds = 840;
            options.set_env = {{role_variable, peer.role},
                               {port_variable, port_file},
                               {result_variable, peer.result_file}};
            if (peer.pilot)
                options.set_env.push_back({pilot_variable, peer.pilot});
            peer.outcome = test::run_process({self, std::string("--gtest_filter=") + filter}, options);
        });
    }
    for (std::thread& run : runs)
        run.join();
    for (const Peer& peer : peers)
        EXPECT_TRUE(peer.outcome.exited && peer.outcome.status == 0)
            << (peer.pilot ? peer.pilot : peer.role) << " failed:\n" << peer.outcome.out << peer.outcome.err;
}

// Starts the host, then the client once the host has told its port, and
// compares what each wrote.
TEST(NetworkRace, HostAndClientFinishOneLapWithTheSameRanking)
{
    test::TempDir scratch("netrace");
    Peer sides[2] = {{"host", nullptr, scratch.path() + "/host", {}},
                     {"client", nullptr, scratch.path() + "/client", {}}};
    run_peers(sides, scratch.path() + "/port", "NetworkRacePeer.Run");
    const std::string host = test::read_file(sides[0].result_file);
    const std::string client = test::read_file(sides[1].result_file);
    ASSERT_FALSE(host.empty()) << "the host wrote no ranking";
    EXPECT_EQ(client, host);
    // Both racers finished: a race time above 0 on every line.
    std::istringstream lines(host);
    std::string pilot, time;
    int finished = 0;
    while (lines >> pilot >> time) {
        EXPECT_GT(std::strtof(time.c_str(), nullptr), 0.0f) << pilot << " did not finish";
        ++finished;
    }
    EXPECT_EQ(finished, 2);
    std::printf("ranking:\n%s", host.c_str());

    // Both sides hold the same checkpoint times for both racers: each the
    // racer's own side's.
    const std::string host_checkpoints = test::read_file(sides[0].result_file + checkpoints_suffix);
    const std::string client_checkpoints = test::read_file(sides[1].result_file + checkpoints_suffix);
    EXPECT_EQ(client_checkpoints, host_checkpoints);
    for (const char* pilot : {"HOST ", "GUEST "})
        EXPECT_NE(host_checkpoints.find(std::string("\n") + pilot), std::string::npos)
            << pilot << "passed no checkpoint:\n" << host_checkpoints;
    std::printf("checkpoints:\n%s", host_checkpoints.c_str());

    // The second race, aborted by the host before anyone finished: both
    // sides rank that race, nobody with a time, not the race before.
    const std::string host_aborted = test::read_file(sides[0].result_file + aborted_suffix);
    const std::string client_aborted = test::read_file(sides[1].result_file + aborted_suffix);
    ASSERT_FALSE(host_aborted.empty()) << "the host wrote no ranking of the aborted race";
    EXPECT_EQ(client_aborted, host_aborted);
    std::istringstream aborted_lines(host_aborted);
    int unfinished = 0;
    while (aborted_lines >> pilot >> time) {
        EXPECT_LE(std::strtof(time.c_str(), nullptr), 0.0f) << pilot << " shows a time in the aborted race";
        ++unfinished;
    }
    EXPECT_EQ(unfinished, 2);
}

// The host restarts the race of three mid-lap; the restarted race runs its
// lap. Every copy must hold every racer's checkpoint times of that race as
// the racer's own copy recorded them: what the standings column compares.
TEST(NetworkRace, ARestartedRaceShowsEveryRacersCheckpointsAlikeOnEveryCopy)
{
    test::TempDir scratch("netrestart");
    Peer sides[3] = {{"host", "HOST", scratch.path() + "/host", {}},
                     {"client", "ONE", scratch.path() + "/one", {}},
                     {"client", "TWO", scratch.path() + "/two", {}}};
    run_peers(sides, scratch.path() + "/port", "NetworkRacePeer.Restart");

    std::map<std::string, std::map<std::string, std::map<int, float>>> copies;   // by copy, by racer, by entry
    for (const Peer& side : sides) {
        copies[side.pilot] = read_checkpoints(side.result_file + checkpoints_suffix);
        std::printf("%s's copy:\n%s", side.pilot, test::read_file(side.result_file + checkpoints_suffix).c_str());
    }
    for (const Peer& racer : sides) {
        const std::map<int, float>& own = copies[racer.pilot][racer.pilot];
        EXPECT_FALSE(own.empty()) << racer.pilot << " passed no checkpoint on its own copy";
        for (const Peer& copy : sides) {
            const std::map<int, float>& seen = copies[copy.pilot][racer.pilot];
            EXPECT_EQ(seen.size(), own.size()) << racer.pilot << "'s checkpoints on " << copy.pilot << "'s copy";
            // A client's states reach the other client through the host's
            // relay, which may let one go when the sender ran ahead of the
            // host: a later state then passes the checkpoint, never an
            // earlier one.
            const bool relayed = copy.role != std::string("host") && racer.role != std::string("host");
            for (const auto& [index, time] : own) {
                const auto at = seen.find(index);
                if (at == seen.end())
                    continue;
                SCOPED_TRACE(std::string(racer.pilot) + "'s checkpoint entry " + std::to_string(index) + " on " +
                             copy.pilot + "'s copy");
                if (relayed) {
                    EXPECT_GE(at->second, time);
                    EXPECT_LE(at->second, time + relay_lag);
                } else {
                    EXPECT_EQ(at->second, time);
                }
            }
        }
    }
}

}  // namespace
