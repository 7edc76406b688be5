/*
 * Makes an Engine only when none exists, registers engine classes and sound parsers, then loads
 * the catalogue.
 */
#include "tools/headlessrace/headlessworld.h"

#include "vexlor/engineclasses.h"
#include "vexlor/soundparser.h"

HeadlessWorld::HeadlessWorld()
{
    if (!vlx::Engine::exists())
        _engine.emplace("");
    vlx::register_engine_classes();
    vlx::register_sound_parsers();
    _context.load_catalogue();
}

HeadlessWorld::~HeadlessWorld() = default;
