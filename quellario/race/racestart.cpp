/*
 * Sets up a race's scene and work list, renders the track from points along its curve, and plays
 * the pre-race intro: a fly-by along the track's camera paths, then a grid scene that lasts until
 * frame time 15. start must run first, because it gives each racer's controller the start-grid
 * transform that place_on_start_grid and place_at_state later copy onto the speeders. intro passes
 * one FrameTime and Clock through fly_by and grid_scene and resets the time between them. Both
 * loops share intro_frame_input, skip_requested, the work list and the track's render pass. Engine
 * sounds start for every racer but the first before the grid scene, and for the first one after
 * it.
 */
#include "quellario/race/race.h"

#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/soundclip.h"
#include "quellario/context/context.h"
#include "quellario/drivers/airaceseed.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/startgrid.h"
#include "quellario/track/track.h"
#include "vexlor/debugstream.h"
#include "vexlor/model.h"
#include "vexlor/progress.h"
#include "vexlor/random.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <ctime>
#include <stdexcept>

namespace {

// Indices of the input buttons that skip_requested watches; holding either one and then releasing
// both counts as a skip.
constexpr int start_button_booster = 0;
constexpr int start_button_escape = 3;
constexpr double intro_end = 15.0;      // frame time at which the grid scene ends
constexpr double announcer_time = 1.0;  // frame time at which the announcer speaks

// Each stage sets its own planes: 10 to 20000 for the chosen intro camera and 10 to 200000 for
// fly-by cameras, while start gives the race camera 20 to 900000.
void set_clip_planes(vlx::Camera& camera, float near_plane, float far_plane)
{
    camera.near_plane = near_plane;
    camera.far_plane = far_plane;
}

}  // namespace

// Must run before intro and place_on_start_grid. The work list is filled in three groups: the
// track's animations, then one controller per racer with its start state, then every speeder's own
// controllers.
void Race::start()
{
    Track& track = *_track;
    std::vector<vlx::RenderableObject3D*>& drawn = track._track_scene._always_drawn;
    // assign replaces whatever the always-drawn list held, so it holds exactly the speeders
    // afterwards.
    drawn.assign(_speeders.begin(), _speeders.end());

    for (vlx::Controller* controller : track._animations)
        _work_list.controllers.push_back(controller);
    for (std::size_t n = 0; n < _controllers.size(); ++n) {
        // Racer n takes grid slot n along the track curve. Its controller's state is set from that
        // matrix, which place_at_state later copies onto the speeder.
        const vlx::Matrix4 transform = grid_start_transform(track._curve, static_cast<int>(n));
        _controllers[n]->set_state(transform.m);
        _work_list.controllers.push_back(_controllers[n]);
    }
    for (Speeder* speeder : _speeders)
        for (vlx::Controller* controller : speeder->_controllers)
            _work_list.controllers.push_back(controller);

    // Camera types 1 to 4 get a 90-degree field of view (1.5707964 is pi/2 in radians) and wide
    // clip planes; other types keep theirs.
    if (_camera_man._type >= 1 && _camera_man._type <= 4) {
        _camera.fov = 1.5707964f;
        set_clip_planes(_camera, 20.0f, 900000.0f);
    }
    // The camera follows the first racer; with no controllers it follows nothing.
    if (!_controllers.empty())
        follow(*_controllers.front());
    // The race camera becomes the rendering camera here; intro later points it at its own cameras.
    vlx::RenderingEnvironment::instance().camera = &_camera;

    count_humans();
    _flash_ramps = make_flash_ramps();
    register_handlers();
    // In tutorial mode the script tutorial.txt is loaded, and both of the tutorial's pointers are
    // set to the camera man.
    if (_setup.mode == RaceSetup::tutorial) {
        _tutorial.load("tutorial.txt");
        _tutorial._camera_man = &_camera_man;
        _tutorial._board = &_camera_man;
    }
    Context::instance()._resource_database->explosion().preload_textures();
}

