#pragma once
// Settings of our networking layer that NetSprocket has no call for: where a
// game binds, which port it really uses, its time-outs, and the address a
// player's connection comes from. Tests use them to run hosts and clients on
// loopback addresses and ephemeral ports; the game uses peer_address to learn
// who is asking, from the connection rather than from what a peer claims.

#include "netsprocket/netsprocket.h"

#include <string>
#include <vector>

namespace netlayer {

struct Options {
    // The local IPv4 address hosts listen on and joins connect from;
    // "0.0.0.0" listens on every interface and lets joins pick their source.
    std::string bind_address = "0.0.0.0";
    // -1 keeps the port a protocol or address names; 0 makes hosts bind an
    // ephemeral port (read it with bound_port); any other value replaces the
    // port of every host and join.
    int port = -1;
    int join_timeout_ms = 5000;       // a connection must send its join request within this
    int connect_timeout_ms = 5000;    // NSpGame_Join gives up connecting after this
    int heartbeat_idle_ms = 1000;     // a heartbeat goes out after this much quiet
    int silence_timeout_ms = 10000;   // a peer silent this long is lost
};

// The layer's settings; changes apply to games hosted or joined afterwards.
Options options();
void set_options(const Options& options);

// The TCP port a hosted game listens on, or 0 for a stale or joined game.
int bound_port(NSpGameReference game);

// The dotted IPv4 address of the peer behind a player id of a hosted game,
// or "" when there is no such player.
std::string peer_address(NSpGameReference game, NSpPlayerID player);

// The ids of the players joined to a hosted game (the host not among them),
// in the order they joined; empty for a stale or joined game.
std::vector<NSpPlayerID> players(NSpGameReference game);

// Blocks until a message waits for NSpMessage_Get on this game (true), the
// game is stale or disposed of (false at once; release_openplay disposes of
// every game) or timeout_ms passes (false). Lets a receive thread sleep
// between messages instead of polling.
bool wait_message(NSpGameReference game, int timeout_ms);

}  // namespace netlayer
