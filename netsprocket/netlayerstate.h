#pragma once
// The whole state of the networking layer, in one place (internal to the
// library). initialize_openplay starts it, NSpInitialize adds NetSprocket's
// parameters, release_openplay wipes all of it. Main thread only.

#include "netsprocket/netsprocket.h"

#include <optional>

namespace nsp_internal {

struct NetLayerState {
    bool openplay_running = false;
    std::optional<NSpInitParameters> netsprocket;  // present while NetSprocket runs
};

// The process-wide instance.
NetLayerState& net_layer_state();

}  // namespace nsp_internal
