#pragma once
// One start of a race. It owns what lives exactly as long as that start:
// the per-frame work list, the sound listener, the race camera, the camera
// man with its head-up display, the collision system, the gamma fader with
// its flash ramps and the tutorial script; and it runs the race's own modal
// loop, run, from the warm-up pass through the intro, the network start,
// the countdown and the race to the closing scene.
//
// Game::play_race builds it on a loaded track, fills _controllers and
// _speeders (the local player's first; both lists stay the caller's), calls
// run once and destroys it. Needs the Context, the Engine, the Timer, the
// RenderingEnvironment and the MusicPlayer singletons. Main thread only;
// _mutex guards only the network handlers, which the loop's polls call.

#include "quellario/hud/hudrace.h"
#include "quellario/race/cameraman.h"
#include "quellario/race/gammafader.h"
#include "quellario/race/raceclosure.h"
#include "quellario/racesetup.h"
#include "quellario/speeder/collisionsystem.h"
#include "quellario/speeder/speederservices.h"
#include "quellario/track/track.h"
#include "quellario/track/tutorialscript.h"
#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/executebuffer.h"
#include "vexlor/font.h"
#include "vexlor/frametime.h"
#include "vexlor/imageparser.h"
#include "vexlor/sound3d.h"
#include "vexlor/timer.h"

#include <array>
#include <memory>
#include <cstdint>
#include <mutex>
#include <vector>

class CameraPath;
class FrontEnd;
class IoInterface;
class Speeder;
class SoundClip;
class SpeederController;

namespace vlx {
class ProgressMeter;
class PersistentObject;
class RenderDevice;
}  // namespace vlx

class Race : public SpeederRace, public HUDRace, public SpeederOptions {
public:
    // End codes of run.
    enum EndState : std::int32_t { running = 0, restart = 1, abort = 2, connection_lost = 3 };

    static constexpr int max_grid = 8;                // racers one start holds
    static constexpr float closing_seconds = 10.0f;   // frame time after the last human's finish
    static constexpr std::size_t camera_button_count = 5;   // "cam1." to "cam4." and "nosecone."

    // setup is copied; track, front end, io and progress are not owned and
    // must outlive the race (io and progress may be null). Registers the
    // track's volumes with the race's collision system. The font image's
    // error escapes when "rosiban" is missing.
    Race(const RaceSetup& setup, Track& track, FrontEnd& front_end, IoInterface* io, vlx::ProgressMeter* progress);
    Race(const Race&) = delete;
    Race& operator=(const Race&) = delete;
    ~Race();

    // Runs this start to its end: 0 finished, 1 restart, 2 abort or end of
    // the tutorial, 3 connection lost. Called once per object.
    int run();

    // Seconds since the go; a network client whose humans have all finished
    // answers its final time.
    double race_time() const override;
    void start_clock() { _clock_running = true; }
    void stop_clock() { _clock_running = false; }

    // Preparation before the countdown: racers on the grid and wired into
    // the work list; the track drawn once unseen; the fly-by and grid scene.
    void start();
    void preload_track();
    void intro(vlx::FrameTime& frame);

    // The local player's feedback through the gamma fader.
    void checkpoint_flash() override;
    void lap_flash() override;
    void event_flash() override;
    void boost_tint(float strength) override;

