#pragma once
// Shared pieces of the session-end tests: the networking layer started on
// loopback with ephemeral ports, a one-number test message, a handler that
// records what it was given, a bare layer player to stand beside the
// MultiplayerClient, and a fake host that answers every join with a denial.
// Every wait polls with a bound; nothing sleeps blindly.

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/archive.h"
#include "vexlor/objectfactory.h"
#include "vexlor/persistentobject.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sessiontest {

// Polls done every millisecond for up to timeout_ms; answers its last value.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A test message: one 32-bit number, so order and loss can be checked.
class NumberMessage : public vlx::PersistentObject {
public:
    static constexpr std::uint32_t CLASS_ID = 0x5E551041;
    NumberMessage() = default;
    explicit NumberMessage(std::int32_t value) : number(value) {}
    std::uint32_t class_id() const override { return CLASS_ID; }
    void load(vlx::Archive& archive, vlx::ReferenceMap&) override { archive.checked_read(&number, sizeof number); }
    void save(vlx::Archive& archive, vlx::ReferenceMap&) const override
    {
        archive.checked_write(&number, sizeof number);
    }

    std::int32_t number = 0;
};

struct Seen {
    std::int32_t sender;
    std::int32_t addressee;
    std::int32_t number;
};

// Records every NumberMessage an interface hands it (main thread, from poll).
class Recorder {
public:
    void listen(IoInterface& io)
    {
        io.add_handler(NumberMessage::CLASS_ID, new obj_handler_proc<Recorder>(this, &Recorder::on_number));
    }
    void on_number(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object)
    {
        seen.push_back({sender, addressee, dynamic_cast<NumberMessage&>(*object).number});
    }
    std::vector<std::int32_t> numbers() const
    {
        std::vector<std::int32_t> result;
        for (const Seen& s : seen)
            result.push_back(s.number);
        return result;
    }

    std::vector<Seen> seen;
};

// The layer running on 127.0.0.1 with ephemeral host ports, for a fixture
// to start in its SetUp and stop in its TearDown (the destructor stops it
// too). Stopping ends every game and restores the options start found, so
// no test sees another's games or options. Main thread only.
class LoopbackLayer {
public:
    // Which messages start registers besides the layer's own.
    enum class Messages { layer_only, game };
    // Changes the loopback options further (time-outs) before they apply.
    using Adjust = std::function<void(netlayer::Options&)>;

    LoopbackLayer() = default;
    ~LoopbackLayer() { stop(); }
    LoopbackLayer(const LoopbackLayer&) = delete;
    LoopbackLayer& operator=(const LoopbackLayer&) = delete;

    // A layer that fails to start is a fatal failure of the running test:
    // check HasFatalFailure() after. stop() is still safe then.
    void start(Messages messages = Messages::layer_only, const Adjust& adjust = nullptr)
    {
        stop();
        _started = true;
        release_openplay();
        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        ASSERT_EQ(NSpInitialize(512, 1048576, 40, nsp_game_id, 0), kNMNoError);
        if (messages == Messages::game)
            register_network_messages();
        _saved = netlayer::options();
        netlayer::Options options = *_saved;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        if (adjust)
            adjust(options);
        netlayer::set_options(options);
    }

    // Ends every game and restores the options; nothing when not started.
    void stop()
    {
        if (!_started)
            return;
        _started = false;
        release_openplay();
        if (_saved)
            netlayer::set_options(*_saved);
        _saved.reset();
    }

    // Joins go to this port from now on (0: hosts bind an ephemeral port again).
    static void set_port(int port)
    {
        netlayer::Options options = netlayer::options();
        options.port = port;
        netlayer::set_options(options);
    }

private:
    bool _started = false;
    std::optional<netlayer::Options> _saved;
};

// A LoopbackLayer for the whole of each test; a fixture may change the
// options further (its time-outs).
class LoopbackLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        _layer.start(LoopbackLayer::Messages::layer_only,
                     [this](netlayer::Options& options) { adjust_options(options); });
    }

    void TearDown() override { _layer.stop(); }

    virtual void adjust_options(netlayer::Options&) const {}

    static void set_port(int port) { LoopbackLayer::set_port(port); }

private:
    LoopbackLayer _layer;
};

// The layer on loopback with a short connect time-out and the test message
// registered.
class SessionTest : public LoopbackLayerTest {
protected:
    void SetUp() override
    {
        LoopbackLayerTest::SetUp();
        vlx::ObjectFactory::instance().register_class(NumberMessage::CLASS_ID,
                                                      &vlx::create_object<NumberMessage>);
    }

    void TearDown() override
    {
        vlx::ObjectFactory::instance().unregister_class(NumberMessage::CLASS_ID);
        LoopbackLayerTest::TearDown();
    }

    void adjust_options(netlayer::Options& options) const override { options.connect_timeout_ms = 2000; }
};

// One message a RawPeer fetched, copied.
struct PeerMessage {
    std::int32_t what;
    NSpPlayerID from;
    NSpPlayerID to;
    std::vector<std::uint8_t> payload;
};

