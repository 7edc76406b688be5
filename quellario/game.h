#pragma once
// The game object main builds on its stack: the engine extended by the game.
// It owns the context, the window, the render device, the input system, the
// sound device and the music player, and runs the outer loop: the front
// end's modal loop, then one race, until the player quits.
//
// Lifetime: built after the timer and the rendering environment, destroyed
// before them. The context exists from construction; the devices and the
// window from init, the input system from create_input, all until the
// destructor, which destroys the context before the devices. Main thread
// only.
//
// init and create_input are the only places devices come from; a test
// replaces them to run the loop and races over recording devices.

#include "quellario/context/context.h"
#include "vexlor/engine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class FrontEnd;
class GameWindow;
class InputSystem;
class MusicPlayer;
struct RaceSetup;

namespace vlx {
class RenderDevice;
class SoundDevice;
}  // namespace vlx

class Game : public vlx::Engine {
public:
    // The stored display size and full-screen choice main reads at start-up.
    struct DisplayMode {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool full_screen = true;
    };

    // Run statuses: a caught error must not read as success.
    static constexpr int status_ok = 0;
    static constexpr int status_error = 1;

    // The racers one start holds: the player and at most seven more.
    static constexpr std::int32_t max_opponents = 7;

    using GammaTable = std::array<std::uint16_t, 256>;

    // The engine with "render_methods.txt" (its error when the file is
    // missing), then the context (its errors); no device yet.
    Game();
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Opens the devices, sets the gamma ramp, creates the input, builds the
    // front end (Interface) over the window, then runs it and a race for
    // each race it asks for until it returns -1 (QUIT's YES or a quit
    // event); saves the pilots and the options and destroys the front end.
    // A std::exception is printed to the standard error stream and logged,
    // the pilots and the options are saved as a quit saves them once the
    // front end has run (never over a file that could not be read), and the
    // run ends: status_error. A display that refuses the mode ends it so
    // too, recorded in _display_mode_refused.
    int run();
    // The same with the given front end in place of the Interface (tests
    // run the loop with a scripted one). The front end must outlive the call.
    int run(FrontEnd& front_end);

    // SDL, window, render device and display mode, caption, icon, cursor,
    // default shader parameters, sound device, music player; every device is
    // published to the context. True, or throws. Once SDL is up, SIGHUP
    // (a closed terminal) comes as SDL's quit event, as SIGINT and SIGTERM
    // do, and a lost X display ends the process from inside the run: said
    // on the standard error stream and in the log, the pilots and the
    // options saved as after an error once the front end has run, status 1.
    virtual bool init();
    // The input system (5 axes, 16 buttons) with "Bindings.txt". True, or throws.
    virtual bool create_input();

    // One race request: loads the track, runs starts until one does not end
    // in a restart, records the result, offers it to the high scores, saves
    // the pilots and tells the front end the next menu. Catches nothing; a
    // race whose data fails to load throws RaceLoadError with nothing of the
    // race left behind (a championship start it used is given back).
    void play_race(const RaceSetup& setup, FrontEnd& front_end);
    // play_race as the front end's loop calls it: a RaceLoadError of a race
    // on this machine is written to the log and the standard error stream,
    // and the front end goes back to the screen the race was set up on
    // (SINGLE RACE, the championship's next race, MAIN after the tutorial).
    // A network race's errors pass through.
    void start_race(const RaceSetup& setup, FrontEnd& front_end);

    // The computer opponents a start can hold: the set-up's number clamped
    // to 0..max_opponents, logged when it had to be cut.
    static std::int32_t opponent_count(const RaceSetup& setup);

    // 65535 (i k)^(1/gamma) truncated, k the float nearest 1/255.
    static GammaTable gamma_table(float gamma);
    // The display parameter text: width, height, full-screen flag and the
    // OpenGL library ("libGL.so.1" for an empty path).
    static std::string display_text(const DisplayMode& mode, const std::string& gl_library);

    Context& context() { return _context; }

    DisplayMode _display_mode;   // set by main before run
    // Why the display refused _display_mode (the device's text, "Could not
    // set video mode." or "16bpp not supported."); empty unless run ended
    // so. The run then says nothing more: main names the size and asks for
    // another.
    std::string _display_mode_refused;

protected:
    // Destroyed in reverse: music player, context, sound device, input
    // system, render device, window.
    std::unique_ptr<GameWindow> _window;
    std::unique_ptr<vlx::RenderDevice> _render_device;
    std::unique_ptr<InputSystem> _input_system;
    std::unique_ptr<vlx::SoundDevice> _sound_device;
    Context _context;
    std::unique_ptr<MusicPlayer> _music_player;

private:
    // From the moment the front end first runs until the pilots and the
    // options of the run are saved.
    bool _session_running = false;

    // The run with front_end, or with a new Interface when it is null.
    int run_with(FrontEnd* front_end);
    // The saves of a quit on the way out after an error; nothing it meets escapes.
    void save_after_error();
    // The lost X display's last words (see platform/displayloss.h): says so
    // on the standard error stream and in the log, and saves as
    // save_after_error does while the session runs.
    static void display_lost(const char* display_name, void* game);
    void end_after_display_loss(const std::string& display_name);
    void set_gamma_ramp();
};
