#pragma once
// What the speeder model, its catalogue and its sounds read of the game
// context: the options, the render device and the prototype pilot figure.
// The game context implements it and registers as the one instance while it
// lives; the sound device is SoundClip::sound_device(). Main thread only.
//
// Using it while no instance exists ends the process through the
// singleton's "_instance!=0" assertion.

#include "vexlor/singleton.h"

class Options;
class Pilot;

namespace vlx {
class RenderDevice;
}

class SpeederContext : public vlx::Singleton<SpeederContext> {
public:
    // "Audio Options.Engine Sound", "Audio Options.Silence", "Video
    // Options.MIP Mapping" and the rest, as the context holds them now.
    virtual const Options& options() const = 0;
    // The game's render device; null while there is none (a headless run).
    virtual vlx::RenderDevice* render_device() const = 0;
    // The figure every speeder copies; built after the catalogue, so the
    // catalogue must not ask for it.
    virtual const Pilot& pilot() const = 0;

protected:
    SpeederContext() = default;
    virtual ~SpeederContext() = default;
};