// A player that talks to the layer directly, on the test's thread: it stands
// for a second client, or for a client that breaks the game's protocol.
class RawPeer {
public:
    RawPeer()
    {
        NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", "2032");
        unsigned char name[] = "\x04peer";
        if (address) {
            if (NSpGame_Join(&_game, address, name, nullptr, 0, nullptr, 0, 0) != kNMNoError)
                _game = nullptr;
            NSpReleaseAddressReference(address);
        }
    }
    ~RawPeer() { leave(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void leave()
    {
        if (_game)
            NSpGame_Dispose(_game, 0);
        _game = nullptr;
    }

    // Fetches what is waiting into messages.
    void pump()
    {
        if (!_game)
            return;
        while (NSpMessageHeader* header = NSpMessage_Get(_game)) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
            const std::uint32_t length = header->messageLen;
            messages.push_back({header->what, header->from, header->to,
                                std::vector<std::uint8_t>(bytes + sizeof(NSpMessageHeader), bytes + length)});
            NSpMessage_Release(_game, header);
        }
    }
    std::size_t count(std::int32_t what) const
    {
        std::size_t n = 0;
        for (const PeerMessage& m : messages)
            n += m.what == what;
        return n;
    }
    // Pumps until count(what) reaches n (bounded).
    bool wait_for(std::int32_t what, std::size_t n, int timeout_ms = 5000)
    {
        return wait_until([&] {
            pump();
            return count(what) >= n;
        }, timeout_ms);
    }
    // Joins the way MultiplayerClient does: approval, then HELLO to the host.
    bool greet()
    {
        if (!wait_for(kNSpJoinApproved, 1))
            return false;
        return send(kNSpHostOnly, 2, nullptr, 0) == kNMNoError;
    }
    NMErr send(NSpPlayerID to, std::int32_t what, const void* data, std::uint32_t length,
               NSpFlags flags = kNSpSendFlag_Normal)
    {
        return NSpMessage_SendTo(_game, to, what, data, length, flags);
    }
    // The numbers of the NumberMessage envelopes received, in order.
    std::vector<std::int32_t> numbers() const
    {
        std::vector<std::int32_t> result;
        for (const PeerMessage& m : messages) {
            if (m.what != 1 || m.payload.size() != 12)
                continue;
            std::uint32_t class_id = 0;
            std::int32_t number = 0;
            std::memcpy(&class_id, m.payload.data(), 4);
            std::memcpy(&number, m.payload.data() + 8, 4);
            if (class_id == NumberMessage::CLASS_ID)
                result.push_back(number);
        }
        return result;
    }

    NSpGameReference game() const { return _game; }

    std::vector<PeerMessage> messages;

private:
    NSpGameReference _game = nullptr;
};

// The envelope of a NumberMessage as bytes, for peers that send by hand.
inline std::vector<std::uint8_t> number_envelope(std::int32_t addressee, std::int32_t number)
{
    std::vector<std::uint8_t> bytes(12);
    const std::uint32_t class_id = NumberMessage::CLASS_ID;
    std::memcpy(bytes.data(), &class_id, 4);
    std::memcpy(bytes.data() + 4, &addressee, 4);
    std::memcpy(bytes.data() + 8, &number, 4);
    return bytes;
}

// A TCP listener on 127.0.0.1 that reads the first bytes of each connection
// and answers with a denial frame (u32 length 5, type 0x03, i32 reason),
// then closes. Stands for a host that refuses for a given reason.
class DenyingHost {
public:
    explicit DenyingHost(std::int32_t reason) : _reason(reason)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~DenyingHost()
    {
        // Shut down wakes the accept; the descriptor is closed only once the
        // thread is gone, so it never accepts on a reused number.
        _stop = true;
        ::shutdown(_listener, SHUT_RDWR);
        _thread.join();
        ::close(_listener);
    }
    int port() const { return _port; }

private:
    void serve()
    {
        while (!_stop) {
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            timeval patience{2, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            // Read the whole join frame first: closing with unread input
            // would reset the connection and could lose the denial.
            std::uint32_t length = 0;
            std::vector<std::uint8_t> request;
            if (read_all(connection, &length, 4) && length < 4096) {
                request.resize(length);
                read_all(connection, request.data(), length);
            }
            std::uint8_t frame[9] = {5, 0, 0, 0, 0x03};
            std::memcpy(frame + 5, &_reason, 4);
            (void)::send(connection, frame, sizeof frame, MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    static bool read_all(int connection, void* destination, std::size_t count)
    {
        auto* bytes = static_cast<std::uint8_t*>(destination);
        while (count > 0) {
            const ssize_t got = ::recv(connection, bytes, count, 0);
            if (got <= 0)
                return false;
            bytes += got;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    std::int32_t _reason;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// A loopback listener that never accepts: a join to it connects (the kernel
// queues the connection) and then waits for an answer that never comes.
class SilentHost {
public:
    SilentHost()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentHost() { ::close(_listener); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    int port() const { return _port; }

private:
    int _listener = -1;
    int _port = 0;
};

// A loopback port with nothing listening on it.
inline int closed_port()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace sessiontest
