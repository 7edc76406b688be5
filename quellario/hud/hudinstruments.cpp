// The instrument cluster's motion and colours: the power-up with which the
// display switches on, the hue and opacity colours, the staggered reveal of
// the texts, and the gauges (wrong way, pointer, bars, heat alarm, detach
// flash, rev dial, gear needle, rotators). Runs in the frame update unless
// the view mode is 2; allocates nothing.

#include "quellario/hud/hud.h"

#include "quellario/config/options.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/colour.h"
#include "vexlor/timer.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

using vlx::pi;
using vlx::two_pi;

// When each text starts to appear, in seconds after the power-up begins:
// the speed first, the message lines last.
struct Reveal {
    int text;
    double time;
};

constexpr std::array<Reveal, HUD::text_count> reveal_table = {{
    {HUD::speed_index,             1.0},
    {HUD::lap_label_index,         1.25},
    {HUD::lap_index,               1.25},
    {HUD::race_time_index,         1.5},
    {HUD::mach_index,              1.75},
    {HUD::position_suffix_index,   2.0},
    {HUD::position_index,          2.0},
    {HUD::debug_index,             2.5},
    {HUD::debug_index + 1,         2.75},
    {HUD::debug_index + 2,         3.0},
    {HUD::debug_index + 3,         3.25},
    {HUD::debug_index + 4,         3.5},
    {HUD::debug_index + 5,         3.75},
    {HUD::debug_index + 6,         4.0},
    {HUD::debug_index + 7,         4.25},
    {HUD::lap_time_index,          4.5},
    {HUD::mega_booster_index,      4.75},
    {HUD::message_index,           5.0},
}};
static_assert(reveal_table.back().text == HUD::message_index, "a row of the reveal table is missing");

// One phase of the power-up: the control values of its curves for the
// horizontal and vertical scale and the saturation switch.
struct PowerUpPhase {
    float x[4];
    float y[4];
    float s[4];
};

constexpr std::array<PowerUpPhase, 4> power_up_phases = {{
    {{0.0f, 2.0f, 2.0f, 2.3f}, {0.01f, 0.03f, 0.03f, 0.2f}, {0.0f, 0.32f, 0.32f, 0.32f}},
    {{2.3f, 2.6f, 2.0f, 1.8f}, {0.2f, 0.19f, 1.8f, 2.2f}, {0.32f, 0.32f, 0.32f, 0.5f}},
    {{1.8f, 1.7f, 1.9f, 2.1f}, {2.2f, 2.6f, 2.1f, 1.9f}, {0.5f, 0.82f, 0.82f, 1.0f}},
    {{2.1f, 2.3f, 1.9f, 2.0f}, {1.9f, 1.7f, 2.1f, 2.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},   // saturation fixed
}};

constexpr float phase_length = 0.125f;
constexpr int saturation_on = 87;

float curve(const float (&p)[4], float c)
{
    const float m = 1.0f - c;
    return p[0] * m * m * m + 3.0f * p[1] * c * m * m + 3.0f * p[2] * c * c * m + p[3] * c * c * c;
}

int round_even(float v)
{
    return static_cast<int>(std::nearbyint(v));
}

std::uint32_t with_alpha(std::uint32_t colour, int alpha)
{
    return (colour & 0x00ffffffu) | (static_cast<std::uint32_t>(alpha & 0xff) << 24);
}

std::uint32_t packed(int red, int green, int blue, int alpha)
{
    return static_cast<std::uint32_t>(red & 0xff) | static_cast<std::uint32_t>(green & 0xff) << 8 |
           static_cast<std::uint32_t>(blue & 0xff) << 16 | static_cast<std::uint32_t>(alpha & 0xff) << 24;
}

// hsv_to_rgb with alpha; rgb starts black, as the conversion leaves it
// unwritten for a negative hue.
void hsv_colour(float hue, float saturation, float value, float alpha, float (&rgba)[4])
{
    rgba[0] = rgba[1] = rgba[2] = 0.0f;
    vlx::hsv_to_rgb(hue, saturation, value, rgba);
    rgba[3] = alpha;
}

// Colours every text whose reveal time has come, t seconds into the
// power-up: a grey rising from black to white in the first tenth of a
// second, then white turning to the hue. (A value of 20u would be white
// after a fortieth of a second, past the end of its range; 5u meets the
// white of the next stretch.) The diagnostic readouts stay at a quarter of
// the opacity.
void reveal_texts(std::array<vlx::Text, HUD::text_count>& texts, float hue, float opacity, double t)
{
    const float quarter = 0.25f * opacity;
    for (const Reveal& row : reveal_table) {
        if (t < row.time)
            continue;
        const float u = static_cast<float>(2.0 * (t - row.time));
        float rgba[4];
        if (u < 0.2f)
            hsv_colour(hue, 0.0f, 5.0f * u, 1.0f, rgba);
        else if (u < 1.0f)
            hsv_colour(hue, (u - 0.2f) * 0.9666667f, 1.0f, 1.0f, rgba);
        else
            hsv_colour(hue, 1.0f, 1.0f, 1.0f, rgba);
        if (row.text >= HUD::debug_index) {
            for (float& component : rgba)
                component *= quarter;
        }
        texts[static_cast<std::size_t>(row.text)].set_colour(rgba);
    }
}

vlx::Matrix4 rotation(float a, float b, float c)
{
    vlx::Matrix4 m;
    m.set_rotation(a, b, c);
    return m;
}

// (a, b) scaled to unit length; both 0 when its length is 0.
void normalise(float& a, float& b)
{
    const float length = std::sqrt(a * a + b * b);
    if (length == 0.0f) {
        a = b = 0.0f;
        return;
    }
    a /= length;
    b /= length;
}

}  // namespace

