// The head-up display's frame update: the order of its steps, the numeric
// texts with their per-frame layout, the message lines and the diagnostic
// readouts. Everything is formatted into stack buffers or strings that keep
// their storage, so a steady frame allocates nothing.

#include "quellario/hud/hud.h"

#include "quellario/config/options.h"
#include "quellario/config/textformat.h"
#include "quellario/hud/hudrace.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/track.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr float mach_per_cm_per_second = 3.030303e-05f;   // 1 / 33000
constexpr std::size_t message_lines = 5;

// Formats into a stack buffer and hands the result to the text; a result
// longer than the buffer is cut rather than allocated for.
template <class... Args>
void set_formatted(vlx::Text& text, const char* format, Args... args)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) {
        text.text.clear();
        return;
    }
    text.text.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Rounds to nearest, ties to even, inside the int range; a speed that is
// not a number reads 0 rather than converting out of range.
int rounded(float value)
{
    const float r = std::nearbyint(value);
    if (std::isnan(r))
        return 0;
    if (r >= 2147483648.0f)
        return INT_MAX;
    if (r < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(r);
}

const char* position_suffix(int position)
{
    switch (position) {
    case 1:
        return "ST";
    case 2:
        return "ND";
    case 3:
        return "RD";
    default:
        return "TH";
    }
}

void set_scale(vlx::Text& text, float scale)
{
    text.size_x = scale;
    text.size_y = scale;
}

}  // namespace

void HUD::update(const vlx::FrameTime& frame)
{
    _nose_cone.update();
    for (vlx::Controller* controller : _controllers)
        controller->update(frame);
    update_standings();
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    _radar.update(environment.camera, frame);
    play_voices();

    // The rest reads the player, which the race stores at its start.
    if (_view_mode == 2 || _player == nullptr)
        return;

    update_texts();
    update_messages();
    update_award();
    update_wrong_way();
    update_intro();
    update_pointer();
    update_acc_bar();
    update_heat();
    update_detach();
    update_booster_bar();
    update_rpm_and_gear();
    update_rotators();
    update_debug_readouts();

    const Track& track = _race->track();
    collect_markers(track._icon_boxes, _markers[0]);
    collect_markers(track._x_icon_boxes, _markers[1]);
    collect_markers(track._i_icon_boxes, _markers[2]);
    collect_markers(track._c_icon_boxes, _markers[4]);
    collect_markers(track._b_icon_boxes, _markers[3]);
    place_markers();

    for (vlx::Model* model : _models)
        model->update_transforms();
}

void HUD::update_texts()
{
    const SpeederController& player = *_player;
    const Options& options = SpeederContext::instance().options();

    // Off the track only the flight velocity says how fast the speeder goes.
    const float speed = player._attached ? player._speed : vlx::length(player._state.velocity);
    const float per_unit = options._use_mph ? MPH_PER_CM_PER_SECOND : KPH_PER_CM_PER_SECOND;
    set_formatted(_speed_text, "%.4d", rounded(speed * per_unit));
    set_formatted(_mach_text, "MACH %2.1f", static_cast<double>(speed * mach_per_cm_per_second));

    // 64 bits: the lap counter counts down from 0, one per lap.
    set_formatted(_lap_text, "%lld", 1LL - static_cast<long long>(player._track_point.wraps));

    if (player._race_position > 0) {
        set_formatted(_position_text, "%d", player._race_position);
        _position_suffix_text.text.assign(position_suffix(player._race_position));
    }

    const double mega_boost =
        _race->racer_count() > 0 ? _race->racer(0)->_mega_boost_time : player._mega_boost_time;
    if (mega_boost > 0.0)
        set_formatted(_mega_booster_text, "%2.2f", mega_boost);
    else
        _mega_booster_text.text.clear();

    format_time(_race_time_text.text, _race->race_time(), '.', true);

    if (player._last_lap_time != 0.0) {
        format_time(_line, player._last_lap_time, '.', true);
        _lap_time_text.text.assign("LAP TIME ");
        _lap_time_text.text.append(_line);
    }

    set_scale(_lap_text, 0.11f);
    _lap_text.x = -0.435f;
    _lap_text.y = 0.24f;
    set_scale(_lap_label, 0.031f);
    _lap_label.x = _lap_text.x - _lap_text.extent().width;
    _lap_label.y = _lap_text.y - 0.00977f;

    set_scale(_position_text, 0.11f);
    _position_text.x = 0.435f;
    _position_text.y = 0.24f;
    set_scale(_position_suffix_text, 0.031f);
    _position_suffix_text.x = _position_text.x + _position_text.extent().width;
    _position_suffix_text.y = _position_text.y - 0.00977f;

    _race_time_text.x = 0.0f;
    _race_time_text.y = 0.1395f;
    set_scale(_race_time_text, 0.031f);

    _lap_time_text.x = 0.0f;
    _lap_time_text.y = 0.1705f;
    set_scale(_lap_time_text, 0.031f);

    _speed_text.x = 0.0f;
    _speed_text.y = 0.49f;
    set_scale(_speed_text, 0.11f);

    // Measured with the scale it still has from the last frame.
    _mach_text.x = 0.0f;
    _mach_text.y = 0.49f + _mach_text.extent().height;
    set_scale(_mach_text, 0.031f);

    _mega_booster_text.x = 1.0f;
    _mega_booster_text.y = 0.75f;
    set_scale(_mega_booster_text, 0.11f);

    _message_text.x = 0.0f;
    _message_text.y = -0.75f;
    set_scale(_message_text, 0.031f);
}

void HUD::update_messages()
{
    const std::deque<SpeederController::Message>& messages = _player->_messages;
    const std::size_t first = messages.size() > message_lines ? messages.size() - message_lines : 0;
    std::string& text = _message_text.text;
    text.clear();
    for (std::size_t i = first; i < messages.size(); ++i) {
        if (i != first)
            text.push_back('\n');
        text.append(messages[i].text);
    }
}

void HUD::update_debug_readouts()
{
    vlx::RenderDevice* device = SpeederContext::instance().render_device();
    if (device != nullptr) {
        set_formatted(_debug_texts[0], "%.8X", static_cast<unsigned>(device->get_frame_count()));
        set_formatted(_debug_texts[1], "%.8X", static_cast<unsigned>(device->get_vertex_count() & 0xffffffffu));
        // Primitives since the last readout; the low words wrap together.
        const std::uint64_t primitives = device->get_primitive_count();
        const auto since = static_cast<std::uint32_t>(primitives) - static_cast<std::uint32_t>(_last_primitives);
        set_formatted(_debug_texts[2], "%.8d", static_cast<int>(since));
        _last_primitives = primitives;
    }

    const vlx::Matrix4 transform = _player->transform();
    set_formatted(_debug_texts[3], "%.6f", static_cast<double>(transform.m[2]));
    set_formatted(_debug_texts[4], "%.6f", static_cast<double>(transform.m[6]));
    set_formatted(_debug_texts[5], "%.6f", static_cast<double>(transform.m[10]));
    // The path record holds one float before its lap counter: the parameter.
    set_formatted(_debug_texts[6], "%2.5f", static_cast<double>(_player->_track_point.param));
    set_formatted(_debug_texts[7], "%2.5f", static_cast<double>(_player->_track_point.param));
}
