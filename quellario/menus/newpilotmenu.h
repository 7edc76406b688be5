#pragma once
// NewPilotMenu: the new-pilot name entry screen. Until its own work lands it
// is a stand-in: its title, its id and its interface animation on entry; the
// name box and its buttons come with the pilots' screens.

#include "quellario/menus/menuframe.h"

class NewPilotMenu : public StandInMenu {
public:
    static constexpr MenuId id = 0x38E34EF174057BD6;

    NewPilotMenu(GUI& gui, vlx::Font& font, Interface& interface)
        : StandInMenu(gui, font, interface, "NEW PILOT", id, "NP")
    {
    }
};
