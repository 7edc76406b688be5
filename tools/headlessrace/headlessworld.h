#pragma once
// What a race of real speeders needs besides a window and sound: the
// Engine (made here when none exists) with the engine's classes and sound
// parsers registered, and a HeadlessContext holding the catalogue and the
// pilot of the data directory the platform layer was started over. Main
// thread only.

#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/engine.h"

#include <optional>

class HeadlessWorld {
public:
    // The catalogue's and the pilot's errors pass through.
    HeadlessWorld();
    HeadlessWorld(const HeadlessWorld&) = delete;
    HeadlessWorld& operator=(const HeadlessWorld&) = delete;
    ~HeadlessWorld();

    HeadlessContext& context() { return _context; }
    const SpeederResourceDatabase& catalogue() { return _context.catalogue(); }

private:
    std::optional<vlx::Engine> _engine;   // declared first: the catalogue goes before it
    HeadlessContext _context;
};
