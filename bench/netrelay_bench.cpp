// The host's relay in an eight-player network race: seven clients each send
// 40 speeder states a second to the host, whose main loop hands every state
// to its relay, which sends a copy to each of the six other clients under the
// race's rule (never back to the sender or to the host, at most one state per
// sender per 0.025 s with a small burst). The host runs in this process over
// MultiplayerServer; the clients run in a child process over the networking
// layer, so the host's CPU time is this process's alone.
//
// The host's main loop polls every millisecond (the network path alone) or
// every 16 ms (once a frame at 60 Hz).
//
// Counters: client-to-client latency p50 and p99 (us), states lost (sent
// and taken by the layer but never relayed to one of the six; the share the
// relay rule held back, throttled x 6, is split off as lost_in_network), the
// host's CPU time per second of the run (ms/s) and the headroom it leaves
// (1000 / that; target at least 10), the same CPU time for a quiet second
// with everyone joined, relayed states per second.

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 7;
constexpr auto kStateInterval = 25ms;            // 40 states a second
constexpr auto kRunTime = 4s;
constexpr auto kDrainTime = 500ms;
constexpr auto kIdleTime = 1s;                   // joined, nothing sent: the host's baseline
constexpr double kRelayInterval = 0.025;         // s; the race's relay rule
constexpr double kRelayBurst = 4.0;
constexpr std::size_t kMaxSeq = 40 * 10;         // states per client the send-time table holds
// The relayed payload (has_previous 0): flag, current state, ids, step, stamp.
constexpr std::uint32_t kStateEnvelopeSize = 8 + 1 + 56 + 4 + 4 + 4 + 4;
constexpr std::uint32_t kTurnCountOffset = 8 + 1 + 12 * 4;
constexpr std::uint32_t kPlayerIdOffset = 8 + 1 + 56;

struct ClientResults {
    std::int64_t sent = 0;         // states the layer took
    std::int64_t refused = 0;      // states the layer refused
    std::int64_t received = 0;     // relayed states that arrived
    std::int64_t expected = 0;     // sent times the six other clients
    std::int64_t duplicates = 0;
    double p50_us = 0.0;
    double p99_us = 0.0;
    double max_us = 0.0;
    bool joined = false;
};

// --- The host's relay, as the race does it ----------------------------------

class Relay {
public:
    explicit Relay(MultiplayerServer& server) : _server(server) {}

    void on_state(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        const auto* state = dynamic_cast<const MP_SpeederState*>(object);
        GameSession& racers = _server.session();
        if (!state || sender == _server.own_id())
            return;
        const SessionPlayer* from = racers.find_racer(sender, 0);
        if (!from || from->ai_flag || !take_token(sender))
            return;
        MP_SpeederState relay;
        relay.current = state->current;
        relay.time_step = state->time_step;
        relay.time_stamp = state->time_stamp;
        relay.player_id = sender;
        for (std::int32_t i = 0; i < racers.size(); ++i) {
            const std::int32_t to = racers.player(i).player_id;
            if (to != _server.own_id() && to != sender)
                _server.send_object(to, &relay);
        }
        ++relayed;
    }

    std::int64_t relayed = 0;
    std::int64_t throttled = 0;

private:
    struct Budget {
        std::int32_t sender = 0;
        double tokens = kRelayBurst;
        Clock::time_point last;
        bool used = false;
    };

    bool take_token(std::int32_t sender)
    {
        const Clock::time_point now = Clock::now();
        Budget* budget = nullptr;
        for (Budget& entry : _budgets)
            if (entry.used && entry.sender == sender)
                budget = &entry;
        if (!budget) {
            for (Budget& entry : _budgets)
                if (!entry.used && !budget)
                    budget = &entry;
            if (!budget)
                return false;
            *budget = Budget{sender, kRelayBurst, now, true};
        }
        const double elapsed = std::chrono::duration<double>(now - budget->last).count();
        budget->tokens = std::min(kRelayBurst, budget->tokens + elapsed / kRelayInterval);
        budget->last = now;
        if (budget->tokens < 1.0) {
            ++throttled;
            return false;
        }
        budget->tokens -= 1.0;
        return true;
    }

    MultiplayerServer& _server;
    std::array<Budget, 16> _budgets{};
};

// --- The seven clients (child process) --------------------------------------

void start_layer(int port)
{
    initialize_openplay(nullptr);
    NSpInitialize(512, 1048576, 40, nsp_game_id, 0);
    netlayer::Options options;
    options.bind_address = "127.0.0.1";
    options.port = port;
    netlayer::set_options(options);
}

