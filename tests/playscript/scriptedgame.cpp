/*
 * Supplies the scripted game's input and front end: the backend hands event pumping and key names
 * to SDL's backend, but answers an all-up keyboard, a still mouse and the driver's race buttons.
 */
#include "scriptedgame.h"

#include "quellario/input/gamewindow.h"
#include "quellario/input/inputsystem.h"
#include "scriptdriver.h"

namespace {

constexpr int input_axes = 5;
constexpr int input_buttons = 16;

}  // namespace

void ScriptedInputBackend::pump_events()
{
    sdl_input_backend().pump_events();
}

const std::uint8_t* ScriptedInputBackend::key_state(int& count)
{
    count = int(_keys.size());
    return _keys.data();
}

std::string ScriptedInputBackend::key_name(int key)
{
    return sdl_input_backend().key_name(key);
}

std::uint8_t ScriptedInputBackend::relative_mouse_state(int& x, int& y)
{
    // SDL's motion is read and dropped, so none piles up for later.
    int dx = 0, dy = 0;
    sdl_input_backend().relative_mouse_state(dx, dy);
    x = 0;
    y = 0;
    return _driver.mouse_buttons();
}

ScriptedGame::ScriptedGame(ScriptDriver& driver, ScriptedInputBackend& input) : _driver(driver), _input(input) {}

ScriptedGame::~ScriptedGame()
{
    // Before the devices and the context, as the game's own front end.
    _front_end.reset();
}

bool ScriptedGame::create_input()
{
    // The context's pointer is cleared before the old input system is destroyed, so it never
    // points at a freed one while the new one is built.
    _context._input_system = nullptr;
    _input_system.reset();
    _input_system = std::make_unique<InputSystem>(input_axes, input_buttons, _input);
    _context._input_system = _input_system.get();
    _context.load_bindings();

    // The front end can be built only here, once the window exists; run_script's run reaches it
    // through the link pointed at it.
    _front_end = std::make_unique<ScriptedInterface>(*_window, _driver);
    _link.point_at(_front_end.get());
    return true;
}

int ScriptedGame::run_script()
{
    return run(_link);
}
