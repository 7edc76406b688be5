#pragma once
// ScriptedGame: the game as main builds it, run through Game::run with the
// scripted front end. The front end needs the window, which exists only
// once the run has opened the devices, so the run is handed a link that the
// game points at the scripted front end when it makes the input (the last
// device the run makes before it starts the front end's loop).
//
// ScriptedInputBackend: the input system's view of SDL with the keyboard
// and the mouse buttons the script's: no key is down, the mouse does not
// move, and its buttons are what the driver holds during a race. No
// joystick is opened.
//
// Lifetime: the backend and the driver outlive the game (the input system
// goes with the game's members); the front end goes with this object,
// before the game's devices and context. Main thread only.

#include "quellario/base/frontend.h"
#include "quellario/game.h"
#include "quellario/input/inputdevice.h"
#include "scriptedinterface.h"

#include <array>
#include <memory>

class ScriptDriver;

class ScriptedInputBackend : public InputBackend {
public:
    explicit ScriptedInputBackend(const ScriptDriver& driver) : _driver(driver) {}

    void pump_events() override;
    const std::uint8_t* key_state(int& count) override;
    std::string key_name(int key) override;
    std::uint8_t relative_mouse_state(int& x, int& y) override;
    void init_joysticks() override {}
    void quit_joysticks() override {}
    int joystick_count() override { return 0; }
    std::string joystick_name(int) override { return std::string(); }
    std::unique_ptr<JoystickAdapter> open_joystick(int) override { return nullptr; }
    void update_joysticks() override {}

private:
    const ScriptDriver& _driver;
    std::array<std::uint8_t, KeyboardInputDevice::key_count> _keys{};   // all up
};

// Hands every call on to the front end it is pointed at.
class FrontEndLink : public FrontEnd {
public:
    void point_at(FrontEnd* target) { _target = target; }

    RaceSetup& race_setup() override { return _target->race_setup(); }
    vlx::ProgressManager& loading_manager() override { return _target->loading_manager(); }
    int run(vlx::RenderDevice& device) override { return _target->run(device); }
    void play_animation(const char* name) override { _target->play_animation(name); }
    void end_run_after_fade(int result) override { _target->end_run_after_fade(result); }
    void handle_event(const SDL_Event& event) override { _target->handle_event(event); }
    void prepare_run() override { _target->prepare_run(); }
    void finish_run() override { _target->finish_run(); }
    void goto_menu(std::uint32_t low, std::uint32_t high) override { _target->goto_menu(low, high); }
    int update(bool from_race) override { return _target->update(from_race); }
    void render(vlx::RenderDevice& device, bool from_race) override { _target->render(device, from_race); }
    void set_race_started(bool started) override { _target->set_race_started(started); }
    void update_race_network(Race& race) override { _target->update_race_network(race); }
    bool all_players_ready() override { return _target->all_players_ready(); }

private:
    FrontEnd* _target = nullptr;
};

class ScriptedGame : public Game {
public:
    ScriptedGame(ScriptDriver& driver, ScriptedInputBackend& input);
    ~ScriptedGame() override;

    // The input system over the scripted backend with the bindings, as the
    // game makes it; then the scripted front end over the window.
    bool create_input() override;

    // Game::run with the scripted front end: its status.
    int run_script();

private:
    ScriptDriver& _driver;
    ScriptedInputBackend& _input;
    FrontEndLink _link;
    std::unique_ptr<ScriptedInterface> _front_end;
};
