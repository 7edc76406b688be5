// The front end's modal loop, its SDL event handling, one frame of logic
// (update) and of drawing (render), the operations by which screens end
// the loop, overlays and animations started by name.

#include "quellario/gui/interface.h"

#include "platform/displaysettings.h"
#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/net/amphandler.h"
#include "quellario/net/multiplayerclient.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/speeder/speeder.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"
#include "vexlor/timer.h"

#include <cstring>

namespace {

constexpr double menu_update_interval = 0.05;   // screens are updated at most 20 times a second
constexpr std::int32_t loop_menu_music = 2;
constexpr float menu_music_fade_seconds = 10.0f;

constexpr std::uint32_t clear_depth = 2;
constexpr std::uint32_t full_screen_flag = 0x80000000u;   // of the video surface's flags

// The window's input focus, from SDL's application-focus events.
bool window_focus = false;

// The character a key gives the screens, as its SDL name spells it; keys
// whose names are longer than one character (escape, arrows, keypad) give 0.
char key_character(const SDL_keysym& key)
{
    char character = 0;
    switch (key.sym) {
    case SDLK_SPACE:
        character = ' ';
        break;
    case SDLK_RETURN:
        character = '\r';
        break;
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
        character = '\b';
        break;
    default: {
        const char* name = SDL_GetKeyName(key.sym);
        if (name && std::strlen(name) == 1)
            character = name[0];
        break;
    }
    }
    if (key.mod & KMOD_SHIFT) {
        switch (character) {
        case '/':
            return '?';
        case '1':
            return '!';
        case ';':
            return ':';
        default:
            break;
        }
    }
    return character;
}

}  // namespace

std::recursive_mutex& Interface::render_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool Interface::has_focus()
{
    return window_focus;
}

GUIPoint Interface::to_screen(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};
    return {2.0f * float(x) / float(w) - 1.0f, (1.0f - 2.0f * float(y) / float(h)) * 0.75f};
}

int Interface::run(vlx::RenderDevice& device)
{
    // A window closed while a race ran: the game is to quit.
    if (_quit_pending)
        return run_quit;

    vlx::Timer& timer = vlx::Timer::instance();
    MusicPlayer& music = MusicPlayer::instance();
    vlx::RenderingEnvironment::instance().camera = _camera;
    _result = 0;
    _next_menu_update = timer.elapsed() + menu_update_interval;
    _in_run = true;
    prepare_run();

    // The player's track list is never filled: the menu music starts here.
    music.set_volume(0.0f);
    music.play(loop_menu_music);
    music.fade_to(1.0f, menu_music_fade_seconds);

    do {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handle_event(event);
        timer.update();
        music.update();
        update(false);
        render(device, false);
        device.present();
    } while (!_exit_requested);

    render(device, false);
    device.present();
    _in_run = false;
    _exit_requested = false;
    finish_run();
    return _result;
}

void Interface::handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_ACTIVEEVENT:
        if (event.active.state & SDL_APPINPUTFOCUS) {
            window_focus = event.active.gain != 0;
            _gui.set_window_focus(window_focus);
        }
        return;

    case SDL_KEYDOWN: {
        const SDL_keysym& key = event.key.keysym;
        if (key.sym == SDLK_g && (key.mod & KMOD_CTRL)) {
            const bool grabbed = SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_ON;
            SDL_WM_GrabInput(grabbed ? SDL_GRAB_OFF : SDL_GRAB_ON);
            return;
        }
        if (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT)) {
            if (SDL_Surface* surface = SDL_GetVideoSurface()) {
                SDL_WM_ToggleFullScreen(surface);
                const bool full_screen = (surface->flags & full_screen_flag) != 0;
                DisplaySettings::set_int("Video", "Fullscreen", full_screen ? 1 : 0);
            }
            return;
        }
        _gui.key_typed(key_character(key));
        return;
    }

    case SDL_MOUSEMOTION:
        if (const SDL_Surface* surface = SDL_GetVideoSurface())
            _gui.mouse_move(to_screen(event.motion.x, event.motion.y, surface->w, surface->h));
        return;

    case SDL_MOUSEBUTTONDOWN:
        if (const SDL_Surface* surface = SDL_GetVideoSurface())
            _gui.mouse_click(to_screen(event.button.x, event.button.y, surface->w, surface->h));
        return;

    case SDL_QUIT:
        end_run(run_quit);
        // Kept past this loop: a close during a race ends the race as an
        // abort, and the next run quits at once.
        _quit_pending = true;
        return;

    default:
        return;
    }
}