    // Network play; offline only report_speeder_event, drop_speeder and
    // set_start_state act. The handlers take _mutex.
    void on_speeder_state(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_client_message(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    void on_server_message(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // A racer finished or was destroyed (from its finish operation).
    void report_speeder_event(SpeederController& controller) override;
    // A player left: its racer is finished in place (no matching controller:
    // nothing happens).
    void drop_speeder(std::int32_t player_id);
    // Ends the network wait and, at the end of its frame, the race loop.
    void set_start_state(std::int32_t end_state);

    // The overlay of the running loop, for observers; null outside run.
    const RaceClosure* overlay() const { return _overlay; }

    // SpeederRace and HUDRace.
    int lap_count() const override { return _setup.laps; }
    int difficulty_class() const override { return _setup.difficulty; }
    int controller_count() const override { return static_cast<int>(_controllers.size()); }
    SpeederController& controller(int index) override { return *_controllers[static_cast<std::size_t>(index)]; }
    CollisionSystem& collisions() override { return _collision; }
    Track& track() override { return *_track; }
    Track& track() const override { return *_track; }
    SpeederDisplay& display() override;
    const SpeederOptions& options() const override { return *this; }
    int racer_count() const override { return static_cast<int>(_controllers.size()); }
    SpeederController* racer(int index) const override { return _controllers[static_cast<std::size_t>(index)]; }
    vlx::Font* font() const override { return &_font; }

    // SpeederOptions: from the context's difficulty value and Silence.
    float difficulty_speed_factor() const override;
    float difficulty_heat_factor() const override;
    bool silence() const override;

    vlx::ProgressMeter* _progress;   // not owned; may be null
    IoInterface* _io;                // not owned; null offline
    bool _ready = false;
    std::recursive_mutex _mutex;     // the network handlers' only
    vlx::ExecuteBuffer _work_list;
    vlx::SoundListener3D _listener;
    vlx::FileArchiveLocator _font_locator;
    vlx::GeneralImageParser _font_image;
    mutable vlx::ImageFont _font;    // the displays draw with it through HUDRace
    Track* _track;                   // not owned
    vlx::Camera _camera;
    CameraMan _camera_man;
    FrontEnd* _interface;            // not owned
    bool _paused = false;
    bool _shake_camera = false;
    std::vector<SpeederController*> _controllers;   // not owned
    std::vector<Speeder*> _speeders;                // not owned
    double _race_time = 0.0;
    double _final_time = 0.0;
    bool _clock_running = false;
    std::array<std::int32_t, max_grid> _grid_order{};
    std::int32_t _end_state = running;
    std::int32_t _humans_racing = 0;
    RaceSetup _setup;
    GammaFader _fader;
    std::array<GammaRamp, flash_ramp_count> _flash_ramps{};
    GammaRamp _boost_ramp{};
    GammaRamp _normal_ramp{};
    TutorialScript _tutorial;
    float _spectate_time = 0.0f;
    bool _spectate_armed = false;
    bool _spectate_allowed = false;
    std::int32_t _pending_end_frames = 0;
    std::int32_t _pending_end = 0;
    bool _screenshot_latch = true;
    CollisionSystem _collision;

private:
    // The locals of run that its parts share: the clock and its frame time,
    // the overlay, the closing countdown, the watched racer and the latches.
    struct RunState {
        explicit RunState(vlx::RenderDevice& device_) : device(device_) {}

        vlx::RenderDevice& device;
        vlx::Clock clock;
        vlx::FrameTime frame;
        std::unique_ptr<RaceClosure> closure;
        float closing_countdown = closing_seconds;
        bool started = false;
        bool countdown_shown = false;
        std::vector<SpeederController*>::iterator watched;
        std::array<bool, camera_button_count> camera_latches{};
        bool next_latch = false;
    };
    RaceClosure* _overlay = nullptr;

    bool is_host() const;
    bool is_client() const;
    void count_humans();
    void register_handlers();
    void network_start();
    void poll_network();
    void network_wait(RunState& run);

    void prepare(RunState& run);
    void go(RunState& run);
    void race_frame(RunState& run);
    void countdown(RunState& run);
    void handle_buttons(RunState& run);
    void adjust_hud_colour();
    void take_screenshot();
    void watch_next(RunState& run, bool button_pressed);
    void follow(SpeederController& controller);
    void set_field_of_view(const SpeederController& watched);
    void render_passes(RunState& run);
    void pause_frame(RunState& run);
    void open_pause_menu(RunState& run);
    void leave(RunState& run);

    void fly_by(vlx::FrameTime& frame, vlx::Clock& clock, SoundClip& announcer, bool& jingle_played,
                double jingle_time);
    void grid_scene(vlx::FrameTime& frame, vlx::Clock& clock);
    void place_on_dummies();
    bool skip_requested(bool& latch) const;
    void intro_frame_input(const vlx::FrameTime& frame);
    void present_frame(vlx::RenderDevice& device);
};
