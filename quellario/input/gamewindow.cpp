#include "quellario/input/gamewindow.h"

#include "quellario/input/inputsystem.h"

#include <SDL/SDL.h>

GameWindow::GameWindow(const char* /*title*/, int width, int height) : _width(width), _height(height) {}

void GameWindow::set_input_system(InputSystem* system)
{
    if (system != _input_system && _input_system)
        _input_system->disable_devices();
    _input_system = system;

    if (system) {
        if (_gui)
            _gui->set_pointer_visible(false);
        // The focus is read only here; a later change of focus does not switch the devices.
        if (_gui && _gui->has_focus())
            system->enable_devices();
        else
            system->disable_devices();
    } else if (_gui) {
        _gui->set_pointer_visible(true);
    }
}

void GameWindow::iconify(bool shown)
{
    if (!shown)
        SDL_WM_IconifyWindow();
}
