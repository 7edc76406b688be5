#include "quellario/net/networktimer.h"

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/net/datablock.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"

#include "testpeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// The clock the timer under test reads; tests set it by hand.
std::atomic<std::int32_t> test_ticks{0};
std::int32_t read_test_ticks()
{
    return test_ticks.load();
}

using nettest::wait_until;

// A message interface that records what is sent through it, from any thread,
// and optionally reports each send as taken, the way a session end does.
class RecordingInterface : public IoInterface {
public:
    struct Sent {
        std::int32_t addressee;
        std::int32_t kind;
        std::int32_t time;
        IoCompletionHandler* completion;
    };

    void send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                     IoCompletionHandler* completion) override
    {
        const MP_Ping& ping = dynamic_cast<const MP_Ping&>(*object);
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _sent.push_back({addressee, ping.kind, ping.time, completion});
        }
        if (completion && report_taken)
            completion->completed();
    }
    void send_block(DataBlock*) override {}

    std::vector<Sent> sent() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _sent;
    }
    std::size_t count() const { return sent().size(); }

    std::atomic<bool> report_taken{false};

private:
    mutable std::mutex _mutex;
    std::vector<Sent> _sent;
};

// The interface outlives the timer; its handlers are cleared before the timer
// goes, as the timer's owner must do.
class NetworkTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_network_messages();
        test_ticks = 1000;
        timer = std::make_unique<NetworkTimer>(read_test_ticks);
    }
    void TearDown() override
    {
        interface.clear_handlers();
        timer.reset();
    }

    void receive(std::int32_t sender, std::int32_t kind, std::int32_t time)
    {
        MP_Ping ping;
        ping.kind = kind;
        ping.time = time;
        timer->on_ping(sender, 0, &ping);
    }

    RecordingInterface interface;
    std::unique_ptr<NetworkTimer> timer;
};

TEST_F(NetworkTimerTest, LatencyIsHalfTheRoundTripAcrossTheClockWrap)
{
    struct Case {
        std::uint32_t sent;
        std::uint32_t arrived;
        float latency;
    };
    const Case cases[] = {
        {1000, 1100, 0.05f},
        {1000, 1000, 0.0f},
        {0xFFFFFFF0u, 0x00000010u, 0.016f},   // stamped just before the wrap: 32 ms
        {0x7FFFFFFFu, 0x80000009u, 0.005f},   // across the sign change of get_ticks
        {5000, 7000, 1.0f},
    };
    EXPECT_EQ(timer->latency(), 0.0f);   // before the first echo
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        test_ticks = static_cast<std::int32_t>(c.arrived);
        receive(3, MP_Ping::ECHO, static_cast<std::int32_t>(c.sent));
        EXPECT_FLOAT_EQ(timer->latency(), c.latency);
    }
}

TEST_F(NetworkTimerTest, TheLastEchoWinsAndOtherKindsChangeNothing)
{
    NetworkTimer::attach(&interface);
    ASSERT_TRUE(wait_until([&] { return interface.count() == 1; }));

    test_ticks = 1200;
    receive(2, MP_Ping::ECHO, 1000);   // 200 ms
    receive(4, MP_Ping::ECHO, 1100);   // 100 ms, arrives last
    EXPECT_FLOAT_EQ(timer->latency(), 0.05f);

    for (std::int32_t kind : {2, -1, 1 << 30}) {
        receive(5, kind, 0);
        EXPECT_FLOAT_EQ(timer->latency(), 0.05f) << kind;
    }
    EXPECT_EQ(interface.count(), 1u) << "an unknown kind is not answered";

    MP_TrackInfo other;
    EXPECT_THROW(timer->on_ping(1, 0, &other), std::bad_cast);
}

TEST_F(NetworkTimerTest, ARequestIsEchoedUnchangedAtMostOncePerSenderPerInterval)
{
    NetworkTimer::attach(&interface);
    ASSERT_TRUE(wait_until([&] { return interface.count() == 1; }));   // the timer's own first ping

    struct Step {
        std::int32_t at;       // this machine's clock when the request arrives
        std::int32_t sender;
        std::int32_t stamp;
        bool echoed;
    };
    const Step steps[] = {
        {2000, 2, 777, true},
        {2001, 3, 778, true},     // another sender is not held back
        {2099, 2, 779, false},    // 99 ms after sender 2's last echo
        {2100, 2, 780, true},     // 100 ms
        {2100, 2, 781, false},
        {2100, 3, 782, false},    // 99 ms after sender 3's
        {2101, 3, 783, true},
    };
    std::size_t echoes = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stamp);
        test_ticks = step.at;
        receive(step.sender, MP_Ping::REQUEST, step.stamp);
        std::vector<RecordingInterface::Sent> sent = interface.sent();
        if (step.echoed) {
            ++echoes;
            ASSERT_EQ(sent.size(), 1 + echoes);
            EXPECT_EQ(sent.back().kind, MP_Ping::ECHO);
            EXPECT_EQ(sent.back().time, step.stamp);
            EXPECT_EQ(sent.back().addressee, 0);
            EXPECT_EQ(sent.back().completion, nullptr);
        } else {
            EXPECT_EQ(sent.size(), 1 + echoes);
        }
    }
    // A request does not touch the measured round trip.
    EXPECT_EQ(timer->latency(), 0.0f);
}

