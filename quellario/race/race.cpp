/*
 * Runs one start of a race as a modal loop. run checks the context, then prepare loads the
 * closure, sets up the racers, plays the intro and lines the clock up to the countdown. With a
 * network link it waits until _ready, then go enables input, and race_frame repeats until the
 * closing countdown drops below zero or an end state is set, after which leave restores the
 * device. RunState holds the locals these steps share. RunLink ties the context's frame time and
 * _overlay to run's stack frame. Latches turn held buttons into single press or release edges.
 */
#include "quellario/race/race.h"

#include "platform/nxqutils.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/race/raceclosure.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/track.h"
#include "vexlor/progress.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Bits of the input system's buttons, as "Bindings.txt" names them.
enum RaceButton {
    button_escape = 3,
    button_cam1 = 4,
    button_cam2 = 5,
    button_cam3 = 6,
    button_cam4 = 7,
    button_next_speeder = 8,
    button_hue_up = 9,
    button_hue_down = 10,
    button_opacity_up = 11,
    button_opacity_down = 12,
    button_screenshot = 13,
    button_nose_cone = 14
};

// A camera button switches when it is let go: its camera type and whether
// the nose cone shows.
struct CameraButton {
    int button;
    int camera_type;
    bool nose_cone;
};
constexpr std::array<CameraButton, Race::camera_button_count> camera_buttons{{
    {button_cam1, 1, false},
    {button_nose_cone, 1, true},
    {button_cam2, 2, false},
    {button_cam3, 3, false},
    {button_cam4, 4, false},
}};

constexpr double countdown_begin = 15.0;    // frame time when the countdown starts
constexpr double countdown_beep = 16.5;     // the display's countdown start
constexpr double countdown_go = 18.5;
constexpr double overlay_off_time = 19.63;  // the countdown signs have gone
// Cap in seconds on one frame's simulation step: a 0.2 s frame still advances the simulation by
// only 0.05.
constexpr double max_step = 0.05;
constexpr float hue_rate = 45.0f;      // degrees per second
constexpr float opacity_rate = 0.25f;  // per second

// Only these camera types get the speed-driven field of view in set_field_of_view and the fixed
// view override in render_passes.
bool camera_type_has_fov(int type) { return type >= 1 && type <= 4; }

// Adds a backslash separator unless the directory is empty or already ends with one.
std::string fonts_directory(const Context& context)
{
    std::string directory = context._directories[folder_fonts];
    if (!directory.empty() && directory.back() != '\\')
        directory += '\\';
    return directory;
}

// Any stat failure reads as absent, and an existing directory of that name counts as present.
bool file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

// Members are built in their declaration order, so the locator exists before the image parser uses
// it, and _camera and _font exist before _camera_man takes them.
Race::Race(const RaceSetup& setup, Track& track, FrontEnd& front_end, IoInterface* io, vlx::ProgressMeter* progress)
    : _progress(progress),
      _io(io),
      _font_locator(fonts_directory(Context::instance())),
      _font_image("rosiban", &_font_locator),
      _font(_font_image),
      _track(&track),
      _camera_man(*this, _camera, _font, 1, nullptr),
      _interface(&front_end),
      _setup(setup)
{
    // Kept so that the pause menu and leave can restore the plain gamma after flashes and tints.
    _normal_ramp = environment_ramp(vlx::RenderingEnvironment::instance());
    // The grid order starts as the identity, 0 to max_grid - 1.
    for (std::size_t i = 0; i < _grid_order.size(); ++i)
        _grid_order[i] = static_cast<std::int32_t>(i);
    _track->classify_object(_collision);
}

Race::~Race() = default;

double Race::race_time() const
{
    if (is_client() && _humans_racing == 0)
        return _final_time;
    return _race_time;
}

SpeederDisplay& Race::display() { return _camera_man._hud; }

float Race::difficulty_speed_factor() const { return Context::instance().difficulty_speed_factor(); }

float Race::difficulty_heat_factor() const { return Context::instance().difficulty_heat_factor(); }

