#include "quellario/game.h"

#include "platform/displayloss.h"
#include "platform/nxqutils.h"
#include "quellario/base/defaultshaderparameters.h"
#include "quellario/base/frontend.h"
#include "quellario/base/musicplayer.h"
#include "quellario/base/soundclip.h"
#include "quellario/base/startupsettings.h"
#include "quellario/gui/interface.h"
#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "quellario/menus/screens.h"
#include "quellario/net/amphandler.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/assertion.h"
#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/sounddevice.h"
#include "vexlor/windowicon.h"

#include <SDL/SDL.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* window_title = "Quellarios";
constexpr int window_width = 640;
constexpr int window_height = 480;
constexpr int input_axes = 5;
constexpr int input_buttons = 16;
constexpr const char* default_gl_library = "libGL.so.1";

// A ring with a trail: the game's initial on a speeder's wake.
const char* const window_icon[] = {
    "48 48 24 1",
    " \tc None",
    ".\tc #143C78",
    ":\tc #1E447E",
    "-\tc #294D84",
    "=\tc #34568A",
    "+\tc #3E5F90",
    "*\tc #496896",
    "#\tc #54719C",
    "%\tc #5E7AA2",
    "@\tc #6982A9",
    "a\tc #748BAF",
    "b\tc #7E94B5",
    "c\tc #899DBB",
    "d\tc #94A6C1",
    "e\tc #9EAFC7",
    "f\tc #A9B8CD",
    "g\tc #B4C0D4",
    "h\tc #BEC9DA",
    "i\tc #C9D2E0",
    "j\tc #D4DBE6",
    "k\tc #DEE4EC",
    "l\tc #E9EDF2",
    "m\tc #F4F6F8",
    "n\tc #FFFFFF",
    "                                                ",
    "                                                ",
    "                                                ",
    "                    :--==--:                    ",
    "                 -+*%@aaaa@%*+-                 ",
    "               -*%bcefggggfecb%*-               ",
    "             :*@cehiklmmmmlkihec@*:             ",
    "            =#behkmljihgghijlmkheb#=            ",
    "           =%cgkmjhfdbaaaabdfhjmkgc%=           ",
    "          =@dhlkheb@#+====+#@behklhd@=          ",
    "         =%dimjfb%+-.      .-+%bfjmid%=         ",
    "        :#chmiea*-            -*aeimhc#:        ",
    "        *bgljea+.              .+aejlgb*        ",
    "       -@ekkfa+.                .+afkke@-       ",
    "       *chmhb*.                  .*bhmhc*       ",
    "      -%ekje%-                    -%ejke%-      ",
    "      +bhmhb+                      +bhmhb+      ",
    "      *cilf@-                      -@flic*      ",
    "     :%ekjd#.                      .#djke%:     ",
    "     -@flib+                        +bilf@-     ",
    "     -agmha=                        =ahmga-     ",
    "     =agmga=                        =agmga=     ",
    "     =agmga=                        =agmga=     ",
    "     -agmha=                        =ahmga-     ",
    "     -@flib+                        +bilf@-     ",
    "     :%ekjd#.                      .#djke%:     ",
    "      *cilf@-                      -@flic*      ",
    "      +bhmhb+                      +bhmhb+      ",
    "      -%ekje%-                +   -%ejke%-      ",
    "       *chmhb*.               e* .*bhmhc*       ",
    "       -@ekkfa+.              nf#+afkke@-       ",
    "        *bgljea+.             emf%ejlgb*        ",
    "        :#chmiea*-            +dlg%mhc#:        ",
    "         =%dimjfb%+-.      .-+%=ckh@.%=         ",
    "          =@dhlkheb@#+====+#@beh-bjia:          ",
    "           =%cgkmjhfdbaaaabdfhjmk:aijb-         ",
    "            =#behkmljihgghijlmkheb.@hkc=        ",
    "             :*@cehiklmmmmlkihec@*: %gld+       ",
    "               -*%bcefggggfecb%*-    %fme*      ",
    "                 -+*%@aaaa@%*+-       #fnf#     ",
    "                    :--==--:           *emf%    ",
    "                                        +dlg%   ",
    "                                         =ckh@  ",
    "                                          -bji  ",
    "                                           :ai  ",
    "                                            .@  ",
    "                                                ",
    "                                                "
};

