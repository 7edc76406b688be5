#include "netsprocket/openplay.h"

#include "netsprocket/netlayerstate.h"

using nsp_internal::net_layer_mutex;
using nsp_internal::net_layer_state;

NMErr initialize_openplay(void* /*reserved*/)
{
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    net_layer_state().openplay_running = true;
    return kNMNoError;
}

NMErr refresh_protocols()
{
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    return net_layer_state().openplay_running ? kNMNoError : kNMNotInitializedErr;
}

void release_openplay()
{
    // Games first: their threads are joined before the state that made them goes.
    nsp_internal::end_all_games();
    nsp_internal::forget_addresses_and_protocols();
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    net_layer_state() = {};
}