bool Race::silence() const { return Context::instance()._options._silence; }

int Race::run()
{
    Context& context = Context::instance();
    if (!context._render_device || !context._input_system || !context._window)
        throw std::logic_error("Race::run - the context has no render device, input system or window");
    // prepare reads _speeders[i] for each controller i, so the two lists must pair up index by
    // index.
    if (_controllers.empty() || _controllers.size() != _speeders.size())
        throw std::logic_error("Race::run - every racer needs one controller and one speeder");

    RunState run(*context._render_device);
    // The frame time and the overlay live on this stack frame: nobody may
    // reach them once run has returned, also by an exception.
    struct RunLink {
        RunLink(Context& c, Race& r, vlx::FrameTime& frame) : context(c), race(r) { context._frame_time = &frame; }
        ~RunLink()
        {
            context._frame_time = nullptr;
            race._overlay = nullptr;
        }
        Context& context;
        Race& race;
    } link(context, *this, run.frame);

    prepare(run);
    // network_wait repeats until the network side sets _ready.
    if (_io) {
        network_start();
        while (!_ready)
            network_wait(run);
    }

    _camera_man._hud.visible = true;
    // prepare leaves _end_state at running, so only the network wait can end the run here, before
    // go.
    if (_end_state != running)
        return _end_state;
    go(run);

    // This ends on an end state or once the closing scene's countdown has run below zero.
    while (run.closing_countdown >= 0.0f && _end_state == running)
        race_frame(run);

    leave(run);
    return _end_state;
}

void Race::prepare(RunState& run)
{
    Context& context = Context::instance();
    // The closure's data is the last the race reads: loaded before the start
    // touches the camera, the network handlers or the loading indicator, a
    // damaged file leaves nothing of this start behind.
    try {
        // Its failure is rethrown as RaceLoadError before start or the loading manager has been
        // touched.
        run.closure = std::make_unique<RaceClosure>(0);
    } catch (const std::exception& error) {
        throw RaceLoadError(std::string("Race::run - the race closure could not be loaded: ") + error.what());
    }
    run.camera_latches = {};
    start();
    preload_track();
    if (_progress)
        _progress->set(1.0f);
    _interface->loading_manager().end();

    // The listener follows the camera and updates each frame as a work list controller, before the
    // camera man that is added later.
    _listener.attach(context._sound_device);
    vlx::Object3D::set_parent(&_listener, &_camera);
    _work_list.controllers.push_back(&_listener);

    _overlay = run.closure.get();
    run.next_latch = false;
    run.frame.restart = true;
    run.clock.tick(run.frame);

    // race_frame tests for exactly this value to know that the closing scene has not begun.
    run.closing_countdown = closing_seconds;
    run.started = false;
    _camera_man._hud._nose_cone._enabled = true;

    _interface->play_animation(" ");
    _interface->end_run_after_fade(0);
    // A window close while the menu plays out ends the race at its first frame.
    if (_interface->run(run.device) == FrontEnd::run_quit) {
        _pending_end = abort;
        // With one frame left, race_frame's decrement reaches zero on the first frame and applies
        // the abort.
        _pending_end_frames = 1;
    }

    if (_setup.mode == RaceSetup::tutorial) {
        MusicPlayer::instance().set_volume(1.0f);
        MusicPlayer::instance().play(TutorialScript::tutorial_piece);
    } else {
        intro(run.frame);
    }

    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    environment.camera = &_camera;
    if (!_track->_intro_cameras.empty()) {
        // The racers leave from where the intro's grid scene placed them.
        for (std::size_t i = 0; i < _controllers.size(); ++i) {
            const Speeder& speeder = *_speeders[i];
            vlx::Matrix4 transform = speeder.local_matrix;
            // Clears m[3], m[7] and m[11] and sets m[15] to 1, so the only offset is the speeder's
            // position written by set_translation.
            transform.m[3] = transform.m[7] = transform.m[11] = 0.0f;
            transform.set_translation(speeder.position);
            transform.m[15] = 1.0f;
            _controllers[i]->set_state(transform.m);
        }
    }

    // The camera man is both updated and drawn by the work list each frame.
    _work_list.controllers.push_back(&_camera_man);
    _work_list.renderables.push_back(&_camera_man);
    environment.camera = &_camera;
    vlx::Object3D::set_parent(&_listener, &_camera);
    _interface->set_race_started(false);

    run.watched = _controllers.begin();
    // Input stays off until go, so the racers cannot move during the network wait.
    context._input_system->disable_devices();
    _end_state = running;
    _camera_man.set_camera(5);
    _camera_man._hud._nose_cone._enabled = false;
    run.closure->set_mode(1);
    // Realigns the clock: after one tick it advances by the gap to countdown_begin, e.g. 15.0 -
    // 3.2 = 11.8 s from a frame time of 3.2, and restarts the frame time.
    run.clock.tick(run.frame);
    run.clock.advance(countdown_begin - run.frame.time);
    run.frame.restart = true;
    run.clock.tick(run.frame);
    vlx::Timer::instance().update();
    // run shows the display again after the network start.
    _camera_man._hud.visible = false;
}