// SDL turns SIGINT and SIGTERM into its quit event, which every loop of the
// game answers as it answers a closed window: the pilots and the options
// are kept. A closed terminal's SIGHUP ends the session as surely and is
// turned into the same event, as SDL's own handler does it. A player who
// runs the game with SIGHUP ignored (nohup) keeps it so.
void quit_on_hang_up(int)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void install_hang_up_handler()
{
    struct sigaction current {};
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction hang_up {};
    hang_up.sa_handler = quit_on_hang_up;
    sigemptyset(&hang_up.sa_mask);
    hang_up.sa_flags = SA_RESTART;   // a save in progress goes on undisturbed
    sigaction(SIGHUP, &hang_up, nullptr);
}

}  // namespace

Game::Game() : vlx::Engine("render_methods.txt") {}

Game::~Game()
{
    nxq_on_display_loss(nullptr, nullptr);
    _music_player.reset();
    // Clips must not reach the sound device once it is gone.
    if (SoundClip::sound_device() == _sound_device.get())
        SoundClip::set_sound_device(nullptr);
}

int Game::run()
{
    return run_with(nullptr);
}

int Game::run(FrontEnd& front_end)
{
    return run_with(&front_end);
}

int Game::run_with(FrontEnd* given_front_end)
{
    int status = status_ok;
    // Set once the front end runs: before that the session changed nothing to keep.
    bool session_started = false;
    try {
        if (!init())
            return status_ok;
        set_gamma_ramp();
        create_input();
        // Received messages are rebuilt through the class factory.
        register_network_messages();
        // Nothing here creates a session manager; an owner that does has it
        // host from the start, before the front end exists.
        if (AMPHandler::exists())
            AMPHandler::instance().start();
        // Built once, after the devices; it outlives every race, whose
        // pause screen it drives, and goes before the music stops.
        std::unique_ptr<Interface> interface;
        if (!given_front_end)
            interface = std::make_unique<Interface>(*_window, build_screens);
        FrontEnd& front_end = given_front_end ? *given_front_end : *interface;
        session_started = true;
        _session_running = true;
        // The outer loop: the front end decides, a race is played.
        while (front_end.run(*_context._render_device) != FrontEnd::run_quit)
            start_race(front_end.race_setup(), front_end);
        // The loop ends so after QUIT's YES and after a quit event (the
        // window closed, the desktop left), which skips the QUIT screen:
        // the pilots are kept here too, as YES keeps them. A race the event
        // cut short was already recorded as an abort and saved.
        _context.save_game();
        _context.save_options();
    } catch (const vlx::OGLVideoModeException& error) {
        const std::string text = error.what();
        _display_mode_refused = text.substr(0, text.find('\n'));
        vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
        vlx::log_stream << "The display refused " << _display_mode.width << "x" << _display_mode.height << ": "
                        << _display_mode_refused << std::endl;
        status = status_error;
    } catch (const std::exception& error) {
        std::cerr << "\nERROR: \nAn unexpected error occurred: \n" << error.what() << "\n" << std::endl;
        {
            vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
            vlx::log_stream << "An unexpected error occurred: " << error.what() << std::endl;
        }
        status = status_error;
        if (session_started)
            save_after_error();
    }
    // Saved: a display lost from here on has nothing more to keep.
    _session_running = false;
    if (MusicPlayer::exists())
        MusicPlayer::instance().stop(0.0f);
    if (_window)
        _window->set_gui(nullptr);
    return status;
}

void Game::save_after_error()
{
    // The pilots and options of this session are kept as a quit keeps them:
    // the error ended the run, not the player. The writers themselves keep
    // off a file that could not be read at the start (it was set aside, or
    // stays as it is, unwritten). A second error here must not hide the
    // first, nor the other save.
    try {
        _context.save_game();
    } catch (const std::exception& error) {
        vlx::log_stream << "Quellarios: the pilots could not be saved after the error: " << error.what() << std::endl;
    }
    try {
        _context.save_options();
    } catch (const std::exception& error) {
        vlx::log_stream << "Quellarios: the options could not be saved after the error: " << error.what()
                        << std::endl;
    }
}

void Game::display_lost(const char* display_name, void* game)
{
    static_cast<Game*>(game)->end_after_display_loss(display_name);
}

