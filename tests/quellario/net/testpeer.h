#pragma once
// Test support for the session manager and the network timer: bounded
// waiting, the layer's test address, and a bare player on the networking
// layer that stands for another machine.

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "quellario/net/datablock.h"
#include "quellario/net/directplaymessagereceiver.h"
#include "quellario/net/iointerface.h"
#include "quellario/net/networkmessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using Clock = std::chrono::steady_clock;

// Polls until the condition holds, running step between looks, up to five
// seconds (or the given bound).
inline bool wait_until(const std::function<bool()>& condition, const std::function<void()>& step = {},
                       std::chrono::milliseconds bound = std::chrono::seconds(5))
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        if (step)
            step();
        if (condition())
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline void use_address(const std::string& bind_address, int port)
{
    netlayer::Options options = netlayer::options();
    options.bind_address = bind_address;
    options.port = port;
    netlayer::set_options(options);
}

// A bare player on the networking layer, hosting or joining from a loopback
// address of its own, with the session ends' handshake (HELLO both ways) and
// an object message interface. It stands for another machine: the session
// manager's own server and client are this process's only session ends.
class TestPeer : public IoInterface {
public:
    ~TestPeer() override
    {
        if (_game)
            NSpGame_Dispose(_game, hosting ? kNSpGameFlag_ForceTerminateGame : 0);
        if (_address)
            NSpReleaseAddressReference(_address);
    }

    // Joins the game at host_address from bind_address; port is the one
    // every test game uses.
    void join(const std::string& bind_address, const std::string& host_address, int port)
    {
        use_address(bind_address, port);
        _address = NSpCreateIPAddressReference(host_address.c_str(), "2032");
        ASSERT_NE(_address, nullptr);
        unsigned char name[pascal_string_size];
        make_pascal_string("Quellario", name);
        ASSERT_EQ(NSpGame_Join(&_game, _address, name, nullptr, 0, nullptr, 0, 0), kNMNoError);
    }

    // Hosts at bind_address on port; answers every HELLO with a welcome.
    void host(const std::string& bind_address, int port)
    {
        use_address(bind_address, port);
        NSpProtocolListReference protocols = nullptr;
        ASSERT_EQ(NSpProtocolList_New(nullptr, &protocols), kNMNoError);
        NSpProtocolReference ip = NSpProtocol_CreateIP(2032, 0, 0);
        NSpProtocolList_Append(protocols, ip);
        unsigned char name[pascal_string_size];
        make_pascal_string("Quellarios", name);
        const NMErr result = NSpGame_Host(&_game, protocols, 10, name, nullptr, name, 0, kNSpClientServer, 0);
        NSpProtocolList_RemoveIndexed(protocols, 0);
        NSpProtocol_Dispose(ip);
        NSpProtocolList_Dispose(protocols);
        ASSERT_EQ(result, kNMNoError);
        hosting = true;
    }

    // The port a hosting peer listens on.
    int bound_port() const { return netlayer::bound_port(_game); }

    // Fetches what the layer has for us, then dispatches the object messages.
    void pump()
    {
        while (NSpMessageHeader* message = _game ? NSpMessage_Get(_game) : nullptr) {
            if (message->what == kNSpJoinApproved) {
                NSpMessage_SendTo(_game, kNSpHostOnly, net_what(NetWhat::HELLO), nullptr, 0, kNSpSendFlag_Normal);
            } else if (message->what == net_what(NetWhat::HELLO)) {
                if (hosting)
                    NSpMessage_SendTo(_game, message->from, net_what(NetWhat::HELLO), nullptr, 0, kNSpSendFlag_Normal);
                else
                    welcomed = true;
            } else if (message->what == net_what(NetWhat::OBJECT_MESSAGE)) {
                FixedDataBlock payload(reinterpret_cast<const std::uint8_t*>(message) + sizeof(NSpMessageHeader),
                                       message->messageLen - static_cast<NMUInt32>(sizeof(NSpMessageHeader)));
                enqueue_incoming(&payload, message->from);
            }
            NSpMessage_Release(_game, message);
        }
        poll();
    }

    void send_object(std::int32_t addressee, const vlx::PersistentObject* object, IoCompletionHandler*) override
    {
        IoEnvelope envelope = build_envelope(addressee, *object);
        NSpMessage_SendTo(_game, addressee, net_what(NetWhat::OBJECT_MESSAGE), envelope.data(), envelope.size(),
                          kNSpSendFlag_Junk);
    }
    void send_block(DataBlock*) override {}

    // Records the answers to join requests and the tracks announced.
    void listen()
    {
        add_handler(MP_RequestJoinResult::CLASS_ID, new obj_handler_proc<TestPeer>(this, &TestPeer::on_result));
        add_handler(MP_TrackInfo::CLASS_ID, new obj_handler_proc<TestPeer>(this, &TestPeer::on_track));
    }
    void on_result(std::int32_t, std::int32_t, vlx::PersistentObject* object)
    {
        const auto& result = dynamic_cast<MP_RequestJoinResult&>(*object);
        results.push_back(result.accepted);
        result_texts.push_back(result.text);
    }
    void on_track(std::int32_t, std::int32_t, vlx::PersistentObject* object)
    {
        tracks.push_back(dynamic_cast<MP_TrackInfo&>(*object).track);
    }

    // Answers every ping request with its echo to every player (a client's
    // reaches the host), as a machine with a network timer does (without its
    // throttle).
    void echo_pings()
    {
        add_handler(MP_Ping::CLASS_ID, new obj_handler_proc<TestPeer>(this, &TestPeer::on_ping));
    }
    void on_ping(std::int32_t, std::int32_t, vlx::PersistentObject* object)
    {
        const auto& ping = dynamic_cast<MP_Ping&>(*object);
        if (ping.kind != MP_Ping::REQUEST)
            return;
        ++ping_requests;
        MP_Ping echo;
        echo.kind = MP_Ping::ECHO;
        echo.time = ping.time;
        send_object(kNSpAllPlayers, &echo, nullptr);
    }

    bool hosting = false;
    int ping_requests = 0;
    bool welcomed = false;
    std::vector<std::int32_t> results;
    std::vector<std::string> result_texts;
    std::vector<std::int32_t> tracks;

private:
    NSpGameReference _game = nullptr;
    NSpAddressReference _address = nullptr;
};

}  // namespace nettest