void Race::go(RunState& run)
{
    Context& context = Context::instance();
    context._input_system->enable_devices();
    // The same realignment again, so time spent waiting on the network does not eat into the
    // countdown.
    run.clock.tick(run.frame);
    run.clock.advance(countdown_begin - run.frame.time);
    run.frame.restart = true;
    run.clock.tick(run.frame);
    _spectate_armed = false;
    _spectate_allowed = false;
    _paused = false;
    // The option's value is kept so that the pause menu can switch the shake off and back on.
    _shake_camera = context._options._shake_camera;

    _camera_man.set_camera(1);
    _camera_man._hud._nose_cone._enabled = true;
    // Mode 0 shows the countdown signs until race_frame moves the closure to mode 2.
    run.closure->set_mode(0);
    run.countdown_shown = false;
    _interface->set_race_started(true);
}

void Race::race_frame(RunState& run)
{
    Context& context = Context::instance();
    vlx::Timer& timer = vlx::Timer::instance();
    vlx::FrameTime& frame = run.frame;

    _interface->update_race_network(*this);
    MusicPlayer::instance().update();

    // A pending end order is delayed by frames. For example, 50 frames lets a client race on for
    // 50 more, and 1 ends it on the next frame.
    if (_pending_end != 0 && --_pending_end_frames == 0)
        _end_state = _pending_end;

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        _interface->handle_event(event);
        // The front end keeps the close and quits after the race.
        if (event.type == SDL_QUIT)
            _end_state = abort;
    }

    run.clock.tick(frame);
    timer.update();
    // The race clock takes the real time of the frame; only the simulation's step is capped.
    if (_clock_running)
        _race_time += timer.delta();
    // Example: delta 0.2 leaves frame.time 0.15 earlier and delta 0.05, so everything that reads
    // the frame sees the capped step.
    if (frame.delta > max_step) {
        frame.time = frame.time - frame.delta + max_step;
        frame.delta = max_step;
    }

    // The window gets the input system only while no pause menu is open.
    if (!_paused)
        context._window->set_input_system(context._input_system);

    if (!run.started)
        countdown(run);
    // Mode 2 also skips the closure's render pass in render_passes.
    if (run.closure->_mode == 0 && run.started && frame.time >= overlay_off_time)
        run.closure->set_mode(2);

    context._input_system->update(frame);
    handle_buttons(run);

    SpeederController& watched = **run.watched;
    _track->update_fog(run.device, watched._track_point.param);

    // The local player is first in _controllers, and a retired player's display switches to view
    // mode 2.
    if (_controllers.front()->_retired)
        _camera_man._hud._view_mode = 2;

    adjust_hud_colour();
    take_screenshot();
    const bool next = context._input_system->button(button_next_speeder);
    // Spectating moves on only on the press edge and once allowed.
    watch_next(run, next && !run.next_latch && _spectate_allowed);
    run.next_latch = next;

    // When no human is racing, the first frame still at closing_seconds sets the closing mode and
    // shows either "out" or the player's position. Later frames count down by the capped delta,
    // ending the loop about 10 s of frame time later.
    if (_humans_racing == 0) {
        stop_clock();
        if (run.closing_countdown == closing_seconds) {
            run.closure->set_mode(3);
            SpeederController& player = *_controllers.front();
            if (player._destroyed)
                run.closure->show_out();
            else
                run.closure->show_position(static_cast<std::uint32_t>(player._race_position));
        }
        run.closing_countdown -= static_cast<float>(frame.delta);
    }

    set_field_of_view(**run.watched);
    if (vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera)
        camera->update_projection();

    _work_list.update(frame);
    // The collision system steps with the capped delta, not the real frame time.
    _collision.step(static_cast<float>(frame.delta));
    run.closure->update(frame);
    // The tutorial script returning true ends the race as an abort.
    if (_setup.mode == RaceSetup::tutorial && _tutorial.update(static_cast<float>(frame.time)))
        _end_state = abort;

    _fader.update(run.device, frame);
    _track->find_closest_checkpoint();
    _track->_track_scene.offscene_update();
    _track->_scenery_scene.offscene_update();

    render_passes(run);
    if (_paused)
        pause_frame(run);

    present_frame(run.device);
    poll_network();
}

