#include "quellario/speeder/speedersounds.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/options.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/random.h"
#include "vexlor/sound3d.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct ClipEntry {
    const char* file;
    float volume;   // linear, 0 to 1
};

constexpr ClipEntry clip_table[] = {
    {"speed_2.wav",     0.3f},
    {"speed_3.wav",     0.3f},
    {"attach.wav",      0.3f},
    {"cooler.wav",      0.3f},
    {"booster.wav",     1.0f},
    {"gear_up.wav",     0.2f},
    {"gear_down.wav",   0.2f},
    {"sonic_boom.wav",  1.0f},
    {"wind.wav",        0.1f},
    {"roll_loop.wav",   0.4f},
    {"explosion.wav",   1.0f},
    {"bump1.wav",       0.8f},
    {"bump2.wav",       0.8f},
    {"bump3.wav",       0.8f},
    {"impact1.wav",     0.8f},
    {"impact2.wav",     0.8f},
    {"impact3.wav",     0.8f},
};
static_assert(std::size(clip_table) == SpeederSounds::clip_count, "one row per clip, in Clip order");

// Speeds in cm/s. A gear gives way to the next at its upshift speed and to a
// lower one only at its downshift speed; the gap between the two keeps the
// engine from hunting between gears. Gear 0 has no downshift bound and gear 6
// no upshift bound (their entries are unused).
struct GearBounds {
    float upshift_speed;
    float downshift_speed;
};

constexpr GearBounds gear_table[] = {
    {0.0f,        0.0f},
    {2777.7778f,  0.0f},
    {5555.5557f,  2500.0f},
    {13888.889f,  5000.0f},
    {22222.223f,  12500.0f},
    {33000.0f,    19444.445f},
    {0.0f,        31000.0f},
};
static_assert(std::size(gear_table) == SpeederSounds::top_gear + 1, "one row per gear");

// The supersonic fade runs from full at 31000 cm/s to nothing at 33000 cm/s.
constexpr float fade_start_speed = 31000.0f;
constexpr float fade_per_speed = 0.0005f;
// Clip 1's pitch rises with speed at 0.26 per this speed; its level tops out here.
constexpr float engine_top_speed = 33000.0f;
// What an engine level at or below 0 becomes: -100 dB, silent in practice.
constexpr float silent_level = 0.00001f;

// A positional engine's level runs from low to high as the speed rises to
// its top speed (cm/s).
constexpr float level_low = 0.1f;
constexpr float level_high = 0.3f;
constexpr float positional_top_speed = 8250.0f;

float audible(float level) { return level > 0.0f ? level : silent_level; }

const Options& options() { return SpeederContext::instance().options(); }

void loop_positional(vlx::SoundObject3D* sound)
{
    if (sound && sound->voice())
        sound->voice()->play(0, true);
}

void stop_positional(vlx::SoundObject3D* sound)
{
    if (sound && sound->voice())
        sound->voice()->stop();
}

void set_pitch_and_gain(vlx::SoundObject3D* sound, float pitch, float decibels)
{
    if (!sound || !sound->voice())
        return;
    sound->voice()->set_pitch(pitch);
    sound->voice()->set_gain(decibels);
}

}  // namespace

SpeederSounds::SpeederSounds(const SpeederResourceDatabase&, vlx::SoundObject3D* speed_sound_1,
                             vlx::SoundObject3D* speed_sound_2, int local)
    : SpeederSounds(speed_sound_1, speed_sound_2, local)
{
}

SpeederSounds::SpeederSounds(vlx::SoundObject3D* speed_sound_1, vlx::SoundObject3D* speed_sound_2, int local)
    : _local(local), _speed_sound_1(speed_sound_1), _speed_sound_2(speed_sound_2)
{
    if (!is_local())
        return;
    for (std::size_t i = 0; i < clip_count; ++i) {
        _locators[i].set_path(data_folders[folder_shared]);
        _clips[i].load(&_locators[i], clip_table[i].file, false);
    }
    for (std::size_t i = 0; i < clip_count; ++i)
        _clips[i].set_volume(clip_table[i].volume);
}

bool SpeederSounds::engine_sound_on() const
{
    return options()._engine_sound != 0;
}

void SpeederSounds::start()
{
    if (!engine_sound_on() || options()._silence)
        return;
    _running = true;
    if (is_local()) {
        _clips[clip_engine_1].play_looped();
        _clips[clip_engine_2].play_looped();
        _clips[clip_roll].play_looped();
    } else {
        loop_positional(_speed_sound_1);
        loop_positional(_speed_sound_2);
    }
}

void SpeederSounds::stop()
{
    _running = false;
    stop_positional(_speed_sound_1);
    stop_positional(_speed_sound_2);
    if (!is_local())
        return;
    // An explosion started just before goes on to its end.
    for (std::size_t i = 0; i < clip_count; ++i) {
        if (i != clip_explosion)
            _clips[i].stop();
    }
}

