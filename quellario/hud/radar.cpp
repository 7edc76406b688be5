#include "quellario/hud/radar.h"

#include "quellario/base/datafolders.h"
#include "quellario/hud/hudrace.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/track.h"
#include "vexlor/assertion.h"
#include "vexlor/bezier.h"
#include "vexlor/matrix4.h"
#include "vexlor/vector.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace {

// Strip units per centimetre sideways and vertically (the single-precision
// constant, slightly below 1e-4) and along the player's z axis (negated: what
// lies ahead, along -z, goes up the strip).
constexpr float lateral_scale = 0.0001f;
constexpr float depth_scale = -0.000015000004f;

// The strip's centre, where the player's own blip sits.
constexpr float strip_y = 0.1f;
constexpr float blip_x = -0.9f;
constexpr float name_x = -0.89f;

// Fade of a marker: opaque up to |d| = start, transparent from |d| = 0.5.
struct Fade {
    float start;
    float gain;
};
constexpr Fade goal_fade = {0.25f, 4.0f};
constexpr Fade racer_fade = {0.335f, 6.060606f};   // racers and checkpoints

using vlx::two_pi;

// "HUD\Textures"; the locator adds the separator.
std::string texture_folder()
{
    return std::string(data_folders[folder_hud]) + "Textures";
}

void set_texture(vlx::SimpleTexture& texture, vlx::GeneralImageParser& image)
{
    texture.producer = &image;
    texture.max_levels = 1;
    texture.size_divisor = 1;
}

void place_sprite(vlx::Sprite& sprite, vlx::Texture* texture, float x, float y, float half_width,
                  float half_height)
{
    sprite.texture = texture;
    sprite.x = x;
    sprite.y = y;
    sprite.half_width = half_width;
    sprite.half_height = half_height;
}

void set_scaled_colour(vlx::Sprite& sprite, const float colour[4], float factor)
{
    sprite.set_colour(colour[0] * factor, colour[1] * factor, colour[2] * factor, colour[3] * factor);
}

// Where a world point shows on the strip, seen from the player's transform
// (rows x, y, z axes and the position).
struct Marker {
    float d;        // strip units above the player's blip
    bool in_range;  // close enough sideways and vertically to be seen
};

Marker place(const vlx::Matrix4& player, const vlx::Vector3& point)
{
    const vlx::Vector3 r = point - player.translation();
    // The products are truncated at full precision: just under 20000 cm
    // still counts as in range.
    const double a = static_cast<double>(vlx::dot(r, player.row(0))) * static_cast<double>(lateral_scale);
    const double b = static_cast<double>(vlx::dot(r, player.row(1))) * static_cast<double>(lateral_scale);
    const bool in_range = std::fabs(std::trunc(a)) <= 1.0 && std::fabs(std::trunc(b)) <= 1.0;
    return Marker{vlx::dot(r, player.row(2)) * depth_scale, in_range};
}

float alpha_of(const Marker& marker, const Fade& fade)
{
    if (!marker.in_range)
        return 0.0f;
    const float alpha = 1.0f - (std::fabs(marker.d) - fade.start) * fade.gain;
    if (!(alpha > 0.0f))
        return 0.0f;
    return alpha > 1.0f ? 1.0f : alpha;
}

}  // namespace

Radar::Radar(HUDRace* race, SpeederController* player, vlx::Font* font)
    : _race(race),
      _locator(texture_folder()),
      _player(player),
      _blimp_image("radar_blimp", &_locator),
      _line_image("radar_line", &_locator),
      _goal_image("radar_goal", &_locator),
      _checkpoint_image("radar_checkpoint", &_locator),
      _font(font)
{
    VLX_ASSERT(_font != nullptr, "font != 0");
    set_texture(_blimp_texture, _blimp_image);
    set_texture(_line_texture, _line_image);
    set_texture(_goal_texture, _goal_image);
    set_texture(_checkpoint_texture, _checkpoint_image);

    place_sprite(_line, &_line_texture, -0.898f, strip_y, 0.002f, 0.5f);
    _line.set_colour(_own_colour[0], _own_colour[1], _own_colour[2], _own_colour[3]);
    // White until the first update; the engine's sprites start out black.
    place_sprite(_goal, &_goal_texture, _line.half_width + blip_x, 0.5f, 0.05f, 0.05f);
    _goal.set_colour(1.0f, 1.0f, 1.0f, 1.0f);
    place_sprite(_own_blip, &_blimp_texture, blip_x, strip_y, 0.02f, 0.01f);
    _own_blip.set_colour(1.0f, 1.0f, 1.0f, 1.0f);
}

Radar::~Radar() = default;

