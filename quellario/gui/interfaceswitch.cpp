// Screen switching: requests by id or back, the transition machine that
// fades the GUI's colours out, waits for the leaving screen's animation,
// swaps the screens and fades the colours in again, and the chain of screen
// animations beside it. Nothing here allocates once every animation name
// has been met.

#include "quellario/gui/interface.h"

#include "vexlor/timer.h"

#include <algorithm>

namespace {

// The colour the fade-in passes through before it blends to the screens' own.
constexpr GUIColour fade_colour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr GUIColour no_colour{0.0f, 0.0f, 0.0f, 0.0f};

constexpr double fade_out_rate = 2.0;       // 0.5 s
constexpr double swap_pause = 0.25;         // seconds between the swap and the fade-in
constexpr double fade_in_rate = 5.7142858;  // 0.175 s each for the fade-in and the blend

// Screen animations are played on a timeline of one second: the first half
// brings a screen in, the second takes it out.
constexpr double half_duration = 1.0;

double clamp_unit(double v)
{
    return v > 1.0 ? 1.0 : std::max(v, 0.0);
}

}  // namespace

void Interface::request_switch(MenuId id)
{
    _current_id = id;
    _transition_state = state_requested;
    // Off at once: a second click or Return queued in the same frame must
    // not act on the screen that is leaving.
    _gui.set_input_enabled(false);
}

void Interface::goto_menu(std::uint32_t low, std::uint32_t high)
{
    const MenuId id = (MenuId(high) << 32) | MenuId(low);
    Menu* target = find_menu(id);
    if (!target)
        return;
    if (_current_menu)
        target->set_return_id(_current_menu->class_id());
    request_switch(id);
}

void Interface::go_back()
{
    if (!_current_menu)
        return;
    const MenuId id = _current_menu->return_id();
    if (!find_menu(id))
        return;
    request_switch(id);
}

void Interface::play_animation(const char* name)
{
    if (_running_animation) {
        _running_animation->play_range(half_duration, 0.5, 1.0);
        play_sound(sound_menu_out);
    }
    _pending_animation = &find_animation(name ? name : "");
    _camera_ready = false;
}

void Interface::skip_animation()
{
    if (!_running_animation || !_pending_animation)
        return;
    _running_animation->set_time(1.0, 0.0);
    _running_animation = _pending_animation;
    _running_animation->play_range(half_duration, 0.0, 0.5);
}

void Interface::update_animations()
{
    if (!_playing.empty()) {
        for (auto entry = _playing.begin(); entry != _playing.end();) {
            entry->second->update();
            if (entry->second->is_running())
                ++entry;
            else
                entry = _playing.erase(entry);
        }
        if (_current_menu)
            _current_menu->layout();
    }

    if (_running_animation) {
        if (!_running_animation->is_running()) {
            if (_pending_animation) {
                // The leaving screen has played out: the coming one comes in.
                _running_animation = _pending_animation;
                _pending_animation = nullptr;
                _running_animation->play_range(half_duration, 0.0, 0.5);
                _camera_ready = true;
                play_sound(sound_menu_in);
            } else {
                _camera_ready = true;
            }
            return;
        }
        _running_animation->update();
        if (_current_menu)
            _current_menu->layout();
    } else if (_pending_animation) {
        // Nothing to play out: the coming screen's first half starts now,
        // and the swap waits until it has played.
        _running_animation = _pending_animation;
        _pending_animation = nullptr;
        _running_animation->play_range(half_duration, 0.0, 0.5);
        play_sound(sound_menu_in);
    }
}

void Interface::set_gui_colours(const std::array<GUIColour, 3>& colours)
{
    for (std::size_t i = 0; i < colours.size(); ++i)
        _gui.colours[i] = colours[i];
    _gui.refresh();
}

void Interface::fade_gui(float x)
{
    for (std::size_t i = 0; i < _colours.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            _gui.colours[i][c] = fade_colour[c] * (1.0f - x);
    _gui.refresh();
}

void Interface::blend_gui(float x)
{
    for (std::size_t i = 0; i < _colours.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            _gui.colours[i][c] = _colours[i][c] + (fade_colour[c] - _colours[i][c]) * (1.0f - x);
    _gui.refresh();
}

void Interface::scale_gui(float x)
{
    for (std::size_t i = 0; i < _colours.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            _gui.colours[i][c] = _colours[i][c] * (1.0f - x);
    _gui.refresh();
}

void Interface::update_transition()
{
    switch (_transition_state) {
    case state_idle:
        if (_exit_pending) {
            _gui.set_input_enabled(false);
            if (_running_animation && _running_animation->is_running())
                return;
            _exit_pending = false;
            end_run(_pending_result);
        } else {
            _gui.set_input_enabled(true);
        }
        return;

    case state_requested: {
        _transition_time = vlx::Timer::instance().now();
        set_gui_colours(_colours);
        _gui.set_input_enabled(false);
        _transition_state = state_fading_out;
        if (_current_menu)
            _current_menu->leave();
        if (Menu* target = find_menu(_current_id))
            target->enter();
        return;
    }

    case state_fading_out: {
        const double now = vlx::Timer::instance().now();
        const double v = clamp_unit((now - _transition_time) * fade_out_rate);
        scale_gui(float(v));
        if (v >= 1.0) {
            _transition_time = now;
            _transition_state = state_swapping;
        }
        return;
    }

    case state_swapping: {
        set_gui_colours({no_colour, no_colour, no_colour});
        if (!_camera_ready)
            return;
        if (_current_menu) {
            _current_menu->on_hide();
            _current_menu->hide();
        }
        if (Menu* target = find_menu(_current_id)) {
            _current_menu = target;
            target->show();
            _gui.refresh();
        }
        _transition_time = vlx::Timer::instance().now() + swap_pause;
        _transition_state = state_fading_in;
        return;
    }

    case state_fading_in: {
        const double now = vlx::Timer::instance().now();
        const double v = clamp_unit((now - _transition_time) * fade_in_rate);
        fade_gui(float(1.0 - v));
        if (v >= 1.0) {
            _transition_time = now;
            _transition_state = state_blending;
        }
        return;
    }

    case state_blending: {
        const double now = vlx::Timer::instance().now();
        const double v = clamp_unit((now - _transition_time) * fade_in_rate);
        blend_gui(float(v));
        if (v >= 1.0) {
            _transition_time = now;
            _transition_state = state_finishing;
        }
        return;
    }

    case state_finishing:
        set_gui_colours(_colours);
        _gui.set_input_enabled(true);
        _transition_state = state_idle;
        return;

    default:
        return;
    }
}
