#pragma once
// The whole state of the networking layer, in one place (internal to the
// library). initialize_openplay starts it, NSpInitialize adds NetSprocket's
// parameters, release_openplay ends every game and wipes the rest. The state
// and the options are guarded by net_layer_mutex (any thread).

#include "netsprocket/netgame.h"
#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"

#include <memory>
#include <mutex>
#include <optional>

namespace nsp_internal {

struct NetLayerState {
    bool openplay_running = false;
    std::optional<NSpInitParameters> netsprocket;  // present while NetSprocket runs
};

// The process-wide instance and its lock.
NetLayerState& net_layer_state();
std::mutex& net_layer_mutex();
// The test hooks' settings; they outlive release_openplay. Under net_layer_mutex.
netlayer::Options& net_layer_options();

// The settings a new game starts with; false while NetSprocket is not running.
bool game_settings(GameSettings& settings);

// The games' handles. A disposed game leaves the table at once and is joined
// and freed once its thread has ended (looked at on every host, join and
// dispose, and all at once by end_all_games).
NSpGameReference add_game(std::shared_ptr<NetGame> game);
std::shared_ptr<NetGame> find_game(NSpGameReference game);
bool dispose_game(NSpGameReference game);
void end_all_games();

// Frees every address, protocol and protocol list (release_openplay).
void forget_addresses_and_protocols();
// The address and port an address reference names; false when stale.
bool address_of(NSpAddressReference address, std::uint32_t& ip, std::uint16_t& port);
// The port of a list's first protocol; kNMNoError or why not.
NMErr first_protocol_port(NSpProtocolListReference list, std::uint16_t& port);

}  // namespace nsp_internal
