#include "tools/headlessrace/headlesscontext.h"

#include "quellario/base/datafolders.h"
#include "vexlor/assertion.h"

HeadlessContext::~HeadlessContext()
{
    // Speeders are gone by now; the pilot copies' source goes before the
    // catalogue, as the game context does it.
    _pilot.reset();
    _catalogue.reset();
}

void HeadlessContext::load_catalogue()
{
    _pilot.reset();
    _catalogue.reset();
    auto catalogue = std::make_unique<SpeederResourceDatabase>();
    _catalogue = std::move(catalogue);
    try {
        _pilot = std::make_unique<Pilot>(data_folders[folder_pilot], "pilot");
    } catch (...) {
        _catalogue.reset();
        throw;
    }
}

const Pilot& HeadlessContext::pilot() const
{
    VLX_ASSERT(_pilot, "_pilot != 0");
    return *_pilot;
}