double percentile(std::vector<double>& samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    const std::size_t at = std::min(samples.size() - 1, static_cast<std::size_t>(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

ClientResults run_clients(int port, int ready_fd)
{
    ClientResults results;
    start_layer(port);
    register_network_messages();

    std::array<NSpGameReference, kClients> games{};
    std::array<NSpPlayerID, kClients> ids{};
    NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", "2032");
    unsigned char name[] = "\x06" "client";
    for (NSpGameReference& game : games)
        NSpGame_Join(&game, address, name, nullptr, 0, nullptr, 0, 0);
    NSpReleaseAddressReference(address);

    // Approval, then HELLO, then the host's welcome.
    std::array<bool, kClients> welcomed{};
    const auto join_end = Clock::now() + 10s;
    while (Clock::now() < join_end && !std::all_of(welcomed.begin(), welcomed.end(), [](bool w) { return w; })) {
        for (int i = 0; i < kClients; ++i) {
            while (NSpMessageHeader* message = NSpMessage_Get(games[std::size_t(i)])) {
                if (message->what == kNSpJoinApproved) {
                    ids[std::size_t(i)] = message->to;
                    NSpMessage_SendTo(games[std::size_t(i)], kNSpHostOnly, 2, nullptr, 0, kNSpSendFlag_Normal);
                } else if (message->what == 2) {
                    welcomed[std::size_t(i)] = true;
                }
                NSpMessage_Release(games[std::size_t(i)], message);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    results.joined = std::all_of(welcomed.begin(), welcomed.end(), [](bool w) { return w; });
    const char ready = results.joined ? 'r' : 'x';
    if (::write(ready_fd, &ready, 1) != 1 || !results.joined)
        return results;
    // A quiet second first, while the host measures what it costs idle.
    for (const Clock::time_point quiet_end = Clock::now() + kIdleTime; Clock::now() < quiet_end;) {
        for (NSpGameReference game : games)
            while (NSpMessageHeader* message = NSpMessage_Get(game))
                NSpMessage_Release(game, message);
        std::this_thread::sleep_for(1ms);
    }

    // Send times by client and sequence number; received marks against
    // duplicates.
    std::vector<Clock::time_point> sent_at(std::size_t(kClients) * kMaxSeq);
    std::vector<std::uint8_t> seen(std::size_t(kClients) * kMaxSeq * kClients);
    std::vector<double> latencies;
    latencies.reserve(std::size_t(kClients) * kMaxSeq * (kClients - 1));
    std::array<std::int32_t, kClients> seq{};
    std::array<Clock::time_point, kClients> next_send{};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kClients; ++i)
        next_send[std::size_t(i)] = start + kStateInterval * i / kClients;

    MP_SpeederState state;
    state.time_step = 0.025f;
    const Clock::time_point stop_sending = start + kRunTime;
    const Clock::time_point stop = stop_sending + kDrainTime;
    for (Clock::time_point now = start; now < stop; now = Clock::now()) {
        for (int i = 0; i < kClients && now < stop_sending; ++i) {
            const std::size_t c = std::size_t(i);
            if (now < next_send[c] || std::size_t(seq[c]) >= kMaxSeq)
                continue;
            state.player_id = ids[c];
            state.current.turn_count = seq[c];
            state.time_stamp = std::chrono::duration<float>(now - start).count();
            const IoEnvelope envelope = IoInterface::build_envelope(kNSpAllPlayers, state);
            sent_at[c * kMaxSeq + std::size_t(seq[c])] = Clock::now();
            if (NSpMessage_SendTo(games[c], kNSpHostOnly, 1, envelope.data(), envelope.size(), kNSpSendFlag_Junk) ==
                kNMNoError) {
                ++seq[c];
                ++results.sent;
            } else {
                ++results.refused;
            }
            next_send[c] += kStateInterval;
        }
        for (int r = 0; r < kClients; ++r) {
            while (NSpMessageHeader* message = NSpMessage_Get(games[std::size_t(r)])) {
                const Clock::time_point arrived = Clock::now();
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(message + 1);
                const std::uint32_t size = message->messageLen - std::uint32_t(sizeof(NSpMessageHeader));
                if (message->what == 1 && size == kStateEnvelopeSize) {
                    std::int32_t turn = 0, from = 0;
                    std::memcpy(&turn, bytes + kTurnCountOffset, 4);
                    std::memcpy(&from, bytes + kPlayerIdOffset, 4);
                    const auto sender = std::find(ids.begin(), ids.end(), from);
                    if (sender != ids.end() && turn >= 0 && std::size_t(turn) < kMaxSeq) {
                        const std::size_t s = std::size_t(sender - ids.begin());
                        std::uint8_t& mark = seen[(s * kMaxSeq + std::size_t(turn)) * kClients + std::size_t(r)];
                        if (mark) {
                            ++results.duplicates;
                        } else {
                            mark = 1;
                            ++results.received;
                            latencies.push_back(std::chrono::duration<double, std::micro>(
                                                    arrived - sent_at[s * kMaxSeq + std::size_t(turn)])
                                                    .count());
                        }
                    }
                }
                NSpMessage_Release(games[std::size_t(r)], message);
            }
        }
        std::this_thread::sleep_for(100us);
    }
    results.expected = results.sent * (kClients - 1);
    results.p50_us = percentile(latencies, 0.50);
    results.p99_us = percentile(latencies, 0.99);
    results.max_us = latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
    for (NSpGameReference game : games)
        NSpGame_Dispose(game, 0);
    release_openplay();
    return results;
}

double cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads exactly size bytes from fd while the host keeps polling; false when
// the child closed its end or the time ran out.
bool read_while_polling(int fd, void* out, std::size_t size, MultiplayerServer* server, Clock::time_point end,
                        int period_ms)
{
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size && Clock::now() < end) {
        if (server)
            server->poll();
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, period_ms) <= 0)
            continue;
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return done == size;
}

// The argument: milliseconds between two polls of the host's main loop (1
// for the network path alone, 16 for a frame at 60 Hz).
void BM_Relay8Players(benchmark::State& bench)
{
    const int period = static_cast<int>(bench.range(0));
    for (auto _ : bench) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
            bench.SkipWithError("no pipe");
            return;
        }
        // Fork before any thread exists in this process.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            int port = 0;
            ClientResults results;
            if (::read(to_child[0], &port, sizeof port) == sizeof port)
                results = run_clients(port, from_child[1]);
            [[maybe_unused]] const ssize_t written = ::write(from_child[1], &results, sizeof results);
            ::_exit(0);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);

        start_layer(0);
        register_network_messages();
        ClientResults results;
        double host_cpu_ms_per_s = 0.0;
        double idle_cpu_ms_per_s = 0.0;
        std::int64_t relayed = 0, throttled = 0;
        {
            MultiplayerServer server;
            server.host();
            SessionPlayer own;
            own.player_id = server.own_id();
            own.pilot_name = "HOST";
            server.session().add_player(own);
            Relay relay(server);
            server.add_handler(MP_SpeederState::CLASS_ID, new obj_handler_proc<Relay>(&relay, &Relay::on_state));
            const int port = server.bound_port();
            [[maybe_unused]] const ssize_t written = ::write(to_child[1], &port, sizeof port);

            char ready = 0;
            const bool joined = read_while_polling(from_child[0], &ready, 1, &server, Clock::now() + 20s, period) &&
                                ready == 'r';
            const double idle_cpu_before = cpu_seconds();
            const Clock::time_point idle_wall_before = Clock::now();
            char not_expected = 0;
            read_while_polling(from_child[0], &not_expected, 1, &server, idle_wall_before + kIdleTime, period);
            const double idle_wall = std::chrono::duration<double>(Clock::now() - idle_wall_before).count();
            idle_cpu_ms_per_s = (cpu_seconds() - idle_cpu_before) * 1000.0 / idle_wall;
            const double cpu_before = cpu_seconds();
            const Clock::time_point wall_before = Clock::now();
            const bool done = read_while_polling(from_child[0], &results, sizeof results, &server,
                                                 Clock::now() + kRunTime + 30s, period);
            const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
            host_cpu_ms_per_s = (cpu_seconds() - cpu_before) * 1000.0 / wall;
            relayed = relay.relayed;
            throttled = relay.throttled;
            server.clear_handlers();
            if (!joined || !done) {
                bench.SkipWithError("the clients did not join or did not report");
                ::kill(child, SIGKILL);
            }
        }
        release_openplay();
        ::close(to_child[1]);
        ::close(from_child[0]);
        int status = 0;
        ::waitpid(child, &status, 0);

        bench.counters["p50_us"] = results.p50_us;
        bench.counters["p99_us"] = results.p99_us;
        bench.counters["max_us"] = results.max_us;
        bench.counters["lost"] = double(results.expected - results.received);
        // What the relay rule held back (each one a state for six clients) is
        // not the network's loss.
        bench.counters["lost_in_network"] = double(results.expected - results.received - 6 * throttled);
        bench.counters["idle_host_cpu_ms/s"] = idle_cpu_ms_per_s;
        bench.counters["duplicates"] = double(results.duplicates);
        bench.counters["refused"] = double(results.refused);
        bench.counters["throttled"] = double(throttled);
        bench.counters["states_in"] = double(relayed);
        bench.counters["host_cpu_ms/s"] = host_cpu_ms_per_s;
        bench.counters["headroom"] = host_cpu_ms_per_s > 0.0 ? 1000.0 / host_cpu_ms_per_s : 0.0;
        bench.counters["relayed/s"] =
            double(results.received) / std::chrono::duration<double>(kRunTime + kDrainTime).count();
    }
}

BENCHMARK(BM_Relay8Players)->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
