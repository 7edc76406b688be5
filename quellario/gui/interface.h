#pragma once
// The front end: the screens over the animated 3D interface model, the
// switches between them with their fades, the modal loop between races, the
// pause screen the race drives, the race set-up the screens fill and the
// loading indicator.
//
// One Interface lives from the game's set-up to its end: Game::run builds it
// once before the outer loop and destroys it after; it stays alive while
// races run, because the race drives the pause screen and every SDL event
// through it. It owns the GUI root, the model's objects, the animations, the
// screens (built once, kept under their MenuId), the menu sounds, the track
// and race-end pictures, the preview speeder and the loading-indicator
// manager. Main thread only.
//
// The Context (render device, component catalogue, data directory), the
// Timer and the RenderingEnvironment must exist for its whole life.
//
// The toolkit knows no screen: whoever builds the front end hands in the
// builder of its screens (the game object hands in the menus' one).

#include "quellario/base/frontend.h"
#include "quellario/base/racesetup.h"
#include "quellario/base/soundclip.h"
#include "quellario/gui/gui.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/gui/loadingindicator.h"
#include "quellario/gui/menu.h"
#include "quellario/gui/widgetplates.h"
#include "quellario/net/iointerface.h"
#include "vexlor/archivelocator.h"
#include "vexlor/executebuffer.h"
#include "vexlor/font.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/sprite.h"
#include "vexlor/texture.h"

#include <SDL/SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class GameWindow;
class Speeder;

namespace vlx {
class Camera;
class Light;
class LightSet;
class Material;
class Model;
class Object3D;
class PersistentObject;
class RenderDevice;
}  // namespace vlx

class Interface : public FrontEnd {
public:
    // Loop results besides FrontEnd's run_race and run_quit: the pause
    // screen's choices, which update hands to the race.
    static constexpr int resume_race = 1;
    static constexpr int restart_race = 2;
    static constexpr int abort_race = 3;

    // Indices of the menu sounds (play_sound).
    enum Sound : int {
        sound_menu_in,
        sound_menu_out,
        sound_select_pilot,
        sound_single_race,
        sound_championship,
        sound_rookie,
        sound_pro,
        sound_quellario,
        sound_get_ready,
        sound_count
    };
    static constexpr int track_picture_count = 7;
    static constexpr int end_picture_count = 9;
    static constexpr double ready_interval = 5.0;   // s between a waiting client's ready messages

    // Builds the screens with the GUI, the menu font and the front end and
    // registers each with add_menu (which takes it over). Called once from
    // the constructor, after the interface model is loaded (a screen may read
    // its animations). A screen's exception passes; the screens registered
    // before it are the front end's and go with it.
    using ScreenBuilder = std::function<void(Interface& interface, GUI& gui, vlx::Font& font)>;

    // Builds everything from the data directory's interface folder, sets the
    // window's GUI link to this front end and has screen_builder build the
    // screens (the game's builds the 24); the main screen is then current,
    // shown and entered, with a fade-in pending.
    // Throws std::runtime_error when "interface.vexlor" is missing, when the
    // model lacks its camera, "DUMMYBOX", "LightSet:All Lights" or either
    // picture material (naming what is missing), or when no main screen
    // was built (also when screen_builder is empty); failures of the images,
    // fonts and sounds as they report them.
    Interface(GameWindow& window, const ScreenBuilder& screen_builder);
    // Deletes the animations, then the screens, then the rest in reverse.
    // The game clears the window's GUI link.
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // ---- registry and resources -------------------------------------------
    // Takes ownership; a second screen under an id already present is not
    // registered (and deleted at once, so nothing leaks). Null is ignored.
    void add_menu(Menu* menu);
    // The screen registered under id, or null.
    Menu* find_menu(MenuId id) const;
    // The animation of that name; a new empty one is created and kept when
    // the model has none.
    InterfaceAnimation& find_animation(const std::string& name);
    // Plays menu sound index once; indices outside the table are ignored.
    void play_sound(int index);
    void show_preview_speeder(bool shown);
    // Shows track picture index (0..6) on the model and behind the loading
    // indicator; indices outside the table are ignored. The picture is read
    // whole first: one that can't be read is logged and printed with its
    // file, nothing changes, and the answer is false (the screen that
    // wanted it is left).
    bool set_track_picture(int index);
    // Shows race-end picture index (0..8); indices outside are ignored.
    void set_end_picture(int index);
    void start_credits();
    // Plays the last second of the credits at natural speed.
    void finish_credits();
    InterfaceAnimation& credits() { return _credits; }
    GUI& gui() { return _gui; }
    Speeder& preview_speeder() { return *_preview_speeder; }
    vlx::Font& font() { return _font; }