void HUD::update_intro()
{
    const double now = vlx::Timer::instance().elapsed();
    if (now < _intro_start)
        return;
    const double t = now - _intro_start;

    // The last phase holds the final scale exactly.
    int saturation = 100;
    float e = 1.0f;
    _intro_matrix(0, 0) = 0.003125f;
    _intro_matrix(2, 1) = 0.004166667f;
    const int phase = t < 4 * phase_length ? static_cast<int>(t / phase_length) : 4;
    if (phase < 4) {
        const float c = static_cast<float>(8.0 * t - phase);
        const PowerUpPhase& p = power_up_phases[static_cast<std::size_t>(phase)];
        _intro_matrix(0, 0) = curve(p.x, c) * 0.0015625f;
        _intro_matrix(2, 1) = curve(p.y, c) * 0.0020833334f;
        saturation = phase < 3 ? saturation_on * round_even(curve(p.s, c)) : saturation_on;
        e = phase < 3 ? 0.0f : c;
    }
    _intro_matrix(1, 2) = 0.00066666666f;
    _intro_matrix(3, 2) = 0.6666667f;
    _intro_matrix(3, 3) = 1.0f;

    reveal_texts(_texts, _hue, _opacity, t);

    _colour = with_alpha(vlx::hsv_to_color(_hue_int, saturation, _opacity_percent), _opacity_percent * 255 / 100);
    const std::uint32_t dim =
        with_alpha(vlx::hsv_to_color(_hue_int, saturation, _opacity_percent / 4), _opacity_percent * 64 / 100);
    for (int icon : {center_icon, accbar_icon, coolthing_parts_icon, coolthing_icon})
        _icons[static_cast<std::size_t>(icon)].set_colour(0, _colour);
    _icons[grid_icon].set_colour(0, dim);
    for (int icon : {rotator1_icon, rotator2_icon, rpm_icon, gear_icon})
        _icons[static_cast<std::size_t>(icon)].set_colour(0, _colour);
    _icons[drake_icon].set_colour(0, t < 1.0 ? _colour : vlx::hsv_to_color(_hue_int, 100, 100));

    // Radar, award and warning reach full strength after a second, whatever
    // the opacity; the standings follow the opacity.
    const float fade = t >= 1.0 ? 1.0f : e * _opacity;
    float main[4];
    hsv_colour(_hue, 1.0f, fade, fade, main);
    _radar._line.set_colour(main[0], main[1], main[2], main[3]);
    std::copy(main, main + 4, _radar._marker_colour);
    _award_text.set_colour(main);
    _wrong_way_text.set_colour(main);
    hsv_colour(_hue + 268.0f, 1.0f, fade, fade, _radar._opponent_colour);
    hsv_colour(_hue, 0.1f, fade, fade, _radar._own_colour);

    const float standing = fade * _opacity;
    hsv_colour(_hue + 268.0f, 1.0f, standing, standing, _other_standing_colour);
    hsv_colour(_hue, 0.1f, standing, standing, _own_standing_colour);

    const std::uint32_t acc = vlx::hsv_to_color((_hue_int + 126) % 360, saturation_on, _opacity_percent);
    _icons[acc_icon].set_colour(0, with_alpha(acc, _opacity_percent * 255 / 100));
    _icons[booster_icon].set_colour(0, vlx::hsv_to_color((_hue_int + 45) % 360, saturation_on, 100));
}

