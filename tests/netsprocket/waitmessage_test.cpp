// netlayer::wait_message: a receive thread sleeps until a message is waiting,
// its game ends or the time-out passes, and never blocks on a dead game.

#include "netlayertest.h"

#include <atomic>
#include <functional>

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

// Far longer than any answer the tests expect, so an answer that only came
// with the time-out shows as a failure.
constexpr int kLongWaitMs = 5000;
constexpr auto kPrompt = 1000ms;

class WaitMessage : public NetLayerTest {
protected:
    // A host with one joined client, every notice of the join read.
    void connect()
    {
        _host = host();
        _client_id = join_approved(_client);
        ASSERT_TRUE(_client_id);
        while (next_message(_host, 100ms)) {
        }
        while (next_message(_client, 100ms)) {
        }
    }

    // Runs wait_message(game, kLongWaitMs) on its own thread.
    struct Waiter {
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        bool answer = false;
        Clock::time_point returned;
        std::thread thread;

        void start(NSpGameReference game)
        {
            thread = std::thread([this, game] {
                started = true;
                answer = netlayer::wait_message(game, kLongWaitMs);
                returned = Clock::now();
                done = true;
            });
            wait_until([this] { return started.load(); });
            // Give it the chance to block; either way the outcome must hold.
            std::this_thread::sleep_for(20ms);
        }
        ~Waiter()
        {
            if (thread.joinable())
                thread.join();
        }
    };

    NSpGameReference _host = nullptr;
    NSpGameReference _client = nullptr;
    NSpPlayerID _client_id = 0;
};

TEST_F(WaitMessage, AMessageFromThePeerWakesTheWaitPromptly)
{
    connect();
    Waiter waiter;
    waiter.start(_host);
    EXPECT_FALSE(waiter.done) << "returned with nothing to read";
    const std::int32_t value = 42;
    const auto sent = Clock::now();
    ASSERT_EQ(NSpMessage_SendTo(_client, kNSpHostOnly, 7, &value, sizeof value, kNSpSendFlag_Normal), kNMNoError);
    ASSERT_TRUE(wait_until([&] { return waiter.done.load(); }, kPrompt));
    waiter.thread.join();
    EXPECT_TRUE(waiter.answer);
    EXPECT_LT(waiter.returned - sent, kPrompt);
    // True means NSpMessage_Get has it now.
    Message message(NSpMessage_Get(_host));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->what, 7);
    EXPECT_EQ(message->from, _client_id);
    EXPECT_EQ(payload_i32(*message), 42);
}

TEST_F(WaitMessage, AnswersAtOnceWhileAMessageIsWaitingAndAfterwardsTimesOut)
{
    connect();
    const std::int32_t value = 1;
    ASSERT_EQ(NSpMessage_SendTo(_host, _client_id, 9, &value, sizeof value, kNSpSendFlag_Normal), kNMNoError);
    ASSERT_TRUE(netlayer::wait_message(_client, kLongWaitMs));
    // Waiting does not take the message: asking again answers at once, even
    // without a time-out.
    auto start = Clock::now();
    EXPECT_TRUE(netlayer::wait_message(_client, 0));
    EXPECT_TRUE(netlayer::wait_message(_client, kLongWaitMs));
    EXPECT_LT(Clock::now() - start, kPrompt);
    Message message(NSpMessage_Get(_client));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->what, 9);

    // Read: now it waits the whole time-out and answers false.
    start = Clock::now();
    EXPECT_FALSE(netlayer::wait_message(_client, 60));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 55ms);
    EXPECT_LT(waited, kPrompt);
    // Zero and negative time-outs only look.
    start = Clock::now();
    EXPECT_FALSE(netlayer::wait_message(_client, 0));
    EXPECT_FALSE(netlayer::wait_message(_client, -100));
    EXPECT_LT(Clock::now() - start, 50ms);
}

TEST_F(WaitMessage, EndingTheGameFromAnotherThreadWakesTheWait)
{
    struct Case {
        const char* name;
        bool wait_on_client;
        std::function<void(NSpGameReference host, NSpGameReference client)> end;
    };
    const Case cases[] = {
        {"host disposed", false, [](NSpGameReference host, NSpGameReference) { NSpGame_Dispose(host, 0); }},
        {"client disposed", true,
         [](NSpGameReference, NSpGameReference client) { NSpGame_Dispose(client, 0); }},
        {"layer released", true, [](NSpGameReference, NSpGameReference) { release_openplay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        connect();
        Waiter waiter;
        waiter.start(c.wait_on_client ? _client : _host);
        EXPECT_FALSE(waiter.done) << "returned with nothing to read";
        const auto ended = Clock::now();
        c.end(_host, _client);
        ASSERT_TRUE(wait_until([&] { return waiter.done.load(); }, kPrompt));
        waiter.thread.join();
        EXPECT_FALSE(waiter.answer);
        EXPECT_LT(waiter.returned - ended, kPrompt);
    }
}

TEST_F(WaitMessage, DisposalDropsWaitingMessagesAndTheWaitAnswersFalse)
{
    // A waiting message must not make a disposed game look readable: the
    // receive loop would spin on a reference it can no longer read from.
    connect();
    const std::int32_t value = 3;
    ASSERT_EQ(NSpMessage_SendTo(_host, _client_id, 5, &value, sizeof value, kNSpSendFlag_Normal), kNMNoError);
    ASSERT_TRUE(netlayer::wait_message(_client, kLongWaitMs));
    ASSERT_EQ(NSpGame_Dispose(_client, 0), kNMNoError);
    EXPECT_FALSE(netlayer::wait_message(_client, kLongWaitMs));
    EXPECT_EQ(NSpMessage_Get(_client), nullptr);
}

TEST_F(WaitMessage, StaleOrNullHandlesAnswerFalseAtOnce)
{
    NSpGameReference disposed = host();
    ASSERT_EQ(NSpGame_Dispose(disposed, 0), kNMNoError);
    NSpGameReference released = host();
    release_openplay();
    const NSpGameReference handles[] = {nullptr, disposed, released,
                                        reinterpret_cast<NSpGameReference>(~std::uintptr_t{0})};
    for (NSpGameReference handle : handles) {
        const auto start = Clock::now();
        EXPECT_FALSE(netlayer::wait_message(handle, kLongWaitMs));
        EXPECT_LT(Clock::now() - start, kPrompt);
    }
}

}  // namespace