    // ---- switching (takes effect over the next frames) ---------------------
    // Asks for the screen with id high * 2^32 + low; unknown ids are ignored.
    void goto_menu(std::uint32_t low, std::uint32_t high) override;
    // Asks for the current screen's return id; unknown ids are ignored.
    void go_back();
    // The running screen animation plays its second half; the named one
    // (empty when the model has none) plays its first half next.
    void play_animation(const char* name) override;
    // One step each of the transition machine and the screen animations.
    void update_transition();
    void update_animations();
    // The three colour fades, x in 0..1.
    void fade_gui(float x);
    void blend_gui(float x);
    void scale_gui(float x);
    // Jumps the running animation to its end and starts the pending one.
    void skip_animation();

    // ---- the loop ----------------------------------------------------------
    // The modal loop: frames until a screen or a quit event ends it; 0 (race)
    // or -1 (quit). Once the window has been closed (also during a race, when
    // no loop ran) it returns -1 at once.
    int run(vlx::RenderDevice& device) override;
    void handle_event(const SDL_Event& event) override;
    // One frame of logic; returns the loop result (0 while nothing ended it).
    int update(bool from_race) override;
    // Draws one frame into the back buffer; does not present.
    void render(vlx::RenderDevice& device, bool from_race) override;
    void prepare_run() override;
    void finish_run() override;
    void end_run(int result);
    // Ends the loop with result once the transition machine is idle and the
    // screen animation has played out; GUI input stays off meanwhile.
    void end_run_after_fade(int result) override;
    // The process-wide render lock: held by render for its whole step and
    // by network handlers that change what the screens draw. Recursive.
    static std::recursive_mutex& render_mutex();
    // Whether the window has the input focus (false until the first focus
    // event); the GUI tells the game window the same.
    static bool has_focus();
    // Window pixel (x, y) of a w x h window to GUI units, y growing upwards:
    // (-1, 0.75) at the top left corner, (1, -0.75) at the bottom right.
    static GUIPoint to_screen(int x, int y, int w, int h);

    // ---- overlays and animations by name -----------------------------------
    void add_overlay(Menu* menu);   // not owned
    void remove_overlay(std::uint32_t low, std::uint32_t high);
    void start_animation(const std::string& name);
    bool is_animation_playing(const std::string& name) const;
    void stop_animation(const std::string& name);

    // ---- the rest of FrontEnd ---------------------------------------------
    RaceSetup& race_setup() override { return _race_setup; }
    vlx::ProgressManager& loading_manager() override;
    void set_race_started(bool started) override { _race_started = started; }

