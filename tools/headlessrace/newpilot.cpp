/*
 * Derives a new pilot's handling block by parsing each component's built-in property text, with
 * its model, into the installed slot of its kind.
 */
#include "tools/headlessrace/newpilot.h"

#include "quellario/speeder/componentproperties.h"
#include "tools/mkdata/newpilotcomponents.h"

#include <array>

SpeederParameters new_pilot_parameters()
{
    // The blocks the data tool writes into a new pilot's component files.
    std::array<ComponentProperties, new_pilot_components.size()> blocks;
    InstalledProperties installed{};
    for (std::size_t kind = 0; kind < blocks.size(); ++kind) {
        blocks[kind] = ComponentProperties::parse(new_pilot_components[kind].properties,
                                                  new_pilot_components[kind].model);
        // installed only points into blocks, which stays alive until derive_parameters returns.
        installed[kind] = &blocks[kind];
    }
    return derive_parameters(installed);
}
