#pragma once
// ScriptedInterface: the game's front end with a play script's driver in
// its loops. Every hook calls the driver and then does what the front end
// does: a menu frame's update, a race frame's network step, the race's go,
// the drawing of a menu frame (after which a screenshot reads the back
// buffer, before the present). The window's own input events (keys, the
// pointer, the focus) are dropped: the script is the only player, and two
// games on one display would otherwise steal each other's focus. Quit and
// every other event pass. Main thread only, as the Interface.

#include "quellario/gui/interface.h"

class ScriptDriver;

class ScriptedInterface : public Interface {
public:
    // The driver is not owned and outlives the front end.
    ScriptedInterface(GameWindow& window, ScriptDriver& driver);

    int update(bool from_race) override;
    void render(vlx::RenderDevice& device, bool from_race) override;
    void handle_event(const SDL_Event& event) override;
    void set_race_started(bool started) override;
    void update_race_network(Race& race) override;

private:
    ScriptDriver& _driver;
};