// Moves the race camera to 8 points per curve segment, walking the first path backwards, and
// renders the track from each one while pumping the music player. Afterwards the track's vertex
// data is released and progress reports 1.
void Race::preload_track()
{
    const vlx::BezierPath& path = _track->_curve._curve->paths.front();
    const int segments = path.segment_count();
    const int steps = 8 * segments;
    vlx::RenderDevice& device = *Context::instance()._render_device;
    vlx::ExecuteBuffer empty;

    for (int k = steps - 1, done = 1; k >= 0; --k, ++done) {
        MusicPlayer::instance().update();
        // Sample k sits at curve parameter 0.125k + 0.5, wrapped into the path's segment range.
        // Example with 3 segments (24 steps): k = 23 gives p = 3.375, whole 3, u = 3 % 3 + 0.375 =
        // 0.375, while k = 0 gives u = 0.5.
        const float p = 0.125f * static_cast<float>(k) + 0.5f;
        const float whole = std::trunc(p);
        const float u = static_cast<float>(static_cast<int>(whole) % segments) + (p - whole);
        const vlx::Vector3 point = path.position(u);
        const vlx::Vector3 d = vlx::normalized(path.tangent(u));

        // Look along the curve with the world's up: x = up x z, y = z x x.
        const vlx::Vector3 z = -d;
        const vlx::Vector3 x = vlx::normalized(vlx::Vector3{z.z, 0.0f, -z.x});
        const vlx::Vector3 y = vlx::cross(z, x);
        _camera.local_matrix = vlx::Matrix4::identity();
        _camera.local_matrix.set_row(0, x);
        _camera.local_matrix.set_row(1, y);
        _camera.local_matrix.set_row(2, z);
        _camera.position = point;
        _camera.mark_dirty();

        device.begin_scene();
        device.clear(2);
        vlx::FrameTime frame;
        frame.time = 120.0;
        frame.delta = 1.0;
        frame.restart = true;
        empty.update(frame);
        empty.render(device);
        _track->render_pass(device);
        device.end_scene();

        // steps > 1 keeps the denominator above zero; a path with no segments runs no steps and
        // goes straight to 1.
        if (_progress && steps > 1)
            _progress->set(static_cast<float>(done) / static_cast<float>(steps - 1));
    }
    _track->release_vertex_data();
    if (_progress)
        _progress->set(1.0f);
}

// The sounds start only when the speeder's sound mode is nonzero, but they are always marked
// detached and the engine sound is fed zero for both inputs.
void Race::start_engine_sound(Speeder& speeder)
{
    if (speeder._sound_mode != 0)
        speeder._sounds.start();
    speeder._sounds._detached = true;
    speeder._sounds.update_engine_sound(0.0f, 0.0f);
}

void Race::intro(vlx::FrameTime& frame)
{
    Track& track = *_track;
    if (track._intro_cameras.empty()) {
        // No fly-by and no grid scene, but the racers stand on the grid and
        // their engines idle there all the same: until the go nothing else
        // moves a speeder from where it was built (the world's origin, off
        // the track) nor starts its engine, and the countdown would show an
        // empty sky and run silent.
        place_on_start_grid();
        // The racers after the first start here and the first one last, the same order the full
        // intro uses around its grid scene.
        for (std::size_t i = 1; i < _speeders.size(); ++i)
            start_engine_sound(*_speeders[i]);
        if (!_speeders.empty())
            start_engine_sound(*_speeders.front());
        return;
    }
    Context& context = Context::instance();

    vlx::srand(race_seed());   // the set-up's seed: a seed fixes the whole race
    vlx::Camera& intro_camera =
        *track._intro_cameras[static_cast<std::size_t>(vlx::rand()) % track._intro_cameras.size()];
    set_clip_planes(intro_camera, 10.0f, 20000.0f);

    // This check runs before the track names are indexed, so an out-of-range set-up index throws
    // std::runtime_error instead.
    if (_setup.track < 0 || static_cast<std::size_t>(_setup.track) >= context._track_names.size())
        throw std::runtime_error("Race::intro - track index " + std::to_string(_setup.track) + " has no track name");
    std::string file_name = context._track_names[static_cast<std::size_t>(_setup.track)];
    vlx::to_file_name(file_name);
    // The announcer clip is looked up in <track>\Media under the tracks folder; both names pass
    // through to_file_name.
    std::string media = file_name + "\\Media";
    vlx::to_file_name(media);
    vlx::FileArchiveLocator locator(context._directories[folder_tracks] + media + "\\");
    std::string clip_name = "speaker_" + file_name;
    // One residue in a hundred picks the spoof clip: for a file name "canyon" the clip becomes
    // speaker_canyon_spoof.wav instead of speaker_canyon.wav.
    if (vlx::rand() % 100 == 1)
        clip_name += "_spoof";
    clip_name += ".wav";
    SoundClip announcer;
    // With environmental audio off the clip is never loaded, but fly_by still calls play_once on
    // it and the end of intro still stops it if it is playing.
    if (context._options._environmental_audio != 0)
        announcer.load(&locator, clip_name, false);

    vlx::Clock clock;
    frame.restart = true;
    clock.tick(frame);
    track._track_scene._clip_mode = SplitScene::clip_none;
    track._scenery_scene._clip_mode = SplitScene::clip_none;
    MusicPlayer& music = MusicPlayer::instance();
    music.fade_to(0.2f, 0.5f);
    // The jingle is due 2 s of timer time after this point, independent of frame time, and fly_by
    // plays it when that moment comes.
    const double jingle_time = vlx::Timer::instance().now() + 2.0;
    bool jingle_played = false;

    fly_by(frame, clock, announcer, jingle_played, jingle_time);

    // A fly-by that is skipped, shorter than 2 s or absent leaves the jingle unplayed, so it is
    // played here at once.
    if (!jingle_played)
        music.play_jingle(music.current_track() + 1, 2.0f);
    vlx::Object3D::set_parent(&_listener, &intro_camera);
    vlx::Timer::instance().update();
    clock.tick(frame);
    // Rewinds the clock by the frame time reached, so the grid scene's times restart near zero and
    // intro_end counts its 15 s from here. For example, a fly-by ending at 42.3 moves the clock
    // back 42.3.
    clock.advance(-frame.time);
    frame.time = 0.0;
    frame.delta = 0.0;
    vlx::RenderingEnvironment::instance().camera = &intro_camera;

    // Every racer but the first starts its engine before the grid scene, and place_on_dummies
    // keeps those engines idling each frame.
    for (std::size_t i = 1; i < _speeders.size(); ++i)
        start_engine_sound(*_speeders[i]);

    // Racers beyond the grid order get no dummy; place_on_dummies leaves them on their
    // controller's start state.
    if (_speeders.size() > _grid_order.size())
        vlx::log_stream << "Race::intro - " << _speeders.size() << " racers on a grid of " << _grid_order.size()
                        << ", the others keep their start-grid places" << std::endl;
    grid_scene(frame, clock);

    // The first racer's engine starts only after the grid scene ends.
    start_engine_sound(*_speeders.front());

    // The listener returns to the race camera, and an announcer still speaking is cut off.
    vlx::Object3D::set_parent(&_listener, &_camera);
    if (announcer.is_playing())
        announcer.stop();
}