void Race::countdown(RunState& run)
{
    const vlx::FrameTime& frame = run.frame;
    // Happens once, at frame time 16.5, stamping the display's countdown start with the timer's
    // elapsed time.
    if (!run.countdown_shown && frame.time >= countdown_beep) {
        run.countdown_shown = true;
        _camera_man._hud._intro_start = vlx::Timer::instance().elapsed();
    }
    // At 18.5 every controller starts racing and the race clock starts, so race_time counts from
    // this frame.
    if (frame.time >= countdown_go) {
        for (SpeederController* controller : _controllers)
            controller->_race_state = SpeederController::racing;
        run.started = true;
        start_clock();
        if (_setup.mode != RaceSetup::tutorial)
            MusicPlayer::instance().fade_to(0.5f, 1.0f);
    }
}

void Race::handle_buttons(RunState& run)
{
    const InputSystem& input = *Context::instance()._input_system;
    // Escape has no latch and is checked on each unpaused frame. With humans racing it opens the
    // pause menu, otherwise it cuts the closing scene short.
    if (input.button(button_escape) && !_paused) {
        if (_humans_racing != 0)
            open_pause_menu(run);
        else
            run.closing_countdown = 0.0f;
    }
    // Cameras switch on release. If cam2 is held for three frames, set_camera(2) runs once, on the
    // first frame it is up.
    for (std::size_t i = 0; i < camera_buttons.size(); ++i) {
        const CameraButton& entry = camera_buttons[i];
        if (input.button(entry.button)) {
            run.camera_latches[i] = true;
        } else if (run.camera_latches[i]) {
            run.camera_latches[i] = false;
            _camera_man.set_camera(entry.camera_type);
            _camera_man._hud._nose_cone._enabled = entry.nose_cone;
        }
    }
}

void Race::adjust_hud_colour()
{
    Context& context = Context::instance();
    const InputSystem& input = *context._input_system;
    HUD& hud = _camera_man._hud;
    const float dt = static_cast<float>(vlx::Timer::instance().delta());

    const bool hue_up = input.button(button_hue_up);
    if (hue_up || input.button(button_hue_down)) {
        // Hue up wins when both are held. The hue wraps into [0, 360): 359 + 45 * 0.05 = 361.25
        // becomes 1.25. It is stored in the options as well.
        float hue = hud._hue + (hue_up ? hue_rate : -hue_rate) * dt;
        if (hue >= 360.0f)
            hue -= 360.0f;
        else if (hue < 0.0f)
            hue += 360.0f;
        hud._hue = hue;
        hud._hue_int = static_cast<int>(std::lround(hue));
        context._options._hud_hue = hue;
    }
    const bool opacity_up = input.button(button_opacity_up);
    if (opacity_up || input.button(button_opacity_down)) {
        // Opacity is clamped to 0 to 1 and shown as a rounded percent: 0.734 shows 73.
        const float opacity = std::clamp(hud._opacity + (opacity_up ? opacity_rate : -opacity_rate) * dt, 0.0f, 1.0f);
        hud._opacity = opacity;
        hud._opacity_percent = static_cast<int>(std::lround(opacity * 100.0f));
        context._options._hud_opacity = opacity;
    }
}

