/*
 * Hooks the script driver into the front end: menu updates call it first, menu drawing after, race
 * frames before the network step, and the race's go after the front end records it.
 */
#include "scriptedinterface.h"

#include "quellario/menus/screens.h"
#include "scriptdriver.h"

ScriptedInterface::ScriptedInterface(GameWindow& window, ScriptDriver& driver) : Interface(window, build_screens), _driver(driver)
{
}

int ScriptedInterface::update(bool from_race)
{
    // The pause screen's frames inside a race are not the script's.
    if (!from_race)
        _driver.menu_frame(*this);
    return Interface::update(from_race);
}

void ScriptedInterface::render(vlx::RenderDevice& device, bool from_race)
{
    Interface::render(device, from_race);
    if (!from_race)
        _driver.frame_drawn(device);
}

void ScriptedInterface::handle_event(const SDL_Event& event)
{
    // Only these window input types are dropped; quit and every other event go on to the front
    // end, so the quit a failing step posts still ends the run.
    switch (event.type) {
    case SDL_ACTIVEEVENT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return;
    default:
        Interface::handle_event(event);
    }
}

void ScriptedInterface::set_race_started(bool started)
{
    Interface::set_race_started(started);
    _driver.race_started(started);
}

void ScriptedInterface::update_race_network(Race& race)
{
    _driver.race_frame(*this, race);
    Interface::update_race_network(race);
}