void HUD::update_wrong_way()
{
    const bool against = (_player->_events & speeder_event::wrong_way) != 0;
    _wrong_way_text.visible = against && std::fmod(vlx::Timer::instance().elapsed(), 0.5) < 0.25;
}

void HUD::update_pointer()
{
    const vlx::Vector3 g = _player->guide_direction();
    const vlx::Matrix4 transform = _player->transform();
    const float a = vlx::dot(g, transform.row(0));
    const float b = vlx::dot(g, transform.row(1));
    const float l = std::sqrt(a * a + b * b);

    // With the track along the speeder's third axis the direction is
    // undefined: keep the needle unturned (it is transparent there) rather
    // than hand the device a matrix of NaNs.
    float cx = 0.0f, sy = 1.0f;
    if (std::isfinite(l) && l > 1e-6f) {
        cx = a / l;
        sy = b / l;
    }
    vlx::Matrix4 local = vlx::Matrix4::identity();
    local(0, 0) = sy;
    local(0, 2) = -cx;
    local(2, 0) = cx;
    local(2, 2) = sy;
    if (_view_mode == 1) {
        local(3, 0) = -0.85f;
        local(3, 1) = 0.8f;
    }
    _icons[pointer_icon].set_local_transform(0, local);

    float v = 2.0f * l;
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    _icons[pointer_icon].set_colour(0, with_alpha(vlx::hsv_to_color(_hue_int, saturation_on, round_even(100.0f * v)),
                                                  round_even(255.0f * v)));
}

void HUD::update_acc_bar()
{
    float v = 0.4f * _player->speeder().engine_rev();
    if (v > 0.4f)
        v = 0.5f;
    _icons[acc_icon].set_uv_offset(0, 0.0f, v);
}

void HUD::update_booster_bar()
{
    _icons[booster_icon].set_uv_offset(0, 0.0f, 0.5f * _player->_fuel / _player->parameters().booster_max_fuel);
}

void HUD::update_heat()
{
    const double now = vlx::Timer::instance().elapsed();
    const float h = 0.5f * _player->_heat / _player->parameters().max_heat;
    _icons[heat_icon].set_uv_offset(0, 0.0f, h);

    if (h >= 0.4f && !_alarm_on) {
        _alarm_on = true;
        _alarm_time = now;
        const Options& options = SpeederContext::instance().options();
        if (!options._silence && options._engine_sound != 0 && _alarm.playback)
            _alarm.playback->play(0, true);
    } else if (h < 0.4f && _alarm_on) {
        _alarm_on = false;
        if (_alarm.playback)
            _alarm.playback->stop();
    }

    HUDIcon& heater = _icons[heater_icon];
    HUDIcon& glow = _icons[glow_icon];
    if (_player->_cooler_time > 0.0f) {
        heater.set_colour(0, packed(79, 118, 207, 255));
        glow.set_colour(0, packed(79, 118, 207, 0));
    } else if (!_alarm_on) {
        heater.set_colour(0, 0);
        glow.set_colour(0, 0);
    } else {
        // A pulse of about 1.5 s: a quick rise, a slower fall, a pause.
        const float p = static_cast<float>(std::fmod(now - _alarm_time, 1.500136) * 0.6666062);
        if (p < 0.9f) {
            const float v = p < 0.15f ? p * 6.6666665f : (0.9f - p) * 1.3333334f;
            const int a = round_even(255.0f * v);
            heater.set_colour(0, packed(a, a / 8, a / 8, a));
            glow.set_colour(0, packed(round_even(255.0f * v * v), 0, 0, 0));
        } else {
            heater.set_colour(0, 0);
        }
    }
}

