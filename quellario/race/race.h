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

#include "quellario/base/racesetup.h"
#include "quellario/hud/hudrace.h"
#include "quellario/race/cameraman.h"
#include "quellario/race/gammafader.h"
#include "quellario/race/raceclosure.h"
#include "quellario/speeder/speederservices.h"
#include "quellario/track/collisionsystem.h"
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
#include <stdexcept>
#include <utility>
#include <vector>

class CameraPath;
class FrontEnd;
class GameSession;
class IoInterface;
class Speeder;
class SoundClip;
class SpeederController;

namespace vlx {
class ProgressMeter;
class PersistentObject;
class RenderDevice;
}  // namespace vlx

// A race that could not be set up from its data (its track, a speeder, the
// head-up display, the closure): nothing of it ran, and what it built is
// gone again, so the game can carry on from the screen the race was asked on.
// The message names the file when the error that caused it did.
class RaceLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    // Kinds of the race's MP_ClientMessage (client to host) and
    // MP_ServerMessage (host to clients); payloads little-endian.
    enum ClientKind : std::int32_t {
        client_finished = 1,   // f32 race time, f32 best lap, f32 top speed, i32 laps, f32 distance
        client_out = 2         // empty
    };
    enum ServerKind : std::int32_t {
        server_restart = 1,    // empty
        server_abort = 2,      // empty
        server_finished = 3,   // i32 player id, i32 ai index, f32 race time, f32 best lap, f32 top speed
        server_out = 4,        // i32 player id, i32 ai index
        server_position = 6    // i32 final position, 1-based
    };
    static constexpr std::int32_t finish_report_size = 20;
    static constexpr std::int32_t out_report_size = 8;
    static constexpr std::int32_t position_size = 4;
    // The race time, best lap and top speed of a finish report, in its order.
    using FinishTimes = std::array<float, 3>;
    static constexpr std::int32_t pending_end_delay = 50;   // frames a client races on after an order
    // The host relays one state per sender per relay_interval seconds, with
    // a burst of up to relay_burst.
    static constexpr double relay_interval = 0.025;
    static constexpr double relay_burst = 4.0;
    static constexpr std::size_t relay_senders = 16;        // senders throttled at once

    // Network play; offline only report_speeder_event, drop_speeder and
    // set_start_state act. The handlers take _mutex and run inside
    // IoInterface::poll; an object of another class is ignored, and so is a
    // payload of the wrong length or with values no race can produce. Only a
    // racer's first finish or out report counts.
    // Host: relays a remote racer's state to every other human player.
    void on_speeder_state(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // Host: a client's finish or out report.
    void on_client_message(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // Client: the host's orders and reports (from the host only).
    void on_server_message(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // A racer finished or was destroyed (from its finish operation); in a
    // network race the local player's result goes to the other machines.
    void report_speeder_event(SpeederController& controller) override;
    // A player left: its racer is finished in place and marked as left, so
    // that it ranks behind the racers still in the race and the standings
    // leave it out (no matching controller: nothing happens).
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

    // A sender's share of the host's relay.
    struct RelayBudget {
        std::int32_t sender = 0;
        double tokens = 0.0;
        double last = 0.0;          // vlx::Timer::now of the last refill
        bool used = false;
    };

    bool is_host() const;
    bool is_client() const;
    // The racer list of the running session end, or null.
    GameSession* session() const;
    void count_humans();
    void register_handlers();
    void network_start();
    void poll_network();
    void network_wait(RunState& run);
    // After a pause-menu choice: the host's restart or abort order, a
    // client's leave.
    void pause_order();
    bool take_relay_token(std::int32_t sender);
    // Notes a racer's report; false when it had one already.
    bool first_report(std::int32_t player_id, std::int32_t ai_index);
    // The first remote racer's controller with both ids, or null.
    SpeederController* find_racer(std::int32_t player_id, std::int32_t ai_index) const;
    void finish_in_place(SpeederController& controller);
    void destroy_racer(SpeederController& controller);
    void send_server_message(std::int32_t addressee, std::int32_t kind, const std::uint8_t* data,
                             std::int32_t length);
    // Sends to every human client but except; the session's lock is held.
    void tell_clients(const GameSession& racers, std::int32_t except, std::int32_t kind, const std::uint8_t* data,
                      std::int32_t length);
    // The host's report of a racer's finish (times) or out (null) to every
    // other human client; the session's lock is held.
    void announce_result(const GameSession& racers, std::int32_t player_id, const FinishTimes* times);
    // Every human client hears its place in the ranking as it stands now.
    void tell_positions(GameSession& racers);
    // A reported racer's speeder leaves the race here: finished in place or
    // destroyed; one already retired is left alone.
    void retire_racer(std::int32_t player_id, std::int32_t ai_index, bool destroyed);
    // The host's way in for an object a client sent: handle gets the object,
    // the session and the sender's human record with _mutex and the
    // session's lock held. An object of another class, on a client, from
    // the host itself or from a player without a record is ignored.
    template <class Message, class Handle>
    void take_client_object(std::int32_t sender, vlx::PersistentObject* object, Handle&& handle);

    std::vector<std::pair<std::int32_t, std::int32_t>> _reported;   // racers whose result came in
    std::array<RelayBudget, relay_senders> _relay_budgets{};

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
    // Shows every racer where its controller stands: the start-grid place
    // it leaves from at the go.
    void place_on_start_grid();
    void place_at_state(std::size_t racer);
    // Starts a speeder's engine sound as the intro leaves it on the grid:
    // idling, detached, at throttle and speed 0.
    void start_engine_sound(Speeder& speeder);
    bool skip_requested(bool& latch) const;
    void intro_frame_input(const vlx::FrameTime& frame);
    void present_frame(vlx::RenderDevice& device);
};
