#include "quellario/race/race.h"

#include "quellario/hud/hud.h"
#include "quellario/speeder/speedercontroller.h"

void Race::checkpoint_flash()
{
    _fader.start(&_flash_ramps[flash_checkpoint], 0.5f);
    const SpeederController& player = *_controllers.front();
    if (!player._destroyed)
        queue_voice(player._race_position == 1 ? HUD::voice_in_the_lead : HUD::voice_checkpoint);
}

void Race::lap_flash() { _fader.start(&_flash_ramps[flash_lap], 1.0f); }

void Race::event_flash()
{
    _fader.start(&_flash_ramps[flash_event], 0.5f);
    if (!_controllers.front()->_destroyed)
        _camera_man._hud.play_effect(4);
}

void Race::boost_tint(float strength)
{
    // From the ramps of the race's start, not from the tint the fader may
    // have just set: a held booster stays at its tint.
    _boost_ramp = boost_ramp(_fader.captured(), strength);
    _fader.start(&_boost_ramp, 0.25f);
}