void Game::end_after_display_loss(const std::string& display_name)
{
    // Called from inside the Xlib call that met the loss (SDL's event pump
    // or the OpenGL device's drawing), never while a screen or a race is
    // halfway through changing a pilot or the options: the frame's input
    // has been handled, or the frame's drawing has begun.
    const std::string line = "Quellarios: the X display " + display_name + " was lost; the game " +
                             (_session_running ? "saves the pilots and the options and " : "") + "ends";
    std::cerr << line << std::endl;
    vlx::log_stream << line << std::endl;
    if (_session_running)
        save_after_error();
    vlx::log_stream.flush();
}

Game::GammaTable Game::gamma_table(float gamma)
{
    const float step = 1.0f / 255.0f;
    GammaTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double level = std::pow(double(i) * double(step), 1.0 / double(gamma));
        table[i] = std::uint16_t(65535.0 * level);
    }
    return table;
}

void Game::set_gamma_ramp()
{
    const GammaTable table = gamma_table(_context._options._gamma);
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    std::uint16_t ramp[3 * 256];
    for (std::size_t i = 0; i < table.size(); ++i) {
        environment.gamma_red[i] = environment.gamma_green[i] = environment.gamma_blue[i] = table[i];
        ramp[i] = ramp[256 + i] = ramp[512 + i] = table[i];
    }
    _context._render_device->set_gamma_ramp(ramp);
}

std::string Game::display_text(const DisplayMode& mode, const std::string& gl_library)
{
    std::ostringstream text;
    text << mode.width << ' ' << mode.height << ' ' << (mode.full_screen ? 1 : 0) << ' '
         << (gl_library.empty() ? default_gl_library : gl_library.c_str());
    return text.str();
}

bool Game::init()
{
    // The game draws through GLX: without an X display SDL would fall back
    // to a console driver that has no OpenGL, and the player would read only
    // that the library could not be loaded. A driver the user chose stays.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        const char* display = std::getenv("DISPLAY");
        const std::string why = !display  ? std::string("no X display: DISPLAY is not set")
                                : !*display ? std::string("no X display: DISPLAY is empty")
                                            : std::string("SDL: ") + SDL_GetError();
        std::cerr << "Quellarios: " << why << std::endl;
        vlx::ScopedLogChannel channel("Quellarios", vlx::LOG_LEVEL_ERROR);
        vlx::log_stream << why << std::endl;
        throw std::runtime_error("Could not initialize SDL");
    }
    std::atexit(SDL_Quit);
    // After SDL_Init: SDL opened the display and set Xlib's handler of its own.
    nxq_install_display_loss_handler();
    nxq_on_display_loss(&Game::display_lost, this);
    install_hang_up_handler();

    _window.reset();
    _window = std::make_unique<GameWindow>(window_title, window_width, window_height);

    // The whole data directory path: a cut one would name another folder.
    const char* data_dir = nxq_data_dir();
    _render_device.reset();
    _render_device = std::make_unique<vlx::OGLRenderDevice>(_window->handle(), data_dir ? data_dir : "");

    {
        vlx::CountedHandle<vlx::ParameterBlock> block = _render_device->create_parameter_block();
        const std::string gl_library =
            StartupSettings::exists() ? StartupSettings::instance()._gl_library : default_gl_library;
        block->from_string(display_text(_display_mode, gl_library));
        _render_device->set_parameter_block(*block);
    }
    _window->iconify(true);

    SDL_WM_SetCaption(window_title, window_title);
    vlx::set_window_icon_xpm(window_icon);
    SDL_ShowCursor(0);

    static DefaultShaderParameters default_parameters;
    _render_device->set_default_shader_parameters(&default_parameters);

    _context._render_device = _render_device.get();
    _context._window = _window.get();
    _render_device->set_clear_color(0);

    _sound_device.reset();
    _sound_device = std::make_unique<vlx::ALDevice>();
    _sound_device->set_output_mode(0);
    _context.set_sound_device(_sound_device.get());

    _music_player.reset();
    _music_player = std::make_unique<MusicPlayer>();
    return true;
}

bool Game::create_input()
{
    _context._input_system = nullptr;
    _input_system.reset();
    _input_system = std::make_unique<InputSystem>(input_axes, input_buttons);
    _context._input_system = _input_system.get();
    _context.load_bindings();
    return true;
}
