#include "netsprocket/netsprocket.h"

#include "netsprocket/netlayerstate.h"

using nsp_internal::net_layer_state;

NMErr NSpInitialize(NMUInt32 standardMessageSize, NMUInt32 bufferSize, NMUInt32 qElements, NSpGameID gameID,
                    NMUInt32 timeout)
{
    nsp_internal::NetLayerState& state = net_layer_state();
    if (!state.openplay_running)
        return kNMNotInitializedErr;
    if (state.netsprocket)
        return kNSpAlreadyInitializedErr;
    state.netsprocket = NSpInitParameters{standardMessageSize, bufferSize, qElements, gameID, timeout};
    return kNMNoError;
}

bool NSpGetInitParameters(NSpInitParameters* parameters)
{
    const nsp_internal::NetLayerState& state = net_layer_state();
    if (!state.netsprocket || !parameters)
        return false;
    *parameters = *state.netsprocket;
    return true;
}