void Race::take_screenshot()
{
    Context& context = Context::instance();
    const bool down = context._input_system->button(button_screenshot);
    // _screenshot_latch starts true, so a button already held when the race begins takes no shot
    // until it is let go.
    if (down && !_screenshot_latch) {
        // The counter restarts with every run of the program: skip the shots
        // earlier runs left, so that none is overwritten.
        const char* user_dir = nxq_user_dir();
        const std::string directory = user_dir ? std::string(user_dir) + "/" : std::string();
        std::string path;
        // Tries numbers upward from the context's counter and stops at the first free name or once
        // number 9999 has been tried. %.4d pads to four digits, so 7 gives shot0007.tga.
        for (;;) {
            char name[32];
            std::snprintf(name, sizeof name, "shot%.4d.tga", context._screenshot_number++);
            path = directory + name;
            if (!file_exists(path) || context._screenshot_number == 10000)
                break;
        }
        context._render_device->save_screenshot(path);
    }
    _screenshot_latch = down;
}

void Race::watch_next(RunState& run, bool button_pressed)
{
    // A due spectate timer moves on even without a press.
    const bool timer_due = _spectate_armed && vlx::Timer::instance().elapsed() >= _spectate_time;
    if (!timer_due && !button_pressed)
        return;

    const auto from = run.watched;
    auto candidate = from;
    // Walks forward cyclically, at most once round, to the first racer neither retired nor
    // destroyed. With four racers watching index 3 and index 0 retired, it picks 1. When none
    // qualifies, the watched racer stays.
    for (std::size_t step = 0; step < _controllers.size(); ++step) {
        if (++candidate == _controllers.end())
            candidate = _controllers.begin();
        if (!(*candidate)->_retired && !(*candidate)->_destroyed)
            break;
        if (candidate == from)
            break;
    }
    if ((*candidate)->_retired || (*candidate)->_destroyed)
        candidate = from;
    run.watched = candidate;
    follow(**candidate);

    // A switch made while armed also sets camera 6 and closure mode 2, then disarms so this
    // happens once.
    if (_spectate_armed) {
        _camera_man.set_camera(6);
        _spectate_armed = false;
        run.closure->set_mode(2);
    }
}

void Race::follow(SpeederController& controller)
{
    CameraController* camera = _camera_man._camera.get();
    if (camera) {
        // The previous target's model is shown again before the camera takes the new one.
        if (SpeederController* old = camera->target())
            old->speeder().node().hidden = false;
        camera->set_target(&controller);
    }
    // With camera type 1 the watched racer's own model is hidden.
    if (_camera_man._type == 1)
        controller.speeder().node().hidden = true;
    HUD& hud = _camera_man._hud;
    // The display, radar and nose cone all follow the new racer.
    hud._player = &controller;
    hud._radar._player = &controller;
    hud._nose_cone._player = &controller;
}

void Race::set_field_of_view(const SpeederController& watched)
{
    if (!camera_type_has_fov(_camera_man._type))
        return;
    vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    if (!camera)
        return;
    // s is speed / 12, clamped at 0, and the base view is pi/3 (60°). Speed 1200 gives s = 100, f
    // = 1.1² = 1.21 and fov ≈ 1.267 rad. The pi/2 cap is reached from s ≈ 224.7, a speed of about
    // 2697.
    const float s = std::max(0.0f, watched._speed * 0.083333336f);
    const float f = (1.0f + 0.001f * s) * (1.0f + 0.001f * s);
    camera->fov = std::min(f * 1.0471976f, 1.5707964f);
}

