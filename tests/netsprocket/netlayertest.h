#pragma once
// Helpers for the layer's tests: a fixture that starts the layer on loopback
// with ephemeral ports, hosts and joins games, waits for messages with a
// bound, and a raw TCP peer that speaks (or garbles) the wire by hand.

#include "netsprocket/netframes.h"
#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "netsprocket/openplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nettest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

struct MessageRelease {
    void operator()(NSpMessageHeader* message) const { NSpMessage_Release(nullptr, message); }
};
using Message = std::unique_ptr<NSpMessageHeader, MessageRelease>;

inline const std::uint8_t* payload_of(const NSpMessageHeader& message)
{
    return reinterpret_cast<const std::uint8_t*>(&message + 1);
}

inline std::uint32_t payload_size(const NSpMessageHeader& message)
{
    return message.messageLen - static_cast<std::uint32_t>(sizeof(NSpMessageHeader));
}

inline std::int32_t payload_i32(const NSpMessageHeader& message)
{
    std::int32_t value = 0;
    if (payload_size(message) >= 4)
        std::memcpy(&value, payload_of(message), 4);
    return value;
}

// Polls until done() holds or the time is up (1 ms steps).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The next message of the game, or null after the time limit.
inline Message next_message(NSpGameReference game, std::chrono::milliseconds limit = 5000ms)
{
    NSpMessageHeader* message = nullptr;
    wait_until([&] { return (message = NSpMessage_Get(game)) != nullptr; }, limit);
    return Message(message);
}

// The next message with this what, dropping the others (null on time-out).
inline Message next_message_of(NSpGameReference game, std::int32_t what, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return nullptr;
        Message message = next_message(game, left);
        if (!message || message->what == what)
            return message;
    }
}

// Starts and ends the layer around each test: loopback, ephemeral ports.
class NetLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        release_openplay();
        netlayer::Options options;
        options.bind_address = "127.0.0.1";
        options.port = 0;
        adjust(options);
        netlayer::set_options(options);
        ASSERT_EQ(initialize_openplay(nullptr), kNMNoError);
        ASSERT_EQ(NSpInitialize(512, buffer_size(), 40, nsp_game_id, 0), kNMNoError);
    }

    void TearDown() override
    {
        release_openplay();
        netlayer::set_options({});
    }

    // Fixtures change the time-outs or the input budget here.
    virtual void adjust(netlayer::Options&) {}
    virtual NMUInt32 buffer_size() const { return 1048576; }

    // A hosted game on an ephemeral loopback port.
    NSpGameReference host(NMUInt32 max_players = kNSpMaxPlayers, const char* password = nullptr)
    {
        NSpProtocolReference protocol = NSpProtocol_CreateIP(2032, 0, 0);
        NSpProtocolListReference list = nullptr;
        EXPECT_EQ(NSpProtocolList_New(protocol, &list), kNMNoError);
        unsigned char name[32] = {10, 'Q', 'u', 'e', 'l', 'l', 'a', 'r', 'i', 'o', 's'};
        unsigned char pass[32] = {};
        if (password) {
            pass[0] = static_cast<unsigned char>(std::strlen(password));
            std::memcpy(pass + 1, password, pass[0]);
        }
        NSpGameReference game = nullptr;
        EXPECT_EQ(NSpGame_Host(&game, list, max_players, name, password ? pass : nullptr, name, 0,
                               kNSpClientServer, 0),
                  kNMNoError);
        NSpProtocolList_Dispose(list);
        NSpProtocol_Dispose(protocol);
        _port = netlayer::bound_port(game);
        EXPECT_GT(_port, 0);
        return game;
    }

    // Starts joining the last hosted game (or port); returns at once.
    NSpGameReference join(const char* password = nullptr, int port = 0)
    {
        const std::string port_text = std::to_string(port ? port : _port);
        NSpAddressReference address = NSpCreateIPAddressReference("127.0.0.1", port_text.c_str());
        EXPECT_NE(address, nullptr);
        unsigned char name[32] = {9, 'Q', 'u', 'e', 'l', 'l', 'a', 'r', 'i', 'o'};
        unsigned char pass[32] = {};
        if (password) {
            pass[0] = static_cast<unsigned char>(std::strlen(password));
            std::memcpy(pass + 1, password, pass[0]);
        }
        NSpGameReference game = nullptr;
        EXPECT_EQ(NSpGame_Join(&game, address, name, password ? pass : nullptr, 0, nullptr, 0, 0), kNMNoError);
        NSpReleaseAddressReference(address);
        return game;
    }

    // Joins and waits for the approval; answers the client's player id (0 on failure).
    NSpPlayerID join_approved(NSpGameReference& client, const char* password = nullptr)
    {
        client = join(password);
        Message approved = next_message(client);
        EXPECT_TRUE(approved && approved->what == kNSpJoinApproved);
        return approved && approved->what == kNSpJoinApproved ? approved->to : 0;
    }

    int _port = 0;
};

