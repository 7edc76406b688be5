#include "quellario/race/race.h"

#include "quellario/frontend.h"
#include "quellario/hud/hud.h"
#include "quellario/musicplayer.h"
#include "quellario/race/raceclosure.h"
#include "quellario/speeder/speedercontroller.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <cmath>

// Host and client are told apart by the set-up's mode; offline there is no
// message interface.
bool Race::is_host() const { return _io && _setup.mode == RaceSetup::network_host; }

bool Race::is_client() const { return _io && _setup.mode == RaceSetup::network_client; }

// Offline there is no session, no message interface to register on, to
// send through or to poll: one human races.
void Race::count_humans() { _humans_racing = 1; }

void Race::register_handlers() {}

void Race::network_start() {}

void Race::poll_network() {}

void Race::report_speeder_event(SpeederController& controller)
{
    _humans_racing -= 1;
    if (controller.kind() != SpeederController::player)
        return;
    _camera_man._hud.stop_alarm();
    _camera_man._hud._view_mode = 2;
    _camera_man.set_camera(7);
    stop_clock();
    if (_setup.mode == RaceSetup::network_client || _setup.mode == RaceSetup::network_host) {
        _spectate_armed = true;
        _spectate_allowed = true;
        _spectate_time = static_cast<float>(vlx::Timer::instance().elapsed() + 2.0);
    }
}

void Race::drop_speeder(std::int32_t player_id)
{
    for (SpeederController* controller : _controllers) {
        if (controller->_player_id != player_id)
            continue;
        if (controller->_retired)
            return;
        controller->_race_state = SpeederController::out;
        controller->_finish_speed = controller->_speed;
        controller->_finish_distance = std::sqrt(controller->_track_point.dist_sq);
        controller->_race_position = 9;
        controller->finish();
        return;
    }
}

void Race::set_start_state(std::int32_t end_state)
{
    _ready = true;
    _end_state = end_state;
}

// One pass of the wait for every player's start: no input, no collisions, no
// fading, and the frame time is not capped.
void Race::network_wait(RunState& run)
{
    vlx::RenderDevice& device = run.device;
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    poll_network();
    _interface->update_race_network(*this);
    if (_interface->all_players_ready())
        _ready = true;
    MusicPlayer::instance().update();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        _interface->handle_event(event);
    run.clock.tick(run.frame);
    vlx::Timer::instance().update();
    _camera_man.update(run.frame);
    _track->update_fog(device, _controllers.front()->_track_point.param);
    run.closure->update(run.frame);
    _work_list.update(run.frame);
    _track->_track_scene.offscene_update();
    _track->_scenery_scene.offscene_update();

    _track->_track_scene._clip_mode = SplitScene::clip_none;
    _track->_scenery_scene._clip_mode = SplitScene::clip_none;
    device.begin_scene();
    device.clear(3);
    _track->_pass = Track::pass_scenery;
    _track->render_pass(device);
    device.end_scene();
    device.begin_scene();
    _track->_pass = Track::pass_track;
    _track->render_pass(device);
    device.end_scene();

    device.begin_scene();
    device.clear(2);
    _work_list.render(device);
    device.end_scene();

    RaceClosure& closure = *run.closure;
    if (closure._mode != 2) {
        device.begin_scene();
        environment.camera = closure._camera;
        closure.offscene_update();
        closure.render(device);
        device.end_scene();
    }
    environment.camera = &_camera;
    device.present();
}