int Interface::update(bool from_race)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    vlx::Timer& timer = vlx::Timer::instance();
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    // The handlers these polls call (the lobby's, the race's, this front
    // end's) run now, inside this lock. A session manager owns both ends
    // and polls them itself, hidden or not.
    if (AMPHandler::exists()) {
        AMPHandler::instance().poll();
    } else {
        if (MultiplayerClient::exists())
            MultiplayerClient::instance().poll();
        if (MultiplayerServer::exists())
            MultiplayerServer::instance().poll();
    }
    register_net_handlers();

    vlx::Camera* const race_camera = environment.camera;
    if (from_race)
        environment.camera = _camera;
    vlx::FrameTime frame;
    frame.time = timer.elapsed();
    frame.delta = timer.delta();
    frame.restart = true;

    if (timer.elapsed() >= _next_menu_update) {
        if (_current_menu)
            _current_menu->update();
        for (auto& overlay : _overlays)
            overlay.second->update();
        _next_menu_update = timer.elapsed() + menu_update_interval;
    }

    update_transition();
    update_animations();
    if (_running_animation)
        _running_animation->update();
    if (_current_menu)
        _current_menu->layout();
    for (auto& overlay : _overlays)
        overlay.second->layout();
    if (_camera)
        _plates.follow(_gui.widgets, *_camera);
    if (_credits.is_running())
        _credits.update();
    _speeder_mount->update_transforms();
    _work_list.update(frame);

    if (from_race)
        environment.camera = race_camera;
    if (vlx::SoundDevice* sound = Context::instance()._sound_device)
        sound->update();
    return _result;
}

void Interface::render(vlx::RenderDevice& device, bool from_race)
{
    std::lock_guard<std::recursive_mutex> lock(render_mutex());
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    vlx::Camera* const race_camera = environment.camera;
    if (from_race)
        environment.camera = _camera;

    device.clear(clear_depth);
    device.begin_scene();
    // The GUI first, then the model's renderables and the preview speeder.
    _work_list.render(device);
    if (_in_run && _backdrop)
        _backdrop->render(device);
    device.end_scene();

    if (from_race)
        environment.camera = race_camera;
}

void Interface::prepare_run()
{
    _result = 0;
    _exit_requested = false;
    _gui.set_pointer(&_pointer);
    _pointer.visible = true;
    // A switch asked for before the loop (the race's next screen) keeps
    // input off until it has finished.
    _gui.set_input_enabled(_transition_state == state_idle && !_exit_pending);
}

void Interface::finish_run()
{
    _exit_pending = false;
    _pending_result = 0;
    if (vlx::Sprite* pointer = _gui.pointer())
        pointer->visible = false;
    _gui.set_input_enabled(false);
    _last_ready_sent = vlx::Timer::instance().now();
}

void Interface::end_run(int result)
{
    _exit_requested = true;
    _result = result;
}

void Interface::end_run_after_fade(int result)
{
    _exit_pending = true;
    _pending_result = result;
    // Nothing more may act on the screens while the loop winds down.
    _gui.set_input_enabled(false);
}

void Interface::add_overlay(Menu* menu)
{
    if (!menu)
        return;
    menu->show();
    menu->enter();
    _overlays[menu->class_id()] = menu;
}

void Interface::remove_overlay(std::uint32_t low, std::uint32_t high)
{
    const auto found = _overlays.find((MenuId(high) << 32) | MenuId(low));
    if (found == _overlays.end())
        return;
    found->second->hide();
    found->second->leave();
    _overlays.erase(found);
}

void Interface::start_animation(const std::string& name)
{
    const auto found = _animations.find(name);
    if (found == _animations.end())
        return;
    _playing.emplace(name, found->second);
    found->second->play();
}

bool Interface::is_animation_playing(const std::string& name) const
{
    const auto found = _playing.find(name);
    return found != _playing.end() && found->second->is_running();
}

void Interface::stop_animation(const std::string& name)
{
    const auto found = _playing.find(name);
    if (found == _playing.end())
        return;
    InterfaceAnimation& animation = *found->second;
    animation.set_time(animation.end_time() - animation.start_time(), 0.0);
    animation.update();
    _playing.erase(found);
}