// A hand-driven TCP connection to a host.
class RawPeer {
public:
    // From 127.0.0.1, or from the loopback address source (a machine of its own).
    explicit RawPeer(int port, int receive_buffer = 0, const char* source = nullptr)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            ::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        _connected = ::connect(_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    }
    // Takes an accepted socket (see RawHost).
    struct Adopt {};
    RawPeer(Adopt, int fd) : _fd(fd), _connected(fd >= 0) {}
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return _connected; }

    bool send(const Bytes& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // A join request as the layer's clients send it (game id from the fixture).
    bool send_join(std::uint32_t game_id = nsp_game_id)
    {
        Bytes frame;
        const unsigned char name[] = {3, 'r', 'a', 'w'};
        nsp_internal::append_join(frame, game_id, name, nullptr, 0);
        return send(frame);
    }

    // Reads exactly count bytes; false on end, error or time-out.
    bool receive(Bytes& bytes, std::size_t count, std::chrono::milliseconds limit = 5000ms)
    {
        bytes.resize(count);
        std::size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (got < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{_fd, POLLIN, 0};
            if (left <= 0ms || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t n = ::recv(_fd, bytes.data() + got, count - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads one whole frame (length field included).
    bool receive_frame(Bytes& frame, std::chrono::milliseconds limit = 5000ms)
    {
        Bytes length;
        if (!receive(length, 4, limit))
            return false;
        std::uint32_t rest = 0;
        std::memcpy(&rest, length.data(), 4);
        Bytes body;
        if (rest > nsp_internal::kMaxFrameBytes || !receive(body, rest, limit))
            return false;
        frame = length;
        frame.insert(frame.end(), body.begin(), body.end());
        return true;
    }

    // Reads frames until one of this type arrives, skipping heartbeats.
    bool receive_frame_of(nsp_internal::FrameType type, Bytes& frame, std::chrono::milliseconds limit = 5000ms)
    {
        while (receive_frame(frame, limit))
            if (frame[4] == static_cast<std::uint8_t>(type))
                return true;
        return false;
    }

    // True when the host closes the connection within the limit (reading and
    // dropping whatever comes before the end); a limit of 0 looks once.
    bool closed_by_peer(std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::uint8_t sink[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{_fd, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::max(left, 0ms).count())) <= 0)
                return false;
            const ssize_t n = ::recv(_fd, sink, sizeof sink, 0);
            if (n <= 0)
                return true;
        }
    }

    void close()
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

private:
    int _fd = -1;
    bool _connected = false;
};

// A hand-driven listening socket on loopback, standing in for a host.
class RawHost {
public:
    RawHost()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof local;
        ::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::listen(_fd, 4);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&local), &size);
        _port = ntohs(local.sin_port);
    }
    ~RawHost() { ::close(_fd); }
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;

    int port() const { return _port; }

    // The next connection, or null after the limit.
    std::unique_ptr<RawPeer> accept(std::chrono::milliseconds limit = 5000ms)
    {
        pollfd fd{_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(limit.count())) <= 0)
            return nullptr;
        return std::make_unique<RawPeer>(RawPeer::Adopt{}, ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int _fd = -1;
    int _port = 0;
};

// A port on loopback that nothing listens on (bound once, then released).
inline int unused_port()
{
    RawHost probe;
    return probe.port();
}

// Fields of a whole frame read by RawPeer::receive_frame.
inline std::int32_t frame_i32(const Bytes& frame, std::size_t offset)
{
    std::int32_t value = 0;
    if (frame.size() >= offset + 4)
        std::memcpy(&value, frame.data() + offset, 4);
    return value;
}
inline nsp_internal::FrameType frame_type(const Bytes& frame)
{
    return static_cast<nsp_internal::FrameType>(frame.size() > 4 ? frame[4] : 0);
}
inline std::int32_t frame_value(const Bytes& frame) { return frame_i32(frame, 5); }  // id or reason
inline std::int32_t frame_what(const Bytes& frame) { return frame_i32(frame, 9); }   // data frames

// Joins through the raw peer and reads the approval; answers the id (0 when refused).
inline std::int32_t raw_join(RawPeer& peer)
{
    Bytes frame;
    if (!peer.send_join() || !peer.receive_frame(frame) || frame.size() != 9 ||
        frame[4] != static_cast<std::uint8_t>(nsp_internal::FrameType::approved))
        return 0;
    std::int32_t id = 0;
    std::memcpy(&id, frame.data() + 5, 4);
    return id;
}

}  // namespace nettest