    // ---- the network race start hand-shake (host or client, by which
    // session end exists; the host wins when both do) -----------------------
    // Registers this front end's handlers with the session end's message
    // interface unless they are still registered there.
    void register_net_handlers();
    // Host: a player has loaded the race; once every record is ready, every
    // player is told to start. A sender without a record is ignored, and so
    // is a stranger's record the lobby never seated (see all_players_ready).
    void on_player_ready(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // Client, from the host only: every racer is ready.
    void on_start_playing(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // Client, from the host only: marks that player's records as left.
    void on_client_disconnect(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);
    // Whether every record of the session is ready; true with no session.
    // On the host only the seated players, the host and its computer racers
    // count: a stranger that connected but never joined holds nothing back.
    bool all_players_ready() override;
    // Host: computer racers and the host's own record ready, every remote
    // human must report again.
    void reset_ready_flags();
    // Once per race frame: drops players who left (the host tells everyone
    // and kicks greeted players its lobby never seated); a client ends the
    // race's wait when its connection is gone and repeats its ready message
    // every ready_interval seconds until the race starts.
    void update_race_network(Race& race) override;

    // ---- read by tests and tools --------------------------------------------
    MenuId current_id() const { return _current_id; }
    Menu* current_menu() const { return _current_menu; }
    int transition_state() const { return _transition_state; }
    bool transition_idle() const { return _transition_state == state_idle; }
    const vlx::ExecuteBuffer& work_list() const { return _work_list; }
    const std::map<MenuId, Menu*>& menus() const { return _menus; }
    const std::map<std::string, InterfaceAnimation*>& animations() const { return _animations; }
    InterfaceAnimation* running_animation() const { return _running_animation; }
    InterfaceAnimation* pending_animation() const { return _pending_animation; }
    vlx::Model* backdrop() const { return _backdrop; }
    // The screens' widget plates, each shown only while its widget shows.
    const WidgetPlates& plates() const { return _plates; }
    vlx::Camera* camera() const { return _camera; }
    vlx::Texture& track_picture(int index) { return _track_pictures[std::size_t(index)]; }
    vlx::Texture& end_picture(int index) { return _end_pictures[std::size_t(index)]; }
    vlx::Material* track_picture_material() const { return _track_picture_material; }
    vlx::Material* end_picture_material() const { return _end_picture_material; }

    // The screens fill it just before they ask for a race.
    RaceSetup _race_setup;

private:
    // Transition states.
    enum : std::int32_t {
        state_blending = 1,
        state_fading_out = 2,
        state_fading_in = 4,
        state_swapping = 5,
        state_requested = 6,
        state_finishing = 7,
        state_idle = 8
    };

    void set_up_gui(GameWindow& window);
    void dress_preview_speeder();
    void load_sounds();
    void load_model();
    void route_object(vlx::PersistentObject* object);
    void check_model() const;
    void show_main_menu();
    // Deletes the animations, then the screens, in id order.
    void release_registry();
    void forget_camera();
    // Writes colour table entries 0 to 2 and refreshes the widgets.
    void set_gui_colours(const std::array<GUIColour, 3>& colours);
    void request_switch(MenuId id);

    LoadingIndicatorManager _loading;
    std::recursive_mutex _mutex;
    std::int32_t _pending_result = 0;
    bool _exit_pending = false;
    bool _camera_ready = false;
    double _transition_time = 0.0;
    std::map<MenuId, Menu*> _menus;                            // owned
    std::map<MenuId, Menu*> _overlays;                         // not owned
    std::map<std::string, InterfaceAnimation*> _animations;    // owned
    std::map<std::string, InterfaceAnimation*> _playing;       // not owned
    InterfaceAnimation _credits;
    Menu* _current_menu = nullptr;
    InterfaceAnimation* _running_animation = nullptr;
    InterfaceAnimation* _pending_animation = nullptr;
    MenuId _current_id = 0;
    vlx::FileArchiveLocator _texture_locator;
    vlx::FileArchiveLocator _sound_locator;
    vlx::ObjectDatabase _model;
    GUI _gui;
    std::array<GUIColour, 3> _colours;
    vlx::GeneralImageParser _font_image;
    vlx::ImageFont _font;
    vlx::GeneralImageParser _second_font_image;
    vlx::ImageFont _second_font;   // built like the first; no screen uses it
    vlx::Sprite _pointer;
    // "crosshair", "Arrow-Up-Big", "left_arrow", "right_arrow", "inner_box",
    // "outer_box", "Arrow-Down-Big", in that order.
    static constexpr std::size_t gui_image_count = 7;
    std::array<vlx::GeneralImageParser, gui_image_count> _gui_image_parsers;
    std::array<vlx::SimpleTexture, gui_image_count> _gui_images;
    vlx::ExecuteBuffer _work_list;
    std::int32_t _transition_state = state_swapping;
    std::unique_ptr<Speeder> _preview_speeder;
    vlx::Camera* _camera = nullptr;
    vlx::Light* _light = nullptr;
    vlx::LightSet* _light_set = nullptr;
    vlx::Object3D* _speeder_mount = nullptr;   // the model's "DUMMYBOX"
    bool _exit_requested = false;
    std::int32_t _result = 0;
    double _next_menu_update = 0.0;
    vlx::Material* _track_picture_material = nullptr;
    std::array<vlx::GeneralImageParser, track_picture_count> _track_picture_parsers;
    std::array<vlx::SimpleTexture, track_picture_count> _track_pictures;
    vlx::Material* _end_picture_material = nullptr;
    std::array<vlx::GeneralImageParser, end_picture_count> _end_picture_parsers;
    std::array<vlx::SimpleTexture, end_picture_count> _end_pictures;
    vlx::Model* _backdrop = nullptr;
    WidgetPlates _plates;
    bool _in_run = false;
    // A window close seen while no loop ran (during a race): the next run
    // quits at once.
    bool _quit_pending = false;
    double _last_ready_sent = 0.0;
    bool _race_started = false;
    // The registrations this front end made; the registry owns the handlers.
    IoHandlerKey _ready_handler;
    IoHandlerKey _disconnect_handler;
    std::array<SoundClip, sound_count> _sounds;
};
