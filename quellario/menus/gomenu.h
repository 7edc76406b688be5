#pragma once
// GoMenu: the loading screen between setting up a race and running it. Until
// its own work lands it is a stand-in: its title, its id and its interface
// animation on entry; the track's name and picture come with the race set-up
// screens.

#include "quellario/menus/menuframe.h"

class GoMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x07F020A2D8D65ECD;

    GoMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "LOADING", id, "LS")
    {
    }
};
