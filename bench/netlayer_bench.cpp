// Our networking layer on loopback: how many 140-byte messages a second a host
// gets through to a client (each batch is waited for at the far end, so the
// figure is delivered messages, not queued ones), and the round trip of a
// message from a client to the host and back, as p50 and p99 in microseconds.

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The size of every payload in both benchmarks; the echo thread also sends back exactly this many
// bytes.
constexpr std::uint32_t kMessageBytes = 140;
constexpr int kBatch = 1000;

// A host and one joined client on loopback, torn down with the object.
struct LoopbackGame {
    NSpGameReference host = nullptr;
    NSpGameReference client = nullptr;
    NSpPlayerID client_id = 0;

    // Port 0 lets the system pick a free loopback port, and bound_port reads it back for the join.
    // The constructor then waits up to 5 s for the approval. On timeout client_id stays 0, which
    // each benchmark checks before running.
    LoopbackGame()
    {
        release_openplay();
        netlayer::Options options;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        netlayer::set_options(options);
        initialize_openplay(nullptr);
        NSpInitialize(512, 1048576, 40, nsp_game_id, 0);
        NSpProtocolReference protocol = NSpProtocol_CreateIP(2032, 0, 0);
        NSpProtocolListReference list = nullptr;
        NSpProtocolList_New(protocol, &list);
        NSpGame_Host(&host, list, kNSpMaxPlayers, nullptr, nullptr, nullptr, 0, kNSpClientServer, 0);
        NSpProtocolList_Dispose(list);
        NSpProtocol_Dispose(protocol);
        const std::string port = std::to_string(netlayer::bound_port(host));
        NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", port.c_str());
        NSpGame_Join(&client, address, nullptr, nullptr, 0, nullptr, 0, 0);
        NSpReleaseAddressReference(address);
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (!client_id && Clock::now() < end) {
            if (NSpMessageHeader* message = NSpMessage_Get(client)) {
                if (message->what == kNSpJoinApproved)
                    client_id = message->to;
                NSpMessage_Release(client, message);
            } else {
                std::this_thread::yield();
            }
        }
    }

    ~LoopbackGame()
    {
        // Resetting the options to their defaults keeps this loopback setup from reaching whatever
        // uses the layer next.
        release_openplay();
        netlayer::set_options({});
    }
};

// Sends until the layer takes it: Junk is dropped while the backlog is full.
void send_taken(NSpGameReference game, NSpPlayerID to, std::int32_t what, const std::uint8_t* payload)
{
    // With the Junk flag the layer refuses a message instead of queueing it past a full backlog.
    // The loop yields and retries until a send returns kNMNoError, so every counted message was
    // accepted.
    while (NSpMessage_SendTo(game, to, what, payload, kMessageBytes, kNSpSendFlag_Junk) != kNMNoError)
        std::this_thread::yield();
}

void BM_host_to_client_messages(benchmark::State& state)
{
    LoopbackGame game;
    if (!game.client_id) {
        state.SkipWithError("the client was not approved");
        return;
    }
    std::atomic<long> received{0};
    std::atomic<bool> stop{false};
    // The reader drains the client's queue on its own thread and counts only messages of type 1.
    // Every other message, such as join traffic, is released uncounted.
    std::thread reader([&] {
        while (!stop.load()) {
            if (NSpMessageHeader* message = NSpMessage_Get(game.client)) {
                if (message->what == 1)
                    received.fetch_add(1);
                NSpMessage_Release(game.client, message);
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint8_t payload[kMessageBytes] = {};
    long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            send_taken(game.host, game.client_id, 1, payload);
        sent += kBatch;
        // The batch is timed until the reader has counted all of it, so queued but undelivered
        // messages never shorten an iteration.
        while (received.load() < sent)
            std::this_thread::yield();
    }
    stop = true;
    reader.join();
    state.counters["messages_per_second"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_host_to_client_messages)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_round_trip(benchmark::State& state)
{
    LoopbackGame game;
    if (!game.client_id) {
        state.SkipWithError("the client was not approved");
        return;
    }
    std::atomic<bool> stop{false};
    // The host echoes every message back to its sender.
    std::thread echo([&] {
        while (!stop.load()) {
            if (NSpMessageHeader* message = NSpMessage_Get(game.host)) {
                if (message->what == 2)
                    NSpMessage_SendTo(game.host, message->from, 2, message + 1, kMessageBytes, kNSpSendFlag_Junk);
                NSpMessage_Release(game.host, message);
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint8_t payload[kMessageBytes] = {};
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        send_taken(game.client, kNSpHostOnly, 2, payload);
        // Anything that is not the echo is released and skipped. Only a type 2 message ends the
        // wait.
        for (;;) {
            NSpMessageHeader* message = NSpMessage_Get(game.client);
            if (!message) {
                std::this_thread::yield();
                continue;
            }
            const bool echoed = message->what == 2;
            NSpMessage_Release(game.client, message);
            if (echoed)
                break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    stop = true;
    echo.join();
    // With no samples the percentile indexing below would read out of range.
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    // For 1000 samples the index is 1000 * 99 / 100 = 990. The min with size - 1 keeps one sample
    // at index 0.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_round_trip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
