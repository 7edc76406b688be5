#pragma once
// One new pilot in the player's save file, written by the game's own writer
// over the catalogue a Context loads from the sample data: a game started
// on that home opens on the main menu instead of asking for a pilot. The
// user folders (nxq_init) must exist.

#include "quellario/context/context.h"
#include "quellario/records/savefile.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <string>

namespace test {

inline bool save_one_new_pilot(const std::string& name = "TESTER")
{
    vlx::Timer timer;
    vlx::RenderingEnvironment environment;
    vlx::Engine engine("render_methods.txt");
    Context context;
    context._pilots.resize(1);
    context._pilots[0]._name = name;
    return save_roster(context._pilots);
}

}  // namespace test
