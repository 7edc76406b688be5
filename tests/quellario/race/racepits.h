#pragma once
// What every race test and race benchmark sets up the same way: the
// context's devices, options, input and window, and a racer's speeder
// dressed from the sample catalogue.

#include "quellario/context/context.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "tools/headlessrace/headlessrace.h"

namespace test {

// Gives the context what a race reads of it: the devices, sound on, camera
// shake off, class PRO, the bindings read into input, and the window
// answering through gui (whose focus lets the input devices read).
inline void equip_context(Context& context, vlx::RenderDevice& device, vlx::SoundDevice& sounds, InputSystem& input,
                          GameWindow& window, WindowGui& gui)
{
    context._render_device = &device;
    context.set_sound_device(&sounds);
    context._options._environmental_audio = 1;
    context._options._race_events = 2;
    context._options._engine_sound = 1;
    context._options._shake_camera = false;
    context._options._difficulty = 1;
    context._input_system = &input;
    context.load_bindings();
    window.set_gui(&gui);
    context._window = &window;
}

// Dresses a speeder as the game dresses a racer: the catalogue's first
// skins (or its last ones), its default parts, variant 0.
inline void dress_speeder(Speeder& speeder, const SpeederResourceDatabase& catalogue, bool last_skins = false)
{
    const auto& speeder_skins = catalogue.skins(Skin::speeder_skin);
    const auto& pilot_skins = catalogue.skins(Skin::pilot_skin);
    speeder.set_skin(last_skins ? *speeder_skins.back() : *speeder_skins.front());
    speeder.set_skin(last_skins ? *pilot_skins.back() : *pilot_skins.front());
    for (const SpeederComponent* part : default_parts(catalogue))
        speeder.install_component(*part, false);
    speeder.parameters();
    speeder.select_variant(0);
}

}  // namespace test