void Radar::rebuild_racers(std::size_t count)
{
    _blips.clear();
    _names.clear();
    try {
        _blips.reserve(count);
        _names.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            _blips.emplace_back(new vlx::Sprite);
            vlx::Sprite& blip = *_blips.back();
            place_sprite(blip, &_blimp_texture, blip_x, strip_y, 0.02f, 0.01f);
            set_scaled_colour(blip, _opponent_colour, 1.0f);
            blip.visible = false;

            _names.emplace_back(new vlx::Text(*_font));
            vlx::Text& name = *_names.back();
            name.absolute_size = false;   // the scale is one character cell
            name.size_x = 0.03f;
            name.size_y = 0.03f;
            name.anchor_x = 0.0f;
            name.anchor_y = 0.5f;
        }
    } catch (...) {
        _blips.clear();
        _names.clear();
        throw;
    }
}

void Radar::rebuild_checkpoints(std::size_t count)
{
    _checkpoints.clear();
    try {
        _checkpoints.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            _checkpoints.emplace_back(new vlx::Sprite);
            vlx::Sprite& sprite = *_checkpoints.back();
            place_sprite(sprite, &_checkpoint_texture, _line.half_width + blip_x, strip_y, 0.065f, 0.065f);
            set_scaled_colour(sprite, _own_colour, 1.0f);
            sprite.visible = false;
        }
    } catch (...) {
        _checkpoints.clear();
        throw;
    }
}

void Radar::update(vlx::Camera*, const vlx::FrameTime& frame)
{
    if (_player == nullptr || _race == nullptr)
        return;
    const int racer_count = _race->racer_count();
    if (racer_count < 2)
        return;
    Track& track = _race->track();

    const std::size_t others = static_cast<std::size_t>(racer_count - 1);
    if (_blips.size() != others)
        rebuild_racers(others);
    const std::vector<vlx::Vector3>& checkpoints = track._checkpoint_positions;
    if (_checkpoints.size() != checkpoints.size())
        rebuild_checkpoints(checkpoints.size());

    _phase = static_cast<float>(_phase + frame.delta * 0.5);
    if (_phase > 1.0f)
        _phase -= 1.0f;
    _pulse = std::sin(two_pi * _phase) * 0.2f + 0.8f;
    set_scaled_colour(_own_blip, _own_colour, _pulse);

    const vlx::Matrix4 player = _player->transform();

    // A track without a centre curve has no start to show.
    const vlx::BezierGroup* curve = track._curve._curve;
    if (curve != nullptr && !curve->paths.empty() && !curve->paths.front().points.empty()) {
        const Marker goal = place(player, curve->paths.front().points.front());
        _goal.x = blip_x;
        _goal.y = goal.d + strip_y;
        _goal.visible = true;
        set_scaled_colour(_goal, _marker_colour, alpha_of(goal, goal_fade));
    }

    place_racers(player);

    for (std::size_t i = 0; i < _checkpoints.size(); ++i) {
        const Marker marker = place(player, checkpoints[i]);
        vlx::Sprite& sprite = *_checkpoints[i];
        sprite.x = _line.half_width + blip_x;
        sprite.y = marker.d + strip_y;
        sprite.visible = true;
        set_scaled_colour(sprite, _marker_colour, alpha_of(marker, racer_fade));
    }
}

void Radar::place_racers(const vlx::Matrix4& player)
{
    const int racer_count = _race->racer_count();
    // A player missing from the racer list lets every other racer qualify,
    // one more than there are slots: the slots bound the walk.
    std::size_t shown = 0;
    for (int i = 0; i < racer_count && shown < _blips.size(); ++i) {
        const SpeederController* racer = _race->racer(i);
        if (racer == _player || racer->_destroyed != 0)
            continue;
        const Marker marker = place(player, racer->transform().translation());
        const float alpha = alpha_of(marker, racer_fade) * _pulse;

        vlx::Sprite& blip = *_blips[shown];
        blip.x = blip_x;
        blip.y = marker.d + strip_y;
        blip.visible = true;
        set_scaled_colour(blip, _opponent_colour, alpha);

        vlx::Text& name = *_names[shown];
        name.x = name_x;
        name.y = -strip_y - marker.d;
        name.text.assign(racer->_name);   // keeps the string's storage once it is big enough
        name.visible = true;
        const float colour[4] = {_opponent_colour[0] * alpha, _opponent_colour[1] * alpha,
                                 _opponent_colour[2] * alpha, _opponent_colour[3] * alpha};
        name.set_colour(colour);
        ++shown;
    }
    for (std::size_t i = shown; i < _blips.size(); ++i) {
        _blips[i]->visible = false;
        _names[i]->visible = false;
    }
}

void Radar::render(vlx::RenderDevice& device)
{
    _line.render(device);
    _goal.render(device);
    for (const SharedHandle<vlx::Sprite>& checkpoint : _checkpoints) {
        if (checkpoint->visible)
            checkpoint->render(device);
    }
    for (std::size_t i = 0; i < _blips.size(); ++i) {
        if (_blips[i]->visible)
            _blips[i]->render(device);
        if (_names[i]->visible)
            _names[i]->render(device);
    }
    _own_blip.render(device);
}
