#include "netsprocket/netlayerhooks.h"

#include "netsprocket/netlayerstate.h"

#include <chrono>

namespace netlayer {

Options options()
{
    std::lock_guard<std::mutex> lock(nsp_internal::net_layer_mutex());
    return nsp_internal::net_layer_options();
}

void set_options(const Options& options)
{
    std::lock_guard<std::mutex> lock(nsp_internal::net_layer_mutex());
    nsp_internal::net_layer_options() = options;
}

int bound_port(NSpGameReference game)
{
    const auto found = nsp_internal::find_game(game);
    return found ? found->bound_port() : 0;
}

std::string peer_address(NSpGameReference game, NSpPlayerID player)
{
    const auto found = nsp_internal::find_game(game);
    return found ? found->peer_address(player) : std::string();
}

std::vector<NSpPlayerID> players(NSpGameReference game)
{
    const auto found = nsp_internal::find_game(game);
    return found ? found->player_ids() : std::vector<NSpPlayerID>();
}

bool wait_message(NSpGameReference game, int timeout_ms)
{
    // The copy keeps the game alive through the wait even if another thread
    // disposes of it; the disposal wakes the wait.
    const auto found = nsp_internal::find_game(game);
    return found && found->wait_message(std::chrono::milliseconds(timeout_ms));
}

}  // namespace netlayer
