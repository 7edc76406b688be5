#pragma once
// The speeder model's view of the game context for runs without the game:
// options the caller sets, an optional render device, and on request the
// catalogue and the prototype pilot of the data directory, built in the
// game's order (catalogue, then pilot). Registers as the SpeederContext
// while it lives. Main thread only.

#include "quellario/config/options.h"
#include "quellario/speeder/pilot.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/speedercontext.h"

#include <memory>

class HeadlessContext : public SpeederContext {
public:
    // Options all 0 or off: no engine sound, silence off, MIP mapping off.
    HeadlessContext() = default;
    ~HeadlessContext() override;

    // Builds the catalogue and then the pilot from the data directory
    // (QUELLARIOSDEMO_DATA); their errors pass through and leave neither.
    // Needs the Engine and the engine's classes registered.
    void load_catalogue();
    SpeederResourceDatabase& catalogue() { return *_catalogue; }
    bool has_catalogue() const { return _catalogue != nullptr; }

    const Options& options() const override { return _options; }
    vlx::RenderDevice* render_device() const override { return _render_device; }
    // AssertionException "_pilot != 0" before load_catalogue.
    const Pilot& pilot() const override;

    Options _options;
    vlx::RenderDevice* _render_device = nullptr;   // not owned

private:
    std::unique_ptr<SpeederResourceDatabase> _catalogue;
    std::unique_ptr<Pilot> _pilot;
};