// Whether the player asks to skip: a press of "booster." or "escape." counts
// once both are let go again.
bool Race::skip_requested(bool& latch) const
{
    const InputSystem& input = *Context::instance()._input_system;
    const bool down = input.button(start_button_booster) || input.button(start_button_escape);
    // While a button is held the latch is set and no skip is reported. Trace: three held frames
    // return false, the first frame with both buttons up returns true, and the frame after returns
    // false.
    if (down) {
        latch = true;
        return false;
    }
    const bool skip = latch;
    latch = false;
    return skip;
}

// Drains every pending SDL event into the interface, then re-attaches the input system to the
// window and updates it for this frame before skip_requested reads it.
void Race::intro_frame_input(const vlx::FrameTime& frame)
{
    Context& context = Context::instance();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        _interface->handle_event(event);
        // A window close ends the race at its first frame, as an abort.
        if (event.type == SDL_QUIT) {
            _pending_end = abort;
            _pending_end_frames = 1;
        }
    }
    context._window->set_input_system(context._input_system);
    context._input_system->update(frame);
}

// Plays each camera path that has a camera, from its own time zero until its end_time, rendering
// the track and the work list each frame. A skip abandons the current path and all later ones.
void Race::fly_by(vlx::FrameTime& frame, vlx::Clock& clock, SoundClip& announcer, bool& jingle_played,
                  double jingle_time)
{
    Track& track = *_track;
    vlx::RenderDevice& device = *Context::instance()._render_device;
    MusicPlayer& music = MusicPlayer::instance();
    vlx::Timer& timer = vlx::Timer::instance();
    bool announced = false;
    bool skip_latch = false;

    for (CameraPath* path : track._camera_paths) {
        vlx::Camera* camera = path->camera();
        if (!camera)
            continue;
        vlx::RenderingEnvironment::instance().camera = camera;
        set_clip_planes(*camera, 10.0f, 200000.0f);
        vlx::Object3D::set_parent(&_listener, camera);
        // Each path's time is measured from the frame time at which it begins, so the paths play
        // back to back.
        const float start = static_cast<float>(frame.time);
        const double end_time = path->end_time();
        bool skipped = false;

        while (frame.time - start < end_time) {
            music.update();
            // Checked every frame against timer time, so the jingle starts within one frame of the
            // 2 s mark, even in the middle of a path.
            if (!jingle_played && timer.now() >= jingle_time) {
                jingle_played = true;
                music.play_jingle(music.current_track() + 1, 2.0f);
            }
            intro_frame_input(frame);

            vlx::FrameTime path_frame;
            path_frame.time = frame.time - start;
            path_frame.restart = true;
            path->update(path_frame);

            camera->update_transforms();
            float parameter = 0.0f;
            // Only the curve parameter nearest the camera is used, to set the fog for the camera's
            // place along the track.
            track._curve._curve->find_closest(camera->world_matrix.translation(), nullptr, nullptr, nullptr,
                                              &parameter, nullptr);
            track.update_fog(device, parameter);

            _work_list.update(frame);
            device.begin_scene();
            device.clear(3);
            track._pass = Track::pass_all;
            track.render_pass(device);
            _work_list.render(device);
            device.end_scene();
            present_frame(device);

            // frame.time runs on across the paths from the start of the intro, so the announcer
            // speaks in whichever path first reaches 1 s.
            if (!announced && frame.time >= announcer_time) {
                announced = true;
                announcer.play_once();
            }
            timer.update();
            clock.tick(frame);
            // The skip is read after the frame is presented, and the network is still polled on
            // that frame before the loop breaks.
            skipped = skip_requested(skip_latch);
            poll_network();
            if (skipped)
                break;
        }
        if (skipped)
            return;
    }
}