// Player ids are never reused: a stream of new senders neither grows the
// throttle's table nor keeps a known sender from being held back.
TEST_F(NetworkTimerTest, ManySendersDoNotDefeatTheThrottle)
{
    NetworkTimer::attach(&interface);
    ASSERT_TRUE(wait_until([&] { return interface.count() == 1; }));
    test_ticks = 5000;
    for (std::int32_t sender = 100; sender < 200; ++sender)
        receive(sender, MP_Ping::REQUEST, sender);
    EXPECT_EQ(interface.count(), 101u);
    // The latest senders are still remembered.
    receive(199, MP_Ping::REQUEST, 1);
    EXPECT_EQ(interface.count(), 101u);
}

TEST_F(NetworkTimerTest, PingsOnceUntilASendIsReportedTaken)
{
    test_ticks = 4321;
    ASSERT_EQ(NetworkTimer::attach(&interface), 0);
    ASSERT_TRUE(wait_until([&] { return interface.count() == 1; }));
    std::vector<RecordingInterface::Sent> sent = interface.sent();
    EXPECT_EQ(sent[0].kind, MP_Ping::REQUEST);
    EXPECT_EQ(sent[0].time, 4321);
    EXPECT_EQ(sent[0].addressee, 0);
    EXPECT_EQ(sent[0].completion, timer.get());

    // Nobody reported the ping taken: the thread keeps quiet for many rounds.
    auto quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < quiet_until) {
        ASSERT_EQ(interface.count(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // A report of the taken ping lets the next one go.
    timer->completed();
    ASSERT_TRUE(wait_until([&] { return interface.count() == 2; }));
}

TEST_F(NetworkTimerTest, PingsRepeatWhileSendsAreTakenAndStopWithTheTimer)
{
    interface.report_taken = true;
    ASSERT_EQ(NetworkTimer::attach(&interface), 0);
    ASSERT_TRUE(wait_until([&] { return interface.count() >= 3; }));

    // The destructor waits for the thread: nothing is sent afterwards.
    interface.clear_handlers();
    timer.reset();
    std::size_t after = interface.count();
    EXPECT_FALSE(NetworkTimer::exists());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(interface.count(), after);
}

// attach registers the handler under MP_Ping's class id: an echo that comes
// in through the interface's queue reaches the timer.
TEST_F(NetworkTimerTest, AnEchoArrivesThroughTheInterface)
{
    NetworkTimer::attach(&interface);
    ASSERT_TRUE(wait_until([&] { return interface.count() == 1; }));

    MP_Ping echo;
    echo.kind = MP_Ping::ECHO;
    echo.time = 900;
    IoEnvelope envelope = IoInterface::build_envelope(0, echo);
    test_ticks = 1000;
    interface.enqueue_incoming(&envelope.block(), -1);
    interface.poll();
    EXPECT_FLOAT_EQ(timer->latency(), 0.05f);
}

}  // namespace

namespace {

std::atomic<std::int32_t> counting_ticks{0};
// Every reading is one later than the one before: an echo always comes back
// "later" than its ping went out, even on a fast loopback.
std::int32_t count_ticks()
{
    return counting_ticks.fetch_add(1) + 1;
}

// Over the real layer, with a session end of ours on the timer's side and a
// bare peer that echoes on the other: the end reports each ping taken, so
// pings keep coming, and the echoes come back.
class NetworkTimerOverTheLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_network_messages();
        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        NSpInitialize(128, 0, 40, nsp_game_id, 0);
        saved = netlayer::options();
        nettest::use_address("127.0.0.1", 0);
    }
    void TearDown() override
    {
        release_openplay();
        netlayer::set_options(saved);
    }

    netlayer::Options saved;
};

TEST_F(NetworkTimerOverTheLayer, PingsRepeatFromTheHost)
{
    {
        MultiplayerServer server;
        server.host();
        const int port = server.bound_port();
        ASSERT_GT(port, 0);
        nettest::TestPeer peer;
        peer.join("127.0.0.1", "127.0.0.1", port);
        peer.echo_pings();
        ASSERT_TRUE(nettest::wait_until([&] { return peer.welcomed; }, [&] { peer.pump(); }));

        NetworkTimer timer(count_ticks);
        ASSERT_EQ(NetworkTimer::attach(&server), 0);
        EXPECT_TRUE(nettest::wait_until([&] { return peer.ping_requests >= 3 && timer.latency() > 0.0f; }, [&] {
            peer.pump();
            server.poll();
        }));
        server.clear_handlers();
    }
}

TEST_F(NetworkTimerOverTheLayer, PingsRepeatFromAClient)
{
    nettest::TestPeer host;
    host.host("127.0.0.1", 0);
    host.echo_pings();
    ASSERT_GT(host.bound_port(), 0);
    nettest::use_address("127.0.0.1", host.bound_port());   // the client's join goes there
    {
        MultiplayerClient client;
        client.initialize("127.0.0.1");
        ASSERT_TRUE(nettest::wait_until([&] { return client.connected(); }, [&] { host.pump(); }));

        NetworkTimer timer(count_ticks);
        ASSERT_EQ(NetworkTimer::attach(&client), 0);
        EXPECT_TRUE(nettest::wait_until([&] { return host.ping_requests >= 3 && timer.latency() > 0.0f; }, [&] {
            host.pump();
            client.poll();
        }));
        client.clear_handlers();
    }
}

}  // namespace
