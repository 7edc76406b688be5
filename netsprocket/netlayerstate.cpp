#include "netsprocket/netlayerstate.h"

namespace nsp_internal {

NetLayerState& net_layer_state()
{
    static NetLayerState state;
    return state;
}

}  // namespace nsp_internal