void HUD::update_detach()
{
    HUDIcon& icon = _icons[detach_icon];
    if (_player->_attached) {
        icon.set_colour(0, 0);
        return;
    }
    const float f = static_cast<float>(1.0 - 2.0 * std::fmod(vlx::Timer::instance().elapsed(), 0.5));
    icon.set_colour(0, packed(round_even(250.0f * f), round_even(192.0f * f), round_even(91.0f * f),
                              round_even(255.0f * f)));
}

void HUD::update_rpm_and_gear()
{
    const float dt = static_cast<float>(vlx::Timer::instance().delta());
    const float decay = std::pow(0.1f, dt);

    const float r = _player->speeder().engine_rev();
    if (r > _rpm_level)
        _rpm_level = r;
    _rpm_angle += _rpm_level * pi * dt;
    _icons[rpm_icon].set_local_transform(0, rotation(0.0f, _rpm_angle, 0.0f));
    _rpm_angle = std::fmod(_rpm_angle, two_pi);
    _rpm_level *= decay;

    // On a shift up the needle overshoots its new mark and falls back onto
    // it; on a shift down it falls to the lower mark and stops.
    const int n = _player->speeder().gear();
    const float target = static_cast<float>(n) * 0.39269909f;
    _gear_angle += _gear_spin * dt;
    if (n > _gear && target > _gear_angle)
        _gear_shifting = true;
    _gear_spin += _gear_shifting ? 8.0f * dt : -12.0f * dt;
    if (target <= _gear_angle) {
        _gear_shifting = false;
    } else if (!_gear_shifting) {
        _gear_angle = target;
        _gear_spin = 0.0f;
    }
    _gear_spin *= decay;
    _gear = n;
    _icons[gear_icon].set_local_transform(0, rotation(0.0f, _gear_angle, 0.0f));
}

void HUD::update_rotators()
{
    const vlx::Matrix4 transform = _player->transform();
    const vlx::Vector3 y = transform.row(1), z = transform.row(2);
    const vlx::Vector3 last_x = _last_orientation.row(0), last_y = _last_orientation.row(1),
                       last_z = _last_orientation.row(2);

    // Turns since the last frame: roll from the z axis, pitch from the y axis.
    float a = vlx::dot(z, last_x), b = vlx::dot(z, last_z);
    normalise(a, b);
    float roll = 0.0f;
    if (b >= -1.0f && b <= 1.0f)
        roll = a >= 0.0f ? -std::acos(b) : std::acos(b);
    _roll_angle += 0.5f * roll;

    float c = vlx::dot(y, last_x), d = vlx::dot(y, last_y);
    normalise(c, d);
    float pitch = 0.0f;
    if (d >= -1.0f && d <= 1.0f)
        pitch = c < 0.0f ? -std::acos(d) : std::acos(d);
    _pitch_angle += 0.05f * pitch;

    _roll_angle = std::fmod(_roll_angle, two_pi);
    _pitch_angle = std::fmod(_pitch_angle, two_pi);
    _icons[rotator1_icon].set_local_transform(0, rotation(0.0f, 0.0f, _roll_angle));
    _icons[rotator2_icon].set_local_transform(0, rotation(0.0f, 0.0f, _pitch_angle));
    _last_orientation = transform;
}