void SpeederSounds::update_engine_sound(float throttle, float speed)
{
    if (!engine_sound_on() || !_running)
        return;
    if (!is_local()) {
        float level = std::clamp(speed * (level_high - level_low) / positional_top_speed + level_low, level_low, level_high);
        float decibels = float(20.0 * std::log10(double(level)));
        set_pitch_and_gain(_speed_sound_1, level / level_high * 0.4f + 1.1f, decibels);
        set_pitch_and_gain(_speed_sound_2, 1.0f + std::min(speed * 0.26f / positional_top_speed, 0.26f), decibels);
        return;
    }

    _clips[clip_roll].set_pitch(1.0f + 0.4f * _roll);
    _clips[clip_roll].set_volume(0.2f * _roll);

    float t = std::clamp(throttle, 0.0f, 1.0f);
    float fraction = update_gear(speed);
    float rise;
    if (_detached) {
        _engine_load = t;
        rise = 0.4f * t;
    } else {
        _engine_load = fraction * t;
        rise = 0.4f * fraction * t;
    }
    float gear_pitch = float(_gear) * 0.1f;
    _clips[clip_engine_1].set_pitch(std::min(gear_pitch + 0.8f + rise, gear_pitch + 1.2f));
    _clips[clip_engine_2].set_pitch(1.0f + speed * 0.26f / engine_top_speed);

    float level_1 = audible(std::min(0.2f * t + 0.1f, 0.3f));
    float level_2 = audible(std::min(0.2f * speed / engine_top_speed + 0.1f, 0.3f));
    if (_supersonic) {
        float fade = 1.0f - (speed - fade_start_speed) * fade_per_speed;
        fade = fade > 1.0f ? 1.0f : audible(fade);
        level_1 = std::min(level_1, fade);
        level_2 = std::min(level_2, fade);
        _clips[clip_booster].set_volume(fade);
    }
    _clips[clip_engine_1].set_volume(level_1);
    _clips[clip_engine_2].set_volume(level_2);
}

float SpeederSounds::update_gear(float speed)
{
    if (!is_local())
        return 0.0f;
    std::uint8_t gear = 0;
    while (gear < top_gear && !(speed < gear_table[gear].upshift_speed))
        ++gear;
    if (gear < _gear && speed > gear_table[_gear].downshift_speed)
        gear = _gear;

    // Below gear 1 the engine idles and in the top gear it is at its top;
    // neither has a band of its own.
    float fraction = gear == top_gear ? 1.0f : 0.0f;
    if (gear >= 1 && gear < top_gear) {
        const GearBounds& bounds = gear_table[gear];
        fraction = (speed - bounds.downshift_speed) / (bounds.upshift_speed - bounds.downshift_speed);
    }

    if (gear == _gear)
        return fraction;
    if (gear == top_gear) {
        _supersonic = true;
        if (!_clips[clip_sonic_boom].is_playing())
            _clips[clip_sonic_boom].play_once();
        if (!_clips[clip_wind].is_playing())
            _clips[clip_wind].play_looped();
    } else {
        if (_clips[clip_wind].is_playing())
            _clips[clip_wind].stop();
        // The fade of the top gear also turned the booster down; give it
        // back its level, or a sharp drop out of the fade leaves it silent.
        if (_supersonic)
            _clips[clip_booster].set_volume(clip_table[clip_booster].volume);
        _supersonic = false;
    }
    if (gear > _gear && gear != top_gear && _gear != 0)
        _clips[clip_gear_up].play_once();
    else if (gear < _gear)
        _clips[clip_gear_down].play_once();
    _gear = gear;
    return fraction;
}

void SpeederSounds::play_booster()
{
    if (!is_local() || !engine_sound_on() || !_running)
        return;
    if (!_clips[clip_booster].is_playing())
        _clips[clip_booster].play_once();
}

void SpeederSounds::stop_booster()
{
    if (is_local() && _clips[clip_booster].is_playing())
        _clips[clip_booster].stop();
}

void SpeederSounds::play_attach()
{
    restart(clip_attach);
}

void SpeederSounds::play_detach()
{
    restart(clip_attach);
}

void SpeederSounds::play_cooler()
{
    restart(clip_cooler);
}

void SpeederSounds::play_speeder_impact()
{
    play_one_of(clip_bump_1);
}

void SpeederSounds::play_obstacle_impact()
{
    play_one_of(clip_impact_1);
}

void SpeederSounds::play_explosion()
{
    if (is_local() && engine_sound_on())
        _clips[clip_explosion].play_once();
}

void SpeederSounds::restart(Clip index)
{
    if (!is_local() || !engine_sound_on())
        return;
    if (_clips[index].is_playing())
        _clips[index].stop();
    _clips[index].play_once();
}

void SpeederSounds::play_one_of(int first)
{
    if (!is_local() || !engine_sound_on())
        return;
    // One hit at a time: a second contact while one still sounds is not heard.
    for (int i = first; i < first + 3; ++i) {
        if (_clips[i].is_playing())
            return;
    }
    _clips[first + vlx::rand() % 3].play_once();
}
