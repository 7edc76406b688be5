// A network race between two processes on loopback: the test starts this
// program twice more, once as the host and once as the client. Each runs a
// headless game (recording devices, fixed frame step, scripted input) through
// Game::play_race with its session end; the sessions are filled directly, as
// the lobby would leave them. Both must finish the one lap and rank the two
// racers alike, with the same times.
//
// The start hand-shake is done by a small front end with the Interface's
// rules (no lobby screens in a headless game): the client repeats its ready
// message until the host, once every record is ready, tells it to start.

#include "../headlessracefixture.h"
#include "netsprocket/netlayerhooks.h"
#include "netsprocket/openplay.h"
#include "quellario/context.h"
#include "quellario/game.h"
#include "quellario/input/gamewindow.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/race/race.h"
#include "quellario/racesetup.h"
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
};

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

    // Plays the race with thrust in every other pair of frames and the
    // attach button held (let go now and then while thrown off), and waits
    // in real time while the race waits for the other side.
    void play(test::HeadlessGame& game, const std::string& pilot)
    {
        Context& context = game.context();
        context._pilots.resize(1);
        context._pilots[0]._name = pilot;
        context._current_pilot = 0;
        context._window->set_gui(&front_end);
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
            if (!race || !race->_ready || race->_controllers.front()->_retired)
                std::this_thread::sleep_for(1ms);   // the other side needs real time
        };
        game.play_race(front_end.setup, front_end);
        EXPECT_GT(remote_travel, 10000.0f) << "the other side's speeder hardly moved here";
    }

    void write_result(const std::vector<Standing>& ranking)
    {
        std::ofstream out(variable(result_variable));
        out << describe(ranking);
    }

    NetRaceFrontEnd front_end;
    float own_time = -1.0f;   // the local player's, as its race reported it
    std::optional<vlx::Vector3> remote_start;
    float remote_travel = 0.0f;   // cm, the furthest the other side's speeder got from its start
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

class NetworkRacePeerRun : public NetworkRacePeer {
    void TestBody() override;
};

// A normal run neither lists nor skips the side; the peer process asks for it.
const bool peer_registered = [] {
    if (!variable(role_variable).empty())
        testing::RegisterTest("NetworkRacePeer", "Run", nullptr, nullptr, __FILE__, __LINE__,
                              []() -> NetworkRacePeer* { return new NetworkRacePeerRun; });
    return true;
}();

void NetworkRacePeerRun::TestBody()
{
    test::HeadlessGame game(input, frame_step, max_frames);
    ASSERT_TRUE(game.init());
    ASSERT_TRUE(game.create_input());
    front_end.setup.track = 0;
    front_end.setup.laps = 1;
    front_end.setup.opponents = 0;
    front_end.setup.difficulty = 0;

    if (variable(role_variable) == "host") {
        MultiplayerServer server;
        server.host();
        {
            std::ofstream port(variable(port_variable) + ".part");
            port << server.bound_port() << "\n";
        }
        std::rename((variable(port_variable) + ".part").c_str(), variable(port_variable).c_str());
        ASSERT_TRUE(wait_for([&] {
            server.poll();
            return server.session().size() == 1;
        }, 20000ms)) << "the client never greeted";
        // As the lobby leaves it: the host first, the client seated behind.
        SessionPlayer& guest = server.session().player(0);
        guest.pilot_name = "GUEST";
        guest.accepted = true;
        guest.grid_position = 1;
        SessionPlayer own;
        own.player_id = server.own_id();
        own.pilot_name = "HOST";
        own.accepted = true;
        own.grid_position = 0;
        server.session().insert_front(own);
        front_end.setup.mode = RaceSetup::network_host;
        front_end.setup.grid_slot = 0;
        play(game, "HOST");

        std::vector<Standing> ranking;
        for (const SessionPlayer& racer : server.session().rank_players())
            ranking.push_back({racer.pilot_name, racer.race_time});
        write_result(ranking);
        return;
    }

    std::string port_text;
    ASSERT_TRUE(wait_for([&] {
        port_text = test::read_file(variable(port_variable));
        return !port_text.empty();
    }, 60000ms)) << "the host never told its port";
    netlayer::Options options = netlayer::options();
    options.port = std::stoi(port_text);
    netlayer::set_options(options);
    MultiplayerClient client;
    client.initialize("127.0.0.1");
    ASSERT_TRUE(wait_for([&] { return client.connected(); }, 10000ms)) << "no welcome from the host";
    SessionPlayer host;
    host.player_id = kNSpHostOnly;
    host.pilot_name = "HOST";
    host.grid_position = 0;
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
}

// Starts the host, then the client once the host has told its port, and
// compares what each wrote.
TEST(NetworkRace, HostAndClientFinishOneLapWithTheSameRanking)
{
    test::TempDir scratch("netrace");
    const std::string port_file = scratch.path() + "/port";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    struct Side {
        const char* role;
        std::string result_file;
        test::ProcessResult outcome;
    };
    Side sides[2] = {{"host", scratch.path() + "/host", {}}, {"client", scratch.path() + "/client", {}}};
    std::vector<std::thread> runs;
    for (Side& side : sides) {
        runs.emplace_back([&side, &self, &port_file] {
            test::ProcessOptions options;
            options.exe = self;
            options.timeout_seconds = 840;
            options.set_env = {{role_variable, side.role},
                               {port_variable, port_file},
                               {result_variable, side.result_file}};
            side.outcome = test::run_process({self, "--gtest_filter=NetworkRacePeer.Run"}, options);
        });
    }
    for (std::thread& run : runs)
        run.join();
    for (const Side& side : sides) {
        EXPECT_TRUE(side.outcome.exited && side.outcome.status == 0)
            << side.role << " failed:\n" << side.outcome.out << side.outcome.err;
    }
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
}

}  // namespace