// Shows the grid until frame.time reaches intro_end, with fog at curve parameter 0 and the
// speeders pinned to the track's dummies each frame. Unlike fly_by, it ticks the timer and clock
// at the top of each frame.
void Race::grid_scene(vlx::FrameTime& frame, vlx::Clock& clock)
{
    Track& track = *_track;
    vlx::RenderDevice& device = *Context::instance()._render_device;
    vlx::Timer& timer = vlx::Timer::instance();
    bool skip_latch = false;

    while (frame.time < intro_end) {
        timer.update();
        clock.tick(frame);
        MusicPlayer::instance().update();
        intro_frame_input(frame);
        // A skip sets the time to intro_end; that frame is still rendered and presented, and then
        // the loop ends.
        if (skip_requested(skip_latch))
            frame.time = intro_end;

        track.update_fog(device, 0.0f);
        _work_list.update(frame);
        // Runs after the work list update and before rendering, so each frame draws the speeders
        // where the dummies are now.
        place_on_dummies();

        device.begin_scene();
        device.clear(3);
        track._pass = Track::pass_all;
        track.render_pass(device);
        _work_list.render(device);
        device.end_scene();
        present_frame(device);
        poll_network();
    }
}

// Places each racer on the dummy named by its grid-order entry: with _grid_order {2, 0, 1}, racer
// 0 takes dummy 2 and racer 1 takes dummy 0. The rotation comes from the dummy's world rows 0 to 2
// and the position from its translation.
void Race::place_on_dummies()
{
    const std::vector<vlx::Model*>& dummies = _track->_speeder_dummies;
    for (std::size_t i = 0; i < _speeders.size(); ++i) {
        vlx::Model* dummy = nullptr;
        if (i < _grid_order.size()) {
            // A negative entry becomes a huge size_t here and fails the check below, so that racer
            // gets no dummy.
            const auto index = static_cast<std::size_t>(_grid_order[i]);
            if (index < dummies.size())
                dummy = dummies[index];
        }
        // A racer without a dummy (beyond the grid's slots, or on a track
        // that has fewer) shows where its controller stands, the start-grid
        // transform, so that it also leaves from there.
        Speeder& speeder = *_speeders[i];
        if (dummy) {
            dummy->update_transforms();
            vlx::Matrix4 rotation = vlx::Matrix4::identity();
            for (int row = 0; row < 3; ++row)
                rotation.set_row(row, dummy->world_matrix.row(row));
            speeder.local_matrix = rotation;
            speeder.position = dummy->world_matrix.translation();
            speeder.mark_dirty();
            speeder.update_transforms();
        } else {
            place_at_state(i);
        }
        // Racers after the first have their engines held at idle each frame; the first is left
        // alone until intro starts its engine.
        if (i >= 1) {
            speeder._sounds._detached = true;
            speeder._sounds.update_engine_sound(0.0f, 0.0f);
        }
    }
}

void Race::place_on_start_grid()
{
    // Depends on start having given each controller its grid transform.
    for (std::size_t i = 0; i < _speeders.size(); ++i)
        place_at_state(i);
}

// A racer index with no controller leaves its speeder where it is. Otherwise the speeder takes the
// controller state's axes as its rotation rows and the state's position, then is marked dirty and
// has its transforms refreshed.
void Race::place_at_state(std::size_t racer)
{
    if (racer >= _controllers.size())
        return;
    const SpeederState& state = _controllers[racer]->_state;
    vlx::Matrix4 rotation = vlx::Matrix4::identity();
    for (int row = 0; row < 3; ++row)
        rotation.set_row(row, state.axis(row));
    Speeder& speeder = *_speeders[racer];
    speeder.local_matrix = rotation;
    speeder.position = state.position;
    speeder.mark_dirty();
    speeder.update_transforms();
}
