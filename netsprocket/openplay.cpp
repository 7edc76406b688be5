#include "netsprocket/openplay.h"

#include "netsprocket/netlayerstate.h"

using nsp_internal::net_layer_state;

NMErr initialize_openplay(void* /*reserved*/)
{
    net_layer_state().openplay_running = true;
    return kNMNoError;
}

NMErr refresh_protocols()
{
    return net_layer_state().openplay_running ? kNMNoError : kNMNotInitializedErr;
}

void release_openplay()
{
    net_layer_state() = {};
}