void Race::render_passes(RunState& run)
{
    vlx::RenderDevice& device = run.device;
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();

    _track->render_frame(device);

    vlx::Camera* camera = environment.camera;
    const bool wide = camera && camera_type_has_fov(_camera_man._type);
    float fov = 0.0f, near_plane = 0.0f, far_plane = 0.0f;
    // The camera's fov, near and far are saved here and written back after the work list pass.
    if (wide) {
        // The work list's renderables (the display) are laid out for a fixed view.
        fov = camera->fov;
        near_plane = camera->near_plane;
        far_plane = camera->far_plane;
        camera->fov = 1.5707965f;
        camera->near_plane = 5.0f;
        camera->far_plane = 1000.0f;
        camera->update_projection();
    }
    device.begin_scene();
    device.clear(2);
    _work_list.render(device);
    device.end_scene();
    if (wide) {
        camera->fov = fov;
        camera->near_plane = near_plane;
        camera->far_plane = far_plane;
    }
    // Rebuilds the projection from the restored values, or the current ones when no override was
    // made.
    if (camera)
        camera->update_projection();

    RaceClosure& closure = *run.closure;
    // The closure draws with its own camera in a scene of its own, and the race camera is set back
    // afterwards.
    if (!_paused && closure._mode != 2) {
        device.begin_scene();
        environment.camera = closure._camera;
        closure.offscene_update();
        closure.render(device);
        device.end_scene();
        environment.camera = &_camera;
    }
}

void Race::open_pause_menu(RunState& run)
{
    Context& context = Context::instance();
    _interface->prepare_run();
    _paused = true;
    _interface->goto_menu(FrontEnd::pause_menu_low, FrontEnd::pause_menu_high);
    context._input_system->disable_devices();
    // The plain gamma is restored so that flashes and the boost tint do not colour the menu.
    run.device.set_gamma_ramp(_normal_ramp.data());
    if (_setup.mode == RaceSetup::tutorial)
        MusicPlayer::instance().pause();
    _camera_man._hud.visible = false;
    // Offline only, the clock and the race clock stop. In network play the race runs on behind the
    // menu.
    if (!_io) {
        run.clock.pause();
        stop_clock();
    }
    // The shake would go on behind the menu.
    if (_shake_camera)
        context._options._shake_camera = false;
}

void Race::pause_frame(RunState& run)
{
    Context& context = Context::instance();
    vlx::RenderDevice& device = run.device;
    // The menu is drawn without wireframe, and the device's wireframe setting is put back
    // afterwards.
    const bool wireframe = device.get_wireframe();
    device.set_wireframe(false);
    const int choice = _interface->update(true);
    _interface->render(device, true);
    if (wireframe)
        device.set_wireframe(true);
    // 0 means the menu is still open.
    if (choice == 0)
        return;

    context._input_system->enable_devices();
    // The pause screen's 1 to 3 become 0 to 2; a window close (-1) aborts.
    _end_state = choice == FrontEnd::run_quit ? abort : choice - 1;
    _paused = false;
    _interface->finish_run();
    if (_setup.mode == RaceSetup::tutorial)
        MusicPlayer::instance().resume();
    _camera_man._hud.visible = true;
    if (!_io) {
        run.clock.resume();
        // The race clock restarts only if the go had already happened before the pause.
        if (run.started)
            start_clock();
    }
    if (_shake_camera)
        context._options._shake_camera = true;
    pause_order();
}

void Race::leave(RunState& run)
{
    Context& context = Context::instance();
    // The window no longer feeds the race's input system, and gamma and wireframe go back to
    // normal.
    context._window->set_input_system(nullptr);
    if (_setup.mode == RaceSetup::tutorial)
        MusicPlayer::instance().stop(0.0f);
    run.device.set_gamma_ramp(_normal_ramp.data());
    run.device.set_wireframe(false);
}

void Race::present_frame(vlx::RenderDevice& device)
{
    device.present();
    // Sound is updated after each present when the context has a sound device.
    if (vlx::SoundDevice* sound = Context::instance()._sound_device)
        sound->update();
}
